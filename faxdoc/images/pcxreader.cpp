/*
 * Decodes run-length encoded 1-bit PCX pictures, alone or as the pages of a DCX file. The page
 * decoder checks a header, notes where the page's data starts and ends, and then unpacks rows from
 * the file object its owner passes in. It reads on from that file's current position, so nothing
 * else may move the file between rows. The DCX reader turns its offset table into page ranges and
 * reopens the same decoder for each page.
 */
#include "pcxreader.h"

#include "faxerrors.h"

#include "base/byteorder.h"

#include <algorithm>

namespace {

constexpr std::size_t kPcxHeaderSize = 128;
constexpr std::uint32_t kDcxSignature = 987654321;
constexpr std::size_t kDcxMaxPages = 1024;

[[noreturn]] void badFormat()
{
    throw EBadGraphicsFormat(FaxError::BadGraphicsFormat);
}

using byteorder::GetLe16;
using byteorder::GetLe32;

} // namespace

void PcxPageDecoder::open(ImageFile &file, std::uint64_t offset, std::uint64_t end)
{
    std::uint8_t header[kPcxHeaderSize];
    if (end < offset + kPcxHeaderSize)
        badFormat();
    file.seek(offset);
    if (file.readSome(header, sizeof header) != sizeof header)
        badFormat();
    // Byte 65 is the number of colour planes; 0 is accepted like 1.
    const unsigned planes = header[65];
    if (header[0] != 10 || header[2] != 1 || header[3] != 1 || planes > 1)
        badFormat();
    const std::uint16_t xMin = GetLe16(header + 4), yMin = GetLe16(header + 6);
    const std::uint16_t xMax = GetLe16(header + 8), yMax = GetLe16(header + 10);
    m_bytesPerLine = GetLe16(header + 66);
    if (xMax < xMin || yMax < yMin || m_bytesPerLine == 0)
        badFormat();
    // Both corners belong to the picture: xMin 0 and xMax 1727 make 1728 pixels. The sum is 32-bit
    // because it can reach 65536.
    m_width = std::uint32_t(xMax - xMin) + 1;
    m_height = std::uint32_t(yMax - yMin) + 1;
    m_rowsGiven = 0;
    m_dataStart = offset + kPcxHeaderSize;
    // The full header was read, so the file reaches at least to m_dataStart and m_end cannot lie
    // before it; the clamp in bytesRead() and the subtraction in dataBytes() rely on this.
    m_end = std::min(end, file.size());
    m_runLeft = 0;
}

std::uint64_t PcxPageDecoder::bytesRead(const ImageFile &file) const
{
    const std::uint64_t at = std::clamp(file.position(), m_dataStart, m_end);
    return at - m_dataStart;
}

// The next decoded byte of the picture; false when its data is used up. A byte of 192 or more
// repeats the following byte (its low 6 bits) times.
bool PcxPageDecoder::nextByte(ImageFile &file, std::uint8_t &value)
{
    // A loop rather than a test, because a count byte of 192 means a run of length 0 and the next
    // code must then be read. The bytes C5 FF give FF five times.
    while (m_runLeft == 0) {
        if (file.position() >= m_end)
            return false;
        const std::uint8_t b = file.readByte();
        if (b < 192) {
            value = b;
            return true;
        }
        if (file.position() >= m_end)
            return false;
        m_runValue = file.readByte();
        m_runLeft = b & 0x3F;
    }
    --m_runLeft;
    value = m_runValue;
    return true;
}

bool PcxPageDecoder::readRow(ImageFile &file, std::span<std::uint8_t> row)
{
    // A run left over from the previous row can still supply data after the file position has
    // reached the end.
    if (m_rowsGiven >= m_height || (m_runLeft == 0 && file.position() >= m_end))
        return false;
    const std::size_t imageBytes = (std::size_t(m_width) + 7) / 8;
    const std::size_t kept = std::min(imageBytes, kMaxImageRowBytes);
    std::fill_n(row.begin(), kept, std::uint8_t(0));
    // PCX stores 1 = white; a row cut short by the end of the data stays white.
    std::uint8_t value;
    // All the bytes of the stored line are decoded, including padding and those beyond the kept
    // part, so that the next row starts at the right place.
    for (std::uint32_t i = 0; i < m_bytesPerLine && nextByte(file, value); ++i)
        if (i < kept)
            row[i] = static_cast<std::uint8_t>(~value);
    // Clears the bits beyond the width: for 10 pixels, FF00 shifted right by 2 ends in C0, which
    // keeps the top two bits. A row cut to the maximum has no such partial byte.
    if (kept == imageBytes && m_width % 8 != 0)
        row[kept - 1] &= static_cast<std::uint8_t>(0xFF00 >> (m_width % 8));
    ++m_rowsGiven;
    return true;
}

PcxReader::PcxReader(const std::string &fileName) : m_file(fileName)
{
    m_page.open(m_file, 0, m_file.size());
}

DcxReader::DcxReader(const std::string &fileName) : m_file(fileName)
{
    std::uint8_t header[4 + 4 * kDcxMaxPages];
    const std::size_t got = m_file.readSome(header, sizeof header);
    if (got < 8 || GetLe32(header) != kDcxSignature)
        badFormat();
    // The table ends at a zero offset, after 1024 entries, or where the bytes read run out.
    for (std::size_t i = 1; i <= kDcxMaxPages && 4 * i + 4 <= got; ++i) {
        const std::uint32_t offset = GetLe32(header + 4 * i);
        if (offset == 0)
            break;
        m_offsets.push_back(offset);
    }
    if (m_offsets.empty())
        badFormat();
    // Each page's data ends where the next one starts, which needs ascending offsets; pages
    // therefore come in file order, not table order.
    std::sort(m_offsets.begin(), m_offsets.end());
    for (std::size_t i = 0; i < m_offsets.size(); ++i) {
        const std::uint64_t end = i + 1 < m_offsets.size() ? m_offsets[i + 1] : m_file.size();
        // Each page must have room for its header, which also rejects duplicate offsets and keeps
        // the subtraction below from wrapping.
        if (end < m_offsets[i] + kPcxHeaderSize)
            badFormat();
        m_bytesToRead += end - m_offsets[i] - kPcxHeaderSize;
    }
    m_page.open(m_file, m_offsets[0], m_offsets.size() > 1 ? m_offsets[1] : m_file.size());
}

bool DcxReader::nextPage()
{
    if (m_current + 1 >= m_offsets.size())
        return false;
    // Added before open() replaces the decoder's range, and in full, even if the page's rows ended
    // before its data did.
    m_bytesOfDonePages += m_page.dataBytes();
    ++m_current;
    const std::uint64_t end =
            m_current + 1 < m_offsets.size() ? m_offsets[m_current + 1] : m_file.size();
    m_page.open(m_file, m_offsets[m_current], end);
    return true;
}
