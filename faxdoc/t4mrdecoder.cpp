#include "t4mrdecoder.h"

#include "t4mr.h"
#include "t4tables.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

namespace {

// Zeros beyond what a line can use only count up to here, so that endless fill cannot wrap.
constexpr std::uint32_t kZeroCap = 1u << 24;
// How far past the bit where decoding stops BitReader may read: its 64-bit loads run up to 15
// bytes ahead of the bit it is at. Both a line's code buffer (a tail of 0 bytes) and data decoded
// in place keep this many readable bytes after the line's code.
constexpr std::size_t kReadAhead = 24;
// Entries `width` after the changes of the reference line, where the search for b1 stops.
constexpr std::size_t kSentinels = 3;

// Reads the code of one line. The bits ahead wait in a 64-bit word, refilled 7 bytes at a time,
// so that each code costs a lookup and a shift.
//
// It does not stop at the end of the line's code, and need not: no code holds more than 7
// leading or 3 trailing 0 bits, and every bit from the line's last 1 bit on is 0, up to and
// through the EOL's eleven (or, in the line's own buffer, for good). So no code can be read from
// a position past the last 1 bit + 3: there only 0 bits follow for longer than any code's
// leading zeros, and decoding fails. Reads therefore stay within kReadAhead bytes of the line's
// code; where reading ended tells whether the line used its code exactly (position()).
class BitReader
{
public:
    // The line's code starts at bit `start` of `code`.
    BitReader(const std::uint8_t *code, std::size_t start) : m_next(code + (start >> 3))
    {
        refill();
        m_word >>= start & 7;
        m_count -= start & 7;
    }

    // At least the next 32 bits, the next one in bit 0.
    std::uint64_t peek()
    {
        if (m_count < 32)
            refill();
        return m_word;
    }
    // At least the next 56 bits, without a test: where codes vary in length, whether the word
    // needs bytes is data the processor cannot predict.
    std::uint64_t fill()
    {
        refill();
        return m_word;
    }
    // The bits left in the word from the last fill() or peek().
    std::uint64_t bits() const { return m_word; }
    // Uses up `count` bits of the last peek().
    void skip(unsigned count)
    {
        m_word >>= count;
        m_count -= count;
    }
    // Where reading stands, in bits from bit 0 of `code`.
    std::size_t position(const std::uint8_t *code) const
    {
        return static_cast<std::size_t>(m_next - code) * 8 - m_count;
    }

private:
    // Tops the word up to 56..63 bits from m_next on; with 56 or more, leaves it as it is.
    // Bits above m_count are 0 or the bits that follow, so they take the same bits again.
    void refill()
    {
        std::uint64_t bytes;
        std::memcpy(&bytes, m_next, sizeof bytes);
        m_word |= bytes << m_count;
        m_next += (63 - m_count) >> 3;
        m_count |= 56;
    }

