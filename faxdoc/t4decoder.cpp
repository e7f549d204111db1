#include "t4decoder.h"

#include "t4tables.h"

#include <algorithm>
#include <cassert>
#include <bit>
#include <cstring>

namespace {

constexpr unsigned kLookupBits = 13; // the longest code

// The outcome of decoding up to 13 bits from the root of a tree.
struct LookupEntry
{
    enum Kind : std::uint8_t { Terminating, MakeUp, Eol, Bad, Fill, Next };
    Kind kind = Bad;
    std::uint8_t length = 0; // bits consumed
    std::uint16_t run = 0;
};

void addCode(T4DecodingTree &tree, T4Code code, std::int32_t leafKind, std::int32_t run)
{
    std::int32_t node = 0;
    for (unsigned i = 0; i < code.length; ++i) {
        const int bit = (code.bits >> (code.length - 1 - i)) & 1;
        std::int32_t &child =
                tree.nodes[static_cast<std::size_t>(node)][static_cast<std::size_t>(bit)];
        if (child == 0) {
            child = static_cast<std::int32_t>(tree.nodes.size());
            tree.nodes.push_back({ 0, 0 });
        }
        node = child;
    }
    tree.nodes[static_cast<std::size_t>(node)] = { leafKind, run };
}

struct Lookup
{
    std::array<LookupEntry, 1u << kLookupBits> entries[2];
};

// The full 13-bit lookup, worked out by walking the decoding trees.
const Lookup &fullLookup()
{
    static const Lookup table = [] {
        Lookup l;
        for (int colour = 0; colour < 2; ++colour) {
            const T4DecodingTree tree = BuildDecodingTree(colour == 1);
            for (unsigned pattern = 0; pattern < (1u << kLookupBits); ++pattern) {
                LookupEntry entry;
                entry.kind = LookupEntry::Fill;
                entry.length = kLookupBits;
                std::int32_t node = 0;
                for (unsigned depth = 0; depth < kLookupBits; ++depth) {
                    const unsigned bit = (pattern >> depth) & 1; // stream order: bit 0 first
                    const std::int32_t child = tree.nodes[static_cast<std::size_t>(node)][bit];
                    if (child == 0) {
                        entry = { LookupEntry::Bad, static_cast<std::uint8_t>(depth + 1), 0 };
                        break;
                    }
                    node = child;
                    const auto &n = tree.nodes[static_cast<std::size_t>(node)];
                    if (n[0] == T4DecodingTree::kEolLeaf) {
                        entry = { LookupEntry::Eol, static_cast<std::uint8_t>(depth + 1), 0 };
                        break;
                    }
                    if (n[0] == T4DecodingTree::kRunLeaf) {
                        entry = { n[1] < 64 ? LookupEntry::Terminating : LookupEntry::MakeUp,
                                  static_cast<std::uint8_t>(depth + 1),
                                  static_cast<std::uint16_t>(n[1]) };
                        break;
                    }
                }
                // Only the all-zero pattern stays inside the tree for 13 bits: fill bits.
                l.entries[colour][pattern] = entry;
            }
        }
        return l;
    }();
    return table;
}

// The same lookup in two small levels, kinder to the cache: the first 9 bits decide all codes
// of up to 9 bits; longer ones continue in a block of 16 entries for the next 4 bits.
constexpr unsigned kFirstBits = 9;
constexpr unsigned kSecondBits = kLookupBits - kFirstBits;

struct TwoLevelLookup
{
    std::array<LookupEntry, 1u << kFirstBits> first[2];
    std::vector<LookupEntry> second; // blocks of 16; LookupEntry::Next's run is the block start
};

// The white make-up code 1728 and the white terminating code 0 as they follow each other in
// the stream (17 bits, first bit lowest).
constexpr std::uint64_t kBlankLine1728Bits = 0x0159B2;

// Two terminating runs at once, one of each colour, when both codes lie within the next 11
// bits: halves the steps for pages of short runs (text, halftones).
constexpr unsigned kPairBits = 11;

struct PairEntry
{
    std::uint8_t length = 0; // bits of both codes; 0 = no pair here
    std::uint8_t firstRun = 0;
    std::uint8_t secondRun = 0;
    std::uint8_t unused = 0;
};

struct PairLookup
{
    std::array<PairEntry, 1u << kPairBits> entries[2];
};

const PairLookup &pairLookup()
{
    static const PairLookup table = [] {
        const Lookup &full = fullLookup();
        PairLookup t;
        for (int colour = 0; colour < 2; ++colour) {
            for (unsigned bits = 0; bits < (1u << kPairBits); ++bits) {
                const LookupEntry &first = full.entries[colour][bits];
                if (first.kind != LookupEntry::Terminating || first.length >= kPairBits)
                    continue;
                const LookupEntry &second = full.entries[1 - colour][bits >> first.length];
                if (second.kind != LookupEntry::Terminating
                    || first.length + second.length > kPairBits)
                    continue;
                t.entries[colour][bits] = { static_cast<std::uint8_t>(first.length + second.length),
                                            static_cast<std::uint8_t>(first.run),
                                            static_cast<std::uint8_t>(second.run), 0 };
            }
        }
        return t;
    }();
    return table;
}

const TwoLevelLookup &lookup()
{
    static const TwoLevelLookup table = [] {
        const Lookup &full = fullLookup();
        TwoLevelLookup t;
        for (int colour = 0; colour < 2; ++colour) {
            for (unsigned prefix = 0; prefix < (1u << kFirstBits); ++prefix) {
                const LookupEntry &entry = full.entries[colour][prefix];
                if (entry.kind != LookupEntry::Fill && entry.length <= kFirstBits) {
                    t.first[colour][prefix] = entry;
                    continue;
                }
                const std::size_t start = t.second.size();
                for (unsigned suffix = 0; suffix < (1u << kSecondBits); ++suffix)
                    t.second.push_back(full.entries[colour][prefix | (suffix << kFirstBits)]);
                t.first[colour][prefix] = { LookupEntry::Next, 0,
                                            static_cast<std::uint16_t>(start) };
            }
        }
        return t;
    }();
    return table;
}

// Sets `run` pixels from `start` on (a run of 0 sets nothing).
inline void setBlack(std::uint8_t *line, unsigned start, unsigned run)
{
    // Runs that would not fit into the line were dropped before they got here.
    assert(start + run <= T4PageDecoder::kMaxLinePixels);
    const unsigned first = start >> 3;
    if ((start & 7) + run <= 16) {
        // Within two bytes (short runs, halftones): both are set without asking whether the
        // run reaches the second, which the data decides. The line has a byte to spare.
        const unsigned bits = (0xFFFFu >> (start & 7)) & ~(0xFFFFu >> ((start & 7) + run));
        line[first] |= static_cast<std::uint8_t>(bits >> 8);
        line[first + 1] |= static_cast<std::uint8_t>(bits);
        return;
    }
    const unsigned end = start + run;
    const unsigned last = end >> 3;
    const std::uint8_t head = static_cast<std::uint8_t>(0xFFu >> (start & 7));
    const std::uint8_t tail = static_cast<std::uint8_t>(~(0xFFu >> (end & 7)));
    if (first == last) {
        line[first] |= head & tail;
        return;
    }
    line[first] |= head;
    for (unsigned i = first + 1; i < last; ++i)
        line[i] = 0xFF;
    line[last] |= tail;
}

} // namespace

