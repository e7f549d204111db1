#pragma once

#include "apf.h"
#include "monobitmap.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The unpacker core: decodes one page of an APF file into raster lines, adjusts standard
// resolution pages to the look of fine ones (double height or half width), squeezes long runs of
// blank lines, and collects the lines into a page bitmap, optionally scaled. Operations return
// 0 or a negative code of faxerrors.h.

enum UnpackFlagBits : std::uint16_t {
    ufYield = 1, // let the caller's event loop run every 16 lines
    ufDoubleHeight = 2, // standard pages: every line twice
    ufHalfWidth = 4, // standard pages: every pixel pair becomes one pixel
    ufAbort = 8, // end the running unpack after the current piece of input
};
constexpr std::uint16_t kDefaultUnpackFlags = ufYield | ufDoubleHeight;

// The most lines one page may give; a page with more is cut there (a safeguard against
// hostile files, ten times a long fine page).
constexpr unsigned kMaxPageLines = 65536;

struct UnpackerState;

// Decoded lines: kind 1 starting, 2 ending, 0 a line (`data`, `length` bytes; length 0 is a blank
// line from squeezing).
using UnpackLineCallback = std::function<void(UnpackerState &state, int kind,
                                              const std::uint8_t *data, std::size_t length)>;
using UnpackStatusCallback =
        std::function<void(UnpackerState &state, const std::string &fileName, unsigned page,
                           std::uint64_t bytesUnpacked, std::uint64_t bytesToUnpack)>;
// Lets the caller's event loop run; returns FaxError::GotQuitMsg when the application quits.
using UnpackYieldCallback = std::function<int()>;

struct UnpackerState
{
    std::uint16_t flags = kDefaultUnpackFlags;
    unsigned page = 0;
    unsigned lineNumber = 0;
    unsigned badCodes = 0;
    unsigned whitespaceFrom = 0;
    unsigned whitespaceTo = 0;
    unsigned blankPending = 0;
    std::uint64_t bytesToUnpack = 0;
    std::uint64_t bytesUnpacked = 0;
    unsigned horizMult = 1, horizDiv = 1, vertMult = 1, vertDiv = 1;
    // Every emitted line is inverted (1 = white), the form of a page bitmap's bits.
    bool invert = false;
    UnpackLineCallback outputLine;
    UnpackStatusCallback status;
    UnpackYieldCallback yield;
    ApfPageHeader pageHeader;
    // Where the pages of the file last read lie; shared with whoever keeps it between states.
    std::shared_ptr<ApfPageIndex> pageIndex = std::make_shared<ApfPageIndex>();
    // The file last read, kept open for the next page until the state ends or the file changes.
    std::unique_ptr<ApfReader> file;
};

int InitUnpacker(std::unique_ptr<UnpackerState> &state, UnpackLineCallback outputLine = {});
void DoneUnpacker(std::unique_ptr<UnpackerState> &state);
// Double height and half width exclude each other: asking for both is ignored, setting one
// clears the other.
void SetUnpackFlags(UnpackerState &state, std::uint16_t flags);
void ClearUnpackFlags(UnpackerState &state, std::uint16_t flags);
void SetUnpackStatusCallback(UnpackerState &state, UnpackStatusCallback status);
// Squeezes runs of at least `from` blank lines to `to` lines; both 0 turn it off.
// -1002 when from < to, or from = 0 and to != 0.
int SetWhitespace(UnpackerState &state, unsigned from, unsigned to);
void SetScaling(UnpackerState &state, unsigned horizMult, unsigned horizDiv, unsigned vertMult,
                unsigned vertDiv);

// The file header: -2 for an empty name, the I/O error, -8001 for another signature.
int ReadFaxHeader(const std::string &fileName, ApfFileHeader &header);
// The header of page `page` (1-based); page 0 succeeds and gives nothing. With an index the walk
// to the page starts at the nearest page the index knows.
int GetPageHeader(const std::string &fileName, unsigned page, ApfPageHeader &pageHeader,
                  ApfPageIndex *index = nullptr);

// Decodes page `page` and hands its lines to the output-line callback between a starting and an
// ending call; state.pageHeader is the page's header from the starting call on. The page is found
// through state.pageIndex, so reading the pages of a file in turn walks the file once.
int UnpackPage(UnpackerState &state, const std::string &fileName, unsigned page);

// Decodes page `page` into a page bitmap (1 = black as the page looks). Its width is the used
// part of the lines, rounded up to an even number of bytes; no lines give an empty bitmap.
// `invert` is the form page bitmaps are made in (set by every caller that shows pages): with it,
// a pixel that half width makes from two is white when either of them is white.
int UnpackPageToBitmap(UnpackerState &state, const std::string &fileName, unsigned page,
                       bool invert, MonoBitmap &bitmap);

// Stretches a bitmap to `width` x `height`; shrinking keeps a pixel black when any of the pixels
// it stands for is black.
MonoBitmap StretchBitmap(const MonoBitmap &source, int width, int height);
