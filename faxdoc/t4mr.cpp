#include "t4mr.h"

#include "t4tables.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace {

// The changing elements of a raster line, followed by three entries `width` so that b1 and b2
// can always be read; `changes` has room for width + 3. Sixty-four pixels at a time, the
// leftmost in the top bit: the bits of word ^ (word >> 1, with the last pixel of the word
// before on top) mark the pixels that differ from the pixel left of them.
std::size_t findChanges(const std::uint8_t *raster, unsigned width, std::uint32_t *changes)
{
    std::size_t count = 0;
    std::uint64_t previous = 0; // the pixel left of the word, in bit 63 (white left of the line)
    const unsigned bytes = (width + 7) / 8;
    for (unsigned b = 0; b < bytes; b += 8) {
        // Bytes of the colour of the pixel before them hold no change: 32, then 8 at a time.
        const std::uint64_t same = previous ? ~std::uint64_t(0) : 0;
        const auto differs = [&](unsigned at) {
            std::uint64_t word;
            std::memcpy(&word, raster + at, sizeof word);
            return word ^ same;
        };
        while (b + 32 <= bytes
               && (differs(b) | differs(b + 8) | differs(b + 16) | differs(b + 24)) == 0)
            b += 32;
        std::uint64_t word = same; // past the last byte
        if (b + 8 <= bytes)
            std::memcpy(&word, raster + b, sizeof word);
        else
            std::memcpy(&word, raster + b, bytes - b);
        if (word == same)
            continue;
        word = __builtin_bswap64(word); // the first byte on top
        std::uint64_t marks = word ^ (word >> 1 | previous);
        previous = word << 63;
        const unsigned left = width - b * 8; // pixels of the line from this word on
        if (left < 64)
            marks &= ~std::uint64_t(0) << (64 - left); // pixels past the width do not count
        while (marks != 0) {
            const unsigned bit = static_cast<unsigned>(std::countl_zero(marks));
            changes[count++] = b * 8 + bit;
            marks ^= std::uint64_t(1) << (63 - bit);
        }
    }
    std::fill_n(changes + count, 3, width);
    return count;
}

// The bits of a written code in stream order (its first bit lowest).
constexpr T4Code inStreamOrder(T4Code code)
{
    unsigned reversed = 0;
    for (unsigned i = 0; i < code.length; ++i)
        reversed |= ((code.bits >> (code.length - 1 - i)) & 1u) << i;
    return { static_cast<std::uint16_t>(reversed), code.length };
}

// The MH codes of both colours in stream order.
struct StreamCodes
{
    T4Code terminating[2][64];
    T4Code makeUp[2][kT4MakeUpCount];
};

const StreamCodes &streamCodes()
{
    static const StreamCodes codes = [] {
        StreamCodes c{};
        for (int black = 0; black < 2; ++black) {
            for (int run = 0; run < 64; ++run)
                c.terminating[black][run] =
                        inStreamOrder(black ? kT4BlackTerminating[run] : kT4WhiteTerminating[run]);
            for (int i = 0; i < kT4MakeUpCount; ++i)
                c.makeUp[black][i] = inStreamOrder(black ? kT4BlackMakeUp[i] : kT4WhiteMakeUp[i]);
        }
        return c;
    }();
    return codes;
}

inline void putCode(T4BitWriter &out, const T4Code &code)
{
    out.putInStreamOrder(code.bits, code.length);
}

void putRun(T4BitWriter &out, const StreamCodes &codes, unsigned run, bool black)
{
    while (run > static_cast<unsigned>(kT4MaxMakeUp)) {
        putCode(out, codes.makeUp[black][kT4MakeUpCount - 1]);
        run -= kT4MaxMakeUp;
    }
    if (run >= 64) {
        putCode(out, codes.makeUp[black][run / 64 - 1]);
        run %= 64;
    }
    putCode(out, codes.terminating[black][run]);
}

// Vertical mode codes for a1 - b1 = -3 .. 3, in stream order.
constexpr std::array<T4Code, 7> kVertical = { {
        inStreamOrder({ 0x02, 7 }), // VL3
        inStreamOrder({ 0x02, 6 }), // VL2
        inStreamOrder({ 0x02, 3 }), // VL1
        inStreamOrder({ 0x01, 1 }), // V0
        inStreamOrder({ 0x03, 3 }), // VR1
        inStreamOrder({ 0x03, 6 }), // VR2
        inStreamOrder({ 0x03, 7 }), // VR3
} };
constexpr T4Code kPass = inStreamOrder({ 0x1, 4 });
constexpr T4Code kHorizontal = inStreamOrder({ 0x1, 3 });
constexpr T4Code kEolInStreamOrder = inStreamOrder(kT4Eol);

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
    // The code's first bit goes first: reverse its 16 low bits, keep the top `length`.
    const std::uint32_t reversed =
            (std::uint32_t(kReversedBytes[code & 0xFF]) << 8 | kReversedBytes[(code >> 8) & 0xFF])
            >> (16 - length);
    putInStreamOrder(reversed, length);
}

