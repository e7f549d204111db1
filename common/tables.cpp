/*
 * Defines the fields and index tags of the three xBase tables, and creates, opens and rebuilds
 * them. Each Open function goes through OpenTable(), which makes a missing file and builds the
 * tags of an empty index, and then FinishOpen(), which sets order and filter and goes to the first
 * record. The xbase layer reports trouble by exceptions; here they turn into a false result, or
 * are dropped where the table can still be used without that step.
 */
#include "tables.h"

#include "folders.h"

#include <QFileInfo>

using xbase::FieldDef;
using xbase::TagDef;

namespace {

const QString NotDeleted = QStringLiteral(".not. deleted()");

QString Message(const std::exception &e)
{
    return QString::fromLocal8Bit(e.what());
}

std::string Local(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

bool MakeTable(const QString &fileName, const std::vector<FieldDef> &fields)
{
    QString path = TablePath(fileName);
    try {
        xbase::Table::create(Local(path), fields);
    } catch (const std::exception &) { }
    // The file's presence decides, not whether create() threw: a table made by another process in
    // the meantime will do as well.
    return QFileInfo::exists(path);
}

// Steps 1-4 shared by the three Open functions: create when missing, open, create the tags
// when the index is missing. False only when the table could not be created or opened.
bool OpenTable(xbase::Table &table, const QString &fileName, bool (*make)(), bool exclusive,
               QString *error)
{
    xbase::SetHideDeleted(true);
    QString path = TablePath(fileName);
    // make runs only for a missing file. An existing one is opened with the fields it has; they
    // are not compared with the lists below.
    if (!QFileInfo::exists(path) && !make()) {
        if (error)
            *error = QStringLiteral("Cannot create the table \"%1\".").arg(path);
        return false;
    }
    try {
        // The caller may pass a table that is still open. Closing it inside the try gives a
        // failure there the same error result.
        table.close();
        table.open(Local(path), exclusive ? xbase::OpenMode::Exclusive : xbase::OpenMode::Shared);
    } catch (const std::exception &e) {
        if (error)
            *error = Message(e);
        return false;
    }
    try {
        // Only an index without a single tag is built; one that has some tags is left as it is.
        if (table.tagCount() == 0)
            table.createTags(TagsForTable(path));
    } catch (const std::exception &) {
        // A failed index build leaves the table open without (some) tags.
    }
    return true;
}

void FinishOpen(xbase::Table &table, const QString &order, const QString &filter)
{
    // The steps run in this order until one throws. The table then stays open, and the Open
    // functions still return true.
    try {
        table.setOrder(order.toStdString());
        table.setFilter(filter.toStdString());
        table.first();
    } catch (const std::exception &) { }
}

} // namespace

const std::vector<FieldDef> &FaxFields()
{
    // Name, type, length and decimals of each field, in file order. They apply when a file is
    // created, so a change here does not alter tables that already exist.
    static const std::vector<FieldDef> fields = {
        { "SUBJECT", 'C', 50, 0 },   { "DATESENT", 'D', 8, 0 },  { "TIMESENT", 'C', 5, 0 },
        { "RECIPIENT", 'C', 35, 0 }, { "PHONE", 'C', 25, 0 },    { "LASTRESULT", 'C', 100, 0 },
        { "FAXDOC", 'C', 12, 0 },    { "FAXCOVER", 'C', 12, 0 }, { "NOTES", 'C', 50, 0 },
        { "CODES", 'C', 25, 0 },     { "ARCHIVED", 'L', 1, 0 },
    };
    return fields;
}

const std::vector<FieldDef> &RecFaxFields()
{
    // PAGES has two digits and no decimals, so it holds at most 99.
    static const std::vector<FieldDef> fields = {
        { "DATEREC", 'D', 8, 0 },  { "TIMEREC", 'C', 5, 0 },  { "FROM", 'C', 20, 0 },
        { "PAGES", 'N', 2, 0 },    { "FAXFILE", 'C', 12, 0 }, { "NOTES", 'C', 60, 0 },
        { "ARCHIVED", 'L', 1, 0 },
    };
    return fields;
}

const std::vector<FieldDef> &PhoneFields()
{
    static const std::vector<FieldDef> fields = { { "NAME", 'C', 35, 0 }, { "PHONE", 'C', 25, 0 } };
    return fields;
}

const std::vector<TagDef> &FaxTags()
{
    // DTOS turns a date into yyyymmdd text, so text order is date order: 19991231 comes before
    // 20000101. Adding TIMESENT orders the faxes of one day. UPPER makes the text tags ignore
    // case, and the last item keeps records marked deleted out of the tag.
    static const std::vector<TagDef> tags = {
        { "DATESENT", "DTOS(DATESENT)+TIMESENT", true, ".not. deleted()" },
        { "SUBJECT", "UPPER(SUBJECT)", false, ".not. deleted()" },
        { "RECIPIENT", "UPPER(RECIPIENT)", false, ".not. deleted()" },
        { "CODES", "UPPER(CODES)", false, ".not. deleted()" },
        { "ARCHIVED", "ARCHIVED", false, ".not. deleted()" },
    };
    return tags;
}

const std::vector<TagDef> &RecFaxTags()
{
    static const std::vector<TagDef> tags = {
        { "DATETIME", "DTOS(DATEREC)+TIMEREC", true, ".not. deleted()" },
        { "FROM", "UPPER(FROM)", true, ".not. deleted()" },
        { "ARCHIVED", "ARCHIVED", false, ".not. deleted()" },
    };
    return tags;
}

const std::vector<TagDef> &PhoneTags()
{
    // The key is not upper-cased, unlike the text tags of the fax tables.
    static const std::vector<TagDef> tags = { { "NAME", "NAME", false, ".not. deleted()" } };
    return tags;
}

const std::vector<TagDef> &TagsForTable(const QString &path)
{
    // The file name alone decides, whatever its folder or case. Any other file gets this empty
    // list, which lives as long as the program because a reference to it is returned.
    static const std::vector<TagDef> none;
    QString name = QFileInfo(path).fileName();
    if (name.compare(FaxTableFile, Qt::CaseInsensitive) == 0)
        return FaxTags();
    if (name.compare(RecFaxTableFile, Qt::CaseInsensitive) == 0)
        return RecFaxTags();
    if (name.compare(PhoneTableFile, Qt::CaseInsensitive) == 0)
        return PhoneTags();
    return none;
}

QString TablePath(const QString &fileName)
{
    // The name is added directly, so HomeFolder() has to end with a separator.
    return ResolvePathCase(HomeFolder() + fileName);
}

QString IndexPathOf(const QString &tablePath)
{
    // Replaces the last three characters, so the path must have a three-letter extension: A.DBF
    // gives A.CDX.
    return tablePath.left(tablePath.size() - 3) + QStringLiteral("CDX");
}

bool MakeFaxDBF()
{
    return MakeTable(FaxTableFile, FaxFields());
}
bool MakeRecFaxDBF()
{
    return MakeTable(RecFaxTableFile, RecFaxFields());
}
bool MakePhoneDBF()
{
    return MakeTable(PhoneTableFile, PhoneFields());
}

bool OpenFaxDBF(xbase::Table &table, const QString &archiveFilter, QString *error)
{
    if (!OpenTable(table, FaxTableFile, &MakeFaxDBF, true, error))
        return false;
    // The caller's filter takes the place of the not-deleted one; the tag's own condition still
    // leaves out deleted records.
    FinishOpen(table, QStringLiteral("DATESENT"), archiveFilter);
    return true;
}

bool OpenRecFaxDBF(xbase::Table &table, QString *error)
{
    if (!OpenTable(table, RecFaxTableFile, &MakeRecFaxDBF, true, error))
        return false;
    FinishOpen(table, QStringLiteral("DATETIME"), NotDeleted);
    return true;
}

bool OpenPhoneDBF(xbase::Table &table, bool exclusive, QString *error)
{
    if (!OpenTable(table, PhoneTableFile, &MakePhoneDBF, exclusive, error))
        return false;
    FinishOpen(table, QStringLiteral("NAME"), NotDeleted);
    return true;
}

bool RebuildTable(xbase::Table &table, const RebuildProgress &progress, QString *error)
{
    try {
        const std::vector<TagDef> &tags = TagsForTable(QString::fromStdString(table.path()));
        // The index is built anew below, so the order is copied first and set again afterwards.
        std::string order = table.orderName();
        // Sent before the work starts, so the step is known before any percentage arrives. An
        // empty progress function is allowed, hence the test at each call.
        if (progress)
            progress(RebuildStep::Pack, 0);
        table.packAndReindex(
                tags,
                [&](int percent) {
                    if (progress)
                        progress(RebuildStep::Pack, percent);
                },
                [&](int percent) {
                    if (progress)
                        progress(RebuildStep::Index, percent);
                });
        table.setOrder(order);
        table.first();
    } catch (const std::exception &e) {
        if (error)
            *error = Message(e);
        return false;
    }
    return true;
}

QString FieldString(const xbase::Table &table, const char *field)
{
    return QString::fromLatin1(table.fieldText(field));
}

void SetFieldString(xbase::Table &table, const char *field, const QString &text)
{
    int index = table.fieldIndex(field);
    // Latin-1 has one byte per character, so cutting bytes to the field length cannot split a
    // character.
    QByteArray bytes = text.toLatin1();
    // Only character fields are cut: a subject of 60 characters keeps its first 50. Text for other
    // types, or for an unknown field, is passed on whole.
    if (index >= 0 && table.fields()[size_t(index)].type == 'C')
        bytes.truncate(table.fields()[size_t(index)].length);
    table.setFieldText(field, std::string_view(bytes.constData(), size_t(bytes.size())));
}
