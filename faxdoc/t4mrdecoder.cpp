#include "t4mrdecoder.h"

#include "t4mr.h"
#include "t4tables.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace {

// Zeros beyond what a line can use only count up to here, so that endless fill cannot wrap.
constexpr std::uint32_t kZeroCap = 1u << 24;
// A line's code buffer ends in this many 0 bytes past its capacity: room for 64-bit reads.
constexpr std::size_t kCodeTail = 16;

// Reads the code of one line, several bits at a time: its stored bits, then as many 0 bits as
// lay between them and the next EOL (`end`). Reading past the end gives 0 bits.
class BitReader
{
public:
    BitReader(const std::uint8_t *code, std::size_t bits, std::size_t end)
        : m_code(code), m_bits(bits), m_end(end)
    { }

    // At least the next 57 bits, the next one in bit 0. No read starts more than one code (13
    // bits) past the stored bits: there only 0 bits follow, which are no code and end the line.
    // So every read stays within the buffer's tail.
    std::uint64_t peek() const
    {
        std::uint64_t word;
        std::memcpy(&word, m_code + (m_position >> 3), sizeof word);
        return word >> (m_position & 7);
    }
    // Uses up `count` bits; false once that goes past the end of the line.
    bool skip(unsigned count)
    {
        m_position += count;
        return m_position <= m_end;
    }
    bool atEnd() const { return m_position >= m_end; }
    // Every stored bit was read, so only 0 bits (fill) were left.
    bool usedAllCode() const { return m_position >= m_bits && m_position <= m_end; }

private:
    const std::uint8_t *m_code;
    std::size_t m_bits;
    std::size_t m_end;
    std::size_t m_position = 0;
};

// The bits of a written code in stream order (its first bit lowest).
unsigned streamOrder(unsigned bits, unsigned length)
{
    unsigned reversed = 0;
    for (unsigned i = 0; i < length; ++i)
        reversed |= ((bits >> (length - 1 - i)) & 1u) << i;
    return reversed;
}

// The MH codes of each colour by their next bits in stream order: run << 4 | length, 0 where no
// run code starts (a bad code, an EOL, fill). Codes of up to 9 bits are found among the next 9
// bits; the rest (long black codes, extended make-up codes) among the next 13.
constexpr unsigned kShortBits = 9;
constexpr unsigned kLongBits = 13;

struct RunTables
{
    std::array<std::uint16_t, 1u << kShortBits> shortCodes[2];
    std::array<std::uint16_t, 1u << kLongBits> allCodes[2];
};

[[gnu::always_inline]] inline const RunTables &runTables()
{
    static const RunTables tables = [] {
        RunTables t{};
        for (int colour = 0; colour < 2; ++colour) {
            const auto add = [&](const T4Code &code, unsigned run) {
                const unsigned pattern = streamOrder(code.bits, code.length);
                const auto entry = static_cast<std::uint16_t>(run << 4 | code.length);
                for (unsigned high = 0; high < (1u << (kLongBits - code.length)); ++high)
                    t.allCodes[colour][pattern | high << code.length] = entry;
                if (code.length <= kShortBits) {
                    for (unsigned high = 0; high < (1u << (kShortBits - code.length)); ++high)
                        t.shortCodes[colour][pattern | high << code.length] = entry;
                }
            };
            const T4Code *terminating = colour ? kT4BlackTerminating : kT4WhiteTerminating;
            const T4Code *makeUp = colour ? kT4BlackMakeUp : kT4WhiteMakeUp;
            for (unsigned run = 0; run < 64; ++run)
                add(terminating[run], run);
            for (unsigned i = 0; i < kT4MakeUpCount; ++i)
                add(makeUp[i], (i + 1) * 64);
        }
        return t;
    }();
    return tables;
}

// One MH run (make-up codes and the terminating code) of a colour; -1 for a bad code, an EOL or
// the end of the line's code.
// Inlined, so that the reader's position can stay in a register.
[[gnu::always_inline]] inline long readRun(BitReader &in, const RunTables &tables, bool black)
{
    long run = 0;
    for (;;) {
        const std::uint64_t bits = in.peek();
        std::uint16_t entry = tables.shortCodes[black][bits & ((1u << kShortBits) - 1)];
        if (entry == 0)
            entry = tables.allCodes[black][bits & ((1u << kLongBits) - 1)];
        if (entry == 0 || !in.skip(entry & 15))
            return -1;
        run += entry >> 4;
        if ((entry >> 4) < 64)
            return run;
    }
}

// The 2-D mode codes by their next 7 bits in stream order, one byte each: the code's length in
// bits 0-2, then the mode, or for a vertical mode a1 - b1 + 3 (kVertical + 0..6).
// Two terminating codes in a row, one of each colour, when both lie within the next 11 bits:
// halves the lookups on pages of short runs (text, halftones). Length 0 where there is no pair.
constexpr unsigned kPairBits = 11;