void T4BitWriter::storeHalf()
{
    if (m_stored + 8 > m_bytes.size())
        m_bytes.resize(std::max<std::size_t>(64, m_bytes.size() * 2));
    const auto half = static_cast<std::uint32_t>(m_word);
    std::memcpy(m_bytes.data() + m_stored, &half, sizeof half);
    m_stored += 4;
    m_word >>= 32;
    m_wordBits -= 32;
}

void T4BitWriter::putZeros(std::size_t count)
{
    for (; count > 16; count -= 16)
        putInStreamOrder(0, 16);
    putInStreamOrder(0, static_cast<unsigned>(count));
}

void T4BitWriter::padToByte()
{
    putInStreamOrder(0, (8 - m_wordBits % 8) % 8);
}

void T4BitWriter::takeWholeBytes(std::vector<std::uint8_t> &out)
{
    const std::size_t whole = m_wordBits / 8;
    out.insert(out.end(), m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_stored));
    for (std::size_t i = 0; i < whole; ++i)
        out.push_back(static_cast<std::uint8_t>(m_word >> (8 * i)));
    m_stored = 0;
    m_word = whole == 8 ? 0 : m_word >> (8 * whole);
    m_wordBits -= static_cast<unsigned>(whole * 8);
}

const std::vector<std::uint8_t> &T4BitWriter::bytes() const
{
    const std::size_t pending = (m_wordBits + 7) / 8;
    m_bytes.resize(m_stored + pending);
    for (std::size_t i = 0; i < pending; ++i)
        m_bytes[m_stored + i] = static_cast<std::uint8_t>(m_word >> (8 * i));
    return m_bytes;
}

T4MrEncoder::T4MrEncoder(unsigned width, unsigned k)
    : m_width(width),
      m_k(std::max(k, 1u)),
      m_reference(width + 3),
      m_changes(width + 3),
      m_lastRaster((width + 7) / 8)
{ }

void T4MrEncoder::encodeLine(const std::uint8_t *raster, T4BitWriter &out, bool alignEol)
{
    if (alignEol) {
        // The EOL's 12 bits end on a byte boundary.
        out.putZeros((8 - (out.bitCount() + kT4Eol.length) % 8) % 8);
    }
    putCode(out, kEolInStreamOrder);
    // A line like the one above (blank lines above all) has its changes, and in 2-D its code
    // is a V0 for each of them and one for the end of the line.
    const bool repeats = m_haveReference
            && std::memcmp(raster, m_lastRaster.data(), m_lastRaster.size()) == 0;
    if (repeats) {
        std::copy_n(m_reference.begin(), m_referenceCount + 3, m_changes.begin());
    } else {
        m_referenceCount = findChanges(raster, m_width, m_changes.data());
        std::memcpy(m_lastRaster.data(), raster, m_lastRaster.size());
    }

    const bool oneD = !m_haveReference || m_linesSinceOneD + 1 >= m_k;
    out.putInStreamOrder(oneD ? 1 : 0, 1);
    const StreamCodes &codes = streamCodes();
    if (!oneD && repeats) {
        ++m_linesSinceOneD;
        for (std::size_t v0s = m_referenceCount + 1; v0s != 0;) {
            const unsigned n = static_cast<unsigned>(std::min<std::size_t>(v0s, 32));
            out.putInStreamOrder(static_cast<std::uint32_t>((std::uint64_t(1) << n) - 1), n);
            v0s -= n;
        }
    } else if (oneD) {
        m_linesSinceOneD = 0;
        unsigned position = 0;
        bool black = false;
        for (std::uint32_t change : m_changes) {
            putRun(out, codes, change - position, black);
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
            // The sentinels stop this: a0 is left of the width here.
            while (static_cast<long>(m_reference[right]) <= a0)
                ++right;
            // b1 changes to the colour opposite a0's: changes to black have even indexes.
            const std::size_t i = right + ((right & 1) != static_cast<std::size_t>(colour));
            const long b1 = m_reference[i];
            const long b2 = m_reference[i + 1];
            if (b2 < a1) {
                putCode(out, kPass);
                a0 = b2;
            } else if (std::labs(a1 - b1) <= 3) {
                const T4Code &code = kVertical[static_cast<std::size_t>(a1 - b1 + 3)];
                putCode(out, code);
                a0 = a1;
                colour = !colour;
            } else {
                const long a2 = m_changes[j + 1];
                putCode(out, kHorizontal);
                putRun(out, codes, static_cast<unsigned>(a1 - std::max(a0, 0L)), colour);
                putRun(out, codes, static_cast<unsigned>(a2 - a1), !colour);
                a0 = a2;
            }
        }
    }
    m_reference.swap(m_changes);
    m_haveReference = true;
}

void T4MrEncoder::encodeEndOfPage(T4BitWriter &out)
{
    for (int i = 0; i < 6; ++i) {
        putCode(out, kEolInStreamOrder);
        out.putInStreamOrder(1, 1);
    }
    m_haveReference = false;
    m_linesSinceOneD = 0;
}
