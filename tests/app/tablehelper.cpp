/*
 * Puts test records into the program's tables and reads back a table file's record count. The
 * writing functions open their table through openAll on each call and let it go on return, so no
 * table stays open between calls. RecordsInFile goes round the table class and reads the raw
 * header, and the last functions build the field maps that AddRecord takes.
 */
#include "tablehelper.h"

#include "common/folders.h"

#include <QFile>
#include <QtEndian>

namespace {

std::unique_ptr<RecordTable> openAll(TableId table)
{
    std::unique_ptr<RecordTable> t = OpenRecordTable(table, true);
    if (t)
        t->setFilter(QString());
    return t;
}

} // namespace

int AddRecord(TableId table, const QVariantMap &values)
{
    std::unique_ptr<RecordTable> t = openAll(table);
    return t ? t->append(values) : 0;
}

// Records appended before a failure stay in the table.
bool AddRecords(TableId table, int count, const std::function<QVariantMap(int i)> &values)
{
    std::unique_ptr<RecordTable> t = openAll(table);
    if (!t)
        return false;
    for (int i = 0; i < count; ++i)
        if (t->append(values(i)) == 0)
            return false;
    return true;
}

void MarkDeleted(TableId table, int recordNumber)
{
    if (std::unique_ptr<RecordTable> t = openAll(table))
        t->markDeleted(recordNumber);
}

int RecordsInFile(const QString &fileName)
{
    QFile file(ResolvePathCase(HomeFolder() + fileName));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // A DBF header holds the record count little-endian in bytes 4 to 7: 02 01 00 00 is 258. A
    // shorter file gives -1, which no empty table does.
    const QByteArray header = file.read(8);
    return header.size() == 8 ? int(qFromLittleEndian<quint32>(header.constData() + 4)) : -1;
}

QVariantMap OutgoingFax(const QString &subject, const QString &recipient, QDate sent,
                        const QString &time, bool archived, const QString &cover)
{
    return { { "SUBJECT", subject }, { "RECIPIENT", recipient },  { "DATESENT", sent },
             { "TIMESENT", time },   { "PHONE", "555-0100" },     { "ARCHIVED", archived },
             { "FAXCOVER", cover },  { "FAXDOC", "FAX00001.APF" } };
}

QVariantMap ReceivedFax(const QString &from, QDate received, const QString &time, bool archived)
{
    return { { "FROM", from }, { "DATEREC", received },  { "TIMEREC", time },
             { "PAGES", 2 },   { "ARCHIVED", archived }, { "FAXFILE", "REC00001.APF" } };
}

QVariantMap PhoneEntry(const QString &name, const QString &number)
{
    return { { "NAME", name }, { "PHONE", number } };
}
