/*
 * Puts a DBF table behind the RecordTable interface, so that callers work with rows, record
 * numbers and QVariants. OpenXbaseRecordTable() picks the opening function for the table and hands
 * out the wrapper only when that succeeds. Field values are read by going from row to record
 * number through the engine's visible list and moving the table to that record. Additions, edits
 * and deletions go by record number and call changed() once the engine has accepted them. guard()
 * turns an exception from the engine into a failed result and the text for errorString().
 */
#include "xbaserecordtable.h"

#include "common/settings.h"
#include "xbase/error.h"

#include <QDate>

#include <algorithm>

namespace {

QString fromLatin1(const std::string &text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// A DBF table read row by row through the engine's list of visible records, which it keeps
// until the table changes. Engine errors never escape: they fail the call and are kept for
// errorString().
class XbaseRecordTable : public RecordTable
{
public:
    XbaseRecordTable() { }

    // Public so that OpenXbaseRecordTable() can open it in place.
    xbase::Table table;

    QStringList fieldNames() const override
    {
        QStringList names;
        for (const xbase::Field &field : table.fields())
            names.append(QString::fromStdString(field.name));
        return names;
    }

    void setFilter(const QString &expression) override
    {
        // A filter the engine refuses raises nothing here; only errorString() tells.
        guard([&] { table.setFilter(expression.toStdString()); });
    }
    QString filter() const override { return QString::fromStdString(table.filter()); }

    void setOrder(const QString &tag) override
    {
        // An empty tag selects order 0, and order() maps 0 back to an empty string, so its result
        // can be passed in here again.
        guard([&] {
            if (tag.isEmpty())
                table.setOrder(0);
            else
                table.setOrder(tag.toStdString());
        });
    }
    QString order() const override
    {
        return table.order() == 0 ? QString() : QString::fromStdString(table.orderName());
    }

    int rowCount() override
    {
        // Stays 0 when the engine fails, so a failure looks like an empty table.
        int count = 0;
        guard([&] { count = int(table.visibleCount()); });
        return count;
    }
    int recordNumber(int row) override
    {
        // 0 stands for no record, since DBF records are numbered from 1; value() relies on this
        // for rows out of range.
        int record = 0;
        guard([&] {
            const std::vector<uint32_t> &rows = table.visibleRecords();
            if (row >= 0 && size_t(row) < rows.size())
                record = int(rows[size_t(row)]);
        });
        return record;
    }
    int rowOfRecord(int recordNumber) override
    {
        int row = -1;
        guard([&] {
            const std::vector<uint32_t> &rows = table.visibleRecords();
            // A linear search, so its cost grows with the number of visible records.
            const auto it = std::find(rows.begin(), rows.end(), uint32_t(recordNumber));
            if (it != rows.end())
                row = int(it - rows.begin());
        });
        return row;
    }
    QVariant value(int row, int field) override
    {
        QVariant result;
        guard([&] {
            // This runs a guard() of its own inside the outer one: a failure there comes back as
            // 0, and the result stays an invalid QVariant.
            const int record = recordNumber(row);
            if (record == 0 || field < 0 || size_t(field) >= table.fields().size())
                return;
            // Reading several fields of one row moves the table only for the first of them.
            if (int(table.recNo()) != record && !table.goTo(uint32_t(record)))
                return;
            const std::string text = table.fieldText(field);
            switch (table.fields()[size_t(field)].type) {
            case 'D':
                // An empty date field gives a QVariant holding a null QDate, not an invalid
                // QVariant; 20240305 gives 5 March 2024.
                result = text.empty() ? QDate()
                                      : QDate::fromString(QString::fromLatin1(text.c_str()),
                                                          QStringLiteral("yyyyMMdd"));
                break;
            case 'L':
                result = text == "T";
                break;
            case 'N':
                result = QString::fromLatin1(text.c_str()).toInt();
                break;
            default:
                result = fromLatin1(text);
            }
        });
        return result;
    }

    int append(const QVariantMap &values) override
    {
        int record = 0;
        // The three steps form one unit: an exception in any of them skips the rest, and cancel()
        // then gives up the record begun.
        if (guard([&] {
                table.append();
                setValues(values);
                table.post();
                record = int(table.recNo());
            })) {
            changed();
            return record;
        }
        cancel();
        return 0;
    }
    bool update(int recordNumber, const QVariantMap &values) override
    {
        // goTo() tells of a missing record by returning false; throwing sends that case down the
        // same path as the engine's own errors.
        const bool ok = guard([&] {
            if (!table.goTo(uint32_t(recordNumber)))
                throw xbase::Error("The record no longer shows in the list.");
            table.edit();
            setValues(values);
            table.post();
        });
        if (!ok) {
            cancel();
            return false;
        }
        changed();
        return true;
    }
    bool markDeleted(int recordNumber) override
    {
        // Unlike update(), this needs no cancel() on failure, as no edit was begun.
        const bool ok = guard([&] {
            if (!table.goTo(uint32_t(recordNumber)))
                throw xbase::Error("The record no longer shows in the list.");
            table.deleteRecord();
        });
        if (ok)
            changed();
        return ok;
    }

    bool rebuild(const RebuildProgress &progress) override
    {
        // RebuildTable() hands back its error as text, which replaces m_error on failure only.
        // Packing renumbers the records behind a removed one, so record numbers fetched earlier no
        // longer hold.
        QString error;
        if (!RebuildTable(table, progress, &error)) {
            m_error = error;
            return false;
        }
        return true;
    }

    int recordCount() override { return int(table.recordCount()); }
    QString errorString() const override { return m_error; }

private:
    // Success does not clear m_error, so errorString() is meaningful only right after a call that
    // failed.
    template <class F>
    bool guard(F &&work) const
    {
        try {
            work();
            return true;
        } catch (const std::exception &e) {
            m_error = QString::fromLocal8Bit(e.what());
            return false;
        }
    }
    void cancel()
    {
        guard([&] { table.cancel(); });
    }
    // Text is cut to the field's width: the dialogs limit typing to it, and other callers get
    // what fits rather than an error.
    void setValues(const QVariantMap &values)
    {
        for (auto it = values.begin(); it != values.end(); ++it) {
            const int index = table.fieldIndex(it.key().toStdString());
            // Fields set earlier in the loop are not undone here; append() and update() leave that
            // to cancel().
            if (index < 0)
                throw xbase::Error("The table has no field " + it.key().toStdString() + ".");
            const xbase::Field &field = table.fields()[size_t(index)];
            const std::string name = field.name;
            switch (field.type) {
            case 'D': {
                const QDate date = it.value().toDate();
                // An invalid date is stored as an empty one, which value() reads back as a null
                // QDate.
                table.setFieldDate(name,
                                   date.isValid()
                                           ? date.toString(QStringLiteral("yyyyMMdd")).toStdString()
                                           : "");
                break;
            }
            case 'L':
                table.setFieldBool(name, it.value().toBool());
                break;
            case 'N':
                table.setFieldNumber(name, it.value().toDouble());
                break;
            default:
                // Cutting before the conversion is enough, since Latin-1 takes one byte per
                // character: 30 characters for a field of 20 leave 20 bytes.
                table.setFieldText(
                        name, it.value().toString().left(field.length).toLatin1().toStdString());
            }
        }
    }

    mutable QString m_error;
};

} // namespace

std::unique_ptr<RecordTable> OpenXbaseRecordTable(TableId id, bool exclusive)
{
    auto result = std::make_unique<XbaseRecordTable>();
    // exclusive matters for the phone book alone; the functions for the other two tables open them
    // exclusively.
    bool opened = false;
    switch (id) {
    case TableId::Outgoing:
        opened = OpenFaxDBF(result->table, ArchiveFilter);
        break;
    case TableId::Received:
        opened = OpenRecFaxDBF(result->table);
        break;
    case TableId::PhoneBook:
        opened = OpenPhoneDBF(result->table, exclusive);
        break;
    }
    if (!opened)
        return nullptr;
    return result;
}
