/*
 * Keeps database tables in memory and serves them through the RecordTable interface. Each opened
 * table shares the records, field list and counters of its table with the others opened on it, but
 * has its own filter, order and cached view of rows. A row is a position in that view, while a
 * record number is the 1-based position in the shared records. Changing the filter, order or
 * records through a table marks its view stale, and the next row access rebuilds it. Once
 * installed, the database answers table openings until it is destroyed.
 */
#include "memorytable.h"

#include <algorithm>

namespace {

// The position of a name here is the field number, and values are stored in the same order.
QStringList fieldsOf(TableId id)
{
    switch (id) {
    case TableId::Outgoing:
        return {"SUBJECT", "DATESENT", "TIMESENT", "RECIPIENT", "PHONE", "LASTRESULT", "FAXDOC", "FAXCOVER",
                "NOTES", "CODES", "ARCHIVED"};
    case TableId::Received:
        return {"DATEREC", "TIMEREC", "FROM", "PAGES", "FAXFILE", "NOTES", "ARCHIVED"};
    case TableId::PhoneBook:
        return {"NAME", "PHONE"};
    }
    return {};
}

// Supplies what append() stores for a field the caller left out, so that values keep their types
// for sorting and filtering.
QVariant emptyValue(const QString &field)
{
    if (field.startsWith(QLatin1String("DATE")))
        return QDate();
    if (field == QLatin1String("ARCHIVED"))
        return false;
    if (field == QLatin1String("PAGES"))
        return 0;
    return QString();
}

QString dtos(const QVariant &date)
{
    const QDate d = date.toDate();
    // An invalid date becomes eight blanks, as wide as a real one such as 20240305, so a time
    // added behind it stays aligned. Blanks sort below digits, which puts undated records last in
    // a descending order.
    return d.isValid() ? d.toString(QStringLiteral("yyyyMMdd")) : QStringLiteral("        ");
}

class MemoryTable : public RecordTable
{
public:
    MemoryTable(std::shared_ptr<MemoryTableData> data)
        : m_data(std::move(data))
    {
        ++m_data->openCount;
    }
    ~MemoryTable() override { --m_data->openCount; }

    QStringList fieldNames() const override { return m_data->fields; }
    void setFilter(const QString &expression) override
    {
        m_filter = expression;
        m_dirty = true;
    }
    QString filter() const override { return m_filter; }
    void setOrder(const QString &tag) override
    {
        // Upper case here lets key() and descending() compare tags exactly.
        m_order = tag.toUpper();
        m_dirty = true;
    }
    QString order() const override { return m_order; }

    int rowCount() override { return int(view().size()); }
    // Returns 0 for a row outside the view, which no record has because numbers start at 1;
    // value() relies on this.
    int recordNumber(int row) override { return row >= 0 && row < rowCount() ? view()[row] : 0; }
    int rowOfRecord(int recordNumber) override
    {
        const auto &v = view();
        const auto it = std::find(v.begin(), v.end(), recordNumber);
        // A record that is deleted or filtered out has no row and gives -1.
        return it == v.end() ? -1 : int(it - v.begin());
    }
    QVariant value(int row, int field) override
    {
        const int record = recordNumber(row);
        if (record == 0 || field < 0 || field >= m_data->fields.size())
            return {};
        return m_data->records[record - 1].values[field];
    }