    const std::uint8_t *m_next; // the byte after the last one whole in m_word
    std::uint64_t m_word = 0;
    unsigned m_count = 0; // bits in m_word
};

// Bit positions in a buffer count bit (b & 7) of byte b >> 3 as bit b.

// The bits from position `at` on, the first in bit 0: 64 - (at & 7) of them, 0 bits above.
// Byte (at >> 3) + 7 must lie in the buffer.
inline std::uint64_t bitsAt(const std::uint8_t *data, std::size_t at)
{
    std::uint64_t word;
    std::memcpy(&word, data + (at >> 3), sizeof word);
    return word >> (at & 7);
}

// Where eleven 0 bits in a row start within the `valid` low bits of `bits`.
inline std::uint64_t zeroRunStarts(std::uint64_t bits, unsigned valid)
{
    std::uint64_t runs = ~bits;
    if (valid < 64)
        runs &= (std::uint64_t(1) << valid) - 1;
    runs &= runs >> 1;
    runs &= runs >> 2;
    runs &= runs >> 4;
    runs &= runs >> 3;
    return runs;
}

// The next EOL from position `from` on: where the first run of eleven or more 0 bits starts
// and the 1 bit that ends it. Found only where kReadAhead more bytes can be read after that 1
// bit's byte, which is what decoding the line before it may read.
bool findEol(const std::uint8_t *data, std::size_t size, std::size_t from, std::size_t &zerosAt,
             std::size_t &oneAt)
{
    std::size_t at = from;
    for (;;) {
        if ((at >> 3) + 8 > size)
            return false;
        const unsigned valid = 64 - static_cast<unsigned>(at & 7);
        const std::uint64_t starts = zeroRunStarts(bitsAt(data, at), valid);
        if (starts != 0) {
            zerosAt = at + static_cast<unsigned>(std::countr_zero(starts));
            break;
        }
        at += valid - 10; // a run may start in the last ten bits
    }
    for (at = zerosAt + 11;;) {
        if ((at >> 3) + 8 > size)
            return false;
        const std::uint64_t bits = bitsAt(data, at);
        if (bits != 0) {
            oneAt = at + static_cast<unsigned>(std::countr_zero(bits));
            return (oneAt >> 3) + kReadAhead < size;
        }
        at += 64 - (at & 7);
    }
}

// The bits of a written code in stream order (its first bit lowest).
constexpr unsigned streamOrder(unsigned bits, unsigned length)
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

// One MH run (make-up codes and the terminating code) of a colour; -1 for a bad code or an EOL.
// Inlined, so that the reader's position can stay in a register.
[[gnu::always_inline]] inline long readRun(BitReader &in, const RunTables &tables, bool black)
{
    long run = 0;
    for (;;) {
        const std::uint64_t bits = in.peek();
        std::uint16_t entry = tables.shortCodes[black][bits & ((1u << kShortBits) - 1)];
        if (entry == 0)
            entry = tables.allCodes[black][bits & ((1u << kLongBits) - 1)];
        if (entry == 0)
            return -1;
        in.skip(entry & 15);
        run += entry >> 4;
        if ((entry >> 4) < 64)
            return run;
    }
}

// Two terminating codes in a row, one of each colour, when both lie within the next 11 bits:
// halves the lookups on pages of short runs (text, halftones). Length 0 where there is no pair.
constexpr unsigned kPairBits = 11;

// A pair in one word, read with one load: its length in bits (0 where there is no pair), then
// the first and the second run.
using PairEntry = std::uint32_t;
constexpr unsigned pairLength(PairEntry pair) { return pair & 0xFF; }
constexpr unsigned firstRun(PairEntry pair) { return (pair >> 8) & 0xFF; }
constexpr unsigned secondRun(PairEntry pair) { return pair >> 16; }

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
                t[colour][bits] = (firstLength + (second & 15)) | (first >> 4) << 8
                        | (second >> 4) << 16;
            }
        }
        return t;
    }();
    return tables;
}

// The 2-D mode codes by their next kModeBits bits in stream order. A vertical code is often
// followed by another one (halftones are mostly long strings of them); when both lie within
// those bits the entry holds the second one too.
enum class Mode : std::uint8_t { Bad, Pass, Horizontal, Vertical };

struct alignas(8) ModeEntry // 8 bytes: an index scales to its address in the load
{
    Mode mode = Mode::Bad;
    std::uint8_t length = 0;
    std::int8_t delta = 0; // vertical: a1 - b1
    std::uint8_t secondLength = 0; // a second vertical code: its length, 0 if there is none
    std::int8_t secondDelta = 0;
};

constexpr unsigned kModeBits = 9;

