#pragma once

#include "t4decoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Decodes the coded lines of one T.4 page of a known width, one-dimensional (MH) or
// two-dimensional (MR, every EOL followed by a tag bit: 1 for a 1-D line, 0 for a 2-D one; see
// t4mr.h). Bytes go in with feed(), in pieces of any size, packed least significant bit first;
// every line is handed to the sink as raster bytes (1 = black, leftmost pixel in the top bit).
//
// Valid code never holds eleven 0 bits in a row, so the EOLs cut the data into the code of each
// line exactly, whatever happens inside a line; each line's code is decoded once it is whole.
// - Data before the first EOL is ignored.
// - A line that does not decode to exactly `width` pixels with nothing but fill after its code
//   is damaged: the last good line (white before the first) stands in for it. In MR, the 2-D
//   lines after a damaged line up to the next 1-D line lost their reference line and are
//   damaged too, as fax receivers treat them.
// - An EOL with no line code after it (MR: only a tag bit) is one more EOL of the RTC; the page
//   ends at the third EOL in a row and later bytes are ignored.
// - finish() decodes a last line cut off without RTC.
//
// A line that lies whole in the bytes fed, with its EOL and some bytes after it, is decoded
// where it lies; only a line cut by the end of the bytes is gathered in a buffer of its own
// first. Lines that repeat the line above (only V0 codes) and white 1-D lines are told by their
// bit pattern alone.
class T4MrDecoder
{
public:
    using LineSink = T4PageDecoder::LineSink;

    T4MrDecoder(unsigned width, bool twoD, LineSink &sink);

    void reset();
    // Decodes `size` bytes. Returns true once the page has ended.
    bool feed(const std::uint8_t *data, std::size_t size);
    void finish();

    unsigned width() const { return m_width; }
    bool pageEnded() const { return m_ended; }
    unsigned lines() const { return m_lines; } // lines handed to the sink, damaged ones too
    unsigned damagedLines() const { return m_damaged; }
    unsigned longestDamagedRun() const { return m_longestRun; } // consecutive damaged lines

private:
    std::size_t decodeInPlace(const std::uint8_t *data, std::size_t size, std::size_t at);
    bool quickLines(const std::uint8_t *data, std::size_t size, std::size_t &at);
    std::size_t gatherLine(const std::uint8_t *data, std::size_t size, std::size_t at);
    unsigned feedBits(std::uint64_t bits, unsigned count);
    void appendCode(std::uint64_t bits, unsigned count);
    void flushCodeWord();
    void clearCode();
    void endOfLineCode(std::uint32_t spareZeros);
    void lineEnded(const std::uint8_t *code, std::size_t start, std::size_t bits,
                   std::size_t spareZeros, bool overflow);
    void decodeLine(const std::uint8_t *code, std::size_t start, std::size_t bits,
                    std::size_t spareZeros, bool overflow);

    LineSink &m_sink;
    unsigned m_width;
    bool m_twoD;
    // The code of the current line, from after its EOL (tag bit included) up to its last 1 bit:
    // its trailing 0 bits cannot be told from the next EOL's and are counted in m_zeros. The
    // buffer holds m_codeCapacity bytes and a tail of 0 bytes, so that 64 bits can always be
    // read at once; every bit past m_codeBits is 0.
    std::vector<std::uint8_t> m_code;
    std::size_t m_codeCapacity = 0;
    std::uint64_t m_codeWord = 0; // the bits of the code past its last whole 64
    std::size_t m_codeBits = 0;
    bool m_overflow = false; // longer than any line of this width can be
    std::uint32_t m_zeros = 0; // 0 bits in a row not yet given to a line
    bool m_waitFirstEol = true;
    bool m_atLineStart = false; // just after an EOL, with nothing of the next line gathered
    unsigned m_emptyInRow = 0;
    bool m_ended = false;

    // Changing elements of the last good line (m_referenceCount of them, then three sentinels
    // `width`) and of the line being decoded; m_lastGood is the last good line's raster.
    std::vector<std::uint32_t> m_reference;
    std::size_t m_referenceCount = 0;
    std::vector<std::uint32_t> m_changes;
    std::size_t m_changeCount = 0;
    std::vector<std::uint8_t> m_lastGood;
    bool m_referenceLost = true;
    std::uint64_t m_whiteLine = 0; // the code of a 1-D white line in stream order, if it has one
    unsigned m_whiteLineBits = 0;
    unsigned m_lines = 0;
    unsigned m_damaged = 0;
    unsigned m_run = 0;
    unsigned m_longestRun = 0;
};
