/*
 * Feeds MH code to a decoder whose finished lines arrive in line(), which codes each one again
 * into a shared bit writer. add() then empties that writer of its whole bytes, and a partial byte
 * waits there for the next line or for flush().
 */
#include "t4mrtranscoder.h"

#include <algorithm>
#include <cstring>

T4MrTranscoder::T4MrTranscoder(unsigned width, unsigned k)
    : m_decoder(*this), m_encoder(width, k), m_raster((width + 7) / 8, 0)
{ }

void T4MrTranscoder::add(const std::uint8_t *code, std::size_t size, std::vector<std::uint8_t> &out)
{
    if (!m_decoder.pageEnded())
        m_decoder.feed(code, size);
    m_writer.takeWholeBytes(out);
}

void T4MrTranscoder::flush(std::vector<std::uint8_t> &out)
{
    m_writer.padToByte();
    m_writer.takeWholeBytes(out);
}

void T4MrTranscoder::finishPage(std::vector<std::uint8_t> &out)
{
    if (!m_decoder.pageEnded()) {
        // The decoder hands a line out at the EOL after it: one more for a page without RTC.
        static const std::uint8_t eol[2] = { 0x00, 0x08 };
        m_decoder.feed(eol, sizeof eol);
    }
    m_encoder.encodeEndOfPage(m_writer);
    flush(out);
}

void T4MrTranscoder::line(const std::uint8_t *data, std::size_t bytes)
{
    const std::size_t n = std::min(bytes, m_raster.size());
    std::memcpy(m_raster.data(), data, n);
    // m_raster is reused, so the pixels an earlier, wider line left here must be turned white.
    std::fill(m_raster.begin() + static_cast<std::ptrdiff_t>(n), m_raster.end(), 0);
    const std::size_t start = m_writer.bitCount();
    m_encoder.encodeLine(m_raster.data(), m_writer);
    const std::size_t lineBits = m_writer.bitCount() - start;
    // With a minimum of 96, a line of 70 bits gets 26 zeros.
    if (lineBits < m_minimumLineBits)
        m_writer.putZeros(m_minimumLineBits - lineBits);
    ++m_lines;
}
