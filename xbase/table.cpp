/*
 * Reads, edits, filters and orders the records of a DBF table and keeps its CDX index in step with
 * them. Opening parses the header, compiles the tag expressions and checks the index. Navigation
 * then copies a record into m_record, by number, in record order or along a tag, and field reads
 * and setters work on that buffer. append or edit starts a change; post writes the record and its
 * index entries, and cancel drops it. Unless the table is open exclusively, an IndexGuard locks
 * and refreshes the cached state around an operation, and invalidateView discards the cached
 * record list and count.
 */
#include "table.h"

#include "error.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

namespace xbase {

namespace {

// One setting for all tables of the process, read by isVisible for each record it tests; atomic so
// that one thread can set it while others read it.
std::atomic<bool> g_hideDeleted{ false };

// FoxPro-compatible lock offsets for tables with a structural CDX: a 1-byte header (append)
// lock at 0x7FFFFFFE, record r at 0x7FFFFFFE - r, and the index lock at 0x7FFFFFFE of the .CDX.
constexpr uint64_t kLockBase = 0x7FFFFFFE;
// Bytes that scanRecords reads at a time and that packing gathers before a write. With records of
// 100 bytes, one chunk holds 2621 of them.
constexpr size_t kScanChunk = 256 * 1024;

std::string UpperName(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        c = UpperAscii(c);
    return out;
}

} // namespace

void SetHideDeleted(bool hide)
{
    g_hideDeleted = hide;
}
bool HideDeleted()
{
    return g_hideDeleted;
}

// Holds the index lock of a shared table for one operation and brings the caches up to date.
class Table::IndexGuard
{
public:
    // The header lock is taken before the index lock and released after it. Because all guards
    // keep this order, two of them cannot each hold one lock while waiting for the other.
    IndexGuard(Table &t, bool write) : m_t(t)
    {
        // An exclusive open admits no other user, so there is nothing to lock out and nothing to
        // refresh.
        if (t.m_mode == OpenMode::Exclusive)
            return;
        if (write) {
            t.m_dbf.lockRange(kLockBase, 1, true, true);
            m_header = true;
        }
        // Readers take the index lock shared, so several can walk the tree at once, while a writer
        // needs it alone.
        if (t.m_cdx.isOpen()) {
            t.m_cdx.file().lockRange(kLockBase, 1, write, true);
            m_index = true;
        }
        // A constructor that throws gets no destructor call, so the catch has to give the locks
        // back. The refresh runs after the locking; done earlier, its results could be outdated
        // before the operation starts.
        try {
            t.sync();
            if (write && t.m_mode == OpenMode::Shared)
                t.recoverInterruptedUpdate();
        } catch (...) {
            release();
            throw;
        }
    }
    ~IndexGuard() { release(); }
    void release()
    {
        // Clearing the flags makes a second call do nothing. An index closed in the meantime has
        // lost its locks with its descriptor and needs no unlock.
        if (m_index && m_t.m_cdx.isOpen())
            m_t.m_cdx.file().unlockRange(kLockBase, 1);
        if (m_header)
            m_t.m_dbf.unlockRange(kLockBase, 1);
        m_index = m_header = false;
    }
    IndexGuard(const IndexGuard &) = delete;
    IndexGuard &operator=(const IndexGuard &) = delete;

private:
    Table &m_t;
    bool m_header = false;
    bool m_index = false;
};

Table::Table() = default;

Table::~Table()
{
    // close posts a pending change and may throw, and no exception may leave a destructor. A
    // caller that needs to hear of the failure has to call close itself.
    try {
        close();
    } catch (...) { }
}

void Table::create(const std::string &path, const std::vector<FieldDef> &definitions)
{
    DbfLayout layout = LayoutFromDefinitions(definitions);
    std::vector<uint8_t> header = BuildDbfHeader(layout);
    header.push_back(kDbfEof);
    OsFile file;
    file.create(path, true);
    // The file did not exist before this call, as create ran with mustBeNew, so removing it after
    // a failed write destroys no older data.
    try {
        file.writeAt(0, header.data(), header.size());
    } catch (...) {
        file.close();
        RemoveFile(path);
        throw;
    }
}

std::string Table::indexPath() const
{
    std::string p = m_path;
    size_t dot = p.find_last_of('.');
    size_t slash = p.find_last_of('/');
    // A dot before the last slash belongs to a folder name: /data.v1/items becomes
    // /data.v1/items.CDX and not /data.CDX.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return p + ".CDX";
    std::string ext = p.substr(dot + 1);
    // The first letter of the extension decides the case: items.dbf gives items.cdx and ITEMS.DBF
    // gives ITEMS.CDX, which are different files on a case-sensitive file system.
    bool lower = !ext.empty() && ext[0] >= 'a' && ext[0] <= 'z';
    return p.substr(0, dot + 1) + (lower ? "cdx" : "CDX");
}

void Table::open(const std::string &path, OpenMode mode)
{
    // Posts a pending change of the table open so far. If that throws, the new path has not been
    // taken over yet.
    close();
    m_indexProblem.clear();
    m_path = path;
    m_mode = mode;
    m_dbf.open(path, mode == OpenMode::ReadOnly);
    std::string name = BaseName(path);
    if (!m_dbf.lockShareMode(mode == OpenMode::Exclusive)) {
        m_dbf.close();
        throw Error("The table \"" + name + "\" is in use"
                            + (mode == OpenMode::Exclusive ? "" : ", held exclusively,")
                            + " by another program or window; close it there and try again.",
                    Error::Kind::Locked);
    }
    try {
        // Other users append under the header lock: holding it while reading makes the count
        // and the file size agree.
        bool shared = mode != OpenMode::Exclusive;
        if (shared)
            m_dbf.lockRange(kLockBase, 1, false, true);
        try {
            uint64_t size = m_dbf.size();
            std::vector<uint8_t> header(std::min<uint64_t>(size, 65536 + 32));
            m_dbf.readAt(0, header.data(), header.size());
            m_layout = ParseDbfHeader(name, header.data(), header.size(), size);
            std::memcpy(m_header32, header.data(), 32);
            // Shared and read-only opens take the count from the file size; an exclusive open
            // keeps the one from the parsed header.
            if (shared)
                m_layout.recordCount = recordsInFile(size);
        } catch (...) {
            if (shared)
                m_dbf.unlockRange(kLockBase, 1);
            throw;
        }
        if (shared)
            m_dbf.unlockRange(kLockBase, 1);
        // Both buffers need the record length from here on, since setEof blanks m_record in place
        // without sizing it.
        m_record.assign(m_layout.recordLength, ' ');
        m_scratch.assign(m_layout.recordLength, ' ');
        // An index file beside the table is used even when the header does not announce it;
        // openIndex then sets the header flag, unless the table is read-only.
        if (m_layout.hasStructuralIndex || FileExists(indexPath()))
            openIndex();
    } catch (...) {
        m_cdx.close();
        m_dbf.close();
        throw;
    }
    // Order 0 is record order, and order n stands for m_tags[n - 1].
    m_order = 0;
    // The filter stays with the table object across a close and an open, compiled anew for
    // the fields of the file now open (dropped when they no longer fit it).
    try {
        m_filter = Expression::compile(m_filterText, m_layout.fields);
    } catch (const Error &) {
        m_filter = Expression();
        m_filterText.clear();
    }
    invalidateView();
    if (!first())
        setEof();
}

void Table::openIndex()
{
    std::string cdxPath = indexPath();
    if (!FileExists(cdxPath)) {
        // The header promises an index that is gone: drop the promise so other engines open
        // the table too; the owner creates the tags again.
        if (m_mode != OpenMode::ReadOnly && m_layout.hasStructuralIndex) {
            m_layout.hasStructuralIndex = false;
            writeHeader();
        }
        return;
    }
    try {
        m_cdx.open(cdxPath, m_mode == OpenMode::ReadOnly);
        if (!m_cdx.file().lockShareMode(m_mode == OpenMode::Exclusive))
            throw Error("The index \"" + BaseName(cdxPath)
                                + "\" is in use by another program or window.",
                        Error::Kind::Locked);
        compileTags();
    } catch (const Error &e) {
        m_cdx.close();
        m_tags.clear();
        // A lock held elsewhere does not mean that the index is damaged, and a read-only open may
        // not remove files, so both cases go to the caller instead of to the removal below.
        if (e.kind() == Error::Kind::Locked || m_mode == OpenMode::ReadOnly)
            throw;
        // An index that cannot even be read is removed; the owner of the table creates its
        // tags again. Only while no one else has the table open, though: other users would go
        // on writing the old file. Then the table opens without its index and says why.
        if (m_mode == OpenMode::Shared && !m_dbf.lockShareMode(true)) {
            m_indexProblem = std::string(e.what())
                    + " Other users have the table open, so it is used without its index until the "
                      "last of them closes it and it is opened again.";
            // A refused change of the share mode may have given up the shared one.
            if (!m_dbf.lockShareMode(false))
                throw Error("The table \"" + BaseName(m_path)
                                    + "\" was taken by another program meanwhile.",
                            Error::Kind::Locked);
            return;
        }
        RemoveFile(cdxPath);
        m_layout.hasStructuralIndex = false;
        writeHeader();
        // The exclusive mode was needed just for the removal. Going back to shared lets others
        // open the table again.
        if (m_mode == OpenMode::Shared && !m_dbf.lockShareMode(false))
            throw Error("The table \"" + BaseName(m_path)
                                + "\" was taken by another program meanwhile.",
                        Error::Kind::Locked);
        return;
    }
    // The header flag is what tells other engines to open the index and maintain it along with the
    // table.
    if (!m_layout.hasStructuralIndex && m_mode != OpenMode::ReadOnly) {
        m_layout.hasStructuralIndex = true;
        writeHeader();
    }
    ensureIndexConsistent();
}

void Table::compileTags()
{
    // m_tags runs parallel to m_cdx.tags(): position i means the same tag in both, and the rest of
    // the code uses one number for the two lists.
    m_tags.clear();
    for (size_t i = 0; i < m_cdx.tags().size(); ++i) {
        const CdxTag &t = m_cdx.tags()[i];
        CompiledTag c;
        c.key = Expression::compile(t.keyExpression, m_layout.fields);
        c.forCondition = Expression::compile(t.forExpression, m_layout.fields);
        // Searches and comparisons use keys of the length the expression gives. If the tree stored
        // 10 bytes per key and the expression gave 12, the two could not be compared, so this
        // counts as damage to the index.
        if (c.key.keyLength() != t.keyLength)
            throw Error("The index \"" + m_cdx.fileName() + "\" is damaged: the key length of tag "
                                + t.name + " does not match its expression.",
                        Error::Kind::DamagedIndex);
        if (!c.forCondition.isEmpty() && c.forCondition.type() != ValueType::Logical)
            throw Error("The FOR condition of tag " + t.name + " is not logical.",
                        Error::Kind::DamagedIndex);
        // The tree's trailing compression drops this pad byte, and it is the compiled expression
        // that knows which byte it is.
        m_cdx.setTagPad(i, c.key.keyPad());
        m_tags.push_back(std::move(c));
    }
}

void Table::ensureIndexConsistent()
{
    // A shared open takes the write locks at once, because a rebuild may follow. The guard then
    // also runs recoverInterruptedUpdate, so the checks below may find the index already repaired.
    IndexGuard guard(*this, m_mode == OpenMode::Shared);
    CdxIndex::Stamp s = m_cdx.stamp();
    // A matching stamp saves the scan of the whole table. With 500 records in the table, a stamp
    // that says 499 leads to verifyIndex instead.
    bool trusted = s.present && !s.dirty && s.recordCount == m_layout.recordCount;
    if (trusted)
        return;
    // An index that agrees with the table is left exactly as it is, even one written by
    // another program: opening changes nothing, and the stamp comes with our first change.
    if (!s.dirty && verifyIndex())
        return;
    if (m_mode == OpenMode::ReadOnly)
        return; // nothing may be written; navigation works with what is there
    rebuildIndexLocked({});
}

void Table::close()
{
    if (!m_dbf.isOpen())
        return;
    // A pending change is posted and not dropped, and a failure to post it reaches the caller.
    if (m_state != State::Browse) {
        try {
            post();
        } catch (...) {
            cancel();
            m_cdx.close();
            m_dbf.close();
            throw;
        }
    }
    // Set whenever a record, the header or the index stamp is written, so a table that was only
    // read is closed without waiting for the disk.
    if (m_written) {
        m_dbf.sync();
        if (m_cdx.isOpen())
            m_cdx.file().sync();
        m_written = false;
    }
    m_cdx.close();
    m_dbf.close();
    m_tags.clear();
    m_recNo = 0;
    m_eof = m_bof = true;
    invalidateView();
}

void Table::requireOpen() const
{
    if (!m_dbf.isOpen())
        throw Error("The table is not open.");
}

void Table::requireWritable() const
{
    requireOpen();
    if (m_mode == OpenMode::ReadOnly)
        throw Error("The table \"" + BaseName(m_path) + "\" is open for reading only.");
}

void Table::requireCurrent() const
{
    requireOpen();
    if (m_recNo == 0)
        throw Error("There is no current record in \"" + BaseName(m_path) + "\".");
}

int Table::requireField(std::string_view name) const
{
    int i = m_layout.fieldIndex(name);
    if (i < 0)
        throw Error("The table \"" + BaseName(m_path) + "\" has no field " + UpperName(name) + ".");
    return i;
}

void Table::readRecord(uint32_t recNo, std::vector<char> &buffer)
{
    buffer.resize(m_layout.recordLength);
    // Records count from 1: with a header of 296 bytes and records of 50, record 3 starts at 296 +
    // 2 * 50 = 396. recNo must not be 0, since the unsigned subtraction would wrap round. The
    // 64-bit product keeps offsets above 4 GB right.
    uint64_t offset = m_layout.headerLength + uint64_t(recNo - 1) * m_layout.recordLength;
    if (m_dbf.readAt(offset, buffer.data(), buffer.size()) != buffer.size())
        throw Error("The table \"" + BaseName(m_path) + "\" is damaged: record "
                            + std::to_string(recNo) + " is cut short.",
                    Error::Kind::DamagedTable);
}

void Table::writeRecord(uint32_t recNo, const char *data)
{
    m_written = true;
    uint64_t offset = m_layout.headerLength + uint64_t(recNo - 1) * m_layout.recordLength;
    m_dbf.writeAt(offset, data, m_layout.recordLength);
}

void Table::writeHeader()
{
    m_written = true;
    // Rewrites the first 32 bytes from the copy in m_header32; the field descriptors behind them
    // stay untouched. In a shared table sync has to refresh that copy first, or old values would
    // go back to the file.
    StampDbfHeader(m_header32, m_layout.recordCount, m_layout.hasStructuralIndex);
    m_dbf.writeAt(0, m_header32, 32);
}

bool Table::isVisible(const char *record, uint32_t recNo) const
{
    // Tests the deleted setting and the filter, but not the FOR condition of the current tag. goTo
    // and visibleCount test that themselves, and a walk along a tag does not need to, as the tree
    // holds matching records only.
    if (g_hideDeleted && record[0] == char(kDeletedFlag))
        return false;
    return m_filter.isEmpty() || m_filter.isTrue(RecordContext{ record, recNo });
}

void Table::scanRecords(const std::function<void(uint32_t, const char *)> &visit,
                        const Progress &progress, int from, int to)
{
    // Visits the records in ascending order, deleted ones included. The pointer given to visit
    // leads into the chunk buffer, which the next read overwrites, so a visitor must copy what it
    // wants to keep. from and to are the share of the progress range that this scan covers.
    uint32_t count = m_layout.recordCount;
    size_t length = m_layout.recordLength;
    // The lower bound of 1 matters for a record longer than a chunk, where the division gives 0
    // and the loop would not advance.
    size_t perChunk = std::max<size_t>(1, kScanChunk / length);
    std::vector<char> chunk(perChunk * length);
    int lastReported = -1;
    for (uint32_t rec = 1; rec <= count;) {
        size_t n = std::min<size_t>(perChunk, count - rec + 1);
        uint64_t offset = m_layout.headerLength + uint64_t(rec - 1) * length;
        size_t got = m_dbf.readAt(offset, chunk.data(), n * length);
        // got / length records arrived whole, so the next one is cut. If a read starting at record
        // 11 with 50-byte records returns 120 bytes, the message names record 13.
        if (got != n * length)
            throw Error("The table \"" + BaseName(m_path) + "\" is damaged: it ends inside record "
                                + std::to_string(rec + got / length) + ".",
                        Error::Kind::DamagedTable);
        for (size_t i = 0; i < n; ++i)
            visit(rec + uint32_t(i), chunk.data() + i * length);
        rec += uint32_t(n);
        if (progress) {
            // rec - 1 records are done by now. After 500 of 2000, with from 0 and to 75, this
            // gives 18. progress is called only when the whole percentage changes, not for each
            // chunk.
            int percent = from + int(int64_t(to - from) * (rec - 1) / std::max<uint32_t>(count, 1));
            if (percent != lastReported) {
                progress(percent);
                lastReported = percent;
            }
        }
    }
}

// Other xBase programs sharing a table (FoxPro, Harbour) append by extending the file under the
// append lock and write the header's count only later, when they commit or close. The records
// of a shared table are therefore the whole records the file holds, even beyond the header's
// count (and never beyond the end of the file, whatever the header says).
uint32_t Table::recordsInFile(uint64_t fileSize) const
{
    // The division drops an incomplete tail such as the end mark. A file of 397 bytes with a
    // header of 296 and records of 50 leaves 101 bytes, hence 2 records.
    uint64_t inFile = fileSize > m_layout.headerLength
            ? (fileSize - m_layout.headerLength) / m_layout.recordLength
            : 0;
    return uint32_t(std::min<uint64_t>(inFile, 0xFFFFFFFFu));
}

void Table::invalidateView()
{
    // m_positionValid is left alone, since it concerns the key of the current record and not the
    // cached list; code that moves or changes the record clears it separately.
    ++m_changes;
    m_viewValid = false;
    m_countValid = false;
}

void Table::sync()
{
    if (m_mode == OpenMode::Exclusive || !m_dbf.isOpen())
        return;
    uint8_t first32[32];
    // A header that cannot be read in full leaves the cached state as it was.
    if (m_dbf.readAt(0, first32, 32) != 32)
        return;
    // Other users may have changed the header, and a later writeHeader must start from their bytes
    // and not from those seen at open.
    std::memcpy(m_header32, first32, 32);
    uint32_t count = recordsInFile(m_dbf.size());
    bool changed = count != m_layout.recordCount;
    m_layout.recordCount = count;
    // After a refresh that reports a change, the tags may be different ones, so the expressions
    // are compiled again to stay parallel to m_cdx.tags().
    if (m_cdx.isOpen() && m_cdx.refresh()) {
        compileTags();
        changed = true;
    }
    // Bit 0 of header byte 28 announces a structural index, so this finds one that another user
    // created after this open. If m_indexProblem is set, this open has put the index aside on
    // purpose and must not pick it up again here.
    if ((first32[28] & 1) && !m_cdx.isOpen() && m_indexProblem.empty() && FileExists(indexPath())) {
        m_layout.hasStructuralIndex = true;
        m_cdx.open(indexPath(), m_mode == OpenMode::ReadOnly);
        m_cdx.file().lockShareMode(false);
        compileTags();
        changed = true;
    }
    if (changed)
        invalidateView();
}

// Another user that died half-way through a post leaves the index marked busy, or its stamp
// behind the table's record count. Found with the index locked for writing, that index is built
// anew before anything else is written.
void Table::recoverInterruptedUpdate()
{
    if (!m_cdx.isOpen())
        return;
    CdxIndex::Stamp s = m_cdx.stamp(true);
    // An index without a stamp gives no sign of an interrupted update and is left as it is.
    if (!s.present || (!s.dirty && s.recordCount == m_layout.recordCount))
        return;
    // Cached pages may be older than the other user's last writes, so the check has to read the
    // tree from the file.
    m_cdx.dropCaches();
    // A count that differs alone may just be another engine's appends, which kept the index.
    if (!s.dirty && verifyIndex())
        return;
    rebuildIndexLocked({});
    invalidateView();
}

void Table::markIndexBusy()
{
    // Has to run before the record or the tree is changed: the dirty stamp is how the next open or
    // the next writer recognises an update that stopped half-way.
    m_written = true;
    if (m_cdx.isOpen())
        m_cdx.writeStamp(true, m_layout.recordCount);
}

void Table::markIndexDone()
{
    // Comes after the last change to the tree, because a clean stamp with the current record count
    // is what lets the next open skip the full check.
    m_written = true;
    if (m_cdx.isOpen())
        m_cdx.writeStamp(false, m_layout.recordCount, m_mode == OpenMode::Shared);
}

// ---- tags -------------------------------------------------------------------------------------

void Table::buildTags(const std::vector<TagDef> &defs, const Progress &progress)
{
    if (!m_cdx.isOpen()) {
        m_cdx.create(indexPath());
        if (!m_cdx.file().lockShareMode(m_mode == OpenMode::Exclusive))
            throw Error("The index \"" + m_cdx.fileName()
                                + "\" is in use by another program or window.",
                        Error::Kind::Locked);
        // The caller's guard could not lock an index that did not exist yet, so its lock is taken
        // here; createTags releases it after the build.
        if (m_mode == OpenMode::Shared)
            m_cdx.file().lockRange(kLockBase, 1, true, true);
    }
    // The stamp stays dirty until markIndexDone, so a build that stops at a bad expression or a
    // full disk is not taken for a finished index.
    markIndexBusy();
    uint32_t count = m_layout.recordCount;
    for (size_t t = 0; t < defs.size(); ++t) {
        const TagDef &def = defs[t];
        CompiledTag compiled;
        compiled.key = Expression::compile(def.key, m_layout.fields);
        if (compiled.key.isEmpty())
            throw Error("Tag " + def.name + " needs a key expression.", Error::Kind::BadExpression);
        compiled.forCondition = Expression::compile(def.forCondition, m_layout.fields);
        if (!compiled.forCondition.isEmpty() && compiled.forCondition.type() != ValueType::Logical)
            throw Error("Bad expression \"" + def.forCondition
                                + "\": a FOR condition must be logical.",
                        Error::Kind::BadExpression);
        int keyLength = compiled.key.keyLength();
        if (keyLength < 1 || keyLength > 240)
            throw Error("Bad expression \"" + def.key
                                + "\": an index key must be 1 to 240 bytes long.",
                        Error::Kind::BadExpression);
        size_t k = size_t(keyLength);

        // Entry i has its key at keys[i * k] and its record number in recs[i]. Space is reserved
        // as if every record met the FOR condition, so the vectors do not have to grow during the
        // scan.
        std::vector<uint8_t> keys;
        std::vector<uint32_t> recs;
        keys.reserve(size_t(count) * k);
        recs.reserve(count);
        // The tags share 0 to 100 evenly, and three quarters of each share go to the scan. With
        // two tags, the second runs from 50 to 100 and its scan ends at 87.
        int from = int(100 * t / defs.size());
        int to = int(100 * (t + 1) / defs.size());
        int scanTo = from + (to - from) * 3 / 4;
        scanRecords(
                [&](uint32_t rec, const char *data) {
                    RecordContext context{ data, rec };
                    if (!compiled.forCondition.isTrue(context))
                        return;
                    size_t at = keys.size();
                    keys.resize(at + k);
                    compiled.key.buildKey(context, keys.data() + at);
                    recs.push_back(rec);
                },
                progress, from, scanTo);

        // Sort by (key, record): records were collected in ascending order, so ties keep it
        // when the position of the entry breaks them. The first eight key bytes are compared
        // as one number (in two halves, so that an item takes twelve bytes, not sixteen).
        struct Item
        {
            uint32_t high, low;
            uint32_t index;
            uint64_t prefix() const { return (uint64_t(high) << 32) | low; }
        };
        std::vector<Item> items(recs.size());
        for (size_t i = 0; i < recs.size(); ++i) {
            // The first key byte ends up highest, so comparing the numbers gives the same order as
            // comparing the bytes. Shorter keys are filled up with zero bytes: the two-byte key AB
            // becomes 0x4142000000000000.
            uint64_t p = 0;
            const uint8_t *key = keys.data() + i * k;
            for (size_t b = 0; b < 8; ++b)
                p = (p << 8) | (b < k ? key[b] : 0);
            items[i] = { uint32_t(p >> 32), uint32_t(p), uint32_t(i) };
        }
        std::sort(items.begin(), items.end(), [&](const Item &a, const Item &b) {
            if (a.prefix() != b.prefix())
                return a.prefix() < b.prefix();
            // Up to 8 bytes the prefix holds the whole key, and equal prefixes mean equal keys.
            // Longer keys are compared from the ninth byte on.
            if (k > 8) {
                int c = std::memcmp(keys.data() + size_t(a.index) * k + 8,
                                    keys.data() + size_t(b.index) * k + 8, k - 8);
                if (c != 0)
                    return c < 0;
            }
            return a.index < b.index;
        });

        CdxTag tag;
        tag.name = def.name;
        tag.keyLength = keyLength;
        tag.descending = def.descending;
        tag.keyExpression = def.key;
        tag.forExpression = def.forCondition;
        tag.pad = compiled.key.keyPad();
        // Hands the entries over in sorted order through items, while keys and recs stay as the
        // scan left them. The entries are ascending for a descending tag too; the direction is
        // applied when the tree is walked.
        m_cdx.addTag(
                tag, items.size(),
                [&](size_t i, uint32_t &rec) {
                    rec = recs[items[i].index];
                    return keys.data() + size_t(items[i].index) * k;
                },
                count);
        // Appended right after the tag went into m_cdx, which keeps both lists parallel.
        m_tags.push_back(std::move(compiled));
        if (progress)
            progress(to);
    }
    // The header announces the index only once all its tags are built.
    if (!m_layout.hasStructuralIndex) {
        m_layout.hasStructuralIndex = true;
        writeHeader();
    }
    markIndexDone();
}

void Table::createTags(const std::vector<TagDef> &defs, const Progress &progress)
{
    requireWritable();
    // Has to come before the guard: post uses a guard of its own on the same open files, and
    // releasing it would also release the locks of an outer one.
    autoPost();
    IndexGuard guard(*this, true);
    // An index that this open has put aside may still be written by other users, so no tags are
    // added until the table is opened again.
    if (!m_indexProblem.empty())
        throw Error(m_indexProblem, Error::Kind::Locked);
    // All names are checked before the first tag is built, so a clash leaves the index as it was.
    for (const TagDef &d : defs)
        for (size_t i = 0; i < tagCount(); ++i)
            if (tagInfo(i).name == UpperName(d.name))
                throw Error("The index of \"" + BaseName(m_path) + "\" already has a tag "
                            + UpperName(d.name) + ".");
    // Noted before buildTags opens the file, because only a new index gets its lock outside the
    // guard and needs the extra unlock.
    bool created = !m_cdx.isOpen();
    buildTags(defs, progress);
    if (created && m_mode == OpenMode::Shared)
        m_cdx.file().unlockRange(kLockBase, 1);
    invalidateView();
}

void Table::dropIndex()
{
    requireWritable();
    autoPost();
    if (m_mode != OpenMode::Exclusive)
        throw Error("The index of \"" + BaseName(m_path)
                    + "\" can be deleted only while the table is open exclusively.");
    m_cdx.close();
    m_tags.clear();
    RemoveFile(indexPath());
    // Without this the header would go on announcing a file that has been removed.
    if (m_layout.hasStructuralIndex) {
        m_layout.hasStructuralIndex = false;
        writeHeader();
    }
    m_order = 0;
    invalidateView();
}

void Table::rebuildIndexLocked(const Progress &progress)
{
    // The definitions are copied first, since reset empties the index that they come from. The
    // caller must hold the write locks or have the table open exclusively.
    std::vector<TagDef> defs;
    for (const CdxTag &t : m_cdx.tags())
        defs.push_back({ t.name, t.keyExpression, t.descending, t.forExpression });
    m_tags.clear();
    // The file is emptied in place (never removed) so that other shared users keep their
    // descriptor and their locks on it.
    m_cdx.reset();
    buildTags(defs, progress);
}

void Table::reindex(const Progress &progress)
{
    requireWritable();
    autoPost();
    // There is nothing to rebuild without an index, but a caller that waits for 100 percent still
    // gets it.
    if (!m_cdx.isOpen()) {
        if (progress)
            progress(100);
        return;
    }
    IndexGuard guard(*this, true);
    rebuildIndexLocked(progress);
    invalidateView();
}

// The check compares, for each tag, the entries the table calls for with those the tree holds,
// as an order-free fingerprint of each set: two sums of seeded 64-bit hashes of every (key,
// record) and the count. Both sides are streamed (the table front to back, the tree in key
// order), so the memory stays the same whatever the size of the table: another engine's big
// table is checked this way at every open. The seeds are drawn at random per process, so no
// file can be made to match a wrong index on purpose.
namespace {

// Each step can be undone (an xor with the value's own shifted bits, a product with an odd
// number), so two different inputs never give the same output.
uint64_t Mix64(uint64_t x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

const std::array<uint64_t, 2> &FingerprintSeeds()
{
    // A static local is initialised once, even when several threads arrive together. Both sides of
    // a comparison must hash with the same seeds, or equal sets would look different.
    static const std::array<uint64_t, 2> seeds = [] {
        std::random_device random;
        std::array<uint64_t, 2> s{};
        // random_device gives 32 bits per call, so two calls fill one seed.
        for (uint64_t &v : s)
            v = (uint64_t(random()) << 32) ^ random();
        return s;
    }();
    return seeds;
}

// A sum does not depend on the order of its terms, so the table in record order and the tree in
// key order come to the same result. Unlike with an xor, an entry that is held twice does not
// cancel itself out.
struct EntrySetPrint
{
    uint64_t count = 0;
    std::array<uint64_t, 2> sums{};

    void add(const uint8_t *key, size_t k, uint32_t rec)
    {
        ++count;
        for (size_t s = 0; s < sums.size(); ++s) {
            // Hashing starts from the record number, so the same key under another record counts
            // as a different entry.
            uint64_t h = Mix64(FingerprintSeeds()[s] ^ rec);
            size_t i = 0;
            // Takes whole 8-byte words first: a key of 10 bytes gives one word and a tail of 2
            // bytes.
            for (; i + 8 <= k; i += 8) {
                uint64_t word;
                std::memcpy(&word, key + i, 8);
                h = Mix64(h ^ word);
            }
            // The tail has at most 7 bytes, so on a little-endian machine the copy leaves the top
            // byte, which holds the tail's length, in place.
            uint64_t tail = uint64_t(k - i) << 56;
            std::memcpy(&tail, key + i, k - i);
            sums[s] += Mix64(h ^ tail ^ (uint64_t(k) << 60));
        }
    }
    bool operator==(const EntrySetPrint &other) const
    {
        return count == other.count && sums == other.sums;
    }
};

} // namespace

bool Table::verifyIndex(std::string *problem)
{
    requireOpen();
    // A table without an index has nothing that could disagree, so it passes.
    if (!m_cdx.isOpen())
        return true;
    // An Error raised by damage in the table or the tree counts as a failed check: the result is
    // false and the error's text goes to problem.
    try {
        std::vector<EntrySetPrint> wanted(m_tags.size());
        std::vector<uint8_t> key;
        // One pass over the table gathers the expected prints of all tags; after it each tree is
        // walked once.
        scanRecords([&](uint32_t rec, const char *data) {
            RecordContext context{ data, rec };
            for (size_t t = 0; t < m_tags.size(); ++t) {
                const CompiledTag &c = m_tags[t];
                if (!c.forCondition.isTrue(context))
                    continue;
                key.resize(size_t(c.key.keyLength()));
                c.key.buildKey(context, key.data());
                wanted[t].add(key.data(), key.size(), rec);
            }
        });
        for (size_t t = 0; t < m_tags.size(); ++t) {
            EntrySetPrint held;
            size_t k = size_t(m_tags[t].key.keyLength());
            m_cdx.checkTag(
                    t, [&](const uint8_t *entryKey, uint32_t rec) { held.add(entryKey, k, rec); });
            if (!(held == wanted[t])) {
                if (problem)
                    *problem = "tag " + m_cdx.tags()[t].name + " does not match the table";
                return false;
            }
        }
    } catch (const Error &e) {
        if (problem)
            *problem = e.what();
        return false;
    }
    return true;
}

void Table::pack(const Progress &progress)
{
    // Copied out because replaceWithPacked swaps the old index away before the new one is built.
    std::vector<TagDef> tags;
    for (size_t i = 0; i < tagCount(); ++i)
        tags.push_back({ tagInfo(i).name, tagInfo(i).keyExpression, tagInfo(i).descending,
                         tagInfo(i).forExpression });
    bool withIndex = m_cdx.isOpen();
    // Maps a step's own 0 to 100 onto its part of the whole: part(50, 100) turns 40 into 70.
    // Without a progress function the result is empty as well, so the steps can test it in the
    // usual way.
    auto part = [&](int from, int to) -> Progress {
        if (!progress)
            return {};
        return [=](int p) { progress(from + (to - from) * p / 100); };
    };
    // A null list means a table without an index. An empty list would still create an index file,
    // which is why the two cases are kept apart.
    replaceWithPacked(withIndex ? &tags : nullptr, part(0, withIndex ? 50 : 100), part(50, 100));
    if (progress)
        progress(100);
}

void Table::packAndReindex(const std::vector<TagDef> &tags, const Progress &packProgress,
                           const Progress &indexProgress)
{
    replaceWithPacked(&tags, packProgress, indexProgress);
}

// The packed table and its new index are written to files beside the old ones and take their
// names only when both are whole, so an interruption or a failure (a full disk) leaves the
// table and its index as they were.
void Table::replaceWithPacked(const std::vector<TagDef> *tags, const Progress &packProgress,
                              const Progress &indexProgress)
{
    requireWritable();
    autoPost();
    if (m_mode != OpenMode::Exclusive)
        throw Error("The table \"" + BaseName(m_path)
                    + "\" can be packed only while it is open exclusively.");
    // Duplicate names are refused before a temporary file is created. A null list ends the loop at
    // once.
    for (size_t i = 0; tags && i < tags->size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (UpperName((*tags)[i].name) == UpperName((*tags)[j].name))
                throw Error("Tag " + UpperName((*tags)[i].name) + " is defined twice.");
    const std::string tempTable = m_path + ".pack";
    const std::string tempIndex = indexPath() + ".pack";
    OsFile packed;
    uint32_t kept = 0;
    try {
        // A .pack file left by an interrupted run is simply overwritten.
        packed.create(tempTable, false);
        // The lock stays with the open file through the rename, so the table is still held
        // exclusively once the packed file has taken its name.
        packed.lockShareMode(true);
        std::vector<uint8_t> header(m_layout.headerLength);
        m_dbf.readAt(0, header.data(), header.size());
        uint64_t position = header.size();
        std::vector<char> buffer;
        // The buffer is written out as soon as it reaches kScanChunk, so it exceeds that by less
        // than one record and never has to grow.
        buffer.reserve(kScanChunk + m_layout.recordLength);
        scanRecords(
                [&](uint32_t, const char *data) {
                    if (data[0] == char(kDeletedFlag))
                        return;
                    buffer.insert(buffer.end(), data, data + m_layout.recordLength);
                    ++kept;
                    if (buffer.size() >= kScanChunk) {
                        packed.writeAt(position, buffer.data(), buffer.size());
                        position += buffer.size();
                        buffer.clear();
                    }
                },
                packProgress, 0, 100);
        // The end mark goes out with the last batch, which holds nothing else if the scan has just
        // emptied the buffer.
        buffer.push_back(char(kDbfEof));
        packed.writeAt(position, buffer.data(), buffer.size());
        // The number of kept records is known only after the scan, so the header is written after
        // the records.
        StampDbfHeader(header.data(), kept, tags != nullptr);
        packed.writeAt(0, header.data(), 32);
        packed.writeAt(32, header.data() + 32, header.size() - 32);
        packed.sync();
    } catch (...) {
        packed.close();
        RemoveFile(tempTable);
        throw;
    }

    // The new index is built on the packed file with the table's own code, the old files
    // standing aside until it is done.
    const DbfLayout oldLayout = m_layout;
    uint8_t oldHeader[32];
    std::memcpy(oldHeader, m_header32, 32);
    CdxIndex newIndex;
    std::vector<CompiledTag> oldTags;
    // From here the members stand for the packed file and an empty index, so buildTags and
    // scanRecords work on those. packed, newIndex and oldTags hold the old state, still open,
    // until it is either swapped back or closed.
    std::swap(m_dbf, packed);
    std::swap(m_cdx, newIndex);
    std::swap(m_tags, oldTags);
    m_layout.recordCount = kept;
    m_layout.hasStructuralIndex = tags != nullptr;
    m_dbf.readAt(0, m_header32, 32);
    try {
        if (tags) {
            m_cdx.create(tempIndex);
            m_cdx.file().lockShareMode(true);
            buildTags(*tags, indexProgress);
            m_cdx.file().sync();
        }
        // The packed data is synced before it takes the table's name. The rename is the turning
        // point: a failure up to here restores the old state, a later one keeps the packed table.
        m_dbf.sync();
        m_dbf.renameTo(m_path);
    } catch (...) {
        // Nothing replaced yet: back to the old table and index, still open and locked.
        m_cdx.close();
        RemoveFile(tempIndex);
        std::swap(m_dbf, packed);
        std::swap(m_cdx, newIndex);
        std::swap(m_tags, oldTags);
        m_layout = oldLayout;
        std::memcpy(m_header32, oldHeader, 32);
        packed.close();
        RemoveFile(tempTable);
        throw;
    }
    if (tags) {
        try {
            m_cdx.renameTo(indexPath());
        } catch (...) {
            // The packed table stands; an old index beside it would not match it, so it goes,
            // and the next open finds the table without one.
            m_cdx.close();
            m_tags.clear();
            RemoveFile(tempIndex);
            RemoveFile(indexPath());
            m_layout.hasStructuralIndex = false;
            writeHeader();
            m_order = 0;
            invalidateView();
            throw;
        }
    } else {
        // Packed records have new numbers, so an old index file left beside the table would point
        // to the wrong ones.
        RemoveFile(indexPath());
    }
    // After the swaps these two hold the replaced files.
    packed.close();
    newIndex.close();
    // The new list of tags may be shorter than the old one; an order beyond its end falls back to
    // record order.
    if (size_t(m_order) > tagCount())
        m_order = 0;
    m_written = true;
    invalidateView();
    // The old position means nothing now: if record 2 was dropped, the former record 3 has become
    // record 2.
    m_recNo = 0;
    if (!first())
        setEof();
}

// ---- order and filter ---------------------------------------------------------------------------

bool Table::setOrder(std::string_view tagName)
{
    requireOpen();
    // An empty name selects record order. Otherwise the name is compared in upper case, and tag i
    // gets order i + 1.
    if (tagName.empty()) {
        setOrder(0);
        return true;
    }
    std::string wanted = UpperName(tagName);
    for (size_t i = 0; i < tagCount(); ++i) {
        if (tagInfo(i).name == wanted) {
            setOrder(int(i + 1));
            return true;
        }
    }
    return false;
}

void Table::setOrder(int order)
{
    requireOpen();
    if (order < 0 || size_t(order) > tagCount())
        throw Error("The table \"" + BaseName(m_path) + "\" has no order " + std::to_string(order)
                    + ".");
    if (order != m_order) {
        m_order = order;
        // The kept key belongs to the former tag. The current record stays, and the next step
        // builds its key for the new tag.
        m_positionValid = false;
        invalidateView();
    }
}

std::string Table::orderName() const
{
    return m_order == 0 ? std::string() : tagInfo(size_t(m_order - 1)).name;
}

void Table::setFilter(std::string_view expression)
{
    requireOpen();
    // The expression is compiled and checked before the old filter is replaced, so a bad one
    // leaves the former filter at work. The text is kept too, because open compiles it again for
    // the next file.
    Expression compiled = Expression::compile(expression, m_layout.fields);
    if (!compiled.isEmpty() && compiled.type() != ValueType::Logical)
        throw Error("Bad expression \"" + std::string(expression)
                            + "\": a filter must be a logical expression.",
                    Error::Kind::BadExpression);
    m_filter = std::move(compiled);
    m_filterText = std::string(expression);
    invalidateView();
}

uint32_t Table::visibleCount()
{
    requireOpen();
    // The cached values are looked at only after the guard, whose sync discards them when it finds
    // a different record count or a changed index.
    IndexGuard guard(*this, false);
    if (m_viewValid)
        return uint32_t(m_view.size());
    if (m_countValid)
        return m_count;
    uint32_t count = 0;
    // An ordered view holds only the records of its tag. Leaving out the FOR condition here would
    // give a count that differs from the length of visibleRecords.
    const Expression *tagFor = m_order > 0 ? &m_tags[size_t(m_order - 1)].forCondition : nullptr;
    scanRecords([&](uint32_t rec, const char *data) {
        if (tagFor && !tagFor->isTrue(RecordContext{ data, rec }))
            return;
        if (isVisible(data, rec))
            ++count;
    });
    m_count = count;
    m_countValid = true;
    return count;
}

const std::vector<uint32_t> &Table::visibleRecords()
{
    // The result is the cached list itself and not a copy; a later call refills it once it has
    // been invalidated.
    requireOpen();
    IndexGuard guard(*this, false);
    if (m_viewValid)
        return m_view;
    m_view.clear();
    if (m_order == 0) {
        scanRecords([&](uint32_t rec, const char *data) {
            if (isVisible(data, rec))
                m_view.push_back(rec);
        });
    } else {
        // The filter is tested in one pass from front to back, which spares reading single records
        // in key order. Record numbers start at 1, hence the extra element.
        std::vector<bool> passes(size_t(m_layout.recordCount) + 1, false);
        bool all = m_filter.isEmpty() && !g_hideDeleted;
        if (!all)
            scanRecords(
                    [&](uint32_t rec, const char *data) { passes[rec] = isVisible(data, rec); });
        size_t tag = size_t(m_order - 1);
        bool descending = tagInfo(tag).descending;
        CdxCursor cursor;
        // The tree is stored in ascending order, so a descending tag is read from its last entry
        // backwards.
        bool ok = descending ? m_cdx.last(tag, cursor) : m_cdx.first(tag, cursor);
        while (ok) {
            uint32_t rec = cursor.rec();
            // Entries with a number outside the table are skipped, which also keeps the access to
            // passes within its bounds.
            if (rec >= 1 && rec <= m_layout.recordCount && (all || passes[rec]))
                m_view.push_back(rec);
            ok = descending ? m_cdx.prev(cursor) : m_cdx.next(cursor);
        }
    }
    m_viewValid = true;
    m_count = uint32_t(m_view.size());
    m_countValid = true;
    return m_view;
}

// ---- navigation ---------------------------------------------------------------------------------

void Table::setCurrent(uint32_t recNo, const std::vector<char> &data)
{
    // Each move drops the kept key; stepOrdered stores the new one after this call. data is
    // copied, so callers can go on using m_scratch.
    m_positionValid = false;
    m_recNo = recNo;
    m_record = data;
    m_eof = m_bof = false;
}

void Table::setEof()
{
    m_positionValid = false;
    m_recNo = 0;
    m_eof = true;
    // With a blank buffer, field reads past the end give empty values and not those of the last
    // record.
    std::fill(m_record.begin(), m_record.end(), ' ');
}

void Table::autoPost()
{
    if (m_state != State::Browse)
        post();
}

bool Table::goTo(uint32_t recNo)
{
    requireOpen();
    autoPost();
    IndexGuard guard(*this, false);
    if (recNo < 1 || recNo > m_layout.recordCount)
        return false;
    // The record goes to m_scratch first and becomes current only after it has passed the filter
    // and the tag's condition, so a false result leaves the position as it was.
    readRecord(recNo, m_scratch);
    if (!isVisible(m_scratch.data(), recNo))
        return false;
    if (m_order > 0) {
        const Expression &f = m_tags[size_t(m_order - 1)].forCondition;
        if (!f.isTrue(RecordContext{ m_scratch.data(), recNo }))
            return false;
    }
    setCurrent(recNo, m_scratch);
    return true;
}

void Table::currentKey(std::vector<uint8_t> &key)
{
    // After an ordered step the key is used as the tree held it. After goTo or post it is built
    // from m_record. An order must be set, since m_order - 1 picks the tag.
    if (m_positionValid) {
        key = m_positionKey;
        return;
    }
    const CompiledTag &t = m_tags[size_t(m_order - 1)];
    key.resize(size_t(t.key.keyLength()));
    t.key.buildKey(RecordContext{ m_record.data(), m_recNo }, key.data());
}

bool Table::stepNatural(bool forward, bool fromEdge)
{
    uint32_t count = m_layout.recordCount;
    // Signed and 64 bits wide, so that a step back from record 1 gives 0 and ends the loop instead
    // of wrapping round to a huge number.
    int64_t rec = fromEdge ? (forward ? 1 : int64_t(count)) : int64_t(m_recNo) + (forward ? 1 : -1);
    for (; rec >= 1 && rec <= int64_t(count); rec += forward ? 1 : -1) {
        readRecord(uint32_t(rec), m_scratch);
        if (isVisible(m_scratch.data(), uint32_t(rec))) {
            setCurrent(uint32_t(rec), m_scratch);
            return true;
        }
    }
    return false;
}

bool Table::stepOrdered(bool forward, bool fromEdge)
{
    size_t tag = size_t(m_order - 1);
    size_t k = size_t(tagInfo(tag).keyLength);
    // Forward along a descending tag means backward in the tree: with both true, this is false.
    bool ascendingStep = forward != tagInfo(tag).descending;
    CdxCursor cursor;
    bool ok;
    std::vector<uint8_t> lastKey;
    uint32_t lastRec = 0;
    if (fromEdge) {
        ok = ascendingStep ? m_cdx.first(tag, cursor) : m_cdx.last(tag, cursor);
    } else {
        currentKey(lastKey);
        lastRec = m_recNo;
        // Both searches must land beyond the current entry, as the loop below takes an entry equal
        // to the last one for damage. The record number separates entries that share a key.
        ok = ascendingStep ? m_cdx.seek(tag, lastKey.data(), lastRec, true, cursor)
                           : m_cdx.seekBefore(tag, lastKey.data(), lastRec, cursor);
    }
    for (; ok; ok = ascendingStep ? m_cdx.next(cursor) : m_cdx.prev(cursor)) {
        // Every step must move through the key order; a tree whose keys are out of order
        // could otherwise send a walk round in circles.
        if (!lastKey.empty()) {
            // Equal keys advance by record number: (SMITH, 4) may be followed by (SMITH, 9) but
            // not by (SMITH, 4) again. From an edge the first entry has no predecessor and is not
            // checked.
            int c = CompareEntry(cursor.key(), cursor.rec(), lastKey.data(), lastRec, k);
            if (ascendingStep ? c <= 0 : c >= 0)
                throw Error("The index \"" + m_cdx.fileName()
                                    + "\" is damaged: its keys are out of order.",
                            Error::Kind::DamagedIndex);
        }
        // Also updated for entries that are then skipped, so each entry is compared with its
        // direct neighbour.
        lastKey.assign(cursor.key(), cursor.key() + k);
        lastRec = cursor.rec();
        uint32_t rec = cursor.rec();
        if (rec < 1 || rec > m_layout.recordCount)
            continue;
        readRecord(rec, m_scratch);
        if (isVisible(m_scratch.data(), rec)) {
            setCurrent(rec, m_scratch);
            // Comes after setCurrent, which clears m_positionValid.
            m_positionKey = lastKey;
            m_positionValid = true;
            return true;
        }
    }
    return false;
}

bool Table::first()
{
    requireOpen();
    autoPost();
    IndexGuard guard(*this, false);
    bool found = m_order > 0 ? stepOrdered(true, true) : stepNatural(true, true);
    // Set after the step, because setCurrent clears it. The flag can thus be true while a record
    // is current; next clears it again.
    m_bof = true;
    if (!found) {
        setEof();
        return false;
    }
    m_eof = false;
    return true;
}

bool Table::last()
{
    requireOpen();
    autoPost();
    IndexGuard guard(*this, false);
    bool found = m_order > 0 ? stepOrdered(false, true) : stepNatural(false, true);
    if (!found) {
        // With no visible record the table is at both ends at once: setEof sets one flag and the
        // next line the other.
        setEof();
        m_bof = true;
        return false;
    }
    m_eof = true;
    m_bof = false;
    m_eof = false;
    return true;
}

bool Table::next()
{
    requireOpen();
    autoPost();
    // Without a current record there is nothing to step from, so repeated calls stay at the end.
    if (m_recNo == 0) {
        m_eof = true;
        return false;
    }
    IndexGuard guard(*this, false);
    bool found = m_order > 0 ? stepOrdered(true, false) : stepNatural(true, false);
    m_bof = false;
    if (!found) {
        setEof();
        return false;
    }
    return true;
}

bool Table::prior()
{
    requireOpen();
    autoPost();
    // Stepping back from past the end leads to the last visible record.
    if (m_recNo == 0)
        return last();
    IndexGuard guard(*this, false);
    bool found = m_order > 0 ? stepOrdered(false, false) : stepNatural(false, false);
    if (!found) {
        // The current record stays current at the top and only the flag is set, whereas next
        // leaves the last record and blanks the buffer.
        m_bof = true;
        return false;
    }
    m_eof = false;
    return true;
}

long Table::skip(long n)
{
    // Counts the steps really made, with their sign: skip(-5) from the third visible record stops
    // at the first and returns -2.
    long moved = 0;
    while (n > 0 && next()) {
        --n;
        ++moved;
    }
    while (n < 0 && prior()) {
        ++n;
        --moved;
    }
    return moved;
}

// ---- values -------------------------------------------------------------------------------------

bool Table::isDeleted() const
{
    return m_recNo != 0 && m_record[0] == char(kDeletedFlag);
}

std::string_view Table::fieldRaw(int field) const
{
    // A field number outside the layout makes at() throw. The view leads into m_record, so its
    // content changes with the next move or edit.
    const Field &f = m_layout.fields.at(size_t(field));
    return std::string_view(m_record.data() + f.offset, size_t(f.length));
}

std::string Table::fieldText(int field) const
{
    std::string_view raw = fieldRaw(field);
    size_t start = 0;
    const Field &f = m_layout.fields[size_t(field)];
    // Numbers are stored right-aligned, so their leading blanks are dropped as well; in a text
    // field leading blanks belong to the value.
    if (f.type == 'N' || f.type == 'F')
        while (start < raw.size() && raw[start] == ' ')
            ++start;
    size_t end = raw.size();
    while (end > start && (raw[end - 1] == ' ' || raw[end - 1] == 0))
        --end;
    // A blank or unknown character counts as false, so the result is T or F in every case.
    if (f.type == 'L') {
        char c = raw.empty() ? ' ' : raw[0];
        return (c == 'T' || c == 't' || c == 'Y' || c == 'y') ? "T" : "F";
    }
    return std::string(raw.substr(start, end - start));
}

bool Table::fieldBool(std::string_view name) const
{
    return fieldText(requireField(name)) == "T";
}

double Table::fieldNumber(std::string_view name) const
{
    std::string text = fieldText(requireField(name));
    // strtod gives 0 for text that does not begin with a number, so such a field reads like an
    // empty one.
    return text.empty() ? 0 : std::strtod(text.c_str(), nullptr);
}

// ---- editing ------------------------------------------------------------------------------------

void Table::lockRecord(uint32_t recNo)
{
    if (m_mode != OpenMode::Shared)
        return;
    // Another user may hold the record for a moment (a post) or for long (an open dialog):
    // wait a little, then report it.
    for (int attempt = 0; attempt < 40; ++attempt) {
        // Record 5 is locked at 0x7FFFFFFE - 5 = 0x7FFFFFF9; the range need not exist in the file.
        // Forty tries with 50 ms between them come to about two seconds.
        if (m_dbf.lockRange(kLockBase - recNo, 1, true, false)) {
            m_lockedRecord = recNo;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw Error("Record " + std::to_string(recNo) + " of \"" + BaseName(m_path)
                        + "\" is being changed by another user; try again in a moment.",
                Error::Kind::Locked);
}

void Table::unlockRecord(uint32_t recNo)
{
    if (m_mode == OpenMode::Shared && recNo != 0)
        m_dbf.unlockRange(kLockBase - recNo, 1);
    m_lockedRecord = 0;
}

void Table::append()
{
    requireWritable();
    autoPost();
    // Only the buffer is prepared. The file stays unchanged and m_recNo still names the former
    // record until post assigns a number, so cancel can go back to it.
    std::fill(m_record.begin(), m_record.end(), ' ');
    m_record[0] = char(kLiveFlag);
    for (const Field &f : m_layout.fields)
        if (f.type == 'L')
            m_record[size_t(f.offset)] = 'F';
    m_state = State::Append;
}

void Table::edit()
{
    requireWritable();
    requireCurrent();
    // A change already under way goes on. Reading the record again here would lose the values set
    // so far.
    if (m_state != State::Browse)
        return;
    // Locked before it is read, so that other users of the same locks cannot change the record
    // between this copy and the post.
    lockRecord(m_recNo);
    try {
        // Start from what is on disk now: another user may have changed it.
        readRecord(m_recNo, m_record);
    } catch (...) {
        unlockRecord(m_recNo);
        throw;
    }
    m_state = State::Edit;
}

void Table::setFieldText(std::string_view name, std::string_view text)
{
    int i = requireField(name);
    const Field &f = m_layout.fields[size_t(i)];
    if (m_state == State::Browse)
        edit();
    switch (f.type) {
    case 'C':
        if (text.size() > size_t(f.length))
            throw Error("The text \"" + std::string(text) + "\" is longer than the "
                        + std::to_string(f.length) + " characters of field " + f.name + ".");
        // Blanks go in first, so a shorter text leaves nothing of the old value behind it.
        std::memset(m_record.data() + f.offset, ' ', size_t(f.length));
        if (!text.empty())
            std::memcpy(m_record.data() + f.offset, text.data(), text.size());
        break;
    case 'D':
        setFieldDate(name, text);
        break;
    case 'L':
        setFieldBool(
                name,
                !text.empty()
                        && (text[0] == 'T' || text[0] == 't' || text[0] == 'Y' || text[0] == 'y'));
        break;
    default: {
        std::string s(text);
        char *end = nullptr;
        double v = s.empty() ? 0 : std::strtod(s.c_str(), &end);
        // The whole text has to be used up: 12abc stops at the a and is refused. Empty text stands
        // for 0.
        if (!s.empty() && (end == s.c_str() || *end != 0))
            throw Error("\"" + s + "\" is not a number (field " + f.name + ").");
        setFieldNumber(name, v);
        break;
    }
    }
}

void Table::setFieldBool(std::string_view name, bool value)
{
    int i = requireField(name);
    const Field &f = m_layout.fields[size_t(i)];
    if (f.type != 'L')
        throw Error("Field " + f.name + " is not a logical field.");
    if (m_state == State::Browse)
        edit();
    m_record[size_t(f.offset)] = value ? 'T' : 'F';
}

void Table::setFieldNumber(std::string_view name, double value)
{
    int i = requireField(name);
    const Field &f = m_layout.fields[size_t(i)];
    if (f.type != 'N' && f.type != 'F')
        throw Error("Field " + f.name + " is not a numeric field.");
    if (!std::isfinite(value))
        throw Error("Field " + f.name + " cannot hold an infinite number.");
    char buf[64];
    // Pads with blanks on the left up to the field's width: 3.5 in a field of length 8 with 2
    // decimals becomes four blanks and 3.50. The width is a minimum, so a larger number comes out
    // longer and is refused below instead of being cut.
    std::snprintf(buf, sizeof buf, "%*.*f", f.length, f.decimals, value);
    if (std::strlen(buf) > size_t(f.length))
        throw Error("The number " + std::string(buf) + " is too wide for field " + f.name + " ("
                    + std::to_string(f.length) + " characters).");
    // In a direct call the edit starts only after the checks, so a refused value neither locks the
    // record nor changes the state.
    if (m_state == State::Browse)
        edit();
    std::memcpy(m_record.data() + f.offset, buf, size_t(f.length));
}

void Table::setFieldDate(std::string_view name, std::string_view yyyymmdd)
{
    int i = requireField(name);
    const Field &f = m_layout.fields[size_t(i)];
    if (f.type != 'D')
        throw Error("Field " + f.name + " is not a date field.");
    // Empty or all-blank text means no date and is stored as eight blanks.
    bool blank = yyyymmdd.find_first_not_of(' ') == std::string_view::npos;
    // JulianDay returning 0 catches text that has the right length but forms no valid date.
    if (!blank && (yyyymmdd.size() != 8 || JulianDay(yyyymmdd) == 0))
        throw Error("\"" + std::string(yyyymmdd) + "\" is not a date of the form YYYYMMDD (field "
                    + f.name + ").");
    if (m_state == State::Browse)
        edit();
    if (blank)
        std::memset(m_record.data() + f.offset, ' ', 8);
    else
        std::memcpy(m_record.data() + f.offset, yyyymmdd.data(), 8);
}

void Table::updateIndexes(uint32_t recNo, const char *oldRecord, const char *newRecord)
{
    std::vector<uint8_t> oldKey, newKey;
    // Compares each tag's entry before and after the change. oldRecord is null for a new record,
    // which has nothing to delete. If a tag's condition held for the old bytes and no longer
    // holds, its entry is only deleted; in the opposite case it is only inserted.
    for (size_t t = 0; t < m_tags.size(); ++t) {
        const CompiledTag &c = m_tags[t];
        size_t k = size_t(c.key.keyLength());
        bool wasIn = false;
        if (oldRecord) {
            RecordContext context{ oldRecord, recNo };
            wasIn = c.forCondition.isTrue(context);
            if (wasIn) {
                oldKey.resize(k);
                c.key.buildKey(context, oldKey.data());
            }
        }
        RecordContext context{ newRecord, recNo };
        bool isIn = c.forCondition.isTrue(context);
        if (isIn) {
            newKey.resize(k);
            c.key.buildKey(context, newKey.data());
        }
        // A change to a field that a tag does not use leaves its key equal, and the tree is not
        // touched.
        if (wasIn && isIn && oldKey == newKey)
            continue;
        if (wasIn)
            m_cdx.deleteKey(t, oldKey.data(), recNo);
        if (isIn)
            m_cdx.insertKey(t, newKey.data(), recNo);
    }
}

void Table::post()
{
    requireWritable();
    if (m_state == State::Browse)
        return;
    IndexGuard guard(*this, true);
    if (m_state == State::Append) {
        // In a shared table the guard has just refreshed the count under the header lock, so two
        // users cannot take the same number.
        uint32_t recNo = m_layout.recordCount + 1;
        // Record and end mark first, then the count: an interruption never counts a record
        // that is not there. The index needs no busy mark here: until its stamp carries the
        // new count, the next open sees the counts differ and rebuilds it.
        std::vector<char> out(m_record);
        // The new record overwrites the old end mark and brings its own along in the same write.
        out.push_back(char(kDbfEof));
        m_dbf.writeAt(m_layout.headerLength + uint64_t(recNo - 1) * m_layout.recordLength,
                      out.data(), out.size());
        m_layout.recordCount = recNo;
        writeHeader();
        updateIndexes(recNo, nullptr, m_record.data());
        markIndexDone();
        m_recNo = recNo;
    } else {
        // The keys to delete come from the bytes on disk, since m_record already holds the new
        // values.
        readRecord(m_recNo, m_scratch);
        // An edit does not change the record count, so unlike an append it would leave no trace in
        // the counts if it were interrupted. The busy mark has to show it.
        markIndexBusy();
        writeRecord(m_recNo, m_record.data());
        updateIndexes(m_recNo, m_scratch.data(), m_record.data());
        markIndexDone();
        unlockRecord(m_recNo);
    }
    // Reached only when the writes above have not thrown. After an error the change is still
    // pending, and the caller can cancel it.
    m_state = State::Browse;
    m_eof = m_bof = false;
    m_positionValid = false;
    invalidateView();
}

void Table::cancel()
{
    if (m_state == State::Edit)
        unlockRecord(m_recNo);
    m_state = State::Browse;
    // Reading from disk undoes the changes in the buffer. After an append this brings back the
    // former record, or the end position if there was none.
    if (m_recNo != 0 && m_recNo <= m_layout.recordCount)
        readRecord(m_recNo, m_record);
    else
        setEof();
}

void Table::deleteRecord()
{
    requireWritable();
    requireCurrent();
    // A record that has not been posted has nothing in the file to mark, so dropping the append is
    // enough.
    if (m_state == State::Append) {
        cancel();
        return;
    }
    edit();
    // Only the flag byte is set here; the record keeps its number and its other bytes until a
    // pack. If an edit was already pending, post writes its field changes along with the flag.
    m_record[0] = char(kDeletedFlag);
    post();
}

void Table::recall()
{
    requireWritable();
    requireCurrent();
    edit();
    // The post that follows puts the record back into tags whose condition leaves out deleted
    // records.
    m_record[0] = char(kLiveFlag);
    post();
}

} // namespace xbase
