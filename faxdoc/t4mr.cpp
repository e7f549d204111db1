#include "t4mr.h"

#include "t4tables.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

bool pixelAt(const std::uint8_t *raster, unsigned x)
{
    return (raster[x >> 3] >> (7 - (x & 7))) & 1;
}

// The changing elements of a raster line, followed by three entries `width` so that b1 and b2
// can always be read.
void findChanges(const std::uint8_t *raster, unsigned width, std::vector<std::uint32_t> &changes)
{
    changes.clear();
    bool colour = false;
    for (unsigned x = 0; x < width; ++x) {
        const std::uint8_t byte = raster[x >> 3];
        // Whole bytes of the current colour are skipped at once.
        if ((x & 7) == 0 && x + 8 <= width && byte == (colour ? 0xFF : 0x00)) {
            x += 7;
            continue;
        }
        if (pixelAt(raster, x) != colour) {
            changes.push_back(x);
            colour = !colour;
        }
    }
    changes.insert(changes.end(), 3, width);
}

// b1: the first change of the reference line right of a0 towards the colour opposite to
// `colour` (changes alternate from white, so changes to black have even indexes).
std::size_t findB1(const std::vector<std::uint32_t> &reference, long a0, bool colour)
{
    std::size_t i = 0;
    while (static_cast<long>(reference[i]) <= a0 && i + 3 < reference.size())
        ++i;
    if ((i & 1) != static_cast<std::size_t>(colour))
        ++i;
    return i;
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

} // namespace

void T4BitWriter::put(std::uint32_t code, unsigned length)
{
    for (unsigned i = length; i-- > 0;) {
        if ((m_bits & 7) == 0)
            m_bytes.push_back(0);
        if ((code >> i) & 1)
            m_bytes.back() |= static_cast<std::uint8_t>(1u << (m_bits & 7));
        ++m_bits;
    }
}

void T4BitWriter::padToByte()
{
    m_bits = (m_bits + 7) & ~std::size_t(7);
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
        while (a0 < static_cast<long>(m_width)) {
            while (static_cast<long>(m_changes[j]) <= a0)
                ++j;
            const long a1 = m_changes[j];
            const std::size_t i = findB1(m_reference, a0, colour);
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
