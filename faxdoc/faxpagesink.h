#pragma once

#include "monobitmap.h"

#include <string>

// One fax page at its true resolution: the whole line width (1728 or 2048 pixels at 204 dots
// per inch) and one row per scan line (98 or 196 lines per inch).
struct FaxPageImage
{
    MonoBitmap bitmap; // 1 = black
    bool fine = false;
};

// A multi-page document file that fax pages are written into, one after another.
class FaxPageSink
{
public:
    virtual ~FaxPageSink() = default;
    // Creates the file for `pageCount` pages. Returns 0 or a negative code of faxerrors.h.
    virtual int create(const std::string &fileName, unsigned pageCount) = 0;
    virtual int addPage(const FaxPageImage &page) = 0;
    // Writes what is left and closes the file.
    virtual int finish() = 0;
    // Closes and deletes the half-written file.
    virtual void abort() = 0;
};

// Horizontal resolution of every fax page, in dots per inch.
constexpr int kFaxDpiX = 204;
inline int FaxDpiY(bool fine)
{
    return fine ? 196 : 98;
}
