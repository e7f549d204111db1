#pragma once

#include "xbase/table.h"

#include <QString>

#include <functional>
#include <vector>

// The program's three tables in HomeFolder: outgoing faxes (VNOUT.DBF), received faxes
// (VNREC.DBF) and the phone book (VNPB.DBF), each with its structural index (.CDX).

inline const QString FaxTableFile = QStringLiteral("VNOUT.DBF");
inline const QString RecFaxTableFile = QStringLiteral("VNREC.DBF");
inline const QString PhoneTableFile = QStringLiteral("VNPB.DBF");

// Schemas and index tags, in file order and creation order.
const std::vector<xbase::FieldDef> &FaxFields();
const std::vector<xbase::FieldDef> &RecFaxFields();
const std::vector<xbase::FieldDef> &PhoneFields();
const std::vector<xbase::TagDef> &FaxTags();
const std::vector<xbase::TagDef> &RecFaxTags();
const std::vector<xbase::TagDef> &PhoneTags();
// The tags of one of the three tables, chosen by its file name; empty for any other file.
const std::vector<xbase::TagDef> &TagsForTable(const QString &path);

// Full path of a table file in HomeFolder (matched without regard to case on disk).
QString TablePath(const QString &fileName);
// Index file of a table: the name without its last three characters + "CDX".
QString IndexPathOf(const QString &tablePath);

// Create a missing table (no index yet). True when the file exists afterwards.
bool MakeFaxDBF();
bool MakeRecFaxDBF();
bool MakePhoneDBF();

// Open a table, creating it when missing and its index when that is missing; the hide-deleted
// switch of the engine is turned on. False only when the table cannot be created or opened;
// failures of the later steps (index, filter) leave the table open and still give true.
// - outgoing: exclusive, order DATESENT, first record, filter archiveFilter;
// - received: exclusive, order DATETIME, first record, filter ".not. deleted()";
// - phone book: exclusive or shared as asked, order NAME, filter ".not. deleted()".
// error (optional) receives the engine's message when the result is false.
bool OpenFaxDBF(xbase::Table &table, const QString &archiveFilter, QString *error = nullptr);
bool OpenRecFaxDBF(xbase::Table &table, QString *error = nullptr);
bool OpenPhoneDBF(xbase::Table &table, bool exclusive, QString *error = nullptr);

// The index rebuild of one table, open exclusively: removes the records marked as deleted,
// creates the table's tags in order in a new index file and restores its order. The packed
// table and its index replace the old ones only when both are whole: on failure (false, with
// the reason in error) the table and its index stay as they were.
// progress is told which step runs and how far it is (0..100 within each step).
enum class RebuildStep { Pack, Index };
using RebuildProgress = std::function<void(RebuildStep step, int percent)>;
bool RebuildTable(xbase::Table &table, const RebuildProgress &progress, QString *error = nullptr);

// Text of a field of the current record, and setting it (Latin-1; text longer than the field
// is cut to its width).
QString FieldString(const xbase::Table &table, const char *field);
void SetFieldString(xbase::Table &table, const char *field, const QString &text);
