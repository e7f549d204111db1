#pragma once

#include "t4decoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// T.4 two-dimensional coding (Modified READ, "MR"), packed least significant bit first like the
// one-dimensional code of t4encoder.h.
//
// The rules, as T.4 sets them and as both sides here keep them:
// - Every line starts with an EOL (eleven 0 bits, a 1 bit) and a tag bit: 1 for a line coded
//   one-dimensionally (MH runs), 0 for a line coded relative to the line above it (the
//   reference line). The first line of a page and every K-th line after a 1-D line are 1-D, so
//   an error spreads over at most K lines (K = 2 at standard, 4 at fine resolution).
// - A 2-D line is a sequence of modes over the changing elements (pixels whose colour differs
//   from the pixel left of them; left of the first pixel is an imaginary white one):
//     pass        0001     b2 lies left of a1: the run goes on under b2
//     horizontal  001      two MH runs follow, a0a1 and a1a2
//     vertical    1, 011/010, 000011/000010, 0000011/0000010: a1 is 0, 1, 2 or 3 pixels
//                          right/left of b1
//   with a0 the current position, a1/a2 the next changes on the coding line, b1 the first change
//   of the reference line right of a0 towards the colour opposite to a0's, and b2 the change
//   after b1.
// - The page ends with RTC: six EOLs, each with the tag bit 1.

// Appends bits to a buffer, each code's first bit first, in bytes filled from bit 0 up. Bits
// gather in a 64-bit word that goes to the buffer 32 bits at a time.
class T4BitWriter
{
public:
    // Appends the `length` low bits of `code`, most significant first.
    void put(std::uint32_t code, unsigned length);
    // Appends the `length` (at most 32) low bits of `bits` in stream order: bit 0 first.
    void putInStreamOrder(std::uint32_t bits, unsigned length)
    {
        m_word |= std::uint64_t(bits) << m_wordBits;
        m_wordBits += length;
        if (m_wordBits >= 32)
            storeHalf();
    }
    // Appends `count` 0 bits.
    void putZeros(std::size_t count);
    // Appends 0 bits up to the next byte boundary.
    void padToByte();
    // Moves the whole bytes written so far to the end of `out`; a byte not yet complete stays.
    // bitCount() then counts from the start of that byte.
    void takeWholeBytes(std::vector<std::uint8_t> &out);
    std::size_t bitCount() const { return m_stored * 8 + m_wordBits; }
    // Everything written, the last byte completed with 0 bits.
    const std::vector<std::uint8_t> &bytes() const;

private:
    void storeHalf();

    // m_stored bytes of m_bytes are written; m_word holds the m_wordBits bits after them (no
    // more than 31 between calls). m_bytes may run on with bytes of no meaning.
    mutable std::vector<std::uint8_t> m_bytes;
    std::size_t m_stored = 0;
    std::uint64_t m_word = 0;
    unsigned m_wordBits = 0;
};

// Codes the lines of one page. Lines are raster bytes (1 = black, leftmost pixel in the top bit).
class T4MrEncoder
{
public:
    // width: pixels per line; k: 1-D lines are every k-th line (k = 1 codes everything 1-D).
    T4MrEncoder(unsigned width, unsigned k);

    // Appends the EOL, the tag bit and the code of one line. With `alignEol`, 0 fill bits go
    // before the EOL so that the EOL ends on a byte boundary.
    void encodeLine(const std::uint8_t *raster, T4BitWriter &out, bool alignEol = false);
    // Appends RTC. The next line coded starts a new page (1-D).
    void encodeEndOfPage(T4BitWriter &out);

private:
    unsigned m_width;
    unsigned m_k;
    unsigned m_linesSinceOneD = 0;
    // Changing elements of the line above and of this line, each followed by three entries
    // `width`; room for width + 3 (changes strictly increase).
    std::vector<std::uint32_t> m_reference;
    std::vector<std::uint32_t> m_changes;
    // Changes of m_reference before its sentinels; encodeLine() sets it to those of the line it
    // codes, which becomes m_reference at its end.
    std::size_t m_referenceCount = 0;
    std::vector<std::uint8_t> m_lastRaster; // the line above
    bool m_haveReference = false; // false at the start of a page
};

// What a page of MR code decoded to.
struct T4MrPage
{
    std::vector<std::vector<std::uint8_t>> lines; // raster bytes, width/8 each
    unsigned damagedLines = 0; // lines that did not decode and were replaced by the line above
    bool endOfPage = false; // RTC was seen
};

// Decodes one page of MR code of `width`-pixel lines (1-D lines too, so MH pages with tag bits
// decode as well). A line that does not decode, and every 2-D line after it up to the next 1-D
// line (whose reference line is lost), is replaced by the last good line, as fax receivers do.
// Data before the first EOL is ignored; decoding stops at RTC (three EOLs in a row). The
// streaming decoder of t4mrdecoder.h does the work, for a page that arrives in pieces.
T4MrPage DecodeT4MrPage(const std::uint8_t *code, std::size_t size, unsigned width);
