/*
 * Reads uncompressed BMP files as rows of 1-bit pixels with 1 = black. BmpInfo parses and checks
 * the headers, colour table and data size once, so the row code can compute file positions and
 * palette indexes without further checks. OpenBmpSource then picks the path: a 1-bit file is
 * streamed row by row by BmpReader, while other depths are converted to RGB, dithered into a
 * MonoBitmap and served from memory. Both paths deliver the top row first, whichever way the file
 * stores its rows.
 */
#include "bmpreader.h"

#include "dither.h"
#include "faxerrors.h"

#include "base/byteorder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

namespace {

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitFields = 3;

[[noreturn]] void badFormat()
{
    throw EBadGraphicsFormat(FaxError::BadGraphicsFormat);
}

using byteorder::GetLe16;
using byteorder::GetLe32;

struct Rgb
{
    std::uint8_t r = 0, g = 0, b = 0;
};

// The file header, the information header (40 bytes or one of its longer successors) and the
// colour table of a BMP file, checked against the file's size.
struct BmpInfo
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool topDown = false;
    unsigned bitsPerPixel = 0;
    std::uint32_t compression = 0;
    std::uint32_t masks[3] = { 0, 0, 0 }; // red, green, blue for 16 and 32 bits
    std::vector<Rgb> palette;
    std::uint64_t dataStart = 0;
    std::uint64_t paddedRow = 0;

    explicit BmpInfo(ImageFile &file)
    {
        // 14 bytes of file header plus the 40 bytes of information header that the longer versions
        // also start with.
        std::uint8_t header[54];
        if (file.readSome(header, sizeof header) != sizeof header || header[0] != 'B'
            || header[1] != 'M')
            badFormat();
        dataStart = GetLe32(header + 10);
        const std::uint32_t infoSize = GetLe32(header + 14);
        const auto signedWidth = static_cast<std::int32_t>(GetLe32(header + 18));
        const auto signedHeight = static_cast<std::int32_t>(GetLe32(header + 22));
        bitsPerPixel = GetLe16(header + 28);
        compression = GetLe32(header + 30);
        const std::uint32_t coloursUsed = GetLe32(header + 46);
        // INT32_MIN is refused because its negation below would overflow. A zero height would
        // later be a divisor.
        if (infoSize < 40 || signedWidth <= 0 || signedHeight == 0 || signedHeight == INT32_MIN)
            badFormat();
        width = std::uint32_t(signedWidth);
        topDown = signedHeight < 0;
        height = std::uint32_t(topDown ? -signedHeight : signedHeight);
        const bool rgb = compression == kBiRgb;
        const bool bitFields =
                compression == kBiBitFields && (bitsPerPixel == 16 || bitsPerPixel == 32);
        if (!(rgb
              && (bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8 || bitsPerPixel == 16
                  || bitsPerPixel == 24 || bitsPerPixel == 32))
            && !bitFields)
            badFormat();

        // Pixel data that claims to start inside the headers is refused, which also keeps
        // dataStart - tableStart from wrapping below.
        const std::uint64_t tableStart = 14 + std::uint64_t(infoSize);
        if (dataStart < tableStart)
            badFormat();
        if (bitFields) {
            // The masks follow a 40-byte header, or are part of the longer headers.
            std::uint8_t raw[12];
            file.seek(14 + 40);
            file.read(raw, sizeof raw);
            for (int i = 0; i < 3; ++i)
                masks[i] = GetLe32(raw + 4 * i);
        } else if (bitsPerPixel == 16) {
            masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
        } else if (bitsPerPixel == 32) {
            masks[0] = 0xFF0000, masks[1] = 0x00FF00, masks[2] = 0x0000FF;
        }
        if (bitsPerPixel <= 8) {
            // The colour table: coloursUsed entries (all when 0), as far as the file holds them.
            const std::uint64_t most = std::uint64_t(1) << bitsPerPixel;
            std::uint64_t entries = coloursUsed == 0 || coloursUsed > most ? most : coloursUsed;
            // With a 40-byte header and dataStart 62, the table starts at 54 and has room for (62
            // - 54) / 4 = 2 entries, whatever coloursUsed says.
            entries = std::min(entries, (dataStart - tableStart) / 4);
            // Sized for every index the depth can express, so no pixel value can reach outside it;
            // entries the file leaves out stay black.
            palette.resize(static_cast<std::size_t>(most));
            std::vector<std::uint8_t> raw(static_cast<std::size_t>(entries) * 4);
            file.seek(tableStart);
            file.read(raw.data(), raw.size());
            // Entries are stored as blue, green, red and a fourth byte that is ignored.
            for (std::size_t i = 0; i < entries; ++i)
                palette[i] = Rgb{ raw[4 * i + 2], raw[4 * i + 1], raw[4 * i] };
            // Without two colours a 1-bit image has no usable table, so 0 is taken as black and 1
            // as white.
            if (entries < 2 && bitsPerPixel == 1)
                palette = { Rgb{ 0, 0, 0 }, Rgb{ 255, 255, 255 } };
        }
        // Rows are padded to a multiple of 4 bytes: 10 pixels of 24 bits are 240 bits, (240 + 31)
        // / 32 = 8 words, so 32 bytes.
        paddedRow = (std::uint64_t(width) * bitsPerPixel + 31) / 32 * 4;
        // Dividing the space left by the height avoids a product that could overflow. It also
        // bounds the row buffers and seeks by the real file size before anything is allocated from
        // the width.
        if (dataStart > file.size() || paddedRow > (file.size() - dataStart) / height)
            throw EInOutError(FaxError::ReadPastEnd);
    }

