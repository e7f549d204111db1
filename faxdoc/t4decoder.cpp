#include "t4decoder.h"

#include "t4tables.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr unsigned kLookupBits = 13; // the longest code

// The outcome of decoding up to 13 bits from the root of a tree.
struct LookupEntry
{
    enum Kind : std::uint8_t { Terminating, MakeUp, Eol, Bad, Fill };
    Kind kind = Bad;
    std::uint8_t length = 0; // bits consumed
    std::uint16_t run = 0;
};

void addCode(T4DecodingTree &tree, T4Code code, std::int32_t leafKind, std::int32_t run)
{
    std::int32_t node = 0;
    for (unsigned i = 0; i < code.length; ++i) {
        const int bit = (code.bits >> (code.length - 1 - i)) & 1;
        std::int32_t &child = tree.nodes[static_cast<std::size_t>(node)][static_cast<std::size_t>(bit)];
        if (child == 0) {
            child = static_cast<std::int32_t>(tree.nodes.size());
            tree.nodes.push_back({0, 0});
        }
        node = child;
    }
    tree.nodes[static_cast<std::size_t>(node)] = {leafKind, run};
}

struct Lookup
{
    std::array<LookupEntry, 1u << kLookupBits> entries[2];
};

const Lookup &lookup()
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
                        entry = {LookupEntry::Bad, static_cast<std::uint8_t>(depth + 1), 0};
                        break;
                    }
                    node = child;
                    const auto &n = tree.nodes[static_cast<std::size_t>(node)];
                    if (n[0] == T4DecodingTree::kEolLeaf) {
                        entry = {LookupEntry::Eol, static_cast<std::uint8_t>(depth + 1), 0};
                        break;
                    }
                    if (n[0] == T4DecodingTree::kRunLeaf) {
                        entry = {n[1] < 64 ? LookupEntry::Terminating : LookupEntry::MakeUp,
                                 static_cast<std::uint8_t>(depth + 1), static_cast<std::uint16_t>(n[1])};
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

} // namespace

T4DecodingTree BuildDecodingTree(bool black)
{
    T4DecodingTree tree;
    tree.nodes.reserve(307);
    tree.nodes.push_back({0, 0});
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
        items.push_back({terminating[i], T4DecodingTree::kRunLeaf, i});
    for (int i = 0; i < kT4MakeUpCount; ++i)
        items.push_back({makeUp[i], T4DecodingTree::kRunLeaf, (i + 1) * 64});
    items.push_back({kT4Eol, T4DecodingTree::kEolLeaf, 0});
    auto key = [](const T4Code &c) { return static_cast<std::uint32_t>(c.bits) << (16 - c.length); };
    std::sort(items.begin(), items.end(), [&](const Item &a, const Item &b) { return key(a.code) < key(b.code); });
    for (const Item &item : items)
        addCode(tree, item.code, item.kind, item.run);
    tree.nodes[11][0] = 11;
    return tree;
}

T4PageDecoder::T4PageDecoder(LineSink &sink) : m_sink(sink)
{
    lookup();
}

void T4PageDecoder::reset()
{
    std::memset(m_line.data(), 0, m_line.size());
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
    std::size_t i = 0;
    while (i < size && !m_ended) {
        while (m_count <= 56 && i < size) {
            m_acc |= static_cast<std::uint64_t>(data[i++]) << m_count;
            m_count += 8;
        }
        decodeBits(false);
    }
    return m_ended;
}

void T4PageDecoder::finish()
{
    if (!m_ended)
        decodeBits(true);
}

void T4PageDecoder::decodeBits(bool atEnd)
{
    const Lookup &table = lookup();
    while (m_count > 0 && !m_ended) {
        if (m_skipping) {
            const unsigned ones = static_cast<unsigned>(std::countr_one(m_acc));
            if (ones >= m_count) { // all pending bits are 1
                m_acc = 0;
                m_count = 0;
                return;
            }
            m_acc >>= ones + 1; // the 0 bit ends the skipping and is used up
            m_count -= ones + 1;
            m_skipping = false;
            continue;
        }
        if (m_inFill) {
            const std::uint64_t valid = m_count >= 64 ? m_acc : (m_acc & ((std::uint64_t(1) << m_count) - 1));
            if (valid == 0) {
                m_acc = 0;
                m_count = 0;
                return;
            }
            const unsigned zeros = static_cast<unsigned>(std::countr_zero(valid));
            const unsigned used = zeros + 1;
            m_acc = used >= 64 ? 0 : m_acc >> used;
            m_count -= used;
            m_inFill = false;
            endOfLine();
            continue;
        }
        if (m_count < kLookupBits && !atEnd)
            return; // wait for more bits
        const LookupEntry &entry = table.entries[m_black][m_acc & ((1u << kLookupBits) - 1)];
        if (entry.kind == LookupEntry::Fill) {
            if (m_count < kLookupBits)
                return; // the data ends inside the fill bits
            m_acc >>= 11; // at the node of eleven 0 bits
            m_count -= 11;
            m_inFill = true;
            continue;
        }
        if (entry.length > m_count)
            return; // an unfinished code at the end of the data
        m_acc >>= entry.length;
        m_count -= entry.length;
        switch (entry.kind) {
        case LookupEntry::Eol:
            endOfLine();
            break;
        case LookupEntry::Bad:
            ++m_badCodes;
            m_skipping = true;
            break;
        case LookupEntry::Terminating:
        case LookupEntry::MakeUp:
            if (!m_waitFirstEol && m_position + entry.run <= kMaxLinePixels) {
                addRun(entry.run);
                if (entry.kind == LookupEntry::Terminating)
                    m_black = !m_black;
            }
            m_eolsInRow = 0;
            break;
        case LookupEntry::Fill:
            break;
        }
    }
}

void T4PageDecoder::addRun(unsigned run)
{
    if (m_black && run > 0) {
        unsigned start = m_position;
        const unsigned end = m_position + run;
        std::uint8_t *line = m_line.data();
        if ((start & 7) != 0) {
            const unsigned stop = std::min(end, (start | 7) + 1);
            for (unsigned x = start; x < stop; ++x)
                line[x >> 3] |= static_cast<std::uint8_t>(0x80u >> (x & 7));
            start = stop;
        }
        if (start < end) {
            const unsigned fullBytes = (end - start) / 8;
            std::memset(line + (start >> 3), 0xFF, fullBytes);
            start += fullBytes * 8;
            for (unsigned x = start; x < end; ++x)
                line[x >> 3] |= static_cast<std::uint8_t>(0x80u >> (x & 7));
        }
    }
    m_position += run;
}

void T4PageDecoder::endOfLine()
{
    if (m_position != 0) {
        if (m_position == 1728 || m_position == 2048) {
            ++m_lines;
            m_sink.line(m_line.data(), m_position / 8);
        }
        std::memset(m_line.data(), 0, (m_position + 7) / 8);
        m_position = 0;
    }
    m_black = false;
    m_waitFirstEol = false;
    if (++m_eolsInRow >= 3)
        m_ended = true;
}
