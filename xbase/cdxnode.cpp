/*
 * Converts 512-byte B+tree pages to and from decoded nodes with full-length keys, and edits those
 * nodes in memory. A leaf page leaves out the front bytes a key shares with the key before it and
 * its trailing pad bytes, packing both counts with the record number into a small entry.
 * DecodeCdxNode rebuilds the keys and remembers the counts; insert, erase and moveTail keep them
 * in step or mark them unknown, and EncodeCdxLeaf reuses what is still known. LeafPacker makes
 * leaves straight from a stream of entries, without a node, by repeated tryAdd, write and reset.
 */
#include "cdxnode.h"

#include <algorithm>
#include <cstring>

namespace xbase {

// Entries from position at onwards move up by one; at may equal count() to append. The key must
// not point into this node's own keys, since the vector may reallocate while copying it.
void CdxNode::insert(size_t at, const uint8_t *key, uint32_t rec, uint32_t child)
{
    size_t k = static_cast<size_t>(keyLength);
    keys.insert(keys.begin() + static_cast<ptrdiff_t>(at * k), key, key + k);
    recs.insert(recs.begin() + static_cast<ptrdiff_t>(at), rec);
    if (!isLeaf()) {
        children.insert(children.begin() + static_cast<ptrdiff_t>(at), child);
    } else if (trails.size() + 1 == recs.size()) {
        // The counts were in step before the insert, so they stay usable: the new entry is
        // unknown, and the entry after it has a new predecessor, so its duplicate count is void.
        // Its trailing count depends on its own bytes alone and is kept.
        trails.insert(trails.begin() + static_cast<ptrdiff_t>(at), int16_t(-1));
        dups.insert(dups.begin() + static_cast<ptrdiff_t>(at), int16_t(-1));
        if (at + 1 < dups.size())
            dups[at + 1] = -1;
    } else {
        // Counts that do not line up with the entries are dropped, which makes encoding work them
        // all out again.
        trails.clear();
        dups.clear();
    }
}

void CdxNode::erase(size_t at)
{
    size_t k = static_cast<size_t>(keyLength);
    keys.erase(keys.begin() + static_cast<ptrdiff_t>(at * k),
               keys.begin() + static_cast<ptrdiff_t>((at + 1) * k));
    recs.erase(recs.begin() + static_cast<ptrdiff_t>(at));
    if (!isLeaf()) {
        children.erase(children.begin() + static_cast<ptrdiff_t>(at));
    } else if (trails.size() == recs.size() + 1) {
        trails.erase(trails.begin() + static_cast<ptrdiff_t>(at));
        // The entry that slides into position at now follows a different key, so its duplicate
        // count must be found again.
        dups.erase(dups.begin() + static_cast<ptrdiff_t>(at));
        if (at < dups.size())
            dups[at] = -1;
    } else {
        trails.clear();
        dups.clear();
    }
}

// Sets neither the attributes, the offset nor the sibling links of the new node; the caller does.
// Attributes of this node decide whether children move too.
void CdxNode::moveTail(size_t from, CdxNode &to)
{
    size_t k = static_cast<size_t>(keyLength);
    to.keyLength = keyLength;
    to.keys.assign(keys.begin() + static_cast<ptrdiff_t>(from * k), keys.end());
    to.recs.assign(recs.begin() + static_cast<ptrdiff_t>(from), recs.end());
    keys.resize(from * k);
    recs.resize(from);
    if (!isLeaf()) {
        to.children.assign(children.begin() + static_cast<ptrdiff_t>(from), children.end());
        children.resize(from);
    }
    // recs is already cut to from, so from plus the moved part is the old count. The first moved
    // entry keeps a duplicate count against a key now in the other node, which is harmless because
    // encoding uses 0 for the first entry of a leaf.
    if (trails.size() == from + to.recs.size()) {
        to.trails.assign(trails.begin() + static_cast<ptrdiff_t>(from), trails.end());
        to.dups.assign(dups.begin() + static_cast<ptrdiff_t>(from), dups.end());
        trails.resize(from);
        dups.resize(from);
    } else {
        trails.clear();
        dups.clear();
        to.trails.clear();
        to.dups.clear();
    }
}

int CompareEntry(const uint8_t *a, uint32_t recA, const uint8_t *b, uint32_t recB, size_t keyLength)
{
    int c = std::memcmp(a, b, keyLength);
    if (c != 0)
        return c;
    // The record number breaks ties, so entries with equal keys still have one definite order and
    // a single one can be found or removed.
    return recA < recB ? -1 : (recA > recB ? 1 : 0);
}

LeafWidths LeafWidthsFor(int keyLength, uint32_t maxRec)
{
    // b is the number of bits that can hold any count from 0 to keyLength: 4 for a key of 10
    // bytes.
    int b = 0;
    for (int v = keyLength; v > 0; v >>= 1)
        ++b;
    LeafWidths w{};
    w.dupBits = w.trailBits = b;
    w.recBits = 24 - 2 * b;
    w.entryBytes = 3;
    // Widening goes by whole bytes, all given to the record number, so the three widths keep
    // adding up to 8 * entryBytes. With keyLength 10 the start is 16 record bits in 3 bytes; a
    // maxRec of 70000 exceeds 65535 and gives 24 bits in 4 bytes.
    while (w.recBits < 32 && ((uint64_t(1) << w.recBits) - 1) < maxRec) {
        w.recBits += 8;
        w.entryBytes += 1;
    }
    w.recMask = w.recBits >= 32 ? 0xFFFFFFFFu : uint32_t((uint64_t(1) << w.recBits) - 1);
    return w;
}

namespace {

constexpr size_t kLeafHeader = 24;
constexpr size_t kLeafSpace = kCdxPage - kLeafHeader; // 488

// A key made wholly of pad bytes gives keyLength, so no key bytes need storing for it.
int TrailOf(const uint8_t *key, int keyLength, uint8_t pad)
{
    int t = 0;
    while (t < keyLength && key[keyLength - 1 - t] == pad)
        ++t;
    return t;
}

int DupOf(const uint8_t *prev, const uint8_t *key, int keyLength, int trail, int prevTrail)
{
    // The cap keeps dup + trail within the key length and stops sharing at the previous key's
    // trailing pad. For 6-byte blank-padded keys, "AB" followed by "AB  CD" has trails 4 and 0, so
    // the cap is 2 and the four bytes "  CD" are stored although two of the blanks match.
    int cap = keyLength - std::max(trail, prevTrail);
    int d = 0;
    while (d < cap && prev[d] == key[d])
        ++d;
    return d;
}

// Fills all 24 header bytes. freeBytes is the gap between the end of the entries and the lowest
// key byte.
void WriteLeafHeader(uint8_t *page, uint16_t attributes, uint16_t count, uint32_t left,
                     uint32_t right, uint16_t freeBytes, const LeafWidths &w)
{
    PutLe16(page, attributes);
    PutLe16(page + 2, count);
    PutLe32(page + 4, left);
    PutLe32(page + 8, right);
    PutLe16(page + 12, freeBytes);
    PutLe32(page + 14, w.recMask);
    page[18] = uint8_t((1u << w.dupBits) - 1);
    page[19] = uint8_t((1u << w.trailBits) - 1);
    page[20] = uint8_t(w.recBits);
    page[21] = uint8_t(w.dupBits);
    page[22] = uint8_t(w.trailBits);
    page[23] = uint8_t(w.entryBytes);
}

// Packs the record number lowest, then dup, then trail, low byte first. With widths 16, 4 and 4,
// record 5 with dup 2 and trail 3 becomes 0x320005, stored as 05 00 32. The record is not masked,
// so it must fit recBits or it would spill into dup.
void PutEntry(uint8_t *at, const LeafWidths &w, uint32_t rec, int dup, int trail)
{
    uint64_t v = uint64_t(rec) | (uint64_t(dup) << w.recBits)
            | (uint64_t(trail) << (w.recBits + w.dupBits));
    for (int i = 0; i < w.entryBytes; ++i)
        at[i] = uint8_t(v >> (8 * i));
}

} // namespace

// After a false return out may be partly filled and must not be used. Key order, sibling links and
// child offsets are not checked here. why may be null.
bool DecodeCdxNode(const uint8_t *page, uint32_t offset, int keyLength, uint8_t pad, CdxNode &out,
                   std::string *why)
{
    auto bad = [&](const char *reason) {
        if (why)
            *why = reason;
        return false;
    };
    out.offset = offset;
    out.attributes = GetLe16(page);
    out.left = GetLe32(page + 4);
    out.right = GetLe32(page + 8);
    out.keyLength = keyLength;
    out.keys.clear();
    out.recs.clear();
    out.children.clear();
    out.trails.clear();
    out.dups.clear();
    if (out.attributes > 3)
        return bad("a page has unknown attributes");
    size_t count = GetLe16(page + 2);
    size_t k = static_cast<size_t>(keyLength);
    if (!out.isLeaf()) {
        // The count comes from the page, so it is checked before it sizes the vectors or drives
        // reads.
        if (count > CdxInteriorCapacity(keyLength))
            return bad("an interior page counts more keys than it can hold");
        out.keys.resize(count * k);
        out.recs.resize(count);
        out.children.resize(count);
        for (size_t i = 0; i < count; ++i) {
            const uint8_t *e = page + 12 + i * (k + 8);
            std::memcpy(&out.keys[i * k], e, k);
            // Record and child numbers of interior entries are big-endian, unlike the
            // little-endian header fields.
            out.recs[i] = GetBe32(e + k);
            out.children[i] = GetBe32(e + k + 4);
        }
        return true;
    }
    int recBits = page[20], dupBits = page[21], trailBits = page[22], entryBytes = page[23];
    // The widths are read from the page, not derived from the key length, so leaves packed with
    // other widths decode too. These limits also keep the 64-bit shifts below in range.
    if (entryBytes < 1 || entryBytes > 8 || recBits + dupBits + trailBits != 8 * entryBytes
        || recBits > 32 || dupBits > 16 || trailBits > 16)
        return bad("a leaf page has inconsistent bit widths");
    if (count * size_t(entryBytes) > kLeafSpace)
        return bad("a leaf page counts more keys than it can hold");
    uint64_t recMask = (uint64_t(1) << recBits) - 1;
    uint64_t dupMask = (uint64_t(1) << dupBits) - 1;
    uint64_t trailMask = (uint64_t(1) << trailBits) - 1;
    // floor is the end of the entry array. pos moves down from the page end as keys are taken and
    // may not pass below floor.
    size_t floor = kLeafHeader + count * size_t(entryBytes);
    size_t pos = kCdxPage;
    out.keys.resize(count * k);
    out.recs.resize(count);
    out.trails.resize(count);
    out.dups.resize(count);
    for (size_t i = 0; i < count; ++i) {
        uint64_t v = 0;
        const uint8_t *e = page + kLeafHeader + i * size_t(entryBytes);
        for (int b = entryBytes - 1; b >= 0; --b)
            v = (v << 8) | e[b];
        uint32_t rec = uint32_t(v & recMask);
        size_t dup = size_t((v >> recBits) & dupMask);
        size_t trail = size_t((v >> (recBits + dupBits)) & trailMask);
        // Without this check the unsigned subtraction that gives n would wrap to a huge length.
        if (dup + trail > k)
            return bad("a leaf entry is longer than the key");
        size_t n = k - dup - trail;
        if (pos < floor + n)
            return bad("the keys of a leaf page overlap its entries");
        pos -= n;
        uint8_t *key = &out.keys[i * k];
        // The first entry has no key before it to copy from, so a nonzero duplicate count there is
        // filled with pad bytes.
        if (i == 0)
            std::memset(key, pad, dup);
        else
            std::memcpy(key, key - k, dup);
        std::memcpy(key + dup, page + pos, n);
        std::memset(key + dup + n, pad, trail);
        out.recs[i] = rec;
        out.trails[i] = int16_t(trail);
        out.dups[i] = int16_t(dup);
    }
    return true;
}

// Counts entries and key bytes but not the header, so the result compares with kCdxLeafSpace. The
// range is measured as a page of its own: its first key shares nothing and its own largest record
// sets the widths. With 10-byte blank-padded keys "SMITH" and "SMYTHE" and small records, the cost
// is 3 + 5 and 3 + 4, 15 bytes in all.
size_t CdxLeafBytes(const CdxNode &node, size_t from, size_t to, uint8_t pad)
{
    uint32_t maxRec = 0;
    for (size_t i = from; i < to; ++i)
        maxRec = std::max(maxRec, node.recs[i]);
    LeafWidths w = LeafWidthsFor(node.keyLength, maxRec);
    size_t used = 0;
    int prevTrail = 0;
    for (size_t i = from; i < to; ++i) {
        const uint8_t *key = node.key(i);
        int trail = TrailOf(key, node.keyLength, pad);
        int dup = i == from ? 0 : DupOf(node.key(i - 1), key, node.keyLength, trail, prevTrail);
        used += size_t(w.entryBytes) + size_t(node.keyLength - dup - trail);
        prevTrail = trail;
    }
    return used;
}

// On false the page may already hold some entries and key bytes, so its contents are not usable.
bool EncodeCdxLeaf(const CdxNode &node, uint8_t pad, uint8_t *page)
{
    uint32_t maxRec = 0;
    for (uint32_t r : node.recs)
        maxRec = std::max(maxRec, r);
    LeafWidths w = LeafWidthsFor(node.keyLength, maxRec);
    size_t count = node.count();
    size_t floor = kLeafHeader + count * size_t(w.entryBytes);
    if (floor > kCdxPage)
        return false;
    // Entries grow forward from the header, key bytes backwards from the end of the page.
    size_t pos = kCdxPage;
    int prevTrail = 0;
    // Remembered counts are used and refreshed only when both vectors match the entries; otherwise
    // everything is computed and nothing is kept.
    bool known = node.trails.size() == count && node.dups.size() == count;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t *key = node.key(i);
        int trail =
                known && node.trails[i] >= 0 ? node.trails[i] : TrailOf(key, node.keyLength, pad);
        int dup = i == 0 ? 0
                : known && node.dups[i] >= 0
                ? node.dups[i]
                : DupOf(node.key(i - 1), key, node.keyLength, trail, prevTrail);
        size_t n = size_t(node.keyLength - dup - trail);
        if (pos < floor + n)
            return false;
        pos -= n;
        std::memcpy(page + pos, key + dup, n);
        PutEntry(page + kLeafHeader + i * size_t(w.entryBytes), w, node.recs[i], dup, trail);
        if (known) {
            node.trails[i] = int16_t(trail);
            node.dups[i] = int16_t(dup);
        }
        prevTrail = trail;
    }
    // Clearing the gap, with the header written next, leaves no byte of the page holding old
    // buffer contents.
    std::memset(page + floor, 0, pos - floor);
    WriteLeafHeader(page, node.attributes, uint16_t(count), node.left, node.right,
                    uint16_t(pos - floor), w);
    return true;
}

