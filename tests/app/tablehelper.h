#pragma once

#include "common/recordtable.h"

#include <QDate>
#include <QVariantMap>

// Records put into and read from the program's real tables in HomeFolder, for tests and
// benchmarks of the windows.

// Appends a record (creating the table when missing) and returns its record number.
int AddRecord(TableId table, const QVariantMap &values);
// Appends many records in one open; returns false on the first failure.
bool AddRecords(TableId table, int count, const std::function<QVariantMap(int i)> &values);
void MarkDeleted(TableId table, int recordNumber);
// The record count in a DBF file's header, read straight from the file.
int RecordsInFile(const QString &fileName);

QVariantMap OutgoingFax(const QString &subject, const QString &recipient, QDate sent = {},
                        const QString &time = {}, bool archived = false, const QString &cover = {});
QVariantMap ReceivedFax(const QString &from, QDate received, const QString &time,
                        bool archived = false);
QVariantMap PhoneEntry(const QString &name, const QString &number);
