#include "tiffreader.h"

#include "faxerrors.h"

#include "base/byteorder.h"

#include <algorithm>
#include <cstring>

namespace {

enum TiffTag : std::uint16_t {
    SubfileType = 255,
    ImageWidth = 256,
    ImageLength = 257,
    BitsPerSample = 258,
    Compression = 259,
    Photometric = 262,
    StripOffsets = 273,
    RowsPerStrip = 278,
    StripByteCounts = 279,
    XResolution = 282,
    YResolution = 283,
    ResolutionUnit = 296,
};

enum TiffType : std::uint16_t { Byte = 1, Short = 3, Long = 4, Rational = 5 };

constexpr std::uint32_t kNoCompression = 1;
constexpr std::uint32_t kPackBits = 32773;
// PackBits turns two bytes into at most 128; no honest file decodes to more than this many
// times its size, so larger claims are refused before anything is read.
constexpr std::uint64_t kMaxPackBitsRatio = 128;

[[noreturn]] void badFormat()
{
    throw EBadGraphicsFormat(FaxError::BadGraphicsFormat);
}

} // namespace

TiffReader::TiffReader(const std::string &fileName) : m_file(fileName)
{
    std::uint8_t header[8];
    if (m_file.readSome(header, sizeof header) != sizeof header)
        badFormat();
    if (header[0] == 'I' && header[1] == 'I')
        m_bigEndian = false;
    else if (header[0] == 'M' && header[1] == 'M')
        m_bigEndian = true;
    else
        badFormat();
    m_file.seek(get32(header + 4));
    readDirectory();
}

std::uint16_t TiffReader::get16(const std::uint8_t *p) const
{
    return m_bigEndian ? byteorder::GetBe16(p) : byteorder::GetLe16(p);
}

std::uint32_t TiffReader::get32(const std::uint8_t *p) const
{
    return m_bigEndian ? byteorder::GetBe32(p) : byteorder::GetLe32(p);
}

// The first value of an entry: a SHORT sits in the first two bytes of the value field.
std::uint32_t TiffReader::scalar(const Entry &entry) const
{
    std::uint8_t raw[4];
    if (m_bigEndian) {
        raw[0] = std::uint8_t(entry.value >> 24), raw[1] = std::uint8_t(entry.value >> 16);
        raw[2] = std::uint8_t(entry.value >> 8), raw[3] = std::uint8_t(entry.value);
    } else {
        raw[0] = std::uint8_t(entry.value), raw[1] = std::uint8_t(entry.value >> 8);
        raw[2] = std::uint8_t(entry.value >> 16), raw[3] = std::uint8_t(entry.value >> 24);
    }
    switch (entry.type) {
    case Byte:
        return raw[0];
    case Short:
        return get16(raw);
    default:
        return get32(raw);
    }
}

// All values of a SHORT or LONG entry: in the value field when they fit into four bytes, else
// at the offset it gives. The file must hold them before the table is allocated.
std::vector<std::uint32_t> TiffReader::readArray(const Entry &entry)
{
    if (entry.type != Short && entry.type != Long)
        badFormat();
    const std::size_t size = entry.type == Short ? 2 : 4;
    const std::uint64_t bytes = std::uint64_t(entry.count) * size;
    if (entry.count == 0)
        badFormat();
    const std::uint64_t at = bytes <= 4 ? entry.valueOffset : entry.value;
    if (at + bytes > m_file.size())
        throw EInOutError(FaxError::ReadPastEnd);
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(bytes));
    const std::uint64_t resume = m_file.position();
    m_file.seek(at);
    m_file.read(raw.data(), raw.size());
    m_file.seek(resume);
    std::vector<std::uint32_t> values(entry.count);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = size == 2 ? get16(&raw[i * 2]) : get32(&raw[i * 4]);
    return values;
}

// A RATIONAL entry's first value (two LONGs at the offset it gives); 0 for anything else.
double TiffReader::readRational(const Entry &entry)
{
    if (entry.type != Rational || entry.count == 0
        || std::uint64_t(entry.value) + 8 > m_file.size())
        return 0;
    std::uint8_t raw[8];
    const std::uint64_t resume = m_file.position();
    m_file.seek(entry.value);
    m_file.read(raw, sizeof raw);
    m_file.seek(resume);
    const std::uint32_t denominator = get32(raw + 4);
    return denominator == 0 ? 0 : double(get32(raw)) / denominator;
}