constexpr std::array<ModeEntry, 1u << kModeBits> kModes = [] {
    struct Code
    {
        unsigned bits, length;
        Mode mode;
        int delta;
    };
    constexpr Code codes[] = {
        { 0x1, 1, Mode::Vertical, 0 },  { 0x3, 3, Mode::Vertical, 1 },
        { 0x2, 3, Mode::Vertical, -1 }, { 0x1, 3, Mode::Horizontal, 0 },
        { 0x1, 4, Mode::Pass, 0 },      { 0x3, 6, Mode::Vertical, 2 },
        { 0x2, 6, Mode::Vertical, -2 }, { 0x3, 7, Mode::Vertical, 3 },
        { 0x2, 7, Mode::Vertical, -3 },
    };
    // The code at the start of `bits` (of `count` bits), if one is whole there.
    const auto codeAt = [&](unsigned bits, unsigned count) -> const Code * {
        for (const Code &code : codes) {
            const unsigned mask = (1u << code.length) - 1;
            if (code.length <= count && (bits & mask) == streamOrder(code.bits, code.length))
                return &code;
        }
        return nullptr;
    };
    std::array<ModeEntry, 1u << kModeBits> t{};
    for (unsigned bits = 0; bits < t.size(); ++bits) {
        const Code *first = codeAt(bits, kModeBits);
        if (!first)
            continue;
        ModeEntry &entry = t[bits];
        entry.mode = first->mode;
        entry.length = static_cast<std::uint8_t>(first->length);
        entry.delta = static_cast<std::int8_t>(first->delta);
        if (first->mode != Mode::Vertical)
            continue;
        const Code *second = codeAt(bits >> first->length, kModeBits - first->length);
        if (second && second->mode == Mode::Vertical) {
            entry.secondLength = static_cast<std::uint8_t>(second->length);
            entry.secondDelta = static_cast<std::int8_t>(second->delta);
        }
    }
    return t;
}();

// The changes of the line being decoded, in increasing order. `changes` has room for
// width + kSentinels entries. The decoders keep its parts in local variables, which then live
// in registers, and work on them with the helpers below.
struct LineChanges
{
    std::uint32_t *changes;
    std::uint32_t *next = changes; // where the next change goes

    std::size_t count() const { return static_cast<std::size_t>(next - changes); }
};

// A change right of the last one, or the line's end, `width`, which endOfLine() takes back.
inline void appendChange(std::uint32_t *&next, unsigned long x)
{
    *next++ = static_cast<std::uint32_t>(x);
}

// Takes back the line's end if appendChange() added it.
inline void endOfLine(const std::uint32_t *first, std::uint32_t *&next, unsigned width)
{
    if (next != first && next[-1] == width)
        --next;
}

// Any change; one at the place of the last one cancels it (runs of 0).
inline void addChange(const std::uint32_t *first, std::uint32_t *&next, unsigned long x,
                      unsigned long width)
{
    if (x >= width)
        return;
    if (next != first && next[-1] == x)
        --next;
    else
        *next++ = static_cast<std::uint32_t>(x);
}

// The two line decoders work on local copies of the reader and the changes, which then live in
// registers, and hand them back at the end.
[[gnu::noinline]] bool decodeOneD(BitReader &reader, unsigned width, LineChanges &changes)
{
    BitReader in = reader;
    const std::uint32_t *const first = changes.changes;
    std::uint32_t *next = changes.next;
    const bool ok = [&] {
        const RunTables &tables = runTables();
        const PairTables &pairs = pairTables();
        unsigned position = 0;
        bool black = false;
        // As in decodeTwoD(): the word is filled without a test, after kLookupsPerFill pairs
        // (at most 11 bits each) or a run read on its own.
        constexpr unsigned kLookupsPerFill = 5; // 56 - 4 * 11 >= 11
        unsigned lookups = kLookupsPerFill;
        in.fill();
        while (position < width) {
            const PairEntry pair = pairs[black][in.bits() & ((1u << kPairBits) - 1)];
            if (pairLength(pair) != 0 && position + firstRun(pair) < width) {
                // The line goes on after the first run, so the second is read too.
                in.skip(pairLength(pair));
                if (--lookups == 0) {
                    in.fill();
                    lookups = kLookupsPerFill;
                }
                const unsigned a1 = position + firstRun(pair);
                position = a1 + secondRun(pair);
                if (position > width)
                    return false;
                if (firstRun(pair) != 0 && secondRun(pair) != 0) { // neither can cancel one
                    appendChange(next, a1);
                    appendChange(next, position);
                } else {
                    addChange(first, next, a1, width);
                    addChange(first, next, position, width);
                }
                continue;
            }
            const long run = readRun(in, tables, black);
            if (run < 0 || position + static_cast<unsigned long>(run) > width)
                return false;
            position += static_cast<unsigned>(run);
            addChange(first, next, position, width);
            black = !black;
            in.fill();
            lookups = kLookupsPerFill;
        }
        return true;
    }();
    endOfLine(first, next, width);
    reader = in;
    changes.next = next;
    return ok;
}

