#include "listpane.h"

#include "common/settings.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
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
            &ListPane::currentChanged);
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
    goToFirst();
    return true;
}

bool ListPane::reopen()
{
    const int record = currentRecord();
    const QString order = m_table ? m_table->order() : QString();
    m_view->setUpdatesEnabled(false);
    close();
    QCoreApplication::processEvents();
    const bool opened = open(order);
    if (opened)
        goToRecord(record);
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
}

void ListPane::goToRecord(int recordNumber)
{
    if (!m_table)
        return;
    const int row = recordNumber > 0 ? m_table->rowOfRecord(recordNumber) : -1;
    if (row < 0) {
        goToFirst();
        return;
    }
    const QModelIndex index = m_model->index(row, qMax(m_view->currentIndex().column(), 0));
    m_view->setCurrentIndex(index);
    m_view->scrollTo(index);
}

void ListPane::reload()
{
    const int record = currentRecord();
    m_model->reload();
    goToRecord(record);
}

void ListPane::setOrder(const QString &tag)
{
    if (!tag.isEmpty())
        tick(tag);
    if (!m_table)
        return;
    const int record = currentRecord();
    m_table->setOrder(tag);
    m_model->reload();
    goToRecord(record);
}

void ListPane::setFilter(const QString &filter)
{
    if (!m_table)
        return;
    m_table->setFilter(filter);
    reload();
}

void ListPane::followRecords()
{
    if (!m_table)
        return;
    const bool current = hasCurrent();
    if (!current && !m_table->order().isEmpty()) {
        m_table->setOrder(QString());
        m_model->reload();
    } else if (current && m_table->order().isEmpty()) {
        setOrder(m_sorts.first().tag);
        goToFirst();
    }
}

void ListPane::suspend()
{
    m_suspendedRecord = currentRecord();
    m_view->setUpdatesEnabled(false);
    m_model->setTable(nullptr);
}

void ListPane::resume()
{
    m_model->setTable(m_table.get());
    goToRecord(m_suspendedRecord);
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
    emit orderChosen();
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