// There is no check for room: the node must hold at most CdxInteriorCapacity entries, with one
// child for each.
void EncodeCdxInterior(const CdxNode &node, uint8_t *page)
{
    std::memset(page, 0, kCdxPage);
    PutLe16(page, node.attributes);
    PutLe16(page + 2, uint16_t(node.count()));
    PutLe32(page + 4, node.left);
    PutLe32(page + 8, node.right);
    size_t k = static_cast<size_t>(node.keyLength);
    for (size_t i = 0; i < node.count(); ++i) {
        uint8_t *e = page + 12 + i * (k + 8);
        std::memcpy(e, node.key(i), k);
        PutBe32(e + k, node.recs[i]);
        PutBe32(e + k + 4, node.children[i]);
    }
}

size_t CdxInteriorCapacity(int keyLength)
{
    // Entries are fixed in size and start after a 12-byte header: a 10-byte key gives 500 / 18, so
    // 27 entries.
    return (kCdxPage - 12) / (size_t(keyLength) + 8);
}

LeafPacker::LeafPacker(int keyLength, uint8_t pad, uint32_t maxRec)
    : m_keyLength(keyLength),
      m_pad(pad),
      m_w(LeafWidthsFor(keyLength, maxRec)),
      m_prev(size_t(keyLength), pad)
{ }