// The first change of `reference` right of a0 among those of one colour: changes to black
// have even indexes, changes to white odd ones, so moving on to the next change of a colour is
// a step of 2. a0 only moves right, so each search goes on from where it stood. The sentinels
// `width` stop it, as a0 stays left of the width.
[[gnu::always_inline]] inline long nextRightOf(const std::uint32_t *reference, std::size_t &index,
                                               long a0)
{
    long value;
    while ((value = reference[index]) <= a0)
        index += 2;
    return value;
}

// `reference` ends with kSentinels sentinels `width`. Reading stops at the first bad code: past
// the line's code come the EOL's 0 bits, which are no code either.
//
// b1 is the first reference change right of a0 towards the colour a0 does not have. There is a
// search for each colour, and `b1` is the one of the colour a0 does not have: when a0 takes the
// other colour, the two trade places.
[[gnu::noinline]] bool decodeTwoD(BitReader &reader, unsigned width, const std::uint32_t *reference,
                                  LineChanges &changes)
{
    BitReader in = reader;
    const std::uint32_t *const first = changes.changes;
    std::uint32_t *next = changes.next;
    const RunTables &tables = runTables();
    const PairTables &pairs = pairTables();
    const long w = width;
    long a0 = -1;
    std::size_t b1 = 0; // a0 starts white: b1 is a change to black
    std::size_t b1Other = 1; // where the search for a change to white stands
    // A vertical code: a1 is b1 moved by `delta`. It must lie right of a0 (so it is no change
    // made already) and not past the end; as it ends the line if it is past the end, that is
    // checked once the line has ended.
    const auto vertical = [&](int delta) {
        const long a1 = nextRightOf(reference, b1, a0) + delta;
        if (a1 <= a0)
            return false;
        appendChange(next, static_cast<unsigned long>(a1));
        a0 = a1;
        std::swap(b1, b1Other);
        return true;
    };
    // The word is filled without a test, which the processor could not predict on pages where
    // the modes vary: before the runs of a horizontal code, after a pass, and after every
    // kLookupsPerFill lookups in a row of vertical codes (at most 9 bits each), so that a
    // lookup always has its 9 bits in the word.
    constexpr unsigned kLookupsPerFill = 6; // 56 - 5 * 9 >= 9
    constexpr unsigned kLookupsAfterPair = 5; // a fill, then a pair of runs: 56 - 11 - 4 * 9 >= 9
    unsigned lookups = kLookupsPerFill;
    in.fill();
    const bool ok = [&] {
        while (a0 < w) {
            const ModeEntry &mode = kModes[in.bits() & ((1u << kModeBits) - 1)];
            if (mode.mode == Mode::Vertical) {
                if (!vertical(mode.delta))
                    return false;
                unsigned length = mode.length;
                if (mode.secondLength != 0 && a0 < w) {
                    if (!vertical(mode.secondDelta))
                        return false;
                    length += mode.secondLength;
                }
                in.skip(length);
                if (--lookups == 0) {
                    in.fill();
                    lookups = kLookupsPerFill;
                }
                continue;
            }
            in.skip(mode.length);
            if (mode.mode == Mode::Horizontal) {
                const bool black = b1 & 1; // a0's colour
                long run1, run2;
                const PairEntry pair = pairs[black][in.fill() & ((1u << kPairBits) - 1)];
                if (pairLength(pair) != 0) {
                    in.skip(pairLength(pair));
                    run1 = firstRun(pair);
                    run2 = secondRun(pair);
                    lookups = kLookupsAfterPair;
                } else {
                    run1 = readRun(in, tables, black);
                    run2 = run1 < 0 ? -1 : readRun(in, tables, !black);
                    if (run2 < 0)
                        return false;
                    in.fill();
                    lookups = kLookupsPerFill;
                }
                const long a1 = std::max(a0, 0L) + run1;
                const long a2 = a1 + run2;
                if (a2 > w)
                    return false;
                if (run1 != 0 && run2 != 0) { // neither change can cancel one
                    appendChange(next, static_cast<unsigned long>(a1));
                    appendChange(next, static_cast<unsigned long>(a2));
                } else {
                    addChange(first, next, static_cast<unsigned long>(a1), width);
                    addChange(first, next, static_cast<unsigned long>(a2), width);
                }
                a0 = a2;
            } else if (mode.mode == Mode::Pass) {
                nextRightOf(reference, b1, a0);
                const long b2 = reference[b1 + 1];
                if (b2 >= w)
                    return false;
                a0 = b2;
                in.fill();
                lookups = kLookupsPerFill;
            } else {
                return false;
            }
        }
        return a0 == w;
    }();
    endOfLine(first, next, width);
    reader = in;
    changes.next = next;
    return ok;
}