struct PairEntry
{
    std::uint8_t length = 0;
    std::uint8_t firstRun = 0;
    std::uint8_t secondRun = 0;
};

using PairTables = std::array<std::array<PairEntry, 1u << kPairBits>, 2>;

[[gnu::always_inline]] inline const PairTables &pairTables()
{
    static const PairTables tables = [] {
        const RunTables &runs = runTables();
        PairTables t{};
        for (int colour = 0; colour < 2; ++colour) {
            for (unsigned bits = 0; bits < (1u << kPairBits); ++bits) {
                const unsigned first = runs.allCodes[colour][bits];
                if (first == 0 || (first >> 4) >= 64)
                    continue;
                const unsigned firstLength = first & 15;
                const unsigned second = runs.allCodes[1 - colour][bits >> firstLength];
                if (second == 0 || (second >> 4) >= 64 || firstLength + (second & 15) > kPairBits)
                    continue;
                t[colour][bits] = { static_cast<std::uint8_t>(firstLength + (second & 15)),
                                    static_cast<std::uint8_t>(first >> 4),
                                    static_cast<std::uint8_t>(second >> 4) };
            }
        }
        return t;
    }();
    return tables;
}

enum ModeEntry : std::uint8_t {
    kBad = 0,
    kPass = 1 << 3,
    kHorizontal = 2 << 3,
    kVertical = 3 << 3
};

inline unsigned modeLength(std::uint8_t entry)
{
    return entry & 7;
}

[[gnu::always_inline]] inline const std::array<std::uint8_t, 128> &modeTable()
{
    static const std::array<std::uint8_t, 128> table = [] {
        struct Code
        {
            unsigned bits, length, mode;
        };
        const Code codes[] = {
            { 0x1, 1, kVertical + (3 << 3) },
            { 0x3, 3, kVertical + (4 << 3) },
            { 0x2, 3, kVertical + (2 << 3) },
            { 0x1, 3, kHorizontal },
            { 0x1, 4, kPass },
            { 0x3, 6, kVertical + (5 << 3) },
            { 0x2, 6, kVertical + (1 << 3) },
            { 0x3, 7, kVertical + (6 << 3) },
            { 0x2, 7, kVertical },
        };
        std::array<std::uint8_t, 128> t{};
        for (const Code &code : codes) {
            const unsigned pattern = streamOrder(code.bits, code.length);
            for (unsigned high = 0; high < (1u << (7 - code.length)); ++high)
                t[pattern | high << code.length] =
                        static_cast<std::uint8_t>(code.mode | code.length);
        }
        return t;
    }();
    return table;
}

// Adds a change at `x`; a change at the place of the last one cancels it.
inline void addChange(std::uint32_t *changes, std::size_t &count, long x, unsigned width)
{
    if (x >= static_cast<long>(width))
        return;
    if (count != 0 && changes[count - 1] == static_cast<std::uint32_t>(x))
        --count;
    else
        changes[count++] = static_cast<std::uint32_t>(x);
}

bool decodeOneD(BitReader &in, unsigned width, std::uint32_t *changes, std::size_t &count)
{
    const RunTables &tables = runTables();
    const PairTables &pairs = pairTables();
    count = 0;
    unsigned position = 0;
    bool black = false;
    while (position < width) {
        const PairEntry pair = pairs[black][in.peek() & ((1u << kPairBits) - 1)];
        if (pair.length != 0 && position + pair.firstRun < width) {
            // The line goes on after the first run, so the second is read too.
            if (!in.skip(pair.length) || position + pair.firstRun + pair.secondRun > width)
                return false;
            addChange(changes, count, position + pair.firstRun, width);
            position += pair.firstRun + pair.secondRun;
            addChange(changes, count, position, width);
            continue;
        }
        const long run = readRun(in, tables, black);
        if (run < 0 || position + static_cast<unsigned long>(run) > width)
            return false;
        position += static_cast<unsigned>(run);
        addChange(changes, count, position, width);
        black = !black;
    }
    return true;
}

