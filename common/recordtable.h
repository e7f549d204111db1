#pragma once

#include "common/tables.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

// One of the program's tables as the windows see it: the records that pass the current filter,
// in the current order, read one row at a time. Rows are positions in that view; record numbers
// (1-based, as in the file) stay with a record whatever the order or filter.
//
// Values: character fields as text without trailing blanks, date fields as QDate (null when
// empty), logical fields as bool, numeric fields as int.
class RecordTable
{
public:
    virtual ~RecordTable() = default;

    // Field names in file order.
    virtual QStringList fieldNames() const = 0;
    int fieldIndex(const QString &name) const;

    // xBase filter expression; empty shows every record that is not marked deleted.
    virtual void setFilter(const QString &expression) = 0;
    virtual QString filter() const = 0;
    // Index tag that gives the order; empty is natural (record-number) order.
    virtual void setOrder(const QString &tag) = 0;
    virtual QString order() const = 0;

    // Records in the view; recordNumber(row) for row 0 .. rowCount() - 1.
    virtual int rowCount() = 0;
    virtual int recordNumber(int row) = 0;
    // Row of a record in the current view, or -1 when it does not show.
    virtual int rowOfRecord(int recordNumber) = 0;
    virtual QVariant value(int row, int field) = 0;
    QVariant value(int row, const QString &field) { return value(row, fieldIndex(field)); }

    // Changes. Each one takes effect in the view at once (rows may move), and the change handler
    // hears of each that succeeded. append() returns the new record's number, or 0 on failure.
    virtual int append(const QVariantMap &values) = 0;
    virtual bool update(int recordNumber, const QVariantMap &values) = 0;
    virtual bool markDeleted(int recordNumber) = 0;

    // Maintenance (exclusive opens only): removes the records marked deleted for good, then
    // builds the index file anew, keeping the current order. progress is told which step runs
    // and how far it is (0 .. 100 within each step).
    virtual bool rebuild(const RebuildProgress &progress) = 0;

    // Total records in the file, deleted ones included.
    virtual int recordCount() = 0;
    // Last error of the table, for messages.
    virtual QString errorString() const = 0;

    // Called after every append, update or markDeleted that succeeded, whoever made it: the list
    // model over the table reads it again. One handler; an empty function removes it.
    void setChangeHandler(std::function<void()> handler) { m_changed = std::move(handler); }

protected:
    void changed()
    {
        if (m_changed)
            m_changed();
    }

private:
    std::function<void()> m_changed;
};

// The program's three tables.
enum class TableId { Outgoing, Received, PhoneBook };

// Opens (creating when missing) one of the tables in HomeFolder; nullptr when that fails.
// The fax tables are opened exclusively; the phone book as the caller asks.
std::unique_ptr<RecordTable> OpenRecordTable(TableId table, bool exclusive);

// Tests and benchmarks put their own tables behind OpenRecordTable; an empty function restores
// the program's own.
using TableOpener = std::function<std::unique_ptr<RecordTable>(TableId, bool exclusive)>;
void SetTableOpener(TableOpener opener);