    int append(const QVariantMap &values) override
    {
        MemoryTableData::Record record;
        for (const QString &field : m_data->fields)
            record.values.append(values.contains(field) ? values[field] : emptyValue(field));
        m_data->records.push_back(record);
        m_dirty = true;
        // The new size is also the new record's number: the third record appended gets 3.
        return int(m_data->records.size());
    }
    bool update(int recordNumber, const QVariantMap &values) override
    {
        if (recordNumber < 1 || recordNumber > int(m_data->records.size()))
            return false;
        // Keys must be field names of this table, because each is turned straight into an index.
        for (auto it = values.begin(); it != values.end(); ++it)
            m_data->records[recordNumber - 1].values[fieldIndex(it.key())] = it.value();
        m_dirty = true;
        return true;
    }
    bool markDeleted(int recordNumber) override
    {
        if (recordNumber < 1 || recordNumber > int(m_data->records.size()))
            return false;
        // The record is only flagged, so the numbers of the others hold until pack().
        m_data->records[recordNumber - 1].deleted = true;
        m_dirty = true;
        return true;
    }
    bool pack(const Progress &progress) override
    {
        auto &records = m_data->records;
        // Packing renumbers: with record 2 of 3 deleted, record 3 becomes record 2. Numbers kept
        // from before no longer fit.
        records.erase(std::remove_if(records.begin(), records.end(), [](const auto &r) { return r.deleted; }),
                      records.end());
        for (int p = 0; p <= 100; p += 25)
            progress(p);
        ++m_data->packs;
        m_dirty = true;
        return true;
    }
    bool rebuildIndexes(const Progress &progress) override
    {
        for (int p = 0; p <= 100; p += 50)
            progress(p);
        // The view is sorted on demand, so there is no index to rebuild and only the call is
        // counted.
        ++m_data->reindexes;
        return true;
    }
    // Counts deleted and filtered-out records too, unlike rowCount().
    int recordCount() override { return int(m_data->records.size()); }
    QString errorString() const override { return {}; }

private:
    // Key of a record under the current tag, and whether the tag runs descending.
    QString key(const MemoryTableData::Record &r) const
    {
        auto field = [&](const char *name) { return r.values[fieldIndex(QLatin1String(name))]; };
        if (m_order == QLatin1String("DATESENT"))
            return dtos(field("DATESENT")) + field("TIMESENT").toString();
        if (m_order == QLatin1String("DATETIME"))
            return dtos(field("DATEREC")) + field("TIMEREC").toString();
        if (m_order == QLatin1String("NAME"))
            return field("NAME").toString();
        // Other tags are taken as field names and compared without regard to case, whereas NAME
        // above is case-sensitive.
        return field(m_order.toLatin1().constData()).toString().toUpper();
    }
    bool descending() const
    {
        return m_order == QLatin1String("DATESENT") || m_order == QLatin1String("DATETIME")
            || m_order == QLatin1String("FROM");
    }
    bool passes(const MemoryTableData::Record &r) const
    {
        if (r.deleted)
            return false;
        // This is the one filter understood, in any case or spacing; any other text lets all
        // undeleted records through.
        if (m_filter.simplified().compare(QLatin1String(".not. archived"), Qt::CaseInsensitive) == 0)
            return !r.values[fieldIndex(QStringLiteral("ARCHIVED"))].toBool();
        return true;
    }
    // Rebuilds the row list if it is stale. The returned reference is to the cached list, whose
    // contents change at the next rebuild.
    const std::vector<int> &view()
    {
        if (m_dirty) {
            m_view.clear();
            for (int i = 0; i < int(m_data->records.size()); ++i)
                if (passes(m_data->records[i]))
                    m_view.push_back(i + 1);
            if (!m_order.isEmpty()) {
                // A stable sort leaves records with equal keys in record order, in descending
                // orders as well.
                std::stable_sort(m_view.begin(), m_view.end(), [this](int a, int b) {
                    const QString ka = key(m_data->records[a - 1]), kb = key(m_data->records[b - 1]);
                    return descending() ? ka > kb : ka < kb;
                });
            }
            m_dirty = false;
        }
        return m_view;
    }

    std::shared_ptr<MemoryTableData> m_data;
    QString m_filter;
    QString m_order;
    std::vector<int> m_view;
    bool m_dirty = true;
};

} // namespace

MemoryDatabase::MemoryDatabase()
{
    for (TableId id : {TableId::Outgoing, TableId::Received, TableId::PhoneBook}) {
        auto data = std::make_shared<MemoryTableData>();
        data->fields = fieldsOf(id);
        m_tables[id] = data;
    }
}

void MemoryDatabase::install()
{
    // The two sets are read at each opening, so a test can change them after installing. A null
    // result means the table could not be opened.
    SetTableOpener([this](TableId id, bool exclusive) -> std::unique_ptr<RecordTable> {
        if (failing.contains(id) || (exclusive && heldElsewhere.contains(id)))
            return nullptr;
        return std::make_unique<MemoryTable>(m_tables.at(id));
    });
}

MemoryDatabase::~MemoryDatabase()
{
    // The opener holds a plain pointer to this object, so it must be removed before the object
    // goes.
    SetTableOpener({});
}

int MemoryDatabase::add(TableId id, const QVariantMap &values)
{
    // The temporary table raises the open count and lowers it again on return, leaving it
    // unchanged.
    MemoryTable table(m_tables.at(id));
    return table.append(values);
}

void MemoryDatabase::markDeleted(TableId id, int recordNumber)
{
    // Unlike the table's own method, a number out of range throws here.
    m_tables.at(id)->records.at(recordNumber - 1).deleted = true;
}

QVariantMap OutgoingFax(const QString &subject, const QString &recipient, QDate sent, const QString &time,
                        bool archived, const QString &cover)
{
    // Fields not listed, such as NOTES and CODES, get their empty values when the record is added.
    return {{"SUBJECT", subject}, {"RECIPIENT", recipient}, {"DATESENT", sent}, {"TIMESENT", time},
            {"PHONE", "555-0100"}, {"ARCHIVED", archived}, {"FAXCOVER", cover}, {"FAXDOC", "FAX00001.APF"}};
}

QVariantMap ReceivedFax(const QString &from, QDate received, const QString &time, bool archived)
{
    return {{"FROM", from}, {"DATEREC", received}, {"TIMEREC", time}, {"PAGES", 2}, {"ARCHIVED", archived},
            {"FAXFILE", "REC00001.APF"}};
}