// Draws a line from its changes: a pixel is black where an odd number of changes lie at or left
// of it. Each word of 64 pixels starts in the colour the word before ended in, and each change
// in it turns the pixels from it to the end of the word over (bit 63 is the leftmost pixel).
// Overwrites the entry after the changes.
void rasterFromChanges(std::uint32_t *changes, std::size_t count, unsigned width,
                       std::vector<std::uint8_t> &raster)
{
    std::uint8_t *out = raster.data();
    const std::size_t bytes = raster.size();
    const std::size_t words = (width + 63) / 64;
    changes[count] = std::numeric_limits<std::uint32_t>::max(); // right of every word
    const std::uint32_t *change = changes;
    std::uint64_t x = 0; // the word's pixels, 1 = black
    for (std::size_t word = 0; word < words; ++word) {
        const std::uint32_t end = static_cast<std::uint32_t>(word + 1) * 64;
        for (; *change < end; ++change)
            x ^= ~std::uint64_t(0) >> (*change & 63);
        // The top byte of each word is the leftmost one of the raster.
        const std::uint64_t inOrder = __builtin_bswap64(x);
        std::memcpy(out + word * 8, &inOrder, std::min<std::size_t>(8, bytes - word * 8));
        x = std::uint64_t(0) - (x & 1); // the next word starts in the colour this one ended in
    }
    if (width % 8 != 0)
        out[bytes - 1] &= static_cast<std::uint8_t>(0xFF00u >> (width % 8));
}

} // namespace

T4MrDecoder::T4MrDecoder(unsigned width, bool twoD, LineSink &sink)
    : m_sink(sink), m_width(width), m_twoD(twoD)
{
    runTables();
    pairTables();
    reset();
}

void T4MrDecoder::reset()
{
    // No line of this width codes to more than 8 bits a pixel, whichever modes it takes.
    m_codeCapacity = m_width + 16;
    m_code.assign(m_codeCapacity + kReadAhead, 0);
    m_codeWord = 0;
    m_codeBits = 0;
    m_overflow = false;
    m_zeros = 0;
    m_waitFirstEol = true;
    m_atLineStart = false;
    m_emptyInRow = 0;
    m_ended = false;
    // Changes strictly increase inside the line, so there are at most `width` of them.
    m_reference.assign(m_width + kSentinels, m_width); // a white line
    m_referenceCount = 0;
    m_changes.assign(m_width + kSentinels, m_width);
    m_changeCount = 0;
    m_lastGood.assign((m_width + 7) / 8, 0);
    m_referenceLost = true;
    // The code of a white line: one make-up code and the terminating code 0.
    m_whiteLine = 0;
    m_whiteLineBits = 0;
    if (m_width % 64 == 0 && m_width >= 64 && m_width / 64 <= kT4MakeUpCount) {
        const T4Code &makeUp = kT4WhiteMakeUp[m_width / 64 - 1];
        const T4Code &zero = kT4WhiteTerminating[0];
        m_whiteLine = streamOrder(makeUp.bits, makeUp.length)
                | streamOrder(zero.bits, zero.length) << makeUp.length;
        m_whiteLineBits = makeUp.length + zero.length;
    }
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
    // Whole lines are decoded where they lie in `data`; the bits of a line that runs on past
    // the data (or started in earlier data) gather in m_code.
    const std::size_t end = size * 8;
    std::size_t at = 0;
    while (at < end && !m_ended) {
        if (m_atLineStart)
            at = decodeInPlace(data, size, at);
        if (at < end && !m_ended) {
            m_atLineStart = false;
            at = gatherLine(data, size, at);
        }
    }
    return m_ended;
}