// m_prev and m_lastRec are left alone, so lastKey and lastRec still answer for the last entry
// added. The zero count is what stops the next key from sharing bytes with it.
void LeafPacker::reset()
{
    m_count = 0;
    m_used = 0;
    m_prevTrail = 0;
    m_entryBytes.clear();
    m_keyBytes.clear();
}

// A refusal changes nothing, so the same entry can be offered again after write and reset. The
// limit is 488 - 48 = 440 bytes: at 13 bytes for an unshared 10-byte key, 33 entries fit.
bool LeafPacker::tryAdd(const uint8_t *key, uint32_t rec)
{
    if (rec > m_w.recMask)
        return false;
    int trail = TrailOf(key, m_keyLength, m_pad);
    int dup = m_count == 0 ? 0 : DupOf(m_prev.data(), key, m_keyLength, trail, m_prevTrail);
    size_t n = size_t(m_keyLength - dup - trail);
    size_t cost = size_t(m_w.entryBytes) + n;
    if (m_used + cost > kLeafSpace - kCdxBuildSlack)
        return false;
    m_used += cost;
    size_t at = m_entryBytes.size();
    m_entryBytes.resize(at + size_t(m_w.entryBytes));
    PutEntry(&m_entryBytes[at], m_w, rec, dup, trail);
    m_keyBytes.insert(m_keyBytes.end(), key + dup, key + dup + n);
    std::memcpy(m_prev.data(), key, size_t(m_keyLength));
    m_prevTrail = trail;
    m_lastRec = rec;
    ++m_count;
    return true;
}

