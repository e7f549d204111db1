/*
 * Reads, checks, builds and changes an index file that holds one B+ tree of (key, record number)
 * pairs per tag, plus a directory tree whose keys are tag names and whose record numbers are the
 * offsets of tag headers. Single-key changes descend from the root while noting the path, alter
 * one leaf, and then carry splits, merges and new upper bounds back up that path. Building a tag
 * instead lays out a complete tree at the end of the file. Cursors walk the leaves through their
 * sibling links. Everything shares m_size as the limit for page pointers, and two caches that must
 * agree with the file. When another writer may have been active, refresh() has to run first,
 * because it discards stale caches and tags.
 */
#include "cdxindex.h"

#include "error.h"

#include <algorithm>
#include <cstring>

namespace xbase {

namespace {

constexpr uint32_t kHeaderSize = 1024;
// The 12 stamp bytes (464 to 475) lie in the first header page, clear of the fields that start at
// 502.
constexpr uint32_t kStampOffset = 464;
constexpr char kStampMagic[4] = { 'V', 'N', 'I', 'X' };
constexpr size_t kMaxCachedPages = 2048;
constexpr int kMaxDepth = 32;
constexpr uint8_t kOptCompact = 0x20, kOptCompound = 0x40, kOptStructure = 0x80, kOptFor = 0x08;

} // namespace

// Callers rely on this never returning: the code after a failed check goes on as if the check had
// held.
void CdxIndex::damaged(const std::string &why) const
{
    throw Error("The index \"" + m_name + "\" is damaged: " + why + ".", Error::Kind::DamagedIndex);
}

void CdxIndex::open(const std::string &path, bool readOnly)
{
    close();
    m_file.open(path, readOnly);
    m_name = BaseName(path);
    m_readOnly = readOnly;
    m_size = m_file.size();
    m_cache.clear();
    // The smallest valid file is the 1024-byte file header plus one 512-byte page for the
    // directory root, 1536 bytes in all. This also ensures that updateCounter() finds a full
    // header to read.
    if (m_size < kHeaderSize + kCdxPage || m_size % kCdxPage != 0)
        damaged("its size is not a whole number of pages with a header");
    m_counter = updateCounter();
    readDirectory();
}

void CdxIndex::create(const std::string &path)
{
    close();
    m_file.create(path, false);
    m_name = BaseName(path);
    m_readOnly = false;
    writeEmpty(0);
}

// Empties the index but carries the update counter on. Restarting at 0 could give another user of
// the file the very number it remembers, and its refresh() would then miss the change.
void CdxIndex::reset()
{
    // Must be read before the truncation, which destroys the header.
    uint32_t counter = updateCounter() + 1;
    m_file.truncate(0);
    writeEmpty(counter);
}

// Writes the smallest complete index: the file header and, right behind it at offset 1024, an
// empty leaf that is the root of the tag directory. The caches go first, since their offsets now
// mean something else.
void CdxIndex::writeEmpty(uint32_t counter)
{
    dropCaches();
    m_tags.clear();
    std::vector<uint8_t> buf(kHeaderSize + kCdxPage, 0);
    uint8_t *h = buf.data();
    PutLe32(h, kHeaderSize); // root of the tag directory
    // The counter is stored big-endian, unlike the other header fields here.
    PutBe32(h + 8, counter);
    PutLe16(h + 12, 10); // tag names are 10 bytes
    h[14] = kOptCompact | kOptCompound | kOptStructure;
    h[15] = 1;
    PutLe16(h + 504, 1); // no FOR expression: one NUL
    PutLe16(h + 506, 1);
    PutLe16(h + 510, 1); // no key expression: one NUL
    CdxNode dir;
    dir.attributes = kAttrRoot | kAttrLeaf;
    dir.keyLength = 10;
    EncodeCdxLeaf(dir, ' ', h + kHeaderSize);
    m_file.writeAt(0, buf.data(), buf.size());
    m_size = buf.size();
    m_counter = counter;
    // The header just written carries no stamp, so the remembered one must not survive either.
    m_diskStamp = {};
}

void CdxIndex::renameTo(const std::string &path)
{
    m_file.renameTo(path);
    m_name = BaseName(path);
}

void CdxIndex::close()
{
    m_file.close();
    m_tags.clear();
    dropCaches();
    m_size = 0;
}

// Entries are indexed by page number: with 512-byte pages, offset 1536 is entry 3. Null means the
// page is not cached, which page() takes as the signal to read the file.
uint8_t *CdxIndex::PageCache::find(uint32_t offset)
{
    size_t i = offset / kCdxPage;
    return i < m_pages.size() && m_pages[i] ? m_pages[i]->data() : nullptr;
}

uint8_t *CdxIndex::PageCache::slot(uint32_t offset)
{
    size_t i = offset / kCdxPage;
    if (i >= m_pages.size())
        m_pages.resize(i + 1);
    if (!m_pages[i]) {
        if (m_count >= kMaxCachedPages)
            clear();
        m_pages[i] = std::make_unique<std::array<uint8_t, kCdxPage>>();
        ++m_count;
    }
    return m_pages[i]->data();
}

void CdxIndex::PageCache::erase(uint32_t offset)
{
    size_t i = offset / kCdxPage;
    if (i < m_pages.size() && m_pages[i]) {
        m_pages[i].reset();
        --m_count;
    }
}

void CdxIndex::PageCache::clear()
{
    m_pages.clear();
    m_count = 0;
}

// Returns the cached bytes of a page, reading them on first use. Each pointer taken from the file
// passes through here or through an equal check, so a bad one ends in an error and not in a read
// past the end. The sum is done in 64 bits because an offset near 4 GB would wrap in 32.
const uint8_t *CdxIndex::page(uint32_t offset)
{
    if (offset % kCdxPage != 0 || uint64_t(offset) + kCdxPage > m_size)
        damaged("a page pointer (" + std::to_string(offset) + ") lies outside the file");
    if (const uint8_t *cached = m_cache.find(offset))
        return cached;
    uint8_t *slot = m_cache.slot(offset);
    if (m_file.readAt(offset, slot, kCdxPage) != kCdxPage) {
        // The slot is already registered but holds no valid page. Left in place, it would be
        // returned as a cached page by the next call.
        m_cache.erase(offset);
        damaged("it ends inside a page");
    }
    return slot;
}

// Hands a decoded leaf over to the caller and forgets it. The caller is about to change the node,
// so a copy left here would no longer match the file; storeGrown() gives the leaf back once it has
// been written.
bool CdxIndex::takeLeaf(uint32_t offset, CdxNode &node)
{
    auto it = m_leaves.find(offset);
    if (it == m_leaves.end())
        return false;
    node = std::move(it->second);
    m_leaves.erase(it);
    return true;
}

// Saves decoding the same leaf again when successive keys land in it. Only a node equal to its
// page on disk may be kept. At 64 leaves the whole set is dropped, which loses nothing, as the
// pages are already written.
void CdxIndex::keepLeaf(CdxNode &&node)
{
    if (m_leaves.size() >= 64)
        m_leaves.clear();
    // Read before the move, which may leave the node's fields unspecified.
    uint32_t offset = node.offset;
    m_leaves[offset] = std::move(node);
}

// Stores one whole page and keeps all three views in step: the decoded leaf is dropped, the file
// is written, then the cached bytes are replaced. A write just past the end also extends m_size.
void CdxIndex::writePage(uint32_t offset, const uint8_t *data)
{
    m_leaves.erase(offset);
    m_file.writeAt(offset, data, kCdxPage);
    if (uint64_t(offset) + kCdxPage > m_size)
        m_size = uint64_t(offset) + kCdxPage;
    std::memcpy(m_cache.slot(offset), data, kCdxPage);
}

// Patches a few bytes of a header in the file and, if that page is cached, in the cache. The bytes
// must lie within one page, because only the page holding the first byte is updated.
void CdxIndex::writeHeaderField(uint32_t offset, const uint8_t *data, size_t n)
{
    m_file.writeAt(offset, data, n);
    uint32_t pageStart = offset - offset % kCdxPage;
    if (uint8_t *cached = m_cache.find(pageStart))
        std::memcpy(cached + (offset - pageStart), data, n);
}

// Takes a page from the free list if it can, else extends the file. The list head is in bytes 4 to
// 7 of the file header, and each free page holds the offset of the next one in its first four
// bytes.
uint32_t CdxIndex::allocPage()
{
    uint32_t head = GetLe32(page(0) + 4);
    // A head that is misaligned, inside the header or past the end is ignored, and the file grows
    // instead. Reusing such a page could overwrite live data.
    if (head != 0 && head != kCdxNone && head >= kHeaderSize && head % kCdxPage == 0
        && uint64_t(head) + kCdxPage <= m_size) {
        uint32_t next = GetLe32(page(head));
        if (next != 0 && next != kCdxNone
            && (next % kCdxPage != 0 || uint64_t(next) + kCdxPage > m_size))
            next = 0; // a broken chain is dropped rather than followed
        uint8_t buf[4];
        PutLe32(buf, next);
        writeHeaderField(4, buf, 4);
        return head;
    }
    uint32_t offset = uint32_t(m_size);
    if (m_size > 0xFFFFF000u)
        throw Error("The index \"" + m_name + "\" has reached its largest size.");
    // The page at the end is not written here: every caller writes the new page at once, and
    // until then nothing points to it. (A failure in between leaves the index stamped busy or
    // behind the table, so it is rebuilt.)
    m_size += kCdxPage;
    std::memset(m_cache.slot(offset), 0, kCdxPage);
    return offset;
}

// Puts a page at the head of the free list. The page gets its link to the old head before the
// header points to it, so stopping between the two writes loses one page but leaves the list
// intact.
void CdxIndex::freePage(uint32_t offset)
{
    uint8_t buf[kCdxPage] = {};
    std::memcpy(buf, page(0) + 4, 4);
    writePage(offset, buf);
    uint8_t link[4];
    PutLe32(link, offset);
    writeHeaderField(4, link, 4);
}

// A Tree is just what the page code needs: where the root pointer is stored, the key length and
// the pad byte. That lets the tag trees and the directory share the same routines.
CdxIndex::Tree CdxIndex::treeOf(size_t tag) const
{
    return Tree{ m_tags[tag].header, m_tags[tag].keyLength, m_tags[tag].pad };
}

// The directory's root pointer is the first field of the file header, hence header offset 0.
CdxIndex::Tree CdxIndex::directoryTree() const
{
    return Tree{ 0, 10, ' ' };
}

uint32_t CdxIndex::rootOf(const Tree &tree)
{
    return GetLe32(page(tree.header));
}

void CdxIndex::setRoot(const Tree &tree, uint32_t root)
{
    uint8_t buf[4];
    PutLe32(buf, root);
    writeHeaderField(tree.header, buf, 4);
}

void CdxIndex::readNode(const Tree &tree, uint32_t offset, CdxNode &node)
{
    // page() would accept offsets 0 and 512, but they hold the file header and never a tree node.
    if (offset < kHeaderSize)
        damaged("a page pointer (" + std::to_string(offset) + ") points into the file header");
    std::string why;
    if (!DecodeCdxNode(page(offset), offset, tree.keyLength, tree.pad, node, &why))
        damaged(why + " (page " + std::to_string(offset) + ")");
}

// Encodes into a local buffer first, so a leaf that does not fit throws before the file or the
// cache is touched.
void CdxIndex::writeNode(const Tree &tree, const CdxNode &node)
{
    uint8_t buf[kCdxPage];
    if (node.isLeaf()) {
        if (!EncodeCdxLeaf(node, tree.pad, buf))
            throw Error("Internal error: a leaf of \"" + m_name + "\" overflowed.");
    } else {
        EncodeCdxInterior(node, buf);
    }
    writePage(node.offset, buf);
}

// Changes one link of a neighbour page: the right link is at byte 8, the left one at byte 4. A
// neighbour of kCdxNone means the end of the level, so callers need not test for it. The change
// goes through writePage(), which also drops a decoded copy that still has the old link.
void CdxIndex::setSiblingLink(uint32_t pageOffset, bool rightLink, uint32_t value)
{
    if (pageOffset == kCdxNone)
        return;
    uint8_t buf[kCdxPage];
    std::memcpy(buf, page(pageOffset), kCdxPage);
    PutLe32(buf + (rightLink ? 8 : 4), value);
    writePage(pageOffset, buf);
}

// Turns a two-page tag header into a CdxTag and checks each value that later code uses as an
// offset or a length. The pad byte is not in the file, so it keeps its default here; refresh()
// restores it from the old tags.
CdxTag CdxIndex::readTagHeader(const std::string &name, uint32_t header)
{
    if (header < kHeaderSize || header % kCdxPage != 0 || uint64_t(header) + kHeaderSize > m_size)
        damaged("the header of tag " + name + " lies outside the file");
    const uint8_t *h = page(header);
    CdxTag t;
    t.name = name;
    t.header = header;
    t.keyLength = GetLe16(h + 12);
    t.options = h[14];
    t.descending = GetLe16(h + 502) != 0;
    if (t.keyLength < 1 || t.keyLength > 240)
        damaged("tag " + name + " has a key length of " + std::to_string(t.keyLength));
    uint32_t root = GetLe32(h);
    size_t forPos = GetLe16(h + 504), forLen = GetLe16(h + 506);
    size_t keyPos = GetLe16(h + 508), keyLen = GetLe16(h + 510);
    const uint8_t *pool = page(header + kCdxPage);
    // Cuts one expression out of the pool. The test is written as a subtraction after checking
    // pos, so it cannot overflow, and the text ends at the first NUL or after len bytes, whichever
    // comes first.
    auto text = [&](size_t pos, size_t len) {
        if (pos > kCdxPage || len > kCdxPage - pos)
            damaged("an expression of tag " + name + " lies outside its header");
        const char *s = reinterpret_cast<const char *>(pool + pos);
        size_t n = 0;
        while (n < len && s[n] != 0)
            ++n;
        return std::string(s, n);
    };
    t.keyExpression = text(keyPos, keyLen);
    // The position and length fields are filled even without a FOR expression, so the option bit
    // decides whether there is one.
    t.forExpression = (t.options & kOptFor) ? text(forPos, forLen) : std::string();
    if (t.keyExpression.empty())
        damaged("tag " + name + " has no key expression");
    if (root % kCdxPage != 0 || uint64_t(root) + kCdxPage > m_size || root < kHeaderSize)
        damaged("the root of tag " + name + " lies outside the file");
    return t;
}

// Rebuilds m_tags by walking the directory with checkTag(), so the directory is verified in full
// whenever it is loaded.
void CdxIndex::readDirectory()
{
    m_tags.clear();
    const uint8_t *h = page(0);
    if (GetLe16(h + 12) != 10)
        damaged("its tag directory does not have 10-byte names");
    std::vector<std::pair<std::string, uint32_t>> entries;
    checkTag(SIZE_MAX, [&](const uint8_t *key, uint32_t rec) {
        std::string name(reinterpret_cast<const char *>(key), 10);
        // Names are stored padded to 10 bytes. "CITY" followed by six spaces becomes "CITY".
        while (!name.empty() && (name.back() == ' ' || name.back() == 0))
            name.pop_back();
        entries.emplace_back(name, rec);
    });
    for (const auto &[name, header] : entries)
        m_tags.push_back(readTagHeader(name, header));
    // The walk yields tags by name, while tag numbers follow the header offsets. Since addTag()
    // puts each new header at the end of the file, appending its tag keeps this order. Sorting
    // also brings equal offsets together for the duplicate test below.
    std::sort(m_tags.begin(), m_tags.end(),
              [](const CdxTag &a, const CdxTag &b) { return a.header < b.header; });
    for (size_t i = 1; i < m_tags.size(); ++i)
        if (m_tags[i].header == m_tags[i - 1].header)
            damaged("two tags share one header");
}

// Walks a whole tree, throws at the first inconsistency and passes each entry to visit in tree
// order. SIZE_MAX selects the tag directory. Entries reach visit before the rest of the tree is
// checked, so a caller must discard what it collected if this throws.
void CdxIndex::checkTag(size_t tag, const std::function<void(const uint8_t *, uint32_t)> &visit)
{
    Tree tree = tag == SIZE_MAX ? directoryTree() : treeOf(tag);
    // A tree visits each page once, so a walk that takes more pages than the file has uses one
    // twice (sibling links catch most of those at once). No set of pages: the walk's memory
    // does not grow with the index.
    size_t visits = 0;
    const size_t pages = size_t(m_size / kCdxPage);
    std::vector<uint8_t> lastKey;
    uint32_t lastRec = 0;
    bool haveLast = false;
    // The last page seen at each depth. A depth-first walk meets the pages of one level from left
    // to right, so the next page at that depth must link back to this one and be its right
    // neighbour.
    std::vector<uint32_t> levelLast(kMaxDepth + 1, kCdxNone);
    size_t k = size_t(tree.keyLength);

    // Depth-first walk; bound = the (key, rec) that the parent entry promises as the maximum.
    std::function<void(uint32_t, int, const uint8_t *, uint32_t)> walk =
            [&](uint32_t offset, int depth, const uint8_t *boundKey, uint32_t boundRec) {
                if (depth > kMaxDepth)
                    damaged("its tree is deeper than any real index");
                if (++visits > pages)
                    damaged("a page is used twice in one tree");
                CdxNode node;
                readNode(tree, offset, node);
                uint32_t previous = levelLast[size_t(depth)];
                if (node.left != previous
                    || (previous != kCdxNone && GetLe32(page(previous) + 8) != offset))
                    damaged("the sibling links of a tree level are broken");
                levelLast[size_t(depth)] = offset;
                if (node.isLeaf()) {
                    for (size_t i = 0; i < node.count(); ++i) {
                        if (haveLast
                            && CompareEntry(lastKey.data(), lastRec, node.key(i), node.recs[i], k)
                                    > 0)
                            damaged("its keys are out of order");
                        lastKey.assign(node.key(i), node.key(i) + k);
                        lastRec = node.recs[i];
                        haveLast = true;
                        visit(node.key(i), node.recs[i]);
                    }
                } else {
                    if (node.count() == 0)
                        damaged("an interior page has no keys");
                    for (size_t i = 0; i < node.count(); ++i)
                        walk(node.children[i], depth + 1, node.key(i), node.recs[i]);
                }
                // The parent's entry is an upper bound and need not be present in the child, so
                // only a larger last key is an error. The root has no parent and passes a null
                // bound.
                if (boundKey && haveLast && node.count() > 0
                    && CompareEntry(lastKey.data(), lastRec, boundKey, boundRec, k) > 0)
                    damaged("a parent key is below the keys of its child");
            };
    uint32_t root = rootOf(tree);
    walk(root, 0, nullptr, 0);
    // The walk compares a right link only when another page follows at that depth, so the last
    // page of each level is checked here. Depths fill from the top, so the first unused one ends
    // the loop.
    for (int d = 0; d <= kMaxDepth; ++d) {
        if (levelLast[size_t(d)] == kCdxNone)
            break;
        if (GetLe32(page(levelLast[size_t(d)]) + 8) != kCdxNone)
            damaged("the last page of a tree level has a right sibling");
    }
}

namespace {

// Layout: four magic bytes, the dirty flag at byte 4, the record count in little-endian form at
// bytes 8 to 11. Without the magic the other fields keep their defaults.
CdxIndex::Stamp DecodeStamp(const uint8_t *bytes)
{
    CdxIndex::Stamp s;
    s.present = std::memcmp(bytes, kStampMagic, 4) == 0;
    if (s.present) {
        s.dirty = bytes[4] != 0;
        s.recordCount = GetLe32(bytes + 8);
    }
    return s;
}

} // namespace

// With fromDisk the answer is what the last updateCounter() read. Otherwise it comes from the
// header page as cached, which includes stamps written through writeStamp() since then.
CdxIndex::Stamp CdxIndex::stamp(bool fromDisk)
{
    return fromDisk ? m_diskStamp : DecodeStamp(page(0) + kStampOffset);
}

// Records whether the index is in the middle of a change and which record count it belongs to.
// With bumpCounter the update counter moves too, so that refresh() elsewhere notices the change.
void CdxIndex::writeStamp(bool dirty, uint32_t recordCount, bool bumpCounter)
{
    uint8_t stampBytes[12] = {};
    std::memcpy(stampBytes, kStampMagic, 4);
    stampBytes[4] = dirty ? 1 : 0;
    PutLe32(stampBytes + 8, recordCount);
    if (!bumpCounter) {
        writeHeaderField(kStampOffset, stampBytes, sizeof stampBytes);
        return;
    }
    // Counter (bytes 8-11) and stamp in one write of the header page between them.
    uint8_t buf[kStampOffset + 12 - 8];
    // The buffer spans bytes 8 to 475, 468 bytes. The part between counter and stamp is copied
    // from the current header so that the single write puts it back unchanged.
    std::memcpy(buf, page(0) + 8, sizeof buf);
    ++m_counter;
    PutBe32(buf, m_counter);
    std::memcpy(buf + (kStampOffset - 8), stampBytes, sizeof stampBytes);
    writeHeaderField(8, buf, sizeof buf);
}

// Returns the counter from the file and renews m_diskStamp, but leaves m_counter alone: refresh()
// needs the old value for its comparison. It reads past the page cache, which could not show
// another writer's change.
uint32_t CdxIndex::updateCounter()
{
    // The counter (bytes 8-11) and the stamp (464-475) in one read.
    uint8_t buf[kStampOffset + 12 - 8];
    if (m_file.readAt(8, buf, sizeof buf) != sizeof buf)
        damaged("its header is cut short");
    m_diskStamp = DecodeStamp(buf + (kStampOffset - 8));
    return GetBe32(buf);
}

void CdxIndex::bumpUpdateCounter()
{
    // Called with the index locked for writing, right after refresh(): m_counter is current.
    ++m_counter;
    uint8_t buf[4];
    PutBe32(buf, m_counter);
    writeHeaderField(8, buf, 4);
}

// Reloads the tags if the file's counter differs from the remembered one, and returns whether it
// did. Tags are sorted anew, so after true a tag number or cursor from before may no longer fit.
bool CdxIndex::refresh()
{
    // Every writer in shared mode moves the counter (this engine and the others alike).
    uint32_t counter = updateCounter();
    if (counter == m_counter)
        return false;
    m_counter = counter;
    // The new size and the empty caches must be in place before readDirectory(), which checks
    // pointers against m_size and reads through the cache.
    m_size = m_file.size();
    dropCaches();
    // The old tags are copied because readDirectory() clears them, and they are the only source of
    // the pad bytes. Tags are matched by name, as their numbers may have changed.
    std::vector<CdxTag> old = m_tags;
    readDirectory();
    for (CdxTag &t : m_tags)
        for (const CdxTag &o : old)
            if (o.name == t.name)
                t.pad = o.pad;
    return true;
}

void CdxIndex::dropCaches()
{
    m_cache.clear();
    m_leaves.clear();
}

// Leaves are measured in encoded bytes because the room an entry takes varies; interior entries
// have a fixed size, so a count is enough.
bool CdxIndex::fits(const Tree &tree, const CdxNode &node) const
{
    if (node.isLeaf())
        return CdxLeafBytes(node, 0, node.count(), tree.pad) <= kCdxLeafSpace;
    return node.count() <= CdxInteriorCapacity(tree.keyLength);
}

// The limit is a third and not a half, so pages fresh from an even split are not merged again by
// the next deletion. With room for 27 interior entries, a page is underfull below 9.
bool CdxIndex::underfull(const Tree &tree, const CdxNode &node) const
{
    if (node.isLeaf())
        return CdxLeafBytes(node, 0, node.count(), tree.pad) < kCdxLeafSpace / 3;
    return node.count() < CdxInteriorCapacity(tree.keyLength) / 3;
}

// Goes from the root to the leaf where (key, rec) belongs, noting each interior page and the entry
// taken. At every level it takes the first entry whose bound is not below the target, or, if
// strict, is above it. With forChange a kept decoded leaf is moved out to the caller, who has to
// store it again or drop it.
void CdxIndex::descend(const Tree &tree, const uint8_t *key, uint32_t rec, bool strict,
                       std::vector<PathStep> &path, CdxNode &leaf, bool forChange)
{
    path.clear();
    size_t k = size_t(tree.keyLength);
    uint32_t offset = rootOf(tree);
    for (int depth = 0;; ++depth) {
        if (depth > kMaxDepth)
            damaged("its tree is deeper than any real index");
        if (offset < kHeaderSize)
            damaged("a page pointer (" + std::to_string(offset) + ") points into the file header");
        if (forChange && takeLeaf(offset, leaf))
            return;
        const uint8_t *p = page(offset);
        uint16_t attributes = GetLe16(p);
        if (attributes & kAttrLeaf) {
            readNode(tree, offset, leaf);
            return;
        }
        // Interior entries are stored whole, so they are searched in place.
        size_t count = GetLe16(p + 2);
        if (attributes > 3 || count > CdxInteriorCapacity(tree.keyLength))
            damaged("an interior page counts more keys than it can hold (page "
                    + std::to_string(offset) + ")");
        if (count == 0)
            damaged("an interior page has no keys");
        // An entry is the key, then the record number and the child offset, both big-endian. With
        // 10-byte keys, entry 2 starts at 12 + 2 * 18 = 48, its record number is at 58 and its
        // child at 62.
        size_t i = 0;
        while (i < count) {
            const uint8_t *e = p + 12 + i * (k + 8);
            int c = CompareEntry(e, GetBe32(e + k), key, rec, k);
            if (strict ? c > 0 : c >= 0)
                break;
            ++i;
        }
        // The target lies above every bound, so it belongs in the last child. After an insertion
        // there, the bounds on the path are raised to match.
        if (i == count)
            i = count - 1;
        path.push_back({ offset, i });
        offset = GetBe32(p + 12 + i * (k + 8) + k + 4);
    }
}

// Makes the parent entry for a stored node equal to that node's last entry, and goes up as long as
// that changes the parent's own maximum. It works in both directions: insertions raise bounds,
// deletions lower them. The path is taken by value, so the caller's copy stays whole.
void CdxIndex::updateAncestors(const Tree &tree, std::vector<PathStep> path, const CdxNode &node)
{
    if (node.count() == 0)
        return;
    size_t k = size_t(tree.keyLength);
    std::vector<uint8_t> maxKey(node.key(node.count() - 1), node.key(node.count() - 1) + k);
    uint32_t maxRec = node.recs.back();
    while (!path.empty()) {
        PathStep step = path.back();
        path.pop_back();
        // Interior entries have a fixed size: the bound is patched in a copy of the page.
        uint8_t buf[kCdxPage];
        std::memcpy(buf, page(step.page), kCdxPage);
        size_t count = GetLe16(buf + 2);
        if (step.index >= count || count > CdxInteriorCapacity(tree.keyLength))
            damaged("a parent page lost an entry");
        uint8_t *e = buf + 12 + step.index * (k + 8);
        // If this bound is already right, the ones above it are too.
        if (CompareEntry(e, GetBe32(e + k), maxKey.data(), maxRec, k) == 0)
            return;
        std::memcpy(e, maxKey.data(), k);
        PutBe32(e + k, maxRec);
        writePage(step.page, buf);
        // Only the last entry of a page is that page's maximum. A change to an earlier one does
        // not concern the level above.
        if (step.index + 1 != count)
            return;
    }
}

// Stores a node that gained an entry. If it fits, it is written and the bounds above are
// corrected; if not, it is split and the loop goes on with the parent, which has gained an entry
// in turn. A split that reaches the root adds a level.
void CdxIndex::storeGrown(const Tree &tree, std::vector<PathStep> &path, CdxNode &node)
{
    size_t k = size_t(tree.keyLength);
    uint8_t encoded[kCdxPage];
    for (;;) {
        bool fitted;
        if (node.isLeaf()) {
            fitted = EncodeCdxLeaf(node, tree.pad, encoded);
        } else {
            fitted = node.count() <= CdxInteriorCapacity(tree.keyLength);
            if (fitted)
                EncodeCdxInterior(node, encoded);
        }
        if (fitted) {
            writePage(node.offset, encoded);
            updateAncestors(tree, path, node);
            // Only leaves are kept decoded, since descend() searches interior pages in place.
            if (node.isLeaf())
                keepLeaf(std::move(node));
            return;
        }
        // Split: the left part moves to a new page, the right part keeps this page, so the
        // parent's entry for this page stays the upper bound of the right part.
        size_t n = node.count();
        size_t split = n / 2;
        if (node.isLeaf()) {
            // Half the entries need not be half the bytes in a leaf, so the split starts in the
            // middle and moves outwards until both parts fit. With 7 entries it tries 3, then 4
            // and 2, 5 and 1, and finally 6; a part without entries is not allowed.
            size_t best = SIZE_MAX;
            for (size_t d = 0; d < n && best == SIZE_MAX; ++d) {
                for (size_t cand : { n / 2 + d, n / 2 - std::min(d, n / 2) }) {
                    if (cand == 0 || cand >= n)
                        continue;
                    if (CdxLeafBytes(node, 0, cand, tree.pad) <= kCdxLeafSpace
                        && CdxLeafBytes(node, cand, n, tree.pad) <= kCdxLeafSpace) {
                        best = cand;
                        break;
                    }
                }
            }
            if (best == SIZE_MAX)
                throw Error("Internal error: a leaf of \"" + m_name + "\" cannot be split.");
            split = best;
        }
        CdxNode right;
        right.attributes = node.attributes;
        node.moveTail(split, right);
        CdxNode &left = node;
        // left is the same object as node, so the root flag, the page offset and the right link
        // must all be taken before the lines below overwrite them.
        bool wasRoot = node.isRoot();
        uint16_t attributes = uint16_t(node.attributes & ~kAttrRoot);
        right.attributes = attributes;
        right.offset = node.offset;
        right.right = node.right;
        uint32_t oldLeft = node.left;
        left.attributes = attributes;
        left.offset = allocPage();
        left.left = oldLeft;
        left.right = right.offset;
        right.left = left.offset;
        writeNode(tree, left);
        writeNode(tree, right);
        // Only the left neighbour needs a new link. The page to the right already points back to
        // this offset, which the right part still occupies.
        setSiblingLink(oldLeft, true, left.offset);

        // The old root page stays in use as the right child. The new root is written in full
        // before the header points to it, and its two entries are exact, so no bounds remain to be
        // fixed.
        if (wasRoot) {
            CdxNode root;
            root.attributes = kAttrRoot;
            root.keyLength = tree.keyLength;
            root.offset = allocPage();
            root.insert(0, left.key(left.count() - 1), left.recs.back(), left.offset);
            root.insert(1, right.key(right.count() - 1), right.recs.back(), right.offset);
            writeNode(tree, root);
            setRoot(tree, root.offset);
            return;
        }
        PathStep step = path.back();
        path.pop_back();
        CdxNode parent;
        readNode(tree, step.page, parent);
        // The new key may have raised the maximum, so the existing entry gets the right part's
        // last key, and the left part goes in before it. If page P with bound 40 splits at 25, the
        // parent's (40, P) becomes (25, new page), (40, P).
        std::memcpy(&parent.keys[step.index * k], right.key(right.count() - 1), k);
        parent.recs[step.index] = right.recs.back();
        parent.insert(step.index, left.key(left.count() - 1), left.recs.back(), left.offset);
        node = std::move(parent);
    }
}

// Stores a node that lost an entry. Depending on what is left, the node is written, removed or
// merged with a sibling; the last two take an entry from the parent, so the loop repeats there.
void CdxIndex::storeShrunk(const Tree &tree, std::vector<PathStep> &path, CdxNode &node)
{
    size_t k = size_t(tree.keyLength);
    for (;;) {
        if (node.isRoot()) {
            // Each pass removes one level. The child's offset is saved first, as readNode()
            // overwrites the node. The child was alone on its level, so as root it has no
            // siblings.
            while (!node.isLeaf() && node.count() == 1) {
                // A root with one child hands the root over to that child.
                uint32_t child = node.children[0];
                freePage(node.offset);
                readNode(tree, child, node);
                node.attributes |= kAttrRoot;
                node.left = node.right = kCdxNone;
                setRoot(tree, child);
            }
            // The last child is gone, and the root page becomes an empty leaf in the same place.
            // The header's root pointer stays valid.
            if (!node.isLeaf() && node.count() == 0)
                node.attributes = kAttrRoot | kAttrLeaf;
            writeNode(tree, node);
            return;
        }
        if (path.empty())
            damaged("a page that is not the root has no parent");
        PathStep step = path.back();
        // An empty page is taken out of the sibling chain before it is freed; otherwise a cursor
        // or a later check would follow a link into the free list.
        if (node.count() == 0) {
            path.pop_back();
            setSiblingLink(node.left, true, node.right);
            setSiblingLink(node.right, false, node.left);
            freePage(node.offset);
            CdxNode parent;
            readNode(tree, step.page, parent);
            parent.erase(step.index);
            node = std::move(parent);
            continue;
        }
        if (underfull(tree, node)) {
            CdxNode parent;
            readNode(tree, step.page, parent);
            CdxNode sibling;
            bool merged = false;
            // A page that is not the first child tries only its left sibling, and the first child
            // only its right one. Both then share the same parent, so a merge changes a single
            // parent page.
            if (step.index > 0) {
                readNode(tree, parent.children[step.index - 1], sibling);
                CdxNode combined = sibling;
                combined.attributes = node.attributes;
                for (size_t i = 0; i < node.count(); ++i)
                    combined.insert(combined.count(), node.key(i), node.recs[i],
                                    node.isLeaf() ? 0 : node.children[i]);
                if (fits(tree, combined)) {
                    // The merged node takes over the right one of the two pages. The neighbour on
                    // the right then still has a correct left link, and only the left neighbour is
                    // patched.
                    combined.offset = node.offset;
                    combined.left = sibling.left;
                    combined.right = node.right;
                    writeNode(tree, combined);
                    setSiblingLink(sibling.left, true, node.offset);
                    freePage(sibling.offset);
                    parent.erase(step.index - 1);
                    size_t at = step.index - 1;
                    // Erasing the sibling's entry moved this page's entry down by one. Its bound
                    // is renewed because the deletion may have removed the old maximum. For
                    // entries (10, A), (20, B), where B now ends at 18, the result is (18, B).
                    std::memcpy(&parent.keys[at * k], combined.key(combined.count() - 1), k);
                    parent.recs[at] = combined.recs.back();
                    merged = true;
                }
            } else if (step.index + 1 < parent.count()) {
                readNode(tree, parent.children[step.index + 1], sibling);
                CdxNode combined = node;
                for (size_t i = 0; i < sibling.count(); ++i)
                    combined.insert(combined.count(), sibling.key(i), sibling.recs[i],
                                    sibling.isLeaf() ? 0 : sibling.children[i]);
                if (fits(tree, combined)) {
                    combined.offset = sibling.offset;
                    combined.left = node.left;
                    combined.right = sibling.right;
                    writeNode(tree, combined);
                    setSiblingLink(node.left, true, sibling.offset);
                    freePage(node.offset);
                    // The sibling keeps its page and its last key, so its parent entry is still
                    // right and only this node's entry goes.
                    parent.erase(step.index);
                    merged = true;
                }
            }
            if (merged) {
                path.pop_back();
                node = std::move(parent);
                continue;
            }
        }
        // Reached when the node is full enough, has no sibling under its parent, or does not fit
        // together with the one it tried. A sparse page is valid, so it is simply stored.
        writeNode(tree, node);
        updateAncestors(tree, path, node);
        return;
    }
}

// Adds one pair to a tree. The same key may occur with different record numbers; an identical pair
// changes nothing.
void CdxIndex::insertInto(const Tree &tree, const uint8_t *key, uint32_t rec)
{
    std::vector<PathStep> path;
    CdxNode leaf;
    descend(tree, key, rec, false, path, leaf, true);
    size_t k = size_t(tree.keyLength);
    size_t pos = 0;
    while (pos < leaf.count() && CompareEntry(leaf.key(pos), leaf.recs[pos], key, rec, k) < 0)
        ++pos;
    if (pos < leaf.count() && CompareEntry(leaf.key(pos), leaf.recs[pos], key, rec, k) == 0)
        return; // already there
    leaf.insert(pos, key, rec);
    storeGrown(tree, path, leaf);
}

// Removes exactly the pair (key, rec), and returns false if the leaf where it belongs does not
// have it.
bool CdxIndex::deleteFrom(const Tree &tree, const uint8_t *key, uint32_t rec)
{
    std::vector<PathStep> path;
    CdxNode leaf;
    descend(tree, key, rec, false, path, leaf, true);
    size_t k = size_t(tree.keyLength);
    size_t pos = 0;
    while (pos < leaf.count() && CompareEntry(leaf.key(pos), leaf.recs[pos], key, rec, k) < 0)
        ++pos;
    if (pos >= leaf.count() || CompareEntry(leaf.key(pos), leaf.recs[pos], key, rec, k) != 0)
        return false;
    leaf.erase(pos);
    storeShrunk(tree, path, leaf);
    return true;
}

// Like deleteKey(), this changes only the tree. The update counter and the stamp are left to the
// caller, through writeStamp() or bumpUpdateCounter().
void CdxIndex::insertKey(size_t tag, const uint8_t *key, uint32_t rec)
{
    insertInto(treeOf(tag), key, rec);
}

bool CdxIndex::deleteKey(size_t tag, const uint8_t *key, uint32_t rec)
{
    return deleteFrom(treeOf(tag), key, rec);
}

// Builds a new tag in one pass and returns its number. entry is called once for each i from 0 to
// count - 1 and must deliver the pairs in ascending order: they are packed into leaves as they
// come, and the order is not checked. The name is stored in upper case.
size_t CdxIndex::addTag(const CdxTag &definition, size_t count, const BuildEntry &entry,
                        uint32_t maxRec)
{
    std::string name = definition.name;
    for (char &c : name)
        c = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    if (name.empty() || name.size() > 10)
        throw Error("A tag name must have 1 to 10 characters: \"" + definition.name + "\".");
    for (const CdxTag &t : m_tags)
        if (t.name == name)
            throw Error("The index \"" + m_name + "\" already has a tag " + name + ".");
    // Both expressions and their closing NULs share the second header page, so with 512-byte pages
    // they may have 510 characters together.
    if (definition.keyExpression.size() + definition.forExpression.size() + 2 > kCdxPage)
        throw Error("The expressions of tag " + name + " are too long.");
    int keyLength = definition.keyLength;
    size_t k = size_t(keyLength);

    // Pages are laid out from the end of the file: the tag header (two pages), the leaves in
    // key order, then each interior level up to the root. They are written in batches.
    uint32_t header = uint32_t(m_size);
    uint32_t next = header + kHeaderSize;
    std::vector<uint8_t> batch;
    uint32_t batchStart = next;
    // Writes the collected pages as one block at batchStart. This works only because pages are
    // emitted in the order of their offsets, without gaps.
    auto flush = [&]() {
        if (!batch.empty())
            m_file.writeAt(batchStart, batch.data(), batch.size());
        batchStart += uint32_t(batch.size());
        batch.clear();
    };
    auto emit = [&](const uint8_t *pageBytes) {
        batch.insert(batch.end(), pageBytes, pageBytes + kCdxPage);
        if (batch.size() >= 64 * kCdxPage)
            flush();
    };

    struct Item
    {
        std::vector<uint8_t> key;
        uint32_t rec;
        uint32_t page;
    };
    std::vector<Item> level;
    uint8_t pageBytes[kCdxPage];
    LeafPacker packer(keyLength, definition.pad, maxRec);
    // With the header at 10240, the first leaf is at 11264 and the second at 11776. next is always
    // the first offset not yet assigned, so a full leaf can name its right neighbour before that
    // page exists.
    uint32_t current = next;
    next += kCdxPage;
    uint32_t previous = kCdxNone;
    bool first = true;
    for (size_t i = 0; i < count; ++i) {
        uint32_t rec = 0;
        const uint8_t *key = entry(i, rec);
        if (!packer.tryAdd(key, rec)) {
            // This leaf is full and another follows right after it.
            level.push_back({ std::vector<uint8_t>(packer.lastKey(), packer.lastKey() + k),
                              packer.lastRec(), current });
            packer.write(pageBytes, kAttrLeaf, previous, next);
            emit(pageBytes);
            previous = current;
            current = next;
            next += kCdxPage;
            packer.reset();
            first = false;
            if (!packer.tryAdd(key, rec))
                throw Error("Internal error: a key of tag " + name + " does not fit in a page.");
        }
    }
    // With no entries at all, level stays empty, and the single leaf written below is an empty
    // root.
    if (packer.count() > 0)
        level.push_back({ std::vector<uint8_t>(packer.lastKey(), packer.lastKey() + k),
                          packer.lastRec(), current });
    packer.write(pageBytes, first ? uint16_t(kAttrRoot | kAttrLeaf) : kAttrLeaf, previous,
                 kCdxNone);
    emit(pageBytes);
    uint32_t root = current;

    // Interior levels, each node filled up to its capacity, until one node remains.
    size_t capacity = CdxInteriorCapacity(keyLength);
    while (level.size() > 1) {
        std::vector<Item> upper;
        // Rounded up: with a capacity of 27, 60 leaves need 3 nodes of 27, 27 and 6 entries, and
        // these need one root above them. A single leaf skips the loop, as it is the root itself.
        size_t nodes = (level.size() + capacity - 1) / capacity;
        uint32_t firstOffset = next;
        for (size_t n = 0; n < nodes; ++n) {
            CdxNode node;
            node.attributes = nodes == 1 ? kAttrRoot : 0;
            node.keyLength = keyLength;
            node.offset = firstOffset + uint32_t(n) * kCdxPage;
            node.left = n == 0 ? kCdxNone : node.offset - kCdxPage;
            node.right = n + 1 == nodes ? kCdxNone : node.offset + kCdxPage;
            size_t from = n * capacity, to = std::min(level.size(), from + capacity);
            for (size_t j = from; j < to; ++j)
                node.insert(node.count(), level[j].key.data(), level[j].rec, level[j].page);
            // The last entry of a node is its maximum and becomes its bound one level up.
            upper.push_back({ level[to - 1].key, level[to - 1].rec, node.offset });
            EncodeCdxInterior(node, pageBytes);
            emit(pageBytes);
            root = node.offset;
        }
        next = firstOffset + uint32_t(nodes) * kCdxPage;
        level = std::move(upper);
    }
    flush();

    // The tag header and its expression pool, written last: until then nothing points here.
    std::vector<uint8_t> buf(kHeaderSize, 0);
    uint8_t *h = buf.data();
    PutLe32(h, root);
    PutLe16(h + 12, uint16_t(keyLength));
    h[14] = uint8_t(kOptCompact | kOptCompound | (definition.forExpression.empty() ? 0 : kOptFor)
                    | (definition.options & 0x01));
    h[15] = 1;
    // The flag is only recorded. first(), last(), next() and prev() go by the stored order
    // whatever it says.
    PutLe16(h + 502, definition.descending ? 1 : 0);
    size_t keyLen = definition.keyExpression.size() + 1;
    size_t forLen = definition.forExpression.size() + 1;
    // The FOR text follows the key text and its NUL. A key expression of 11 characters takes bytes
    // 0 to 11 of the pool, so the FOR position is 12; the buffer's zeros supply both NULs.
    PutLe16(h + 504, uint16_t(keyLen));
    PutLe16(h + 506, uint16_t(forLen));
    PutLe16(h + 508, 0);
    PutLe16(h + 510, uint16_t(keyLen));
    std::memcpy(h + kCdxPage, definition.keyExpression.data(), definition.keyExpression.size());
    std::memcpy(h + kCdxPage + keyLen, definition.forExpression.data(),
                definition.forExpression.size());
    m_file.writeAt(header, buf.data(), buf.size());
    // Has to happen before the directory insertion below: a split there may extend the file from
    // m_size, and would otherwise land on the new tag's pages.
    m_size = next;
    // These pages were written directly to the file, so whatever the caches hold for their offsets
    // is out of date.
    for (uint32_t off = header; off < next; off += kCdxPage) {
        m_cache.erase(off);
        m_leaves.erase(off);
    }

    uint8_t dirKey[10];
    std::memset(dirKey, ' ', sizeof dirKey);
    std::memcpy(dirKey, name.data(), name.size());
    // This makes the tag reachable. It is an ordinary insertion, with the header's offset in place
    // of a record number.
    insertInto(directoryTree(), dirKey, header);

    CdxTag tag = definition;
    tag.name = name;
    tag.header = header;
    tag.options = h[14];
    m_tags.push_back(tag);
    return m_tags.size() - 1;
}

// Moves the cursor to the nearest entry in the next leaf of the given direction, passing over
// leaves without entries. At the end of the chain the cursor becomes invalid.
bool CdxIndex::stepToSibling(CdxCursor &cursor, bool forward)
{
    Tree tree = treeOf(cursor.tag);
    size_t limit = size_t(m_size / kCdxPage);
    for (;;) {
        uint32_t nextPage = forward ? cursor.leaf.right : cursor.leaf.left;
        if (nextPage == kCdxNone) {
            cursor.valid = false;
            return false;
        }
        if (++cursor.hops > limit)
            damaged("its sibling links run in a loop");
        readNode(tree, nextPage, cursor.leaf);
        if (!cursor.leaf.isLeaf())
            damaged("a leaf's sibling is not a leaf");
        if (cursor.leaf.count() > 0) {
            cursor.index = forward ? 0 : cursor.leaf.count() - 1;
            cursor.valid = true;
            return true;
        }
    }
}

// Follows the first child at each level. The cursor holds its own decoded leaf, so later changes
// to the index do not show in it until it loads another page.
bool CdxIndex::first(size_t tag, CdxCursor &cursor)
{
    Tree tree = treeOf(tag);
    cursor = CdxCursor{};
    cursor.tag = tag;
    uint32_t offset = rootOf(tree);
    for (int depth = 0;; ++depth) {
        if (depth > kMaxDepth)
            damaged("its tree is deeper than any real index");
        readNode(tree, offset, cursor.leaf);
        if (cursor.leaf.isLeaf())
            break;
        if (cursor.leaf.count() == 0)
            damaged("an interior page has no keys");
        offset = cursor.leaf.children.front();
    }
    if (cursor.leaf.count() > 0) {
        cursor.index = 0;
        cursor.valid = true;
        return true;
    }
    // An empty first leaf does not mean an empty tag, so the search goes on to the right.
    return stepToSibling(cursor, true);
}

// The mirror image of first(): the last child at each level, and leaves to the left if the last
// one is empty.
bool CdxIndex::last(size_t tag, CdxCursor &cursor)
{
    Tree tree = treeOf(tag);
    cursor = CdxCursor{};
    cursor.tag = tag;
    uint32_t offset = rootOf(tree);
    for (int depth = 0;; ++depth) {
        if (depth > kMaxDepth)
            damaged("its tree is deeper than any real index");
        readNode(tree, offset, cursor.leaf);
        if (cursor.leaf.isLeaf())
            break;
        if (cursor.leaf.count() == 0)
            damaged("an interior page has no keys");
        offset = cursor.leaf.children.back();
    }
    if (cursor.leaf.count() > 0) {
        cursor.index = cursor.leaf.count() - 1;
        cursor.valid = true;
        return true;
    }
    return stepToSibling(cursor, false);
}

// Finds the first entry not below (key, rec), or the first above it if strict. Given (A, 3), (A,
// 7), (B, 2), a search for (A, 7) stops there, while a strict one stops at (B, 2). If there is
// none, it returns false with an invalid cursor.
bool CdxIndex::seek(size_t tag, const uint8_t *key, uint32_t rec, bool strict, CdxCursor &cursor)
{
    Tree tree = treeOf(tag);
    cursor = CdxCursor{};
    cursor.tag = tag;
    std::vector<PathStep> path;
    descend(tree, key, rec, strict, path, cursor.leaf);
    size_t k = size_t(tree.keyLength);
    size_t i = 0;
    while (i < cursor.leaf.count()) {
        int c = CompareEntry(cursor.leaf.key(i), cursor.leaf.recs[i], key, rec, k);
        if (strict ? c > 0 : c >= 0)
            break;
        ++i;
    }
    if (i < cursor.leaf.count()) {
        cursor.index = i;
        cursor.valid = true;
        return true;
    }
    // Past this leaf: the answer is in a later leaf, or there is none.
    for (;;) {
        if (!stepToSibling(cursor, true))
            return false;
        for (size_t j = 0; j < cursor.leaf.count(); ++j) {
            int c = CompareEntry(cursor.leaf.key(j), cursor.leaf.recs[j], key, rec, k);
            if (strict ? c > 0 : c >= 0) {
                cursor.index = j;
                return true;
            }
        }
        cursor.index = cursor.leaf.count() - 1;
    }
}

// Finds the last entry below (key, rec). With (A, 3), (A, 7), (B, 2), a search before (B, 2) gives
// (A, 7), and one before (A, 3) returns false. If no entry reaches the target, all of them lie
// below it, so the last one is the answer.
bool CdxIndex::seekBefore(size_t tag, const uint8_t *key, uint32_t rec, CdxCursor &cursor)
{
    if (seek(tag, key, rec, false, cursor))
        return prev(cursor);
    return last(tag, cursor);
}

// Once a cursor has run off either end it stays invalid, and prev() will not bring it back; it
// must be placed again with first(), last() or a seek.
bool CdxIndex::next(CdxCursor &cursor)
{
    if (!cursor.valid)
        return false;
    if (cursor.index + 1 < cursor.leaf.count()) {
        ++cursor.index;
        return true;
    }
    return stepToSibling(cursor, true);
}

bool CdxIndex::prev(CdxCursor &cursor)
{
    if (!cursor.valid)
        return false;
    if (cursor.index > 0) {
        --cursor.index;
        return true;
    }
    return stepToSibling(cursor, false);
}

} // namespace xbase
