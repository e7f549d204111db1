#pragma once

#include "common/recordtable.h"

#include <QDate>
#include <QSet>

#include <map>
#include <memory>
#include <vector>

// The program's three tables kept in memory, with the orders, filters and deleted-record rules
// of the real ones, so that windows can be tested before and apart from the files.
struct MemoryTableData
{
    QStringList fields;
    struct Record
    {
        QVariantList values;
        bool deleted = false;
    };
    std::vector<Record> records;
    int openCount = 0;
    int packs = 0;
    int reindexes = 0;
};

class MemoryDatabase
{
public:
    MemoryDatabase();
    // Installs this database behind OpenRecordTable (and removes it again on destruction).
    void install();
    ~MemoryDatabase();

    MemoryTableData &data(TableId id) { return *m_tables.at(id); }
    int add(TableId id, const QVariantMap &values);
    void markDeleted(TableId id, int recordNumber);

    // Tables that fail to open, and tables that fail to open exclusively (another program
    // holds them).
    QSet<TableId> failing;
    QSet<TableId> heldElsewhere;

private:
    std::map<TableId, std::shared_ptr<MemoryTableData>> m_tables;
};

// Record helpers for the fax tables.
QVariantMap OutgoingFax(const QString &subject, const QString &recipient, QDate sent = {},
                        const QString &time = {}, bool archived = false, const QString &cover = {});
QVariantMap ReceivedFax(const QString &from, QDate received, const QString &time, bool archived = false);
