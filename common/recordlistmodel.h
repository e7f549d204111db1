#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QVariant>

class RecordTable;

// A list column: the table field it shows, its title and its width in characters. Hidden
// columns are part of the list (and of the saved layout) but not shown.
struct ListColumn
{
    QString field;
    QString title;
    int displayWidth = 10;
    bool visible = true;
};

// The list columns of the outgoing faxes, the received faxes and the phone book, in their
// initial order.
QList<ListColumn> OutgoingColumns();
QList<ListColumn> ReceivedColumns();
QList<ListColumn> PhoneBookColumns();

// The rows of a table in its current order and filter, read as they are painted: the model
// never holds more than the row it last read, so a table of any size opens at once. Every change
// of the table's records resets the model, so views over it always show the table as it is.
class RecordListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    RecordListModel(QList<ListColumn> columns, QObject *parent = nullptr);

    // The table shown (nullptr for none). The model does not own it.
    void setTable(RecordTable *table);
    RecordTable *table() const { return m_table; }
    const QList<ListColumn> &columns() const { return m_columns; }
    int columnOfField(const QString &field) const;

    // Call after the table's order or filter changed; changes of records reload by themselves.
    void reload();

    bool isArchived(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    const QList<QVariant> &rowValues(int row) const;

    QList<ListColumn> m_columns;
    QList<int> m_fieldOfColumn; // table field index per column, -1 when the table lacks it
    int m_archivedField = -1;
    RecordTable *m_table = nullptr;
    int m_rows = 0;
    mutable int m_cachedRow = -1;
    mutable QList<QVariant> m_cachedValues;
};
