#include "t4mrdecoder.h"

#include "t4mr.h"

#include <algorithm>
#include <cstring>

namespace {

// Reads the code of one line bit by bit: its stored bits, then as many 0 bits as lay between
// them and the next EOL.
class LineReader
{
public:
    LineReader(const std::vector<std::uint8_t> &code, std::size_t bits, std::uint32_t spareZeros)
        : m_code(code.data()), m_bits(bits), m_end(bits + spareZeros)
    { }

    bool atEnd() const { return m_position >= m_end; }
    // Every stored bit was read, so only 0 bits (fill) were left.
    bool usedAllCode() const { return m_position >= m_bits && m_position <= m_end; }
    // The next bit; 0 past the end (atEnd() tells).
    unsigned next()
    {
        const std::size_t p = m_position++;
        if (p >= m_bits)
            return 0;
        return (m_code[p >> 3] >> (p & 7)) & 1;
    }

private:
    const std::uint8_t *m_code;
    std::size_t m_bits;
    std::size_t m_end;
    std::size_t m_position = 0;
};

const T4DecodingTree &tree(bool black)
{
    static const T4DecodingTree trees[2] = { BuildDecodingTree(false), BuildDecodingTree(true) };
    return trees[black];
}

// One MH run (make-up codes and the terminating code) of a colour; -1 for a bad code, an EOL or
// the end of the line's code.
long readRun(LineReader &in, bool black)
{
    const T4DecodingTree &t = tree(black);
    long run = 0;
    for (;;) {
        std::int32_t node = 0;
        for (;;) {
            if (in.atEnd())
                return -1;
            node = t.nodes[static_cast<std::size_t>(node)][in.next()];
            if (node == 0)
                return -1;
            const auto &n = t.nodes[static_cast<std::size_t>(node)];
            if (n[0] == T4DecodingTree::kEolLeaf)
                return -1;
            if (n[0] == T4DecodingTree::kRunLeaf) {
                run += n[1];
                if (n[1] < 64)
                    return run;
                break;
            }
        }
    }
}

enum class Mode { Pass, Horizontal, Vertical, Bad };

Mode readMode(LineReader &in, int &offset)
{
    // 1 V0; 011 VR1; 010 VL1; 001 H; 0001 P; 000011 VR2; 000010 VL2; 0000011 VR3; 0000010 VL3
    if (in.next()) {
        offset = 0;
        return Mode::Vertical;
    }
    if (in.next()) {
        offset = in.next() ? 1 : -1;
        return Mode::Vertical;
    }
    if (in.next())
        return Mode::Horizontal;
    if (in.next())
        return Mode::Pass;
    if (in.next()) {
        offset = in.next() ? 2 : -2;
        return Mode::Vertical;
    }
    if (in.next()) {
        offset = in.next() ? 3 : -3;
        return Mode::Vertical;
    }
    return Mode::Bad; // extensions
}

// Adds a change at `x`; a change at the place of the last one cancels it.
void addChange(std::vector<std::uint32_t> &changes, long x, unsigned width)
{
    if (x >= static_cast<long>(width))
        return;
    if (!changes.empty() && changes.back() == static_cast<std::uint32_t>(x))
        changes.pop_back();
    else
        changes.push_back(static_cast<std::uint32_t>(x));
}

bool decodeOneD(LineReader &in, unsigned width, std::vector<std::uint32_t> &changes)
{
    changes.clear();
    unsigned position = 0;
    bool black = false;
    while (position < width) {
        const long run = readRun(in, black);
        if (run < 0 || position + static_cast<unsigned long>(run) > width)
            return false;
        position += static_cast<unsigned>(run);
        addChange(changes, position, width);
        black = !black;
    }
    return true;
}

// `reference` ends with three sentinels `width`.
bool decodeTwoD(LineReader &in, unsigned width, const std::vector<std::uint32_t> &reference,
                std::vector<std::uint32_t> &changes)
{
    changes.clear();
    long a0 = -1;
    bool colour = false;
    // a0 only moves right, so the first reference change right of it does too.
    std::size_t right = 0;
    while (a0 < static_cast<long>(width)) {
        while (static_cast<long>(reference[right]) <= a0 && right + 3 < reference.size())
            ++right;
        // b1 changes towards the colour opposite to a0's: changes to black have even indexes.
        const std::size_t i = right + ((right & 1) != static_cast<std::size_t>(colour));
        const long b1 = reference[i];
        const long b2 = reference[i + 1];
        int offset = 0;
        switch (readMode(in, offset)) {
        case Mode::Pass:
            if (b2 >= static_cast<long>(width))
                return false;
            a0 = b2;
            break;
        case Mode::Vertical: {
            const long a1 = b1 + offset;
            if (a1 <= a0 || a1 < 0 || a1 > static_cast<long>(width))
                return false;
            addChange(changes, a1, width);
            a0 = a1;
            colour = !colour;
            break;
        }
        case Mode::Horizontal: {
            const long run1 = readRun(in, colour);
            const long run2 = run1 < 0 ? -1 : readRun(in, !colour);
            if (run2 < 0)
                return false;
            const long a1 = std::max(a0, 0L) + run1;
            const long a2 = a1 + run2;
            if (a2 > static_cast<long>(width))
                return false;
            addChange(changes, a1, width);
            addChange(changes, a2, width);
            a0 = a2;
            break;
        }
        case Mode::Bad:
            return false;
        }
        if (in.atEnd() && a0 < static_cast<long>(width))
            return false;
    }
    return true;
}

void fillRaster(const std::vector<std::uint32_t> &changes, unsigned width,
                std::vector<std::uint8_t> &raster)
{
    std::fill(raster.begin(), raster.end(), 0);
    for (std::size_t i = 0; i < changes.size(); i += 2) {
        const unsigned start = changes[i];
        const unsigned end = i + 1 < changes.size() ? changes[i + 1] : width;
        for (unsigned x = start; x < end; ++x)
            raster[x >> 3] |= static_cast<std::uint8_t>(0x80u >> (x & 7));
    }
}

} // namespace

