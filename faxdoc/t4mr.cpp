#include "t4mr.h"

#include "t4tables.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace {

// The changing elements of a raster line, followed by three entries `width` so that b1 and b2
// can always be read. A byte at a time: the bits of byte ^ (byte >> 1, with the last pixel of the
// byte before on top) mark the pixels that differ from the pixel left of them.
void findChanges(const std::uint8_t *raster, unsigned width, std::vector<std::uint32_t> &changes)
{
    changes.clear();
    unsigned previous = 0; // the pixel left of the byte, in bit 7 (white left of the line)
    const unsigned bytes = (width + 7) / 8;
    for (unsigned b = 0; b < bytes; ++b) {
        // Eight bytes of the colour of the pixel before them hold no change.
        while (b + 8 <= bytes) {
            std::uint64_t word;
            std::memcpy(&word, raster + b, sizeof word);
            if (word != (previous ? ~std::uint64_t(0) : 0))
                break;
            b += 8;
        }
        if (b >= bytes)
            break;
        const unsigned byte = raster[b];
        unsigned marks = (byte ^ (byte >> 1 | previous)) & 0xFF;
        previous = (byte & 1) << 7;
        if (b + 1 == bytes && width % 8 != 0)
            marks &= 0xFF00u >> (width % 8); // pixels past the width do not count
        while (marks != 0) {
            const unsigned bit = static_cast<unsigned>(std::countl_zero(marks)) - 24;
            changes.push_back(b * 8 + bit);
            marks &= ~(0x80u >> bit);
        }
    }
    changes.insert(changes.end(), 3, width);
}

void putRun(T4BitWriter &out, unsigned run, bool black)
{
    const T4Code *terminating = black ? kT4BlackTerminating : kT4WhiteTerminating;
    const T4Code *makeUp = black ? kT4BlackMakeUp : kT4WhiteMakeUp;
    while (run > static_cast<unsigned>(kT4MaxMakeUp)) {
        const T4Code &code = makeUp[kT4MakeUpCount - 1];
        out.put(code.bits, code.length);
        run -= kT4MaxMakeUp;
    }
    if (run >= 64) {
        const T4Code &code = makeUp[run / 64 - 1];
        out.put(code.bits, code.length);
        run %= 64;
    }
    out.put(terminating[run].bits, terminating[run].length);
}

// Vertical mode codes for a1 - b1 = -3 .. 3.
constexpr std::array<T4Code, 7> kVertical = { {
        { 0x02, 7 }, // VL3
        { 0x02, 6 }, // VL2
        { 0x02, 3 }, // VL1
        { 0x01, 1 }, // V0
        { 0x03, 3 }, // VR1
        { 0x03, 6 }, // VR2
        { 0x03, 7 }, // VR3
} };
constexpr T4Code kPass = { 0x1, 4 };
constexpr T4Code kHorizontal = { 0x1, 3 };

// The bits of each byte value in the other order.
constexpr std::array<std::uint8_t, 256> kReversedBytes = [] {
    std::array<std::uint8_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        unsigned r = 0;
        for (unsigned i = 0; i < 8; ++i)
            r |= ((b >> i) & 1u) << (7 - i);
        table[b] = static_cast<std::uint8_t>(r);
    }
    return table;
}();

} // namespace

void T4BitWriter::put(std::uint32_t code, unsigned length)
{
    while (length > 16) {
        length -= 16;
        put(code >> length, 16);
    }
    if (length == 0)
        return;
    // The code's first bit goes to the lowest free bit: reverse it, then add it to the bytes
    // whole (at most 16 bits plus the 7 already used in the last byte).
    const std::uint32_t reversed =
            (std::uint32_t(kReversedBytes[code & 0xFF]) << 8 | kReversedBytes[(code >> 8) & 0xFF])
            >> (16 - length);
    const unsigned used = m_bits & 7;
    std::uint32_t bits = reversed << used;
    if (used != 0)
        m_bytes.back() |= static_cast<std::uint8_t>(bits);
    else
        m_bytes.push_back(static_cast<std::uint8_t>(bits));
    bits >>= 8;
    for (unsigned filled = 8 - used; filled < length; filled += 8) {
        m_bytes.push_back(static_cast<std::uint8_t>(bits));
        bits >>= 8;
    }
    m_bits += length;
}

void T4BitWriter::putZeros(std::size_t count)
{
    for (; count > 16; count -= 16)
        put(0, 16);
    put(0, static_cast<unsigned>(count));
}

void T4BitWriter::padToByte()
{
    m_bits = (m_bits + 7) & ~std::size_t(7);
}

void T4BitWriter::takeWholeBytes(std::vector<std::uint8_t> &out)
{
    const std::size_t whole = m_bits / 8;
    out.insert(out.end(), m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(whole));
    m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(whole));
    m_bits -= whole * 8;
}

T4MrEncoder::T4MrEncoder(unsigned width, unsigned k) : m_width(width), m_k(std::max(k, 1u)) { }

void T4MrEncoder::encodeLine(const std::uint8_t *raster, T4BitWriter &out, bool alignEol)
{
    if (alignEol) {
        // The EOL's 12 bits end on a byte boundary.
        while ((out.bitCount() + kT4Eol.length) % 8 != 0)
            out.put(0, 1);
    }
    out.put(kT4Eol.bits, kT4Eol.length);
    findChanges(raster, m_width, m_changes);

    const bool oneD = m_reference.empty() || m_linesSinceOneD + 1 >= m_k;
    out.put(oneD ? 1 : 0, 1);
    if (oneD) {
        m_linesSinceOneD = 0;
        unsigned position = 0;
        bool black = false;
        for (std::uint32_t change : m_changes) {
            putRun(out, change - position, black);
            position = change;
            black = !black;
            if (change >= m_width)
                break;
        }
    } else {
        ++m_linesSinceOneD;
        long a0 = -1;
        bool colour = false;
        std::size_t j = 0; // index of a1 in m_changes
        // The first reference change right of a0; a0 only moves right, so neither does it.
        std::size_t right = 0;
        while (a0 < static_cast<long>(m_width)) {
            while (static_cast<long>(m_changes[j]) <= a0)
                ++j;
            const long a1 = m_changes[j];
            while (static_cast<long>(m_reference[right]) <= a0 && right + 3 < m_reference.size())
                ++right;
            // b1 changes to the colour opposite a0's: changes to black have even indexes.
            const std::size_t i = right + ((right & 1) != static_cast<std::size_t>(colour));
            const long b1 = m_reference[i];
            const long b2 = m_reference[i + 1];
            if (b2 < a1) {
                out.put(kPass.bits, kPass.length);
                a0 = b2;
            } else if (std::labs(a1 - b1) <= 3) {
                const T4Code &code = kVertical[static_cast<std::size_t>(a1 - b1 + 3)];
                out.put(code.bits, code.length);
                a0 = a1;
                colour = !colour;
            } else {
                const long a2 = m_changes[j + 1];
                out.put(kHorizontal.bits, kHorizontal.length);
                putRun(out, static_cast<unsigned>(a1 - std::max(a0, 0L)), colour);
                putRun(out, static_cast<unsigned>(a2 - a1), !colour);
                a0 = a2;
            }
        }
    }
    m_reference.swap(m_changes);
}

void T4MrEncoder::encodeEndOfPage(T4BitWriter &out)
{
    for (int i = 0; i < 6; ++i) {
        out.put(kT4Eol.bits, kT4Eol.length);
        out.put(1, 1);
    }
    m_reference.clear();
    m_linesSinceOneD = 0;
}
