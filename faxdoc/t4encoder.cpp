#include "t4encoder.h"

#include "t4tables.h"

#include <algorithm>
#include <cassert>
#include <array>
#include <bit>
#include <cstring>

namespace {

// A code with its bits reversed, ready to be shifted into an LSB-first stream.
struct PackedCode
{
    std::uint32_t bits = 0;
    std::uint32_t length = 0;
};

constexpr PackedCode pack(T4Code code)
{
    std::uint32_t reversed = 0;
    for (unsigned i = 0; i < code.length; ++i)
        reversed |= ((code.bits >> (code.length - 1 - i)) & 1u) << i;
    return { reversed, code.length };
}

struct PackedTables
{
    std::array<PackedCode, 64> terminating[2];
    std::array<PackedCode, kT4MakeUpCount> makeUp[2];
};

const PackedTables &packedTables()
{
    static const PackedTables tables = [] {
        PackedTables t;
        for (int i = 0; i < 64; ++i) {
            t.terminating[0][i] = pack(kT4WhiteTerminating[i]);
            t.terminating[1][i] = pack(kT4BlackTerminating[i]);
        }
        for (int i = 0; i < kT4MakeUpCount; ++i) {
            t.makeUp[0][i] = pack(kT4WhiteMakeUp[i]);
            t.makeUp[1][i] = pack(kT4BlackMakeUp[i]);
        }
        return t;
    }();
    return tables;
}

// Packs codes least significant bit first into a byte buffer.
class BitWriter
{
public:
    explicit BitWriter(std::uint8_t *out) : m_out(out) { }

    void put(std::uint32_t bits, unsigned length)
    {
        assert(length <= 32 && m_count < 32);
        m_acc |= static_cast<std::uint64_t>(bits) << m_count;
        m_count += length;
        if (m_count >= 32) {
            if constexpr (std::endian::native == std::endian::little) {
                const auto low = static_cast<std::uint32_t>(m_acc);
                std::memcpy(m_out + m_bytes, &low, 4);
                m_bytes += 4;
            } else {
                for (int i = 0; i < 4; ++i)
                    m_out[m_bytes++] = static_cast<std::uint8_t>(m_acc >> (8 * i));
            }
            m_acc >>= 32;
            m_count -= 32;
        }
    }

    void putRun(int colour, unsigned run)
    {
        const PackedTables &t = packedTables();
        if (run < 64) {
            const PackedCode &c = t.terminating[colour][run];
            put(c.bits, c.length);
            return;
        }
        while (run > kT4MaxMakeUp) {
            const PackedCode &c = t.makeUp[colour][kT4MakeUpCount - 1];
            put(c.bits, c.length);
            run -= kT4MaxMakeUp;
        }
        if (run >= 64) {
            const PackedCode &c = t.makeUp[colour][run / 64 - 1];
            put(c.bits, c.length);
        }
        const PackedCode &c = t.terminating[colour][run % 64];
        put(c.bits, c.length);
    }

    // Writes out the partial byte, adds `extraZeros` zero bytes; returns the byte count.
    std::size_t finish(unsigned extraZeros)
    {
        while (m_count > 0) {
            m_out[m_bytes++] = static_cast<std::uint8_t>(m_acc);
            m_acc >>= 8;
            m_count = m_count > 8 ? m_count - 8 : 0;
        }
        for (unsigned i = 0; i < extraZeros; ++i)
            m_out[m_bytes++] = 0;
        return m_bytes;
    }

    std::size_t wholeBytes() const { return m_bytes + m_count / 8; }

private:
    std::uint8_t *m_out;
    std::uint64_t m_acc = 0;
    unsigned m_count = 0;
    std::size_t m_bytes = 0;
};

bool allWhite(const std::uint8_t *raster, unsigned bytes)
{
    unsigned i = 0;
    for (; i + 8 <= bytes; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, raster + i, 8);
        if (word != 0)
            return false;
    }
    for (; i < bytes; ++i)
        if (raster[i] != 0)
            return false;
    return true;
}

// Each byte with its bits in the opposite order.
struct ReversedBytes
{
    std::array<std::uint8_t, 256> table{};
};

const ReversedBytes &reversedBytes()
{
    static const ReversedBytes bytes = [] {
        ReversedBytes r;
        for (unsigned b = 0; b < 256; ++b) {
            unsigned v = 0;
            for (int i = 0; i < 8; ++i)
                v |= ((b >> i) & 1u) << (7 - i);
            r.table[b] = static_cast<std::uint8_t>(v);
        }
        return r;
    }();
    return bytes;
}

struct BlankLines
{
    std::array<std::uint8_t, 8> narrow{ 0x00, 0x80, 0xB2, 0x59, 0x01, 0x00 };
    std::array<std::uint8_t, 8> wide{ 0x00, 0x80, 0x80, 0xCC, 0x0A, 0x00 };
};

} // namespace