T4MrDecoder::T4MrDecoder(unsigned width, bool twoD, LineSink &sink)
    : m_sink(sink), m_width(width), m_twoD(twoD)
{
    reset();
}

void T4MrDecoder::reset()
{
    // No line of this width codes to more than 8 bits a pixel, whichever modes it takes.
    m_code.assign(m_width + 16, 0);
    m_codeBits = 0;
    m_overflow = false;
    m_zeros = 0;
    m_waitFirstEol = true;
    m_emptyInRow = 0;
    m_ended = false;
    m_reference.clear();
    m_lastGood.assign((m_width + 7) / 8, 0);
    m_referenceLost = true;
    m_lines = 0;
    m_damaged = 0;
    m_run = 0;
    m_longestRun = 0;
}

void T4MrDecoder::appendBit(bool bit)
{
    if (m_codeBits >= m_code.size() * 8) {
        m_overflow = true;
        return;
    }
    if (bit)
        m_code[m_codeBits >> 3] |= static_cast<std::uint8_t>(1u << (m_codeBits & 7));
    ++m_codeBits;
}

bool T4MrDecoder::feed(const std::uint8_t *data, std::size_t size)
{
    // Zeros beyond what a line can use only count up to here, so that endless fill cannot wrap.
    constexpr std::uint32_t kZeroCap = 1u << 24;
    for (std::size_t i = 0; i < size && !m_ended; ++i) {
        const std::uint8_t byte = data[i];
        if (byte == 0) {
            m_zeros = std::min(m_zeros + 8, kZeroCap);
            continue;
        }
        for (unsigned b = 0; b < 8 && !m_ended; ++b) {
            if (!((byte >> b) & 1)) {
                m_zeros = std::min(m_zeros + 1, kZeroCap);
                continue;
            }
            if (m_zeros >= 11) {
                endOfLineCode(m_zeros - 11);
            } else if (!m_waitFirstEol) {
                for (std::uint32_t z = 0; z < m_zeros; ++z)
                    appendBit(false);
                appendBit(true);
            }
            m_zeros = 0;
        }
    }
    return m_ended;
}

void T4MrDecoder::finish()
{
    if (m_ended || m_waitFirstEol)
        return;
    const std::size_t noCode = m_twoD ? 1 : 0;
    if (m_codeBits > noCode || m_overflow)
        decodeLine(m_zeros);
    m_codeBits = 0;
    m_overflow = false;
    std::fill(m_code.begin(), m_code.end(), 0);
}

// An EOL ends the code collected since the one before.
void T4MrDecoder::endOfLineCode(std::uint32_t spareZeros)
{
    if (m_waitFirstEol) {
        m_waitFirstEol = false;
        return;
    }
    const std::size_t noCode = m_twoD ? 1 : 0; // the tag bit, or a 0 tag bit in the EOL's zeros
    if (m_codeBits <= noCode && !m_overflow) {
        if (++m_emptyInRow >= 2)
            m_ended = true;
    } else {
        m_emptyInRow = 0;
        decodeLine(spareZeros);
    }
    std::fill(m_code.begin(), m_code.begin() + static_cast<long>((m_codeBits + 7) / 8), 0);
    m_codeBits = 0;
    m_overflow = false;
}

bool T4MrDecoder::decodeLine(std::uint32_t spareZeros)
{
    LineReader in(m_code, m_codeBits, spareZeros);
    bool ok = !m_overflow;
    if (ok) {
        const bool oneD = !m_twoD || in.next();
        if (oneD) {
            ok = decodeOneD(in, m_width, m_changes);
        } else if (!m_referenceLost) {
            m_reference.insert(m_reference.end(), 3, m_width);
            ok = decodeTwoD(in, m_width, m_reference, m_changes);
        } else {
            ok = false;
        }
        ok = ok && in.usedAllCode();
    }
    ++m_lines;
    if (ok) {
        fillRaster(m_changes, m_width, m_lastGood);
        m_reference.swap(m_changes);
        m_referenceLost = false;
        m_run = 0;
    } else {
        ++m_damaged;
        m_longestRun = std::max(m_longestRun, ++m_run);
        m_referenceLost = true;
    }
    m_sink.line(m_lastGood.data(), m_lastGood.size());
    return ok;
}

T4MrPage DecodeT4MrPage(const std::uint8_t *code, std::size_t size, unsigned width)
{
    struct Collect : T4MrDecoder::LineSink
    {
        explicit Collect(T4MrPage &p) : page(p) { }
        void line(const std::uint8_t *data, std::size_t bytes) override
        {
            page.lines.emplace_back(data, data + bytes);
        }
        T4MrPage &page;
    };
    T4MrPage page;
    Collect sink(page);
    T4MrDecoder decoder(width, true, sink);
    decoder.feed(code, size);
    decoder.finish();
    page.damagedLines = decoder.damagedLines();
    page.endOfPage = decoder.pageEnded();
    return page;
}