T4DecodingTree BuildDecodingTree(bool black)
{
    T4DecodingTree tree;
    tree.nodes.reserve(307);
    tree.nodes.push_back({ 0, 0 });
    // Depth-first numbering with the 0 branch first: insert the codes in the order of their
    // bit strings read as left-aligned binary fractions, which visits prefixes in that order.
    struct Item
    {
        T4Code code;
        std::int32_t kind;
        std::int32_t run;
    };
    std::vector<Item> items;
    const T4Code *terminating = black ? kT4BlackTerminating : kT4WhiteTerminating;
    const T4Code *makeUp = black ? kT4BlackMakeUp : kT4WhiteMakeUp;
    for (int i = 0; i < 64; ++i)
        items.push_back({ terminating[i], T4DecodingTree::kRunLeaf, i });
    for (int i = 0; i < kT4MakeUpCount; ++i)
        items.push_back({ makeUp[i], T4DecodingTree::kRunLeaf, (i + 1) * 64 });
    items.push_back({ kT4Eol, T4DecodingTree::kEolLeaf, 0 });
    auto key = [](const T4Code &c) {
        return static_cast<std::uint32_t>(c.bits) << (16 - c.length);
    };
    std::sort(items.begin(), items.end(),
              [&](const Item &a, const Item &b) { return key(a.code) < key(b.code); });
    for (const Item &item : items)
        addCode(tree, item.code, item.kind, item.run);
    tree.nodes[11][0] = 11;
    return tree;
}

