/*
 * Finds where the EOL and the run codes of a record end, then copies just those bits behind the
 * bits already waiting in m_pending. Records whose form is not recognised take the byte path
 * through addBytes(), which flushes first so that they start on a byte boundary. Since bits stay
 * pending between calls, the caller needs a flush() after the last record.
 */
#include "t4packer.h"

#include "t4decoder.h"

namespace {

constexpr unsigned kEolBits = 12;
constexpr unsigned kEolZeros = 11;
constexpr unsigned kMaxPixels = 4096;

unsigned BitAt(const std::uint8_t *data, std::size_t position)
{
    return (data[position / 8] >> (position % 8)) & 1u;
}

// Each tree is built once, on the first call, and lives until the program ends, so the reference
// stays valid.
const T4DecodingTree &Tree(bool black)
{
    static const T4DecodingTree white = BuildDecodingTree(false);
    static const T4DecodingTree blackTree = BuildDecodingTree(true);
    return black ? blackTree : white;
}

// True when no bit from `from` to the end of the record is set.
bool OnlyZerosFrom(const std::uint8_t *record, std::size_t size, std::size_t from)
{
    std::size_t bit = from;
    for (; bit % 8 != 0 && bit < size * 8; ++bit) {
        if (BitAt(record, bit))
            return false;
    }
    for (std::size_t byte = bit / 8; byte < size; ++byte) {
        if (record[byte] != 0)
            return false;
    }
    return true;
}

} // namespace

std::size_t T4EolEnd(const std::uint8_t *record, std::size_t size)
{
    const std::size_t bits = size * 8;
    std::size_t zeros = 0;
    for (std::size_t bit = 0; bit < bits; ++bit) {
        if (!BitAt(record, bit)) {
            ++zeros;
            continue;
        }
        // The first 1 bit decides: after 15 zeros the result is 16, after ten it is 0. No EOL can
        // end before position 12, so 0 is free to mean "none".
        return zeros >= kEolZeros ? bit + 1 : 0;
    }
    return 0;
}

std::size_t T4LineCodeEnd(const std::uint8_t *record, std::size_t size, std::size_t from)
{
    const std::size_t bits = size * 8;
    std::size_t end = 0;
    unsigned pixels = 0;
    bool black = false;
    // Index into the current colour's tree; 0 is the root, where every code starts.
    std::int32_t node = 0;
    for (std::size_t bit = from; bit < bits && pixels <= kMaxPixels; ++bit) {
        const auto &nodes = Tree(black).nodes;
        node = nodes[static_cast<std::size_t>(node)][BitAt(record, bit)];
        if (node == 0)
            break; // no code: what follows is not a line of runs
        const auto &leaf = nodes[static_cast<std::size_t>(node)];
        if (leaf[0] == T4DecodingTree::kEolLeaf)
            break;
        if (leaf[0] != T4DecodingTree::kRunLeaf)
            continue;
        pixels += static_cast<unsigned>(leaf[1]);
        // Make-up codes add pixels but keep the colour. A white line of 1728 is make-up 1728 plus
        // terminating 0, and only the second code completes it.
        if (leaf[1] < 64) {
            black = !black;
            // The walk goes on after 1728, as the line may yet reach 2048 and move `end`. If other
            // codes follow instead, `end` stays behind them and addLine() finds set bits after it.
            if (pixels == 1728 || pixels == 2048)
                end = bit + 1;
        }
        node = 0;
    }
    return end;
}

void T4LinePacker::addLine(const std::uint8_t *record, std::size_t size,
                           std::vector<std::uint8_t> &out)
{
    const std::size_t eolEnd = T4EolEnd(record, size);
    const std::size_t codeEnd = eolEnd ? T4LineCodeEnd(record, size, eolEnd) : 0;
    if (codeEnd == 0 || !OnlyZerosFrom(record, size, codeEnd)) {
        addBytes(record, size, out);
        const std::size_t minimumBytes = (m_minimumLineBits + 7) / 8;
        // A minimum of 100 bits rounds up to 13 bytes, so a 10-byte record gets three zero bytes.
        if (size < minimumBytes)
            out.insert(out.end(), minimumBytes - size, 0);
        m_afterUnchanged = true;
        return;
    }
    // After a record that went out unchanged its own fill bits are kept: whatever that record
    // left unfinished then meets the zero bits it met before.
    if (m_afterUnchanged)
        putBits(record, 0, eolEnd - kEolBits, out);
    m_afterUnchanged = false;
    putEol(out);
    putBits(record, eolEnd, codeEnd, out);
    // Counted from the start of the EOL, so fill bits kept in front of it do not help to reach the
    // minimum.
    const std::size_t lineBits = kEolBits + (codeEnd - eolEnd);
    if (lineBits < m_minimumLineBits)
        putZeros(m_minimumLineBits - lineBits, out);
}

void T4LinePacker::addBytes(const std::uint8_t *data, std::size_t size,
                            std::vector<std::uint8_t> &out)
{
    flush(out);
    out.insert(out.end(), data, data + size);
}

void T4LinePacker::flush(std::vector<std::uint8_t> &out)
{
    if (m_pendingCount == 0)
        return;
    // The bits above m_pendingCount are already 0, so a partial byte needs no further padding.
    out.push_back(static_cast<std::uint8_t>(m_pending));
    m_pending = 0;
    m_pendingCount = 0;
}

void T4LinePacker::putBits(const std::uint8_t *data, std::size_t from, std::size_t to,
                           std::vector<std::uint8_t> &out)
{
    std::size_t bit = from;
    // Whole bytes at a time once the source is on a byte boundary.
    while (bit < to && bit % 8 != 0) {
        m_pending |= BitAt(data, bit++) << m_pendingCount;
        if (++m_pendingCount == 8)
            flush(out);
    }
    for (; bit + 8 <= to; bit += 8) {
        // m_pendingCount stays the same here: with 3 bits pending, a source byte makes 11, the low
        // 8 go out and 3 remain.
        m_pending |= std::uint32_t(data[bit / 8]) << m_pendingCount;
        out.push_back(static_cast<std::uint8_t>(m_pending));
        m_pending >>= 8;
    }
    for (; bit < to; ++bit) {
        m_pending |= BitAt(data, bit) << m_pendingCount;
        if (++m_pendingCount == 8)
            flush(out);
    }
}

void T4LinePacker::putZeros(std::size_t count, std::vector<std::uint8_t> &out)
{
    static const std::uint8_t zeros[64] = {};
    while (count > 0) {
        // At most 512 bits, the size of the zero array, go out per round.
        const std::size_t n = count < sizeof zeros * 8 ? count : sizeof zeros * 8;
        putBits(zeros, 0, n, out);
        count -= n;
    }
}

void T4LinePacker::putEol(std::vector<std::uint8_t> &out)
{
    static const std::uint8_t eol[2] = { 0x00, 0x08 }; // eleven 0 bits, then the 1 bit
    putBits(eol, 0, kEolBits, out);
}
