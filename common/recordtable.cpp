/*
 * Finds fields by name and opens tables, through the opener that was set or else from the xBase
 * files.
 */
#include "recordtable.h"

#include "common/xbaserecordtable.h"

namespace {

TableOpener &tableOpener()
{
    // Built on first use, so it is ready even for calls made during static initialisation.
    static TableOpener opener;
    return opener;
}

} // namespace

int RecordTable::fieldIndex(const QString &name) const
{
    const QStringList names = fieldNames();
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void SetTableOpener(TableOpener opener)
{
    tableOpener() = std::move(opener);
}

std::unique_ptr<RecordTable> OpenRecordTable(TableId table, bool exclusive)
{
    if (tableOpener())
        return tableOpener()(table, exclusive);
    return OpenXbaseRecordTable(table, exclusive);
}
