#include "listpane.h"

#include "common/settings.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QScopedValueRollback>
#include <QTableView>

ListPane::ListPane(TableId tableId, QList<ListColumn> columns, QList<SortChoice> sorts,
                   QWidget *parent)
    : QObject(parent),
      m_tableId(tableId),
      m_sorts(std::move(sorts)),
      m_model(new RecordListModel(std::move(columns), this)),
      m_view(new QTableView(parent)),
      m_sortMenu(new QMenu(parent)),
      m_sortGroup(new QActionGroup(this))
{
    Q_ASSERT(!m_sorts.isEmpty());
    buildView();
    for (const SortChoice &sort : std::as_const(m_sorts)) {
        QAction *entry =
                m_sortMenu->addAction(sort.text, this, [this, tag = sort.tag] { chooseSort(tag); });
        entry->setCheckable(true);
        entry->setData(sort.tag);
        m_sortGroup->addAction(entry);
    }
    tick(m_sorts.first().tag);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &ListPane::rowChanged);
    // The view and its selection take the reset first (they were connected first); the pane
    // then puts the current record back.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { m_resetting = true; });
    connect(m_model, &QAbstractItemModel::modelReset, this, &ListPane::settle);
}

ListPane::~ListPane()
{
    close();
}

void ListPane::buildView()
{
    QTableView *grid = m_view;
    grid->setModel(m_model);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setTabKeyNavigation(false);
    grid->setAlternatingRowColors(true);
    grid->setShowGrid(true);
    grid->setWordWrap(false);
    grid->setCornerButtonEnabled(false);
    // Archived records take their red from the model; the text of the selected row is white,
    // archived or not.
    QPalette palette = grid->palette();
    palette.setColor(QPalette::HighlightedText, Qt::white);
    grid->setPalette(palette);
    // Selected rows show the current record, so the list needs no indicator column.
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setMinimumSectionSize(grid->fontMetrics().height() + 4);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 8);
    grid->horizontalHeader()->setSectionsMovable(true);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid->horizontalHeader()->setStretchLastSection(true);
    // Widths in characters are measured in digits, the widest common characters, and never
    // narrower than the column's title.
    const QFontMetrics metrics = grid->fontMetrics();
    const QFontMetrics titleMetrics(grid->horizontalHeader()->font());
    const QList<ListColumn> &columns = m_model->columns();
    for (int c = 0; c < columns.size(); ++c) {
        grid->setColumnHidden(c, !columns[c].visible);
        const int text =
                metrics.horizontalAdvance(QString(columns[c].displayWidth, QLatin1Char('0')));
        grid->setColumnWidth(c,
                             qMax(text, titleMetrics.horizontalAdvance(columns[c].title) + 8) + 12);
    }
}

bool ListPane::open(const QString &order)
{
    close();
    m_table = OpenRecordTable(m_tableId, true);
    if (!m_table)
        return false;
    m_table->setOrder(order);
    m_table->setFilter(ArchiveFilter);
    m_model->setTable(m_table.get());
    return true;
}

bool ListPane::reopen()
{
    const QString order = m_table ? m_table->order() : QString();
    m_view->setUpdatesEnabled(false);
    const bool opened = open(order);
    m_view->setUpdatesEnabled(true);
    return opened;
}

void ListPane::close()
{
    m_model->setTable(nullptr);
    m_table.reset();
}

int ListPane::currentRow() const
{
    if (!m_table || m_model->rowCount() == 0)
        return -1;
    const QModelIndex current = m_view->currentIndex();
    return current.isValid() ? current.row() : 0;
}

int ListPane::currentRecord() const
{
    const int row = currentRow();
    return row >= 0 ? m_table->recordNumber(row) : 0;
}

bool ListPane::currentIsArchived() const
{
    const int row = currentRow();
    return row >= 0 && m_model->isArchived(row);
}

QVariant ListPane::currentValue(const QString &field) const
{
    const int row = currentRow();
    return row >= 0 ? m_table->value(row, field) : QVariant();
}

void ListPane::goToFirst()
{
    if (m_model->rowCount() > 0)
        m_view->setCurrentIndex(m_model->index(0, 0));
    m_currentRecord = currentRecord();
}

void ListPane::goToRecord(int recordNumber)
{
    // A list without its table goes to the record when it has the table again.
    if (!m_table || !m_model->table()) {
        m_currentRecord = recordNumber;
        return;
    }
    const int row = recordNumber > 0 ? m_table->rowOfRecord(recordNumber) : -1;
    if (row < 0 || row >= m_model->rowCount()) {
        goToFirst();
        return;
    }
    const QModelIndex index = m_model->index(row, qMax(m_view->currentIndex().column(), 0));
    m_view->setCurrentIndex(index);
    m_view->scrollTo(index);
    m_currentRecord = recordNumber;
}

void ListPane::rowChanged(const QModelIndex &current)
{
    if (m_resetting)
        return;
    if (current.isValid() && m_table)
        m_currentRecord = m_table->recordNumber(current.row());
    emit currentChanged();
}

// After every reset of the model: the order follows the records, the record that was current
// is current again, and the window hears of it once.
void ListPane::settle()
{
    if (m_settling)
        return; // the reload of followRecords(); the outer call goes on
    if (!m_model->table()) {
        // Closed or suspended: the record is kept for when the table comes back.
        m_resetting = false;
        return;
    }
    {
        const QScopedValueRollback<bool> settling(m_settling, true);
        followRecords();
        goToRecord(m_currentRecord);
        m_resetting = false;
    }
    emit currentChanged();
}

void ListPane::reload()
{
    m_model->reload();
}

void ListPane::setOrder(const QString &tag)
{
    if (!tag.isEmpty())
        tick(tag);
    if (!m_table)
        return;
    m_table->setOrder(tag);
    m_model->reload();
}

void ListPane::setFilter(const QString &filter)
{
    if (!m_table)
        return;
    m_table->setFilter(filter);
    m_model->reload();
}

// An empty list shows in natural order; the default order comes back with the first record.
void ListPane::followRecords()
{
    const bool any = m_model->rowCount() > 0;
    if (!any && !m_table->order().isEmpty()) {
        m_table->setOrder(QString());
        m_model->reload();
    } else if (any && m_table->order().isEmpty()) {
        setOrder(m_sorts.first().tag);
    }
}

void ListPane::suspend()
{
    m_view->setUpdatesEnabled(false);
    m_model->setTable(nullptr);
}

void ListPane::resume()
{
    m_model->setTable(m_table.get());
    m_view->setUpdatesEnabled(true);
}

void ListPane::chooseSort(const QString &tag)
{
    if (m_sortAllowed && !m_sortAllowed()) {
        QApplication::beep();
        tick(m_tickedTag); // the tick stays where it was
        return;
    }
    setOrder(tag);
}

void ListPane::tick(const QString &tag)
{
    m_tickedTag = tag;
    for (QAction *entry : m_sortGroup->actions())
        if (entry->data().toString() == tag)
            entry->setChecked(true);
}

void ShowArchivedFaxes(bool show, std::initializer_list<ListPane *> lists)
{
    ArchiveFilter = show ? QString() : QStringLiteral(".not. ARCHIVED");
    for (ListPane *list : lists)
        list->setFilter(ArchiveFilter);
}
