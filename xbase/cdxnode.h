#pragma once

#include "base/byteorder.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace xbase {

constexpr size_t kCdxPage = 512;
constexpr uint32_t kCdxNone = 0xFFFFFFFF;
constexpr uint16_t kAttrRoot = 1;
constexpr uint16_t kAttrLeaf = 2;

// One node of a CDX B+tree, decoded: keys side by side (each keyLength bytes, full length) with
// their record numbers, and for interior nodes the child page of each entry.
struct CdxNode
{
    uint32_t offset = 0;
    uint16_t attributes = kAttrLeaf;
    uint32_t left = kCdxNone;
    uint32_t right = kCdxNone;
    int keyLength = 0;
    std::vector<uint8_t> keys;
    std::vector<uint32_t> recs;
    std::vector<uint32_t> children;
    // Leaves: each entry's trailing count and duplicate count as last encoded, -1 where a
    // change means it must be worked out again (so encoding skips the byte-by-byte work for
    // entries that did not move relative to their neighbours).
    mutable std::vector<int16_t> trails; // filled in by encoding
    mutable std::vector<int16_t> dups;

    size_t count() const { return recs.size(); }
    bool isLeaf() const { return (attributes & kAttrLeaf) != 0; }
    bool isRoot() const { return (attributes & kAttrRoot) != 0; }
    const uint8_t *key(size_t i) const { return keys.data() + i * static_cast<size_t>(keyLength); }
    void insert(size_t at, const uint8_t *key, uint32_t rec, uint32_t child = 0);
    void erase(size_t at);
    // Moves the entries [from, count) into an empty node.
    void moveTail(size_t from, CdxNode &to);
};

// Compares (key, record) pairs the way every tag stores them: key bytes, then record number.
int CompareEntry(const uint8_t *a, uint32_t recA, const uint8_t *b, uint32_t recB,
                 size_t keyLength);

// Decodes a page. False (with a reason) when the page does not hold a valid node for this key
// length; a damaged page never makes it read outside the 512 bytes.
bool DecodeCdxNode(const uint8_t *page, uint32_t offset, int keyLength, uint8_t pad, CdxNode &out,
                   std::string *why);

// Encodes a leaf; false when its entries do not fit in one page. Widths follow the largest record
// number in the node.
bool EncodeCdxLeaf(const CdxNode &node, uint8_t pad, uint8_t *page);
// Bytes the entries [from, to) of a leaf take in a page (at most 488 fit); used to choose split
// points and to find leaves worth merging.
size_t CdxLeafBytes(const CdxNode &node, size_t from, size_t to, uint8_t pad);
constexpr size_t kCdxLeafSpace = 488;
void EncodeCdxInterior(const CdxNode &node, uint8_t *page);
size_t CdxInteriorCapacity(int keyLength);

// Bit widths of a leaf: Harbour's rule, widened while recMask is below maxRec.
struct LeafWidths
{
    int recBits, dupBits, trailBits, entryBytes;
    uint32_t recMask;
};
LeafWidths LeafWidthsFor(int keyLength, uint32_t maxRec);

// Bytes a bulk build leaves free in each leaf, so that the keys later posts add to a freshly
// built index mostly fit where they belong instead of splitting a full leaf (a split writes
// three pages more and often one of the parent's as well).
constexpr size_t kCdxBuildSlack = 48;

// Sequential leaf packer for bulk builds: adds sorted entries while they fit, keeping
// kCdxBuildSlack bytes free.
class LeafPacker
{
public:
    LeafPacker(int keyLength, uint8_t pad, uint32_t maxRec);
    void reset();
    bool tryAdd(const uint8_t *key, uint32_t rec);
    size_t count() const { return m_count; }
    // Writes the page (header attributes, siblings filled in by the caller afterwards).
    void write(uint8_t *page, uint16_t attributes, uint32_t left, uint32_t right) const;
    const uint8_t *lastKey() const { return m_prev.data(); }
    uint32_t lastRec() const { return m_lastRec; }

private:
    int m_keyLength;
    uint8_t m_pad;
    LeafWidths m_w;
    size_t m_count = 0;
    size_t m_used = 0;
    std::vector<uint8_t> m_prev;
    int m_prevTrail = 0;
    uint32_t m_lastRec = 0;
    std::vector<uint8_t> m_entryBytes;
    std::vector<uint8_t> m_keyBytes; // stored in entry order; reversed onto the page when written
};

using byteorder::GetBe32;
using byteorder::GetLe16;
using byteorder::GetLe32;
using byteorder::PutBe32;
using byteorder::PutLe16;
using byteorder::PutLe32;

} // namespace xbase