    // File position of image row y, 0 being the top row.
    std::uint64_t rowPosition(std::uint32_t y) const
    {
        return dataStart + paddedRow * (topDown ? y : height - 1 - y);
    }
};

// Extracts the colour under the mask and scales it to 0..255. For mask 0x7C00 the shift is 10 and
// the maximum 31, so a field value of 16 gives 16 * 255 / 31 = 131. A zero mask returns early, as
// its maximum of 0 would be a divisor.
unsigned channel(std::uint32_t pixel, std::uint32_t mask)
{
    if (mask == 0)
        return 0;
    const unsigned shift = static_cast<unsigned>(std::countr_zero(mask));
    const std::uint32_t max = mask >> shift;
    return static_cast<unsigned>((std::uint64_t(pixel & mask) >> shift) * 255 / max);
}

// Reads a BMP of more than 1 bit per pixel and dithers it to a bitmap.
MonoBitmap ditherBmp(ImageFile &file, const BmpInfo &info)
{
    MonoBitmap bitmap(static_cast<int>(info.width), static_cast<int>(info.height));
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(info.paddedRow));
    std::vector<std::uint8_t> rgb(std::size_t(info.width) * 3);
    for (std::uint32_t y = 0; y < info.height; ++y) {
        file.seek(info.rowPosition(y));
        file.read(raw.data(), raw.size());
        for (std::uint32_t x = 0; x < info.width; ++x) {
            Rgb c;
            switch (info.bitsPerPixel) {
            case 4:
                // The left pixel of each pair is in the high four bits.
                c = info.palette[(raw[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F];
                break;
            case 8:
                c = info.palette[raw[x]];
                break;
            case 16:
            case 32: {
                const std::uint32_t pixel = info.bitsPerPixel == 16
                        ? GetLe16(&raw[2 * std::size_t(x)])
                        : GetLe32(&raw[4 * std::size_t(x)]);
                c = Rgb{ std::uint8_t(channel(pixel, info.masks[0])),
                         std::uint8_t(channel(pixel, info.masks[1])),
                         std::uint8_t(channel(pixel, info.masks[2])) };
                break;
            }
            default: // 24
                c = Rgb{ raw[3 * std::size_t(x) + 2], raw[3 * std::size_t(x) + 1],
                         raw[3 * std::size_t(x)] };
                break;
            }
            rgb[3 * std::size_t(x)] = c.r, rgb[3 * std::size_t(x) + 1] = c.g,
                    rgb[3 * std::size_t(x) + 2] = c.b;
        }
        // The dither pattern follows the image row y, not the position in the file, so top-down
        // and bottom-up files of one picture come out alike.
        DitherRgbRow(rgb.data(), info.width, y, bitmap.scanLine(static_cast<int>(y)));
    }
    return bitmap;
}

} // namespace

BmpReader::BmpReader(const std::string &fileName) : m_file(fileName)
{
    const BmpInfo info(m_file);
    if (info.bitsPerPixel != 1)
        badFormat();
    m_width = info.width;
    m_height = info.height;
    m_topDown = info.topDown;
    m_dataStart = info.dataStart;
    m_paddedRow = info.paddedRow;
    // Bit value 0 is normally black; a colour table that says otherwise is followed.
    const auto brightness = [](const Rgb &c) { return unsigned(c.r) + c.g + c.b; };
    // The 1-bit check above guarantees two palette entries. Equal brightness counts as 0 being
    // black.
    m_zeroIsBlack = brightness(info.palette[0]) <= brightness(info.palette[1]);
}

bool BmpReader::readRow(std::span<std::uint8_t> row)
{
    if (m_rowsGiven >= m_height)
        return false;
    const std::size_t imageBytes = (std::size_t(m_width) + 7) / 8;
    // Wider rows are cut at kMaxImageRowBytes; the caller's row must have room for the bytes kept.
    const std::size_t kept = std::min(imageBytes, kMaxImageRowBytes);
    const std::uint32_t fileRow = m_topDown ? m_rowsGiven : m_height - 1 - m_rowsGiven;
    m_file.seek(m_dataStart + m_paddedRow * fileRow);
    m_file.read(row.data(), kept);
    // The output needs 1 = black, so a file in which 0 is black is inverted.
    if (m_zeroIsBlack)
        for (std::size_t i = 0; i < kept; ++i)
            row[i] = static_cast<std::uint8_t>(~row[i]);
    // Clears the unused bits after the last pixel, which the inversion may have turned black. For
    // a width of 10, 0xFF00 >> 2 leaves 0xC0 in the low byte. A cut row has no such bits, as its
    // last byte is all image. This must come after the inversion.
    if (kept == imageBytes && m_width % 8 != 0)
        row[kept - 1] &= static_cast<std::uint8_t>(0xFF00 >> (m_width % 8));
    ++m_rowsGiven;
    return true;
}

std::unique_ptr<ImagePageSource> OpenBmpSource(const std::string &fileName)
{
    {
        // This block ends the first ImageFile before BmpReader opens the file again and parses its
        // headers anew.
        ImageFile file(fileName);
        const BmpInfo info(file);
        if (info.bitsPerPixel != 1) {
            std::vector<MonoBitmap> pages;
            pages.push_back(ditherBmp(file, info));
            return MakeBitmapSource(std::move(pages));
        }
    }
    return std::make_unique<BmpReader>(fileName);
}