std::size_t T4MrDecoder::decodeInPlace(const std::uint8_t *data, std::size_t size, std::size_t at)
{
    std::size_t zerosAt = 0;
    std::size_t oneAt = 0;
    while (!m_ended) {
        if (quickLines(data, size, at))
            continue;
        if (!findEol(data, size, at, zerosAt, oneAt))
            break;
        const std::size_t bits = zerosAt - at;
        lineEnded(data, at, bits, oneAt - zerosAt - 11, bits > m_codeCapacity * 8);
        at = oneAt + 1;
    }
    return at;
}

// Lines that need no decoding, whole in the data with their EOL: a 2-D line of nothing but V0
// codes, one for each change of the line above and one for its end, is the line above again
// (blank lines, repeated lines); a 1-D line of one white run is a white line. Takes such lines
// as long as they come, moving `at` past the EOL of each; false if there was none.
bool T4MrDecoder::quickLines(const std::uint8_t *data, std::size_t size, std::size_t &at)
{
    constexpr unsigned kMostChanges = 40; // with the tag, the V0 codes and the EOL in 57 bits
    const std::size_t from = at;
    while ((at >> 3) + 8 <= size) {
        const std::uint64_t bits = bitsAt(data, at);
        unsigned codeBits = 0;
        bool white = false;
        if (m_twoD && (bits & 1) == 0) {
            if (m_referenceLost || m_referenceCount > kMostChanges)
                break;
            codeBits = static_cast<unsigned>(m_referenceCount) + 2;
            const std::uint64_t mask = (std::uint64_t(1) << codeBits) - 1;
            if ((bits & mask) != (mask & ~std::uint64_t(1)))
                break;
        } else {
            const unsigned tag = m_twoD ? 1 : 0;
            codeBits = tag + m_whiteLineBits;
            if (m_whiteLineBits == 0
                || ((bits >> tag) & ((std::uint64_t(1) << m_whiteLineBits) - 1)) != m_whiteLine)
                break;
            white = true;
        }
        const std::uint64_t rest = bits >> codeBits;
        const unsigned zeros = static_cast<unsigned>(std::countr_zero(rest));
        if (rest == 0 || zeros < 11)
            break;

        if (white && m_referenceCount != 0) {
            std::fill(m_lastGood.begin(), m_lastGood.end(), 0);
            std::fill_n(m_reference.begin(), kSentinels, m_width);
            m_referenceCount = 0;
        }
        m_referenceLost = false;
        m_emptyInRow = 0;
        m_run = 0;
        ++m_lines;
        m_sink.line(m_lastGood.data(), m_lastGood.size());
        at += codeBits + zeros + 1; // past the EOL's 1 bit
    }
    return at != from;
}

std::size_t T4MrDecoder::gatherLine(const std::uint8_t *data, std::size_t size, std::size_t at)
{
    std::size_t byte = at >> 3;
    if ((at & 7) != 0) {
        const unsigned used = feedBits(data[byte] >> (at & 7), 8 - (at & 7));
        if (m_atLineStart || m_ended)
            return at + used;
        ++byte;
    }
    for (; byte + 8 <= size; byte += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + byte, sizeof word);
        const unsigned used = feedBits(word, 64);
        if (m_atLineStart || m_ended)
            return byte * 8 + used;
    }
    for (; byte < size; ++byte) {
        const unsigned used = feedBits(data[byte], 8);
        if (m_atLineStart || m_ended)
            return byte * 8 + used;
    }
    return size * 8;
}

