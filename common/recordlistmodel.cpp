/*
 * Feeds table views from a RecordTable without copying it. setTable() maps each list column to a
 * table field and takes the row count; data() then fetches values through a cache of one row. A
 * change of the table reaches reload() through the table's change handler. Both setTable() and
 * reload() reset the model and drop the cached row, so the views ask for everything again.
 */
#include "recordlistmodel.h"

#include "common/recordtable.h"

#include <QColor>
#include <QDate>
#include <QLocale>
#include <QPointer>

QList<ListColumn> OutgoingColumns()
{
    // The widths are those of the list, not of the fields: SUBJECT starts 20 characters wide over
    // a field of 50.
    return {
        { QStringLiteral("DATESENT"), QObject::tr("Date Sent"), 11, true },
        { QStringLiteral("TIMESENT"), QObject::tr("Time Sent"), 5, true },
        { QStringLiteral("PHONE"), QObject::tr("Fax#"), 15, true },
        { QStringLiteral("RECIPIENT"), QObject::tr("Recipient"), 20, true },
        { QStringLiteral("SUBJECT"), QObject::tr("Subject"), 20, true },
        { QStringLiteral("LASTRESULT"), QObject::tr("Last Attempt"), 20, true },
        { QStringLiteral("FAXDOC"), QStringLiteral("FAXDOC"), 12, false },
        { QStringLiteral("FAXCOVER"), QStringLiteral("FAXCOVER"), 12, false },
        { QStringLiteral("NOTES"), QObject::tr("Notes"), 25, true },
        { QStringLiteral("CODES"), QObject::tr("Codes"), 15, true },
        { QStringLiteral("ARCHIVED"), QStringLiteral("ARCHIVED"), 1, false },
    };
}

QList<ListColumn> ReceivedColumns()
{
    return {
        { QStringLiteral("DATEREC"), QObject::tr("Date Rec'd"), 11, true },
        { QStringLiteral("TIMEREC"), QObject::tr("Time Rec'd"), 5, true },
        { QStringLiteral("FROM"), QObject::tr("From"), 20, true },
        { QStringLiteral("PAGES"), QObject::tr("Pages"), 5, true },
        { QStringLiteral("FAXFILE"), QStringLiteral("FAXFILE"), 12, false },
        { QStringLiteral("NOTES"), QObject::tr("Notes"), 60, true },
        { QStringLiteral("ARCHIVED"), QStringLiteral("ARCHIVED"), 1, false },
    };
}

QList<ListColumn> PhoneBookColumns()
{
    return {
        { QStringLiteral("NAME"), QObject::tr("Name"), 50, true },
        { QStringLiteral("PHONE"), QObject::tr("Fax #"), 25, true },
    };
}

RecordListModel::RecordListModel(QList<ListColumn> columns, QObject *parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns))
{
    // One entry per column from the start, because setTable() writes into this list by position.
    m_fieldOfColumn.fill(-1, m_columns.size());
}

void RecordListModel::setTable(RecordTable *table)
{
    beginResetModel();
    // The old table must still exist here. Its handler is removed so that its later changes do not
    // reload a model that shows another table.
    if (m_table)
        m_table->setChangeHandler({});
    m_table = table;
    // Whoever changes the table, the list follows; a model gone first is not called.
    if (table)
        table->setChangeHandler([model = QPointer<RecordListModel>(this)] {
            if (model)
                model->reload();
        });
    // Looked up apart from the columns, so isArchived() does not depend on which columns the list
    // has.
    m_archivedField = table ? table->fieldIndex(QStringLiteral("ARCHIVED")) : -1;
    for (int c = 0; c < m_columns.size(); ++c)
        m_fieldOfColumn[c] = table ? table->fieldIndex(m_columns[c].field) : -1;
    m_rows = table ? table->rowCount() : 0;
    m_cachedRow = -1;
    endResetModel();
}

// Gives a position in the column list, hidden columns included, not a field index of the table.
int RecordListModel::columnOfField(const QString &field) const
{
    for (int c = 0; c < m_columns.size(); ++c)
        if (m_columns[c].field.compare(field, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

void RecordListModel::reload()
{
    beginResetModel();
    m_rows = m_table ? m_table->rowCount() : 0;
    m_cachedRow = -1;
    endResetModel();
}

const QList<QVariant> &RecordListModel::rowValues(int row) const
{
    // Views ask cell by cell and role by role, so a row is read whole once and kept until another
    // is wanted. The returned reference changes its contents with the next row read.
    if (row != m_cachedRow) {
        m_cachedValues.clear();
        m_cachedValues.reserve(m_columns.size() + 1);
        for (int field : m_fieldOfColumn)
            m_cachedValues.append(field >= 0 ? m_table->value(row, field) : QVariant());
        // One value more than there are columns: the archived flag comes last, where isArchived()
        // takes it. The phone book has two columns and no such field, so its third value is false.
        m_cachedValues.append(m_archivedField >= 0 ? m_table->value(row, m_archivedField)
                                                   : QVariant(false));
        m_cachedRow = row;
    }
    return m_cachedValues;
}

bool RecordListModel::isArchived(int row) const
{
    if (!m_table || row < 0 || row >= m_rows)
        return false;
    return rowValues(row).constLast().toBool();
}

int RecordListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int RecordListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant RecordListModel::data(const QModelIndex &index, int role) const
{
    if (!m_table || !index.isValid() || index.row() >= m_rows)
        return {};
    switch (role) {
    case Qt::DisplayRole: {
        const QVariant value = rowValues(index.row()).at(index.column());
        // An empty date field gives an invalid date, which shows as a blank cell.
        if (value.typeId() == QMetaType::QDate) {
            const QDate date = value.toDate();
            return date.isValid() ? QLocale().toString(date, QLocale::ShortFormat) : QString();
        }
        if (value.typeId() == QMetaType::Bool)
            return value.toBool() ? QStringLiteral("T") : QStringLiteral("F");
        return value;
    }
    case Qt::TextAlignmentRole:
        // The type of the value decides, so a numeric field such as PAGES goes to the right
        // without being named here.
        if (rowValues(index.row()).at(index.column()).typeId() == QMetaType::Int)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::ForegroundRole:
        if (isArchived(index.row()))
            return QColor(Qt::red);
        return {};
    default:
        return {};
    }
}

QVariant RecordListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0
        && section < m_columns.size())
        return m_columns[section].title;
    return QAbstractTableModel::headerData(section, orientation, role);
}