void TiffReader::readDirectory()
{
    std::uint8_t raw[12];
    m_file.read(raw, 2);
    const std::uint16_t entries = get16(raw);
    bool haveWidth = false, haveLength = false;
    std::uint32_t bitsPerSample = 1;
    double xResolution = 0, yResolution = 0;
    std::uint32_t resolutionUnit = 2; // inch
    for (std::uint16_t i = 0; i < entries; ++i) {
        const std::uint64_t at = m_file.position();
        m_file.read(raw, 12);
        const Entry entry{ get16(raw), get16(raw + 2), get32(raw + 4), get32(raw + 8),
                           std::uint32_t(at + 8) };
        switch (entry.tag) {
        case ImageWidth:
            m_width = scalar(entry);
            haveWidth = true;
            break;
        case ImageLength:
            m_rows = scalar(entry);
            haveLength = true;
            break;
        case BitsPerSample:
            bitsPerSample = scalar(entry);
            break;
        case Compression:
            m_compression = scalar(entry);
            break;
        case Photometric:
            m_photometric = scalar(entry);
            break;
        case StripOffsets:
            m_stripOffsets = readArray(entry);
            break;
        case RowsPerStrip:
            m_rowsPerStrip = scalar(entry);
            break;
        case StripByteCounts:
            m_stripByteCounts = readArray(entry);
            break;
        case XResolution:
            xResolution = readRational(entry);
            break;
        case YResolution:
            yResolution = readRational(entry);
            break;
        case ResolutionUnit:
            resolutionUnit = scalar(entry);
            break;
        default: // SubfileType and every other tag: not needed to read the picture
            break;
        }
    }
    if (!haveWidth || !haveLength || m_stripOffsets.empty() || m_width == 0)
        badFormat();
    if (bitsPerSample != 1 || (m_compression != kNoCompression && m_compression != kPackBits))
        badFormat();
    if (m_rowsPerStrip == 0)
        badFormat();
    m_resolution = TiffResolutionPerInch(xResolution, yResolution, resolutionUnit);
    m_bytesPerRow = static_cast<std::uint32_t>((std::uint64_t(m_width) + 7) / 8);
    const std::uint64_t ratio = m_compression == kPackBits ? kMaxPackBitsRatio : 1;
    if (std::uint64_t(m_rows) * m_bytesPerRow > ratio * m_file.size())
        throw EInOutError(FaxError::ReadPastEnd);
    m_file.seek(m_stripOffsets[0]);
}

// Every strip holds rows per strip rows, the last one what is left of the image.
std::uint32_t TiffReader::rowsInStrip(std::size_t strip) const
{
    const std::uint64_t before = std::uint64_t(strip) * m_rowsPerStrip;
    return before >= m_rows
            ? 0
            : static_cast<std::uint32_t>(std::min<std::uint64_t>(m_rowsPerStrip, m_rows - before));
}

bool TiffReader::readRow(std::span<std::uint8_t> row)
{
    if (m_rowsGiven >= m_rows)
        return false;
    while (m_rowInStrip >= rowsInStrip(m_strip)) {
        if (++m_strip >= m_stripOffsets.size())
            return false;
        m_rowInStrip = 0;
        m_file.seek(m_stripOffsets[m_strip]);
    }
    decodeRow(row);
    ++m_rowInStrip;
    ++m_rowsGiven;
    m_bytesRead += m_bytesPerRow;
    return true;
}

void TiffReader::decodeRow(std::span<std::uint8_t> row)
{
    const std::size_t kept = std::min<std::size_t>(m_bytesPerRow, kMaxImageRowBytes);
    std::uint8_t *out = row.data();
    if (m_compression == kNoCompression) {
        m_file.read(out, kept);
        for (std::uint32_t i = kept; i < m_bytesPerRow; ++i)
            m_file.readByte();
    } else {
        // PackBits: n < 128 copies n + 1 bytes, n > 128 repeats the next byte 257 - n times,
        // 128 is no operation. Bytes beyond the row are dropped.
        std::uint32_t filled = 0;
        while (filled < m_bytesPerRow) {
            const std::uint8_t n = m_file.readByte();
            if (n < 128) {
                for (unsigned i = 0; i <= n; ++i, ++filled) {
                    const std::uint8_t b = m_file.readByte();
                    if (filled < kept)
                        out[filled] = b;
                }
            } else if (n > 128) {
                const std::uint8_t b = m_file.readByte();
                for (unsigned i = 0; i < 257u - n; ++i, ++filled)
                    if (filled < kept)
                        out[filled] = b;
            }
        }
    }
    // Photometric 0 (white is zero) is the raster's own form; anything else is inverted.
    if (m_photometric != 0)
        for (std::size_t i = 0; i < kept; ++i)
            out[i] = static_cast<std::uint8_t>(~out[i]);
    if (kept == m_bytesPerRow && m_width % 8 != 0)
        out[kept - 1] &= static_cast<std::uint8_t>(0xFF00 >> (m_width % 8));
}