// Takes `count` bits (at most 64) of the data, the first in bit 0, up to the end of the next
// EOL. Returns how many it took.
unsigned T4MrDecoder::feedBits(std::uint64_t bits, unsigned count)
{
    if (bits == 0) {
        m_zeros = std::min(m_zeros + count, kZeroCap);
        return count;
    }
    const unsigned first = static_cast<unsigned>(std::countr_zero(bits));
    if (zeroRunStarts(bits, count) == 0 && m_zeros + first < 11) {
        // No EOL ends here: the bits up to the last 1 join the line's code at once. (Runs of
        // 0 bits that go on past these bits are caught too, and only make this take the slow
        // way.)
        const unsigned last = 63 - static_cast<unsigned>(std::countl_zero(bits));
        if (!m_waitFirstEol) {
            appendCode(0, m_zeros);
            appendCode(bits, last + 1);
        }
        m_zeros = count - 1 - last;
        return count;
    }
    // One 1 bit at a time: each ends an EOL or joins the code with the 0 bits before it.
    unsigned position = 0;
    while (position < count) {
        const std::uint64_t rest = bits >> position;
        if (rest == 0)
            break;
        const unsigned one = position + static_cast<unsigned>(std::countr_zero(rest));
        const std::uint32_t zeros = std::min(m_zeros + (one - position), kZeroCap);
        m_zeros = 0;
        position = one + 1;
        if (zeros >= 11) {
            endOfLineCode(zeros - 11);
            m_atLineStart = !m_ended;
            return position;
        }
        if (!m_waitFirstEol)
            appendCode(std::uint64_t(1) << zeros, zeros + 1);
    }
    m_zeros = std::min(m_zeros + (count - position), kZeroCap);
    return count;
}

void T4MrDecoder::finish()
{
    if (m_ended || m_waitFirstEol)
        return;
    // A last line cut off without its EOL; no code there is no EOL of the RTC either.
    const std::size_t noCode = m_twoD ? 1 : 0;
    if (m_codeBits > noCode || m_overflow) {
        flushCodeWord();
        lineEnded(m_code.data(), 0, m_codeBits, m_zeros, m_overflow);
    }
    clearCode();
}

// An EOL ends the code gathered since the one before.
void T4MrDecoder::endOfLineCode(std::uint32_t spareZeros)
{
    if (m_waitFirstEol) {
        m_waitFirstEol = false;
        return;
    }
    flushCodeWord();
    lineEnded(m_code.data(), 0, m_codeBits, spareZeros, m_overflow);
    clearCode();
}

void T4MrDecoder::flushCodeWord()
{
    std::memcpy(m_code.data() + (m_codeBits >> 6) * 8, &m_codeWord, sizeof m_codeWord);
}

// The code of a line (`bits` long from bit `start` of `code`, up to its last 1 bit) and the
// 0 bits between it and the eleven of the EOL after it.
void T4MrDecoder::lineEnded(const std::uint8_t *code, std::size_t start, std::size_t bits,
                            std::size_t spareZeros, bool overflow)
{
    const std::size_t noCode = m_twoD ? 1 : 0; // the tag bit, or a 0 tag bit in the EOL's zeros
    if (bits <= noCode && !overflow) {
        if (++m_emptyInRow >= 2)
            m_ended = true;
        return;
    }
    m_emptyInRow = 0;
    decodeLine(code, start, bits, spareZeros, overflow);
}

void T4MrDecoder::decodeLine(const std::uint8_t *code, std::size_t start, std::size_t bits,
                             std::size_t spareZeros, bool overflow)
{
    bool ok = !overflow;
    if (ok) {
        BitReader in(code, start);
        bool oneD = true;
        if (m_twoD) {
            oneD = in.peek() & 1;
            in.skip(1);
        }
        LineChanges line{ m_changes.data() };
        if (oneD)
            ok = decodeOneD(in, m_width, line);
        else if (!m_referenceLost)
            ok = decodeTwoD(in, m_width, m_reference.data(), line);
        else
            ok = false;
        // Every stored bit was read, and only 0 bits (fill) after them.
        const std::size_t end = in.position(code);
        ok = ok && end >= start + bits && end <= start + bits + spareZeros;
        m_changeCount = line.count();
    }
    ++m_lines;
    if (ok) {
        // Lines like the one above need no new raster.
        if (m_changeCount != m_referenceCount
            || !std::equal(m_changes.begin(), m_changes.begin() + m_changeCount,
                           m_reference.begin()))
            rasterFromChanges(m_changes.data(), m_changeCount, m_width, m_lastGood);
        std::fill_n(m_changes.begin() + m_changeCount, kSentinels, m_width);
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
