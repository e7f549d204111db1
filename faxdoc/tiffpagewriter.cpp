#include "tiffpagewriter.h"

#include "faxerrors.h"
#include "t4encoder.h"

#include <array>
#include <limits>
#include <vector>

namespace {

enum TiffType : std::uint16_t { tShort = 3, tLong = 4, tRational = 5 };

void putLittle(std::vector<std::uint8_t> &out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

struct Entry
{
    std::uint16_t tag;
    TiffType type;
    std::uint32_t count;
    std::uint32_t value; // a SHORT in the low half; two SHORTs as low, high
};

} // namespace

int TiffPageWriter::create(const std::string &fileName, unsigned pageCount)
{
    m_pageCount = pageCount;
    m_pagesWritten = 0;
    m_nextIfdLink = 4;
    m_error = m_file.create(fileName);
    if (m_error)
        return m_error;
    // Little-endian TIFF; the first directory's offset is filled in with the first page.
    const std::uint8_t header[8] = { 'I', 'I', 42, 0, 0, 0, 0, 0 };
    return write(header, sizeof header);
}

int TiffPageWriter::write(const void *data, std::size_t count)
{
    if (m_error == 0)
        m_error = m_file.write(data, count);
    return m_error;
}

int TiffPageWriter::padToEven()
{
    if (m_file.position() & 1) {
        const std::uint8_t zero = 0;
        write(&zero, 1);
    }
    return m_error;
}

int TiffPageWriter::addPage(const FaxPageImage &page)
{
    const MonoBitmap &bitmap = page.bitmap;
    const auto width = static_cast<unsigned>(bitmap.width());
    if (m_file.position() > std::numeric_limits<std::uint32_t>::max() / 2)
        m_error = FaxError::DiskWrite; // beyond what 32-bit offsets reach

    // The strip: every line as its own EOL-led record, as the APF file keeps them.
    padToEven();
    const auto stripOffset = static_cast<std::uint32_t>(m_file.position());
    std::array<std::uint8_t, kMaxCodedLine> code{};
    std::uint64_t stripBytes = 0;
    for (int y = 0; y < bitmap.height() && m_error == 0; ++y) {
        const std::size_t length =
                CompressRasterLine(bitmap.scanLine(y), width, 0, false, code.data());
        write(code.data(), length);
        stripBytes += length;
    }

    padToEven();
    const auto ifdOffset = static_cast<std::uint32_t>(m_file.position());
    const std::array<Entry, 16> entries = { {
            { 254, tLong, 1, 2 }, // NewSubfileType: one page of a multi-page document
            { 256, tLong, 1, width }, // ImageWidth
            { 257, tLong, 1, static_cast<std::uint32_t>(bitmap.height()) }, // ImageLength
            { 258, tShort, 1, 1 }, // BitsPerSample
            { 259, tShort, 1, 3 }, // Compression: CCITT T.4
            { 262, tShort, 1, 0 }, // PhotometricInterpretation: white is zero
            { 266, tShort, 1, 2 }, // FillOrder: least significant bit first
            { 273, tLong, 1, stripOffset }, // StripOffsets
            { 277, tShort, 1, 1 }, // SamplesPerPixel
            { 278, tLong, 1, static_cast<std::uint32_t>(bitmap.height()) }, // RowsPerStrip
            { 279, tLong, 1, static_cast<std::uint32_t>(stripBytes) }, // StripByteCounts
            { 282, tRational, 1, 0 }, // XResolution (value after the directory)
            { 283, tRational, 1, 0 }, // YResolution
            { 292, tLong, 1, 4 }, // T4Options: one-dimensional, fill bits before EOLs
            { 296, tShort, 1, 2 }, // ResolutionUnit: inch
            { 297, tShort, 2, m_pagesWritten | (m_pageCount << 16) }, // PageNumber
    } };
    // CleanFaxData (327) would follow; it is optional and left out: every line is as decoded.
    const std::uint32_t rationals = ifdOffset + 2 + 12 * entries.size() + 4;
    std::vector<std::uint8_t> ifd;
    putLittle(ifd, entries.size(), 2);
    for (const Entry &e : entries) {
        putLittle(ifd, e.tag, 2);
        putLittle(ifd, e.type, 2);
        putLittle(ifd, e.count, 4);
        std::uint32_t value = e.value;
        if (e.tag == 282)
            value = rationals;
        else if (e.tag == 283)
            value = rationals + 8;
        putLittle(ifd, value, 4);
    }
    putLittle(ifd, 0, 4); // no next directory yet
    putLittle(ifd, kFaxDpiX, 4);
    putLittle(ifd, 1, 4);
    putLittle(ifd, static_cast<std::uint32_t>(FaxDpiY(page.fine)), 4);
    putLittle(ifd, 1, 4);
    write(ifd.data(), ifd.size());

    // Link the directory from the header or from the previous directory.
    if (m_error == 0) {
        const std::uint64_t end = m_file.position();
        std::vector<std::uint8_t> link;
        putLittle(link, ifdOffset, 4);
        m_error = m_file.seek(m_nextIfdLink);
        write(link.data(), link.size());
        if (m_error == 0)
            m_error = m_file.seek(end);
    }
    m_nextIfdLink = ifdOffset + 2 + 12 * entries.size();
    ++m_pagesWritten;
    return m_error;
}

int TiffPageWriter::finish()
{
    if (m_error) {
        m_file.abort();
        return m_error;
    }
    return m_file.close();
}

void TiffPageWriter::abort()
{
    m_file.abort();
}