std::size_t CompressRasterLine(const std::uint8_t *raster, unsigned width, unsigned leftMargin,
                               bool doubleWidth, std::uint8_t *out)
{
    const PackedTables &tables = packedTables();
    // The bit writer lives in locals here so that it stays in registers on this hot path.
    std::uint64_t acc = 0x8000; // four fill bits and the EOL, byte-aligned: 00 80
    unsigned count = 16;
    std::uint8_t *next = out;
    auto put = [&](const PackedCode &code) {
        acc |= static_cast<std::uint64_t>(code.bits) << count;
        count += code.length;
        if (count >= 32) {
            if constexpr (std::endian::native == std::endian::little) {
                const auto low = static_cast<std::uint32_t>(acc);
                std::memcpy(next, &low, 4);
            } else {
                for (int i = 0; i < 4; ++i)
                    next[i] = static_cast<std::uint8_t>(acc >> (8 * i));
            }
            next += 4;
            acc >>= 32;
            count -= 32;
        }
    };
    auto putRun = [&](int colour, unsigned run) {
        while (run > kT4MaxMakeUp) {
            put(tables.makeUp[colour][kT4MakeUpCount - 1]);
            run -= kT4MaxMakeUp;
        }
        if (run >= 64)
            put(tables.makeUp[colour][run / 64 - 1]);
        put(tables.terminating[colour][run % 64]);
    };

    if (leftMargin >= width || allWhite(raster, width / 8)) {
        // The blank line is the commonest of all: made once per width.
        static const BlankLines blank;
        const std::array<std::uint8_t, 8> *record = width == 1728 ? &blank.narrow
                : width == 2048                                   ? &blank.wide
                                                                  : nullptr;
        if (record) {
            std::memcpy(out, record->data(), 6);
            return 6;
        }
        putRun(0, width);
    } else {
        // Runs come from the colour changes between neighbouring pixels, found 64 pixels at a
        // time: bit k of `changes` is set when pixel k differs from the pixel before it.
        const unsigned scale = doubleWidth ? 2 : 1;
        const unsigned pixels = (width - leftMargin) / scale; // raster pixels that fit
        const unsigned bytes = (pixels + 7) / 8;
        const ReversedBytes &reversed = reversedBytes();
        unsigned coded = 0; // fax pixels coded so far
        unsigned runStart = 0; // raster pixel where the current run started
        unsigned extra = leftMargin; // the margin joins the first (white) run, never doubled
        int colour = 0;
        std::uint64_t previous = 0; // the last pixel of the previous word, white before the line
        for (unsigned base = 0; base < pixels; base += 64) {
            // Pixel base + k in bit k, so that the changes come out lowest bit first.
            std::uint64_t word = 0;
            const unsigned index = base / 8;
            const unsigned take = std::min(8u, bytes - index);
            for (unsigned i = 0; i < take; ++i)
                word |= static_cast<std::uint64_t>(reversed.table[raster[index + i]]) << (8 * i);
            std::uint64_t changes = word ^ ((word << 1) | previous);
            previous = word >> 63;
            if (pixels - base < 64)
                changes &= (std::uint64_t(1) << (pixels - base)) - 1; // only pixels before `pixels`
            while (changes != 0) {
                const unsigned pos = base + static_cast<unsigned>(std::countr_zero(changes));
                changes &= changes - 1;
                const unsigned run = (pos - runStart) * scale + extra;
                if (run < 64)
                    put(tables.terminating[colour][run]);
                else
                    putRun(colour, run);
                coded += run;
                extra = 0;
                runStart = pos;
                colour ^= 1;
            }
        }
        // The last run fills the line exactly, also the odd pixel double width leaves.
        assert(coded <= width);
        putRun(colour, width - coded);
    }
    // The record: the whole bytes written, the partly filled one, then zero bytes up to
    // floor(bits / 8) + 2.
    const std::size_t length = static_cast<std::size_t>(next - out) + count / 8 + 2;
    while (count > 0) {
        *next++ = static_cast<std::uint8_t>(acc);
        acc >>= 8;
        count = count > 8 ? count - 8 : 0;
    }
    while (static_cast<std::size_t>(next - out) < length)
        *next++ = 0;
    assert(length <= kMaxCodedLine);
    return length;
}

std::size_t MakeEndOfPage(std::uint8_t *out)
{
    static constexpr std::uint8_t kRecord[kEndOfPageLength] = {
        0x00, 0x80, 0x00, 0x08, 0x80, 0x00, 0x08, 0x80, 0x00, 0x08, 0x80, 0x00
    };
    std::memcpy(out, kRecord, kEndOfPageLength);
    return kEndOfPageLength;
}

std::size_t MakeTopMarginLine(unsigned width, std::uint8_t *out)
{
    BitWriter writer(out);
    writer.put(0x800, 12); // EOL without fill bits
    writer.putRun(0, width);
    // The partly filled last byte, or a zero byte when the code ends on a byte boundary.
    const std::size_t length = writer.wholeBytes() + 1;
    std::size_t written = writer.finish(0);
    while (written < length)
        out[written++] = 0;
    return length;
}

std::size_t MakeBlankLine(unsigned width, std::uint8_t *out)
{
    static constexpr std::uint8_t kZero[kMaxCodedLine / 8] = {};
    return CompressRasterLine(kZero, width > kMaxCodedLine ? kMaxCodedLine : width, 0, false, out);
}
