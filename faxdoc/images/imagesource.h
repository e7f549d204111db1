#pragma once

#include "faxreader.h"
#include "monobitmap.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// Pictures read page by page and row by row, as the converter pulls them.
//
//   auto source = OpenImageSource(ImageFileType::Tiff, "scan.tif");  // throws on a bad file
//   do {
//       std::vector<std::uint8_t> row(source->rowBytes());
//       while (source->readRow(row)) { ... one raster row of source->width() pixels ... }
//   } while (source->nextPage());
//
// Rows are in the fax raster form: 1 = black, the leftmost pixel in the top bit, bits beyond the
// width cleared. A row holds at most kMaxImageRowBytes bytes: pixels beyond that (wider than
// any fax line) are read and dropped. Nothing is allocated from a size field of the file before
// the file has been seen to hold the data, so hostile headers cannot ask for huge memory.
//
// Errors are exceptions of faxerrors.h: EBadGraphicsFormat (-8002) for a file that is not of the
// accepted kind, EInOutError for I/O errors (-161 for a read past the end of the file), and
// EOutOfMemory (-8).

constexpr std::size_t kMaxImageRowBytes = 4096;

enum class ImageFileType { Tiff, Pcx, Dcx, Bmp };

class ImagePageSource
{
public:
    virtual ~ImagePageSource() = default;

    // Pixel width of the current page as the file gives it (may exceed 8 * kMaxImageRowBytes).
    virtual std::uint32_t width() const = 0;
    // Bytes readRow() writes: min((width + 7) / 8, kMaxImageRowBytes).
    std::size_t rowBytes() const;

    // Reads the next row of the current page into `row` (at least rowBytes() bytes; only those
    // are written). Returns false, writing nothing, when the page has no more rows.
    virtual bool readRow(std::span<std::uint8_t> row) = 0;
    // After readRow() returned false: true when another page follows, and then positions on it
    // (width() may change).
    virtual bool nextPage() = 0;

    // The resolution the file gives the current page; 0 where it does not say.
    virtual ImageResolution resolution() const { return {}; }

    // Progress: the image bytes the whole file holds and those read so far.
    virtual std::uint64_t bytesToRead() const = 0;
    virtual std::uint64_t bytesRead() const = 0;
};

// Opens a picture file of the given type: 1-bit TIFF (uncompressed or PackBits), 1-bit PCX,
// DCX (several PCX pages), BMP (1-bit read directly; 4, 8, 16, 24 and 32-bit pictures are
// dithered to 1 bit in memory, see dither.h).
std::unique_ptr<ImagePageSource> OpenImageSource(ImageFileType type, const std::string &fileName);

// Pages already in memory (a picture loaded and dithered elsewhere, see qtpicture.h), all of
// `resolution`.
std::unique_ptr<ImagePageSource> MakeBitmapSource(std::vector<MonoBitmap> pages,
                                                  ImageResolution resolution = {});

// A TIFF's XResolution and YResolution in pixels per inch, by its ResolutionUnit (2 inch, 3
// centimetre). Unit 1 (none) only gives the pixels' shape, and nonsense values say nothing:
// both come back as 0.
ImageResolution TiffResolutionPerInch(double x, double y, unsigned unit);

// Reads every page of a picture file into bitmaps (rows cut to kMaxImageRowBytes).
std::vector<MonoBitmap> ReadImagePages(ImageFileType type, const std::string &fileName);
