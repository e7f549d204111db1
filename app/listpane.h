#pragma once

#include "common/recordlistmodel.h"
#include "common/recordtable.h"

#include <QObject>

#include <functional>
#include <memory>

class QActionGroup;
class QMenu;
class QTableView;
class QWidget;

// One entry of a list's sort menu: its text and the index tag it orders by.
struct SortChoice
{
    QString text;
    QString tag;
};

// One fax list of the main window: its table (owned here), the model over it, the view, the
// sort menu, and the order the list takes when records appear in it. The current record is
// kept by record number: when the table changes, whoever changed it, the same record stays
// current (the first row when it left the list).
class ListPane : public QObject
{
    Q_OBJECT

public:
    // The first sort choice is the list's default order.
    ListPane(TableId tableId, QList<ListColumn> columns, QList<SortChoice> sorts, QWidget *parent);
    ~ListPane() override;

    QTableView *view() const { return m_view; }
    QMenu *sortMenu() const { return m_sortMenu; }
    RecordListModel *model() const { return m_model; }
    RecordTable *table() const { return m_table.get(); }

    // Opens the table exclusively in the given order; false when it cannot be opened.
    bool open(const QString &order);
    // Closes and opens the table again, keeping the current record, the order and the filter,
    // after records were added by other paths. False when it cannot be opened again.
    bool reopen();
    void close();

    // Row of the current record, or -1 when the list has none.
    int currentRow() const;
    bool hasCurrent() const { return currentRow() >= 0; }
    // Record number of the current record, or 0.
    int currentRecord() const;
    bool currentIsArchived() const;
    QVariant currentValue(const QString &field) const;

    void goToFirst();
    // Makes the record current, or the first row when the list does not show it. The window
    // calls it with the record a command made; the table has told the model of it by then.
    void goToRecord(int recordNumber);

    // Reads the list again (the model reads itself again after changes of records).
    void reload();
    // Orders the list by an index tag (empty: natural order) and ticks its sort entry.
    void setOrder(const QString &tag);
    void setFilter(const QString &filter);

    // The list lets go of its table while another step works on the file (a rebuild lets window
    // events run between steps, and a list must not read a table half-way through its pack),
    // and takes it back at the record that was current.
    void suspend();
    void resume();

    // Asked before a sort entry takes effect; when it says no, the entry only beeps.
    void setSortAllowed(std::function<bool()> allowed) { m_sortAllowed = std::move(allowed); }

signals:
    // The current record moved, or the list was read again (its values may differ): whatever
    // follows the current record derives itself again.
    void currentChanged();

private:
    void buildView();
    void chooseSort(const QString &tag);
    void tick(const QString &tag);
    void rowChanged(const QModelIndex &current);
    void settle();
    void followRecords();

    TableId m_tableId;
    QList<SortChoice> m_sorts;
    std::unique_ptr<RecordTable> m_table;
    RecordListModel *m_model;
    QTableView *m_view;
    QMenu *m_sortMenu;
    QActionGroup *m_sortGroup;
    std::function<bool()> m_sortAllowed;
    QString m_tickedTag;
    // The current record by its number, which stays with it when the list is read again and
    // rows move; kept while the list is closed or suspended.
    int m_currentRecord = 0;
    bool m_resetting = false;
    bool m_settling = false;
};

// Shows or hides archived faxes in the lists: sets ArchiveFilter and applies it to each.
void ShowArchivedFaxes(bool show, std::initializer_list<ListPane *> lists);
