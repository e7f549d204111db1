#pragma once

#include "cdxnode.h"
#include "osfile.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <memory>
#include <unordered_map>
#include <vector>

namespace xbase {

// One tag of a compound index as its header describes it.
struct CdxTag
{
    std::string name;
    uint32_t header = 0; // offset of the tag header (two pages)
    int keyLength = 0;
    uint8_t options = 0;
    bool descending = false;
    std::string keyExpression;
    std::string forExpression;
    uint8_t pad = 0x20; // byte that trailing compression drops (blank for character keys)
};

// A position on one entry of a tag, in storage (ascending) order.
struct CdxCursor
{
    CdxNode leaf;
    size_t index = 0;
    bool valid = false;
    size_t tag = 0;
    size_t hops = 0; // pages crossed, bounded by the file's page count
    const uint8_t *key() const { return leaf.key(index); }
    uint32_t rec() const { return leaf.recs[index]; }
};

// A FoxPro compound index file (.CDX): the tag directory and one B+tree per tag, read and kept
// current page by page. Every page read is checked, so a damaged file gives Error
// (DamagedIndex) rather than a crash or an endless walk.
class CdxIndex
{
public:
    // Opens and reads the tag directory. Throws Error (DamagedIndex) naming the file.
    void open(const std::string &path, bool readOnly);
    // Creates an empty index file (header and empty tag directory), replacing any old one.
    void create(const std::string &path);
    // Empties the open index file in place (same descriptor, so its locks stay held), keeping
    // the update counter moving for other users.
    void reset();
    void close();
    // Gives the open index file another name (replacing any file of that name).
    void renameTo(const std::string &path);
    bool isOpen() const { return m_file.isOpen(); }
    OsFile &file() { return m_file; }
    const std::string &fileName() const { return m_name; }

    // Tags in creation order (the order of their headers in the file).
    const std::vector<CdxTag> &tags() const { return m_tags; }
    void setTagPad(size_t tag, uint8_t pad) { m_tags[tag].pad = pad; }

    // The i-th entry of a tag being built: its key (keyLength bytes, valid until the next call)
    // and its record.
    using BuildEntry = std::function<const uint8_t *(size_t i, uint32_t &rec)>;
    // Adds a tag built from count entries sorted by (key, record). Returns the new tag's number.
    size_t addTag(const CdxTag &definition, size_t count, const BuildEntry &entry, uint32_t maxRec);

    void insertKey(size_t tag, const uint8_t *key, uint32_t rec);
    // Removes one (key, record) entry; false when the tag does not hold it.
    bool deleteKey(size_t tag, const uint8_t *key, uint32_t rec);

    // Storage-order navigation. Each returns false when there is no such entry.
    bool first(size_t tag, CdxCursor &cursor);
    bool last(size_t tag, CdxCursor &cursor);
    // The first entry at or after (key, rec) (strict: after).
    bool seek(size_t tag, const uint8_t *key, uint32_t rec, bool strict, CdxCursor &cursor);
    // The last entry before (key, rec).
    bool seekBefore(size_t tag, const uint8_t *key, uint32_t rec, CdxCursor &cursor);
    bool next(CdxCursor &cursor);
    bool prev(CdxCursor &cursor);

    // Walks every entry of a tag in storage order through the tree itself, checking the
    // structure (order, parent bounds, sibling links, no page used twice). Throws on damage.
    void checkTag(size_t tag, const std::function<void(const uint8_t *key, uint32_t rec)> &visit);

    // The header fields this engine keeps for itself in the reserved area of the file header:
    // whether an update was in progress, and the table's record count at the last update.
    struct Stamp
    {
        bool present = false;
        bool dirty = false;
        uint32_t recordCount = 0;
    };
    // fromDisk: the stamp as the file itself held it when the update counter was last read
    // (open(), refresh()), rather than the page cache: another process may have died half-way
    // through an update without moving the counter. Under the index lock that read is current.
    Stamp stamp(bool fromDisk = false);
    // Writes the stamp; bumpCounter also moves the update counter (shared use), in the same
    // write.
    void writeStamp(bool dirty, uint32_t recordCount, bool bumpCounter = false);

    // Shared use: the update counter other processes compare to drop their caches.
    uint32_t updateCounter();
    void bumpUpdateCounter();
    // Re-reads the header after another process may have changed the file; drops the caches
    // when the update counter or the size changed. Returns true when something changed.
    bool refresh();
    void dropCaches();

private:
    struct Tree
    {
        uint32_t header;
        int keyLength;
        uint8_t pad;
    };
    struct PathStep
    {
        uint32_t page;
        size_t index;
    };

    [[noreturn]] void damaged(const std::string &why) const;
    void writeEmpty(uint32_t counter);
    const uint8_t *page(uint32_t offset);
    void writePage(uint32_t offset, const uint8_t *data);
    void writeHeaderField(uint32_t offset, const uint8_t *data, size_t n);
    uint32_t allocPage();
    void freePage(uint32_t offset);
    void readNode(const Tree &tree, uint32_t offset, CdxNode &node);
    void writeNode(const Tree &tree, const CdxNode &node);
    void setSiblingLink(uint32_t pageOffset, bool rightLink, uint32_t value);
    uint32_t rootOf(const Tree &tree);
    void setRoot(const Tree &tree, uint32_t root);
    Tree treeOf(size_t tag) const;
    Tree directoryTree() const;
    void readDirectory();
    CdxTag readTagHeader(const std::string &name, uint32_t header);

    // forChange: the leaf may come out of the decoded-leaf cache (the caller writes it back).
    void descend(const Tree &tree, const uint8_t *key, uint32_t rec, bool strict,
                 std::vector<PathStep> &path, CdxNode &leaf, bool forChange = false);
    void insertInto(const Tree &tree, const uint8_t *key, uint32_t rec);
    bool deleteFrom(const Tree &tree, const uint8_t *key, uint32_t rec);
    void storeGrown(const Tree &tree, std::vector<PathStep> &path, CdxNode &node);
    void storeShrunk(const Tree &tree, std::vector<PathStep> &path, CdxNode &node);
    void updateAncestors(const Tree &tree, std::vector<PathStep> path, const CdxNode &node);
    bool fits(const Tree &tree, const CdxNode &node) const;
    bool underfull(const Tree &tree, const CdxNode &node) const;
    bool stepToSibling(CdxCursor &cursor, bool forward);

    OsFile m_file;
    std::string m_name;
    bool m_readOnly = false;
    uint64_t m_size = 0;
    uint32_t m_counter = 0;
    Stamp m_diskStamp;
    std::vector<CdxTag> m_tags;
    // Pages read or written lately, found by page number; emptied as a whole when it reaches
    // its bound, so its memory stays small whatever the size of the file.
    class PageCache
    {
    public:
        uint8_t *find(uint32_t offset);
        uint8_t *slot(uint32_t offset);
        void erase(uint32_t offset);
        void clear();

    private:
        std::vector<std::unique_ptr<std::array<uint8_t, kCdxPage>>> m_pages;
        size_t m_count = 0;
    };
    PageCache m_cache;
    // Leaves as decoded lately. A change takes its leaf out, works on it and puts it back once
    // written, so the leaves a run of posts keeps changing are not decoded again each time.
    // Every other write of a page drops its entry.
    std::unordered_map<uint32_t, CdxNode> m_leaves;
    bool takeLeaf(uint32_t offset, CdxNode &node);
    void keepLeaf(CdxNode &&node);
};

} // namespace xbase
