#include "t4encoder.h"

#include "t4tables.h"

#include <algorithm>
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
    return {reversed, code.length};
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
    explicit BitWriter(std::uint8_t *out) : m_out(out) {}

    void put(std::uint32_t bits, unsigned length)
    {
        m_acc |= static_cast<std::uint64_t>(bits) << m_count;
        m_count += length;
        if (m_count >= 32) {
            for (int i = 0; i < 4; ++i)
                m_out[m_bytes++] = static_cast<std::uint8_t>(m_acc >> (8 * i));
            m_acc >>= 32;
            m_count -= 32;
        }
    }

    void putRun(int colour, unsigned run)
    {
        const PackedTables &t = packedTables();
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

// Index of the first pixel at or after `pos` (and before `end`) whose colour is not `black`,
// or `end`. The raster holds at least (end + 7) / 8 bytes.
unsigned findChange(const std::uint8_t *raster, unsigned pos, unsigned end, bool black)
{
    const unsigned bytes = (end + 7) / 8;
    const std::uint64_t flip64 = black ? ~std::uint64_t(0) : 0;
    const std::uint8_t flip8 = black ? 0xFF : 0;
    while (pos < end) {
        const unsigned index = pos >> 3;
        const unsigned offset = pos & 7;
        if (index + 8 <= bytes) {
            std::uint64_t word = 0;
            for (int i = 0; i < 8; ++i)
                word = (word << 8) | raster[index + i];
            word = (word ^ flip64) << offset;
            if (word != 0)
                return std::min(pos + static_cast<unsigned>(std::countl_zero(word)), end);
            pos += 64 - offset;
        } else {
            const std::uint8_t byte = static_cast<std::uint8_t>(((raster[index] ^ flip8) << offset) & 0xFF);
            if (byte != 0)
                return std::min(pos + static_cast<unsigned>(std::countl_zero(byte)), end);
            pos += 8 - offset;
        }
    }
    return end;
}

} // namespace

std::size_t CompressRasterLine(const std::uint8_t *raster, unsigned width, unsigned leftMargin,
                               bool doubleWidth, std::uint8_t *out)
{
    BitWriter writer(out);
    writer.put(0x8000, 16); // four fill bits and the EOL, byte-aligned: 00 80

    bool anyBlack = false;
    for (unsigned i = 0; i < width / 8 && !anyBlack; ++i)
        anyBlack = raster[i] != 0;
    if (!anyBlack || leftMargin >= width) {
        writer.putRun(0, width);
    } else {
        const unsigned scale = doubleWidth ? 2 : 1;
        const unsigned room = width - leftMargin;  // pixels left for the raster
        const unsigned count = room / scale;        // raster pixels that fit
        unsigned coded = 0;                         // pixels coded so far
        unsigned run = leftMargin;                  // the margin is never doubled
        unsigned pos = 0;
        bool black = false;
        for (;;) {
            const unsigned next = findChange(raster, pos, count, black);
            run += (next - pos) * scale;
            if (next == count) {
                // The last run fills the line exactly, also the odd pixel double width leaves.
                writer.putRun(black, width - coded);
                break;
            }
            writer.putRun(black, run);
            coded += run;
            run = 0;
            pos = next;
            black = !black;
        }
    }
    const std::size_t length = writer.wholeBytes() + 2;
    std::size_t written = writer.finish(0);
    while (written < length)
        out[written++] = 0;
    return length;
}

std::size_t MakeEndOfPage(std::uint8_t *out)
{
    static constexpr std::uint8_t kRecord[kEndOfPageLength] = {0x00, 0x80, 0x00, 0x08, 0x80, 0x00,
                                                               0x08, 0x80, 0x00, 0x08, 0x80, 0x00};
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
