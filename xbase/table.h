#pragma once

#include "cdxindex.h"
#include "dbfheader.h"
#include "expression.h"
#include "osfile.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace xbase {

// The process-wide switch that hides records marked as deleted from every table's navigation
// and counts (SET DELETED ON). Off by default, as in other xBase engines.
void SetHideDeleted(bool hide);
bool HideDeleted();

enum class OpenMode {
    Exclusive, // no other open of the table anywhere
    Shared, // other shared opens may read and write at the same time (record locks)
    ReadOnly, // shared, never writes (not even to repair an index)
};

// Progress of a long operation, 0 to 100.
using Progress = std::function<void(int percent)>;

// A tag of the structural index as the caller defines it.
struct TagDef
{
    std::string name;
    std::string key;
    bool descending = false;
    std::string forCondition;
};

// A FoxPro-compatible DBF table with its structural CDX index. Not thread-safe: use one Table
// per thread. Every failure throws Error with a message for the user.
//
// Positioning follows xBase: a current record, first/next/prior/last in the current order,
// hiding what the filter and the hide-deleted switch exclude. Past the end, recNo() is
// recordCount() + 1. For list views, visibleCount() and visibleRecords() give the records of
// the current order and filter at once; both are cached until something changes
// (changeCount() tells when).
class Table
{
public:
    enum class State { Browse, Edit, Append };

    Table();
    ~Table();
    Table(const Table &) = delete;
    Table &operator=(const Table &) = delete;

    // Creates a new, empty table (no index). Throws when the file exists or a field is bad.
    static void create(const std::string &path, const std::vector<FieldDef> &fields);

    // Opens a table and, when its header says so, its structural index (same name, .CDX). An
    // index that disagrees with the table (an interrupted update, or a change made by a program
    // that does not keep the index) is rebuilt, except in ReadOnly mode. An index that cannot
    // be read is removed (the owner creates its tags again) unless other users have the table
    // open: then the table opens without it (see indexProblem()).
    void open(const std::string &path, OpenMode mode = OpenMode::Exclusive);
    // Posts a pending edit or append, flushes what was written to the disk, then closes.
    void close();
    bool isOpen() const { return m_dbf.isOpen(); }
    OpenMode mode() const { return m_mode; }
    const std::string &path() const { return m_path; }
    std::string indexPath() const;

    // Fields.
    const std::vector<Field> &fields() const { return m_layout.fields; }
    int fieldIndex(std::string_view name) const { return m_layout.fieldIndex(name); }

    // The structural index.
    bool hasIndex() const { return m_cdx.isOpen(); }
    // Why the table is open without the index its header promises: the index is damaged and
    // other users have the table open, so it cannot be replaced now (no tags can be created
    // either). Empty otherwise.
    const std::string &indexProblem() const { return m_indexProblem; }
    size_t tagCount() const { return m_cdx.isOpen() ? m_cdx.tags().size() : 0; }
    const CdxTag &tagInfo(size_t i) const { return m_cdx.tags()[i]; }
    // Creates tags in the structural index (the index file is created with the first tag).
    void createTags(const std::vector<TagDef> &tags, const Progress &progress = {});
    void createTag(const TagDef &tag, const Progress &progress = {})
    {
        createTags({ tag }, progress);
    }
    // Closes and deletes the index file; the table keeps its data.
    void dropIndex();
    // Builds every tag anew from the data.
    void reindex(const Progress &progress = {});
    // Removes the records marked as deleted for good (exclusive open only), then rebuilds the
    // index if there is one. The packed table and index replace the old files only once both
    // are whole: a failure throws and leaves the table and its index as they were.
    void pack(const Progress &progress = {});
    // The same, building the index anew with the given tags (created when there was none).
    void packAndReindex(const std::vector<TagDef> &tags, const Progress &packProgress = {},
                        const Progress &indexProgress = {});
    // Compares every tag with the data. False (with a reason) when they disagree.
    bool verifyIndex(std::string *problem = nullptr);

    // Order: 0 is natural (record-number) order, 1.. the tags in creation order.
    bool setOrder(std::string_view tagName); // false when there is no such tag
    void setOrder(int order);
    int order() const { return m_order; }
    std::string orderName() const;

    // Filter: an xBase logical expression; empty text removes it. Throws on a bad expression.
    // The filter is kept when the table is closed and opened again.
    void setFilter(std::string_view expression);
    const std::string &filter() const { return m_filterText; }