// `reference` ends with three sentinels `width`.
bool decodeTwoD(BitReader &in, unsigned width, const std::uint32_t *reference,
                std::uint32_t *changes, std::size_t &count)
{
    const RunTables &tables = runTables();
    const PairTables &pairs = pairTables();
    const std::array<std::uint8_t, 128> &modes = modeTable();
    count = 0;
    const long w = width;
    long a0 = -1;
    bool colour = false;
    // a0 only moves right, so the first reference change right of it does too; the sentinels
    // stop the search, as a0 stays left of the width here.
    std::size_t right = 0;
    while (a0 < w) {
        while (static_cast<long>(reference[right]) <= a0)
            ++right;
        // b1 changes towards the colour opposite to a0's: changes to black have even indexes.
        const std::size_t i = right + ((right & 1) != static_cast<std::size_t>(colour));
        const long b1 = reference[i];
        const long b2 = reference[i + 1];
        const std::uint8_t mode = modes[in.peek() & 127];
        if (!in.skip(modeLength(mode)))
            return false;
        if (mode >= kVertical) {
            const long a1 = b1 + static_cast<long>((mode - kVertical) >> 3) - 3;
            if (a1 <= a0 || a1 < 0 || a1 > w)
                return false;
            addChange(changes, count, a1, width);
            a0 = a1;
            colour = !colour;
        } else if (mode >= kHorizontal) {
            long run1, run2;
            const PairEntry pair = pairs[colour][in.peek() & ((1u << kPairBits) - 1)];
            if (pair.length != 0) {
                if (!in.skip(pair.length))
                    return false;
                run1 = pair.firstRun;
                run2 = pair.secondRun;
            } else {
                run1 = readRun(in, tables, colour);
                run2 = run1 < 0 ? -1 : readRun(in, tables, !colour);
                if (run2 < 0)
                    return false;
            }
            const long a1 = std::max(a0, 0L) + run1;
            const long a2 = a1 + run2;
            if (a2 > w)
                return false;
            addChange(changes, count, a1, width);
            addChange(changes, count, a2, width);
            a0 = a2;
        } else if (mode >= kPass) {
            if (b2 >= w)
                return false;
            a0 = b2;
        } else {
            return false;
        }
        if (in.atEnd() && a0 < w)
            return false;
    }
    return true;
}

// Draws a line from its changes: each change marks its pixel in words of 64 pixels (the
// leftmost in the top bit), then every pixel takes the parity of the marks up to it. `words`
// has room for the line's pixels rounded up to 64.
void fillRaster(const std::uint32_t *changes, std::size_t count, unsigned width,
                std::vector<std::uint64_t> &words, std::vector<std::uint8_t> &raster)
{
    std::fill(words.begin(), words.end(), 0);
    // The marks of one word gather in a register; changes come in increasing order.
    std::size_t index = 0;
    std::uint64_t marks = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if ((changes[i] >> 6) != index) {
            words[index] = marks;
            index = changes[i] >> 6;
            marks = 0;
        }
        marks |= std::uint64_t(1) << (63 - (changes[i] & 63));
    }
    words[index] = marks;
    std::uint64_t colour = 0; // all 1 bits while the pixel left of the word is black
    std::uint8_t *out = raster.data();
    for (std::uint64_t &word : words) {
        std::uint64_t x = word;
        x ^= x >> 1;
        x ^= x >> 2;
        x ^= x >> 4;
        x ^= x >> 8;
        x ^= x >> 16;
        x ^= x >> 32;
        x ^= colour;
        colour = std::uint64_t(0) - (x & 1);
        word = x;
    }
    // The top byte of each word is the leftmost one of the raster.
    const std::size_t bytes = raster.size();
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::uint64_t inOrder = __builtin_bswap64(words[i]);
        std::memcpy(out + i * 8, &inOrder, std::min<std::size_t>(8, bytes - i * 8));
    }
    if (width % 8 != 0)
        out[raster.size() - 1] &= static_cast<std::uint8_t>(0xFF00u >> (width % 8));
}

} // namespace

T4MrDecoder::T4MrDecoder(unsigned width, bool twoD, LineSink &sink)
    : m_sink(sink), m_width(width), m_twoD(twoD)
{
    runTables();
    pairTables();
    modeTable();
    reset();
}

void T4MrDecoder::reset()
{
    // No line of this width codes to more than 8 bits a pixel, whichever modes it takes.
    m_codeCapacity = m_width + 16;
    m_code.assign(m_codeCapacity + kCodeTail, 0);
    m_codeWord = 0;
    m_codeBits = 0;
    m_overflow = false;
    m_zeros = 0;
    m_waitFirstEol = true;
    m_emptyInRow = 0;
    m_ended = false;
    // Changes strictly increase inside the line, so there are at most `width` of them.
    m_reference.assign(m_width + 3, m_width); // a white line
    m_referenceCount = 0;
    m_changes.assign(m_width + 3, m_width);
    m_changeCount = 0;
    m_lastGood.assign((m_width + 7) / 8, 0);
    m_rasterWords.assign((m_width + 63) / 64, 0);
    m_referenceLost = true;
    m_lines = 0;
    m_damaged = 0;
    m_run = 0;
    m_longestRun = 0;
}