T4PageDecoder::T4PageDecoder(LineSink &sink) : m_sink(sink)
{
    lookup();
    pairLookup();
}

void T4PageDecoder::reset()
{
    std::memset(m_line.data(), 0, m_line.size());
    m_blackEnd = 0;
    m_acc = 0;
    m_count = 0;
    m_black = false;
    m_waitFirstEol = true;
    m_skipping = false;
    m_inFill = false;
    m_eolsInRow = 0;
    m_position = 0;
    m_badCodes = 0;
    m_lines = 0;
    m_ended = false;
}

bool T4PageDecoder::feed(const std::uint8_t *data, std::size_t size)
{
    if (!m_ended)
        decode(data, data + size);
    return m_ended;
}

void T4PageDecoder::finish()
{
    // Codes are taken as soon as all their bits are there, so nothing is left to decide.
}

void T4PageDecoder::decode(const std::uint8_t *p, const std::uint8_t *end)
{
    const TwoLevelLookup &table = lookup();
    const PairLookup &pairs = pairLookup();
    std::uint64_t acc = m_acc;
    unsigned count = m_count;
    // The hot state lives in locals: stores through the line's bytes could otherwise make the
    // compiler reload members after every run.
    unsigned position = m_position;
    bool black = m_black;
    unsigned eolsInRow = m_eolsInRow;
    bool skipping = m_skipping;
    bool inFill = m_inFill;
    bool waitFirstEol = m_waitFirstEol;
    std::uint8_t *const line = m_line.data();
    unsigned blackEnd = m_blackEnd;
    // An EOL: the line collected so far is handed out when it has a fax line's width.
    auto atEndOfLine = [&] {
        assert(position <= kMaxLinePixels && blackEnd <= position);
        if (position != 0) {
            if (position == 1728 || position == 2048) {
                ++m_lines;
                m_sink.line(line, position / 8);
            }
            if (blackEnd != 0)
                std::memset(line, 0, (blackEnd + 7) / 8); // only black pixels need clearing
            position = 0;
            blackEnd = 0;
        }
        black = false;
        waitFirstEol = false;
        if (++eolsInRow >= 3)
            m_ended = true;
    };
    // Takes whole bytes of input while there is room for them. Bits above `count` may hold a
    // part of the next byte; they are the same bits it brings when it is taken.
    auto refill = [&] {
        if (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            acc |= word << count;
            p += (63 - count) >> 3;
            count |= 56;
        } else {
            while (count <= 56 && p < end) {
                acc |= static_cast<std::uint64_t>(*p++) << count;
                count += 8;
            }
            acc &= count >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << count) - 1;
        }
    };
    // After an EOL's last bit: ends the line, and takes a blank line as the converter writes it
    // (one white run of the full width) in one step.
    auto atEolFound = [&] {
        atEndOfLine();
        if (m_ended)
            return;
        if (count < 17)
            refill();
        if (count >= 17 && (acc & 0x1FFFF) == kBlankLine1728Bits) {
            acc >>= 17;
            count -= 17;
            position = 1728;
            black = true; // the terminating code ends the white run
            eolsInRow = 0;
        }
    };
    for (;;) {
        // Keep at least 13 bits at hand while the input lasts.
        if (count < kLookupBits) {
            refill();
            if (count == 0)
                break;
        }
        if (skipping) {
            const unsigned ones = static_cast<unsigned>(std::countr_one(acc));
            if (ones >= count) { // every bit at hand is 1
                acc = 0;
                count = 0;
                if (p >= end)
                    break;
                continue;
            }
            acc = ones + 1 >= 64 ? 0
                                 : acc >> (ones + 1); // the 0 bit ends the skipping and is used up
            count -= ones + 1;
            skipping = false;
            continue;
        }
        if (inFill) {
            const std::uint64_t valid = count >= 64 ? acc : acc & ((std::uint64_t(1) << count) - 1);
            if (valid == 0) { // only 0 bits at hand
                acc = 0;
                count = 0;
                if (p >= end)
                    break;
                continue;
            }
            const unsigned used = static_cast<unsigned>(std::countr_zero(valid)) + 1;
            acc = used >= 64 ? 0 : acc >> used;
            count -= used;
            inFill = false;
            atEolFound();
            if (m_ended)
                break;
            continue;
        }
        if ((acc & ((1u << kLookupBits) - 1)) == 0) {
            // Thirteen 0 bits, only ever fill bits before an EOL in both trees.
            if (count < kLookupBits)
                break; // the input ends inside the fill bits
            acc >>= 11; // at the node of eleven 0 bits
            count -= 11;
            refill(); // the EOL's 1 bit is usually among the next bits
            const std::uint64_t valid = count >= 64 ? acc : acc & ((std::uint64_t(1) << count) - 1);
            if (valid != 0) {
                const unsigned used = static_cast<unsigned>(std::countr_zero(valid)) + 1;
                acc = used >= 64 ? 0 : acc >> used;
                count -= used;
                atEolFound();
                if (m_ended)
                    break;
                continue;
            }
            inFill = true;
            continue; // the EOL's 1 bit is found above
        }
        const PairEntry pair = pairs.entries[black][acc & ((1u << kPairBits) - 1)];
        if (pair.length != 0 && pair.length <= count && !waitFirstEol
            && position + pair.firstRun + pair.secondRun <= kMaxLinePixels) {
            // A run of the current colour and one of the other: the colour is the same after.
            const unsigned blackStart = black ? position : position + pair.firstRun;
            const unsigned blackRun = black ? pair.firstRun : pair.secondRun;
            if (blackRun != 0) {
                setBlack(line, blackStart, blackRun);
                blackEnd = blackStart + blackRun;
            }
            position += pair.firstRun + pair.secondRun;
            acc >>= pair.length;
            count -= pair.length;
            eolsInRow = 0;
            continue;
        }
        LookupEntry entry = table.first[black][acc & ((1u << kFirstBits) - 1)];
        if (entry.kind == LookupEntry::Next)
            entry = table.second[entry.run + ((acc >> kFirstBits) & ((1u << kSecondBits) - 1))];
        if (entry.kind == LookupEntry::Terminating && entry.length <= count) {
            // The common case first: a run that ends a colour.
            acc >>= entry.length;
            count -= entry.length;
            if (!waitFirstEol && position + entry.run <= kMaxLinePixels) {
                if (black) {
                    setBlack(line, position, entry.run);
                    blackEnd = position + entry.run;
                }
                position += entry.run;
                black = !black;
            }
            eolsInRow = 0;
            continue;
        }
        if (entry.kind == LookupEntry::Fill || entry.length > count)
            break; // an unfinished code at the end of the input
        acc >>= entry.length;
        count -= entry.length;
        switch (entry.kind) {
        case LookupEntry::Terminating:
            if (!waitFirstEol && position + entry.run <= kMaxLinePixels) {
                if (black) {
                    setBlack(line, position, entry.run);
                    blackEnd = position + entry.run;
                }
                position += entry.run;
                black = !black;
            }
            eolsInRow = 0;
            break;
        case LookupEntry::MakeUp:
            if (!waitFirstEol && position + entry.run <= kMaxLinePixels) {
                if (black) {
                    setBlack(line, position, entry.run);
                    blackEnd = position + entry.run;
                }
                position += entry.run;
            }
            eolsInRow = 0;
            break;
        case LookupEntry::Eol:
            atEndOfLine();
            break;
        case LookupEntry::Bad:
            ++m_badCodes;
            skipping = true;
            break;
        case LookupEntry::Fill:
        case LookupEntry::Next:
            break;
        }
        if (m_ended)
            break;
    }
    assert(count <= 64 && position <= kMaxLinePixels);
    m_acc = count >= 64 ? acc : acc & ((std::uint64_t(1) << count) - 1);
    m_count = count;
    m_position = position;
    m_black = black;
    m_eolsInRow = eolsInRow;
    m_skipping = skipping;
    m_inFill = inFill;
    m_blackEnd = blackEnd;
    m_waitFirstEol = waitFirstEol;
}

std::vector<std::vector<std::uint8_t>> DecodeT4Lines(const std::uint8_t *code, std::size_t size)
{
    struct Collect : T4PageDecoder::LineSink
    {
        std::vector<std::vector<std::uint8_t>> lines;
        void line(const std::uint8_t *data, std::size_t bytes) override
        {
            lines.emplace_back(data, data + bytes);
        }
    } sink;
    T4PageDecoder decoder(sink);
    decoder.feed(code, size);
    decoder.finish();
    return sink.lines;
}