    // Counts and positions.
    uint32_t recordCount() const { return m_layout.recordCount; }
    uint32_t visibleCount();
    const std::vector<uint32_t> &visibleRecords();
    uint32_t recNo() const { return m_recNo == 0 ? m_layout.recordCount + 1 : m_recNo; }
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    // Makes record n current when it exists and is visible; false (position kept) otherwise.
    bool goTo(uint32_t recNo);
    bool first();
    bool last();
    bool next();
    bool prior();
    // Moves n visible records (negative: backwards); returns how many it moved.
    long skip(long n);
    uint64_t changeCount() const { return m_changes; }

    // Values of the current record (or of the record being edited or appended).
    bool isDeleted() const;
    // Character text without trailing blanks; dates as "YYYYMMDD" or empty; logicals "T"/"F";
    // numbers as stored, without blanks.
    std::string fieldText(int field) const;
    std::string fieldText(std::string_view name) const { return fieldText(requireField(name)); }
    bool fieldBool(std::string_view name) const;
    double fieldNumber(std::string_view name) const;
    // Raw field bytes.
    std::string_view fieldRaw(int field) const;

    // Editing.
    State state() const { return m_state; }
    void append(); // starts a blank record
    void edit(); // starts changing the current record (locks it in shared mode)
    // Throws when a value does not fit: text longer than the field, a number too wide, a date
    // that is not "YYYYMMDD" or empty.
    void setFieldText(std::string_view name, std::string_view text);
    void setFieldBool(std::string_view name, bool value);
    void setFieldNumber(std::string_view name, double value);
    void setFieldDate(std::string_view name, std::string_view yyyymmdd);
    // Writes the record and keeps every tag current. The record stays current.
    void post();
    void cancel();
    // Marks the current record as deleted / undeletes it (written at once).
    void deleteRecord();
    void recall();

private:
    struct CompiledTag
    {
        Expression key;
        Expression forCondition;
    };
    class IndexGuard;

    int requireField(std::string_view name) const;
    void requireOpen() const;
    void requireWritable() const;
    void requireCurrent() const;
    void readRecord(uint32_t recNo, std::vector<char> &buffer);
    void writeRecord(uint32_t recNo, const char *data);
    void writeHeader();
    bool isVisible(const char *record, uint32_t recNo) const;
    void scanRecords(const std::function<void(uint32_t, const char *)> &visit,
                     const Progress &progress = {}, int from = 0, int to = 100);
    void openIndex();
    void compileTags();
    void ensureIndexConsistent();
    void rebuildIndexLocked(const Progress &progress);
    void replaceWithPacked(const std::vector<TagDef> *tags, const Progress &packProgress,
                           const Progress &indexProgress);
    void buildTags(const std::vector<TagDef> &tags, const Progress &progress);
    void updateIndexes(uint32_t recNo, const char *oldRecord, const char *newRecord);
    void sync();
    uint32_t recordsInFile(uint64_t fileSize) const;
    void invalidateView();
    void setCurrent(uint32_t recNo, const std::vector<char> &data);
    void setEof();
    bool stepOrdered(bool forward, bool fromEdge);
    bool stepNatural(bool forward, bool fromEdge);
    void currentKey(std::vector<uint8_t> &key);
    void autoPost();
    void lockRecord(uint32_t recNo);
    void unlockRecord(uint32_t recNo);
    void recoverInterruptedUpdate();
    void markIndexBusy();
    void markIndexDone();

    OsFile m_dbf;
    CdxIndex m_cdx;
    std::string m_path;
    OpenMode m_mode = OpenMode::Exclusive;
    DbfLayout m_layout;
    uint8_t m_header32[32] = {}; // the first 32 bytes of the table file as last read or written
    std::vector<CompiledTag> m_tags;
    int m_order = 0;
    std::string m_filterText;
    std::string m_indexProblem;
    Expression m_filter;
    std::vector<char> m_record; // current record (or the one being edited)
    std::vector<char> m_scratch;
    uint32_t m_recNo = 0;
    // The index entry the current record was reached through; steps in tag order start there,
    // so a walk always moves forward in the tree even when a record's key changed meanwhile.
    std::vector<uint8_t> m_positionKey;
    bool m_positionValid = false;
    bool m_eof = true;
    bool m_bof = true;
    State m_state = State::Browse;
    uint32_t m_lockedRecord = 0;
    uint64_t m_changes = 0;
    bool m_written = false; // something was written since the open: flushed to disk at close
    bool m_viewValid = false;
    std::vector<uint32_t> m_view;
    bool m_countValid = false;
    uint32_t m_count = 0;
};

} // namespace xbase
