#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The converter's view of a document reader, and the part of the converter state that readers
// read and write. A conversion asks its reader for raster lines one at a time (1 = black, the
// leftmost pixel in the top bit, width/8 bytes) and codes them into an APF file.

struct ConverterState;

// Converter option bits (TVfFaxConverter::Options).
enum ConverterOptionBits : std::uint16_t {
    cvoDoubleWidth = 1, // double width allowed (standard resolution only)
    cvoHalfHeight =
            2, // half height allowed (standard resolution, pictures that do not tell theirs)
    cvoCenterImage = 4, // centre narrow images on the page
    cvoYield = 8, // let the caller's event loop run between pages
    cvoYieldOften = 16, // ... and every 16 lines
};
constexpr std::uint16_t kDefaultConverterOptions = cvoDoubleWidth | cvoCenterImage | cvoYield; // 13

// The longest page a conversion writes, in lines: three A4 lengths (3 x 297 mm), 6 876 lines
// at fine resolution and 3 438 at standard. A document that would make a longer page (a tall
// picture, a text without page breaks) fails with FaxError::PageTooLong: no fax machine prints
// such a page, and a picture file of a few kilobytes could otherwise make a fax file of megabytes.
constexpr std::uint32_t MaxPageLines(bool fine)
{
    return fine ? 6876 : 3438;
}

// Pictures of at least this many lines per inch are fine (196), those below standard (98).
constexpr double kFineFromLinesPerInch = 150;

// The resolution a picture file gives its page, in pixels per inch; 0 where it does not say.
struct ImageResolution
{
    double x = 0;
    double y = 0;
};

// Pixels left blank at the left of every converted line unless asked otherwise: the first
// letters would be cut on receivers that print A4 narrower than the line.
constexpr std::uint32_t kDefaultLeftMargin = 50;

// Size of the raster and coded-line buffers.
constexpr std::size_t kConverterBufferSize = 4096;

// A document reader: open, read line after line, close. Every operation returns 0 or a negative
// code of faxerrors.h. A reader must never write past state.raster.
class FaxLineReader
{
public:
    virtual ~FaxLineReader() = default;

    // "TXT", "TIF", "PCX", "DCX", "BMP", or empty; the input name gets it when it has none.
    virtual std::string defaultExtension() const = 0;

    // Opens the source. Image readers call ComputeImageGeometry() with the image's pixel width
    // and set state.bytesToRead.
    virtual int open(ConverterState &state, const std::string &fileName) = 0;

    // Puts the next raster line into state.raster (cleared for width/8 bytes before each call;
    // image readers write from byte state.centreOffset on) and its byte count into `length`.
    // `endOfPage` means the line given is not part of the page (the page ends before it);
    // `morePages` then tells whether another page follows.
    virtual int readLine(ConverterState &state, int &length, bool &endOfPage, bool &morePages) = 0;

    // Closes the source; called once after a successful open, also after a failure.
    virtual void close(ConverterState &state) = 0;
};

// Progress report: kind 1 starting, 2 ending, 0 a line read. A true answer asks to abort.
using ConverterStatusCallback = std::function<bool(ConverterState &state, int kind)>;

// Coded lines handed out as the conversion writes them: a scan line, or with `endOfPage` the
// end-of-page record and whether more pages follow.
using ConverterOutputLineCallback =
        std::function<void(ConverterState &state, const std::uint8_t *data, std::size_t length,
                           bool endOfPage, bool morePages)>;

// Lets the caller's event loop run (converter options yield / yield often). Returns 0, or
// FaxError::GotQuitMsg when the application is quitting, which ends the conversion.
using ConverterYieldCallback = std::function<int()>;

struct ConverterState
{
    bool fine = false; // 196 lines per inch (page flag bit 0)
    // The first picture page sets `fine` from its own resolution (ChooseResolutionFromImage);
    // documents that are no pictures keep `fine` as it is.
    bool resolutionFromImage = false;
    bool doubleWidth = false; // set by image readers at open
    bool halfHeight = false; // each pair of rows makes one line; set by image readers at open
    bool doubleHeight = false; // each row makes two lines; set by image readers at open
    std::uint16_t options = kDefaultConverterOptions;
    std::uint32_t width = 1728; // 1728 or 2048 pixels
    std::uint32_t leftMargin = kDefaultLeftMargin;
    std::uint32_t topMargin = 0;
    std::uint32_t currentPage = 0;
    std::uint32_t currentLine = 0;
    std::uint32_t centreOffset = 0; // bytes by which image readers shift each raster line right
    std::uint64_t bytesRead = 0;
    std::uint64_t bytesToRead = 0;

    std::array<std::uint8_t, kConverterBufferSize> raster{};
    std::array<std::uint8_t, kConverterBufferSize> coded{};
    std::size_t codedLength = 0; // bytes of the last coded line (CompressRasterLine)

    std::unique_ptr<FaxLineReader> reader;
    ConverterStatusCallback status;
    ConverterYieldCallback yield;
    ConverterOutputLineCallback outputLine;
    std::string stationId; // at most 20 characters
    std::string inputFileName;
    std::string outputFileName;
    // A temporary file made for this conversion (the dithered copy of a picture); the
    // conversion deletes it when it ends.
    std::string workFileToDelete;
};

// With state.resolutionFromImage, the first page decides: fine from kFineFromLinesPerInch up,
// standard below; a page that does not say (`linesPerInch` 0) leaves `fine` as it is. Later
// calls change nothing.
void ChooseResolutionFromImage(ConverterState &state, double linesPerInch);

// Double width, half or double height and the centre offset for an image `imageWidth` pixels
// wide, from the options, the resolution, the line width and the left margin. Image readers call
// it at open and for every further page. A picture that tells its resolution keeps its size:
// rows of a fine picture are halved on a standard page and those of a standard one doubled on a
// fine page, and pixels as narrow as the fax line's are never doubled in width. Without a
// resolution the options decide, as for pictures whose pixels are square.
void ComputeImageGeometry(ConverterState &state, std::uint32_t imageWidth,
                          ImageResolution resolution = {});