void LeafPacker::write(uint8_t *page, uint16_t attributes, uint32_t left, uint32_t right) const
{
    std::memset(page, 0, kCdxPage);
    WriteLeafHeader(page, attributes, uint16_t(m_count), left, right, uint16_t(kLeafSpace - m_used),
                    m_w);
    if (!m_entryBytes.empty())
        std::memcpy(page + kLeafHeader, m_entryBytes.data(), m_entryBytes.size());
    // Key bytes run backwards from the end of the page: entry 1's bytes end at offset 511.
    // m_keyBytes holds them in entry order, so walk the entries again to place each chunk.
    size_t pos = kCdxPage;
    size_t src = 0;
    for (size_t i = 0; i < m_count; ++i) {
        uint64_t v = 0;
        const uint8_t *e = &m_entryBytes[i * size_t(m_w.entryBytes)];
        for (int b = m_w.entryBytes - 1; b >= 0; --b)
            v = (v << 8) | e[b];
        // Both counts are read back from the packed entry, since the length of its chunk in
        // m_keyBytes is not stored anywhere else.
        size_t dup = size_t((v >> m_w.recBits) & ((1u << m_w.dupBits) - 1));
        size_t trail = size_t((v >> (m_w.recBits + m_w.dupBits)) & ((1u << m_w.trailBits) - 1));
        size_t n = size_t(m_keyLength) - dup - trail;
        pos -= n;
        // A key equal to the one before it stores no bytes, and src may then already be at the end
        // of m_keyBytes, where indexing is not allowed.
        if (n > 0)
            std::memcpy(page + pos, &m_keyBytes[src], n);
        src += n;
    }
}

} // namespace xbase