// Appends `count` bits (none set above them) to the current line's code. They gather in
// m_codeWord, which goes to the buffer whenever its 64 bits are full.
[[gnu::always_inline]] inline void T4MrDecoder::appendCode(std::uint64_t bits, unsigned count)
{
    if (m_codeBits + count > m_codeCapacity * 8) {
        m_overflow = true;
        return;
    }
    const unsigned used = m_codeBits & 63;
    m_codeWord |= bits << used;
    if (used + count >= 64) {
        std::memcpy(m_code.data() + (m_codeBits >> 6) * 8, &m_codeWord, sizeof m_codeWord);
        m_codeWord = used == 0 ? 0 : bits >> (64 - used);
    }
    m_codeBits += count;
}

// Empties the current line's code, leaving the buffer all 0 bits.
void T4MrDecoder::clearCode()
{
    std::memset(m_code.data(), 0, ((m_codeBits >> 6) + 1) * 8);
    m_codeWord = 0;
    m_codeBits = 0;
    m_overflow = false;
}

bool T4MrDecoder::feed(const std::uint8_t *data, std::size_t size)
{
    std::size_t i = 0;
    for (; i + 8 <= size && !m_ended; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, sizeof word);
        feedBits(word, 64);
    }
    for (; i < size && !m_ended; ++i)
        feedBits(data[i], 8);
    return m_ended;
}

// Takes `count` bits (8 or 64) of the data, the first in bit 0.
void T4MrDecoder::feedBits(std::uint64_t bits, unsigned count)
{
    if (bits == 0) {
        m_zeros = std::min(m_zeros + count, kZeroCap);
        return;
    }
    // Starts of eleven 0 bits in a row inside these bits (those running on past them are
    // caught too, and only make this take the slow way).
    std::uint64_t runs = ~bits;
    if (count < 64)
        runs &= (std::uint64_t(1) << count) - 1;
    runs &= runs >> 1;
    runs &= runs >> 2;
    runs &= runs >> 4;
    runs &= runs >> 3;
    const unsigned first = static_cast<unsigned>(std::countr_zero(bits));
    if (runs == 0 && m_zeros + first < 11) {
        // No EOL ends here: the bits up to the last 1 join the line's code at once.
        const unsigned last = 63 - static_cast<unsigned>(std::countl_zero(bits));
        if (!m_waitFirstEol) {
            appendCode(0, m_zeros);
            appendCode(bits, last + 1);
        }
        m_zeros = count - 1 - last;
        return;
    }
    // One 1 bit at a time: each ends an EOL or joins the code with the 0 bits before it.
    unsigned position = 0;
    while (position < count && !m_ended) {
        const std::uint64_t rest = bits >> position;
        if (rest == 0)
            break;
        const unsigned one = position + static_cast<unsigned>(std::countr_zero(rest));
        const std::uint32_t zeros = std::min(m_zeros + (one - position), kZeroCap);
        if (zeros >= 11)
            endOfLineCode(zeros - 11);
        else if (!m_waitFirstEol)
            appendCode(std::uint64_t(1) << zeros, zeros + 1);
        m_zeros = 0;
        position = one + 1;
    }
    m_zeros = std::min(m_zeros + (count - position), kZeroCap);
}

void T4MrDecoder::finish()
{
    if (m_ended || m_waitFirstEol)
        return;
    const std::size_t noCode = m_twoD ? 1 : 0;
    if (m_codeBits > noCode || m_overflow)
        decodeLine(m_zeros);
    clearCode();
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
    clearCode();
}

bool T4MrDecoder::decodeLine(std::uint32_t spareZeros)
{
    std::memcpy(m_code.data() + (m_codeBits >> 6) * 8, &m_codeWord, sizeof m_codeWord);
    BitReader in(m_code.data(), m_codeBits, m_codeBits + spareZeros);
    bool ok = !m_overflow;
    if (ok) {
        bool oneD = true;
        if (m_twoD) {
            oneD = in.peek() & 1;
            in.skip(1);
        }
        if (oneD)
            ok = decodeOneD(in, m_width, m_changes.data(), m_changeCount);
        else if (!m_referenceLost)
            ok = decodeTwoD(in, m_width, m_reference.data(), m_changes.data(), m_changeCount);
        else
            ok = false;
        ok = ok && in.usedAllCode();
    }
    ++m_lines;
    if (ok) {
        // Lines like the one above (blank ones, most of a text page) need no new raster.
        if (m_changeCount != m_referenceCount
            || !std::equal(m_changes.begin(), m_changes.begin() + m_changeCount,
                           m_reference.begin()))
            fillRaster(m_changes.data(), m_changeCount, m_width, m_rasterWords, m_lastGood);
        std::fill_n(m_changes.begin() + m_changeCount, 3, m_width);
        m_reference.swap(m_changes);
        m_referenceCount = m_changeCount;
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
