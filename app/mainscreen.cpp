#include "mainscreen.h"

#include "common/recordlistmodel.h"
#include "app/hints.h"
#include "app/preferences.h"
#include "app/rebuildind.h"
#include "app/splashform.h"
#include "common/folders.h"
#include "common/phonebook.h"
#include "common/settings.h"
#include "common/uihelpers.h"
#include "platform/helpwindow.h"
#include "platform/waveplayer.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString ArchiveHint = QStringLiteral(
    "Archive this fax [CTRL+A]\n(This makes the fax invisible, but does not\ndelete it. You can view archived "
    "faxes by\ntoggling the File..Show Archived Faxes menu)");
// Out.gcs starts with the width of the record indicator column of the list's original form;
// the current row is shown by its selection here, but the file keeps the line.
constexpr int IndicatorColumnWidth = 11;
const QString UnarchiveHint = QStringLiteral("Unarchive this fax [CTRL+A]");

// Archived faxes are drawn in red, or in white while selected.
class ArchivedRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const auto *model = qobject_cast<const RecordListModel *>(index.model());
        if (model && model->isArchived(index.row())) {
            option->palette.setColor(QPalette::Text, Qt::red);
            option->palette.setColor(QPalette::HighlightedText, Qt::white);
        }
    }
};

QIcon icon(const char *name)
{
    return QIcon(QStringLiteral(":/icons/%1.png").arg(QLatin1String(name)));
}

QToolButton *toolButton(QWidget *parent, const QString &text, const char *iconName, const QString &hint)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setIcon(icon(iconName));
    button->setToolTip(hint);
    button->setIconSize(QSize(32, 32));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setMinimumWidth(64);
    return button;
}

int rowOf(const QTableView *grid)
{
    const QModelIndex current = grid->currentIndex();
    if (!grid->model() || grid->model()->rowCount() == 0)
        return -1;
    return current.isValid() ? current.row() : 0;
}

} // namespace

TMainScreen::TMainScreen(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainScreen"));
    setWindowTitle(QStringLiteral("Varnelion"));
    setWindowIcon(QIcon(ProductLogo(64)));
    FaxModel = new RecordListModel(OutgoingColumns(), this);
    RecModel = new RecordListModel(ReceivedColumns(), this);
    buildToolBar();
    buildLists();
    buildMenus();
    resize(1000, 640);
    FormCreate();
}

TMainScreen::~TMainScreen()
{
    closeTables();
}

void TMainScreen::buildToolBar()
{
    auto *bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("ToolBar"));
    bar->setAutoFillBackground(true);
    bar->setFrameShape(QFrame::NoFrame);
    QPalette grey = bar->palette();
    grey.setColor(QPalette::Window, grey.color(QPalette::Window).darker(106));
    bar->setPalette(grey);

    Newbutton = toolButton(bar, tr("&New"), "document-new", tr("Create a new cover sheet fax [CTRL+N]"));
    AddCoverButton = toolButton(bar, tr("Add C&over"), "mail-attachment",
                                tr("Add a cover sheet to the current fax [CTRL+O]"));
    AddCoverButton->setEnabled(false);
    EditButton = toolButton(bar, tr("&Edit"), "accessories-text-editor", tr("Edit the current fax [CTRL+E]"));
    CloneButton = toolButton(bar, tr("&Clone"), "edit-copy", tr("Make a copy of the current fax [CTRL+C]"));
    ForwardButton = toolButton(bar, tr("For&ward"), "mail-forward",
                               tr("Forward the current received fax to the outgoing faxes"));
    DeleteButton = toolButton(bar, tr("&Delete"), "edit-delete", tr("Delete the current fax [CTRL+D]"));
    Archivebutton = toolButton(bar, tr("&Archive"), "emblem-package", ArchiveHint);
    OrderButton = toolButton(bar, tr("Sor&t"), "view-sort-ascending", tr("Choose the order of the list"));
    OrderButton->setPopupMode(QToolButton::InstantPopup);
    SendButton = toolButton(bar, tr("&Send"), "mail-send", tr("Send the current fax [CTRL+S]"));
    ReceiveButton = toolButton(bar, tr("&Receive"), "call-start", tr("Start receiving faxes"));
    ButtonviewPrint = toolButton(bar, tr("&View"), "document-print-preview",
                                 tr("View or print the current fax [CTRL+V]"));
    Exitbutton = toolButton(bar, tr("E&xit"), "application-exit", tr("Close the program [CTRL+X]"));
    ForwardButton->setVisible(false);

    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(2);
    auto separator = [bar, layout] {
        auto *line = new QFrame(bar);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        layout->addSpacing(4);
        layout->addWidget(line);
        layout->addSpacing(4);
    };
    layout->addWidget(Newbutton);
    layout->addWidget(AddCoverButton);
    layout->addWidget(EditButton);
    // Clone and Forward share one place: only the one of the current tab shows.
    layout->addWidget(CloneButton);
    layout->addWidget(ForwardButton);
    layout->addWidget(DeleteButton);
    layout->addWidget(Archivebutton);
    separator();
    layout->addWidget(OrderButton);
    separator();
    layout->addWidget(SendButton);
    layout->addWidget(ReceiveButton);
    layout->addWidget(ButtonviewPrint);
    layout->addStretch();
    layout->addWidget(Exitbutton);

    connect(Newbutton, &QToolButton::clicked, this, &TMainScreen::NewbuttonClick);
    connect(AddCoverButton, &QToolButton::clicked, this, &TMainScreen::AddCoverButtonClick);
    connect(EditButton, &QToolButton::clicked, this, &TMainScreen::EditButtonClick);
    connect(CloneButton, &QToolButton::clicked, this, &TMainScreen::CloneButtonClick);
    connect(ForwardButton, &QToolButton::clicked, this, &TMainScreen::ForwardButtonClick);
    connect(DeleteButton, &QToolButton::clicked, this, &TMainScreen::DeleteButtonClick);
    connect(Archivebutton, &QToolButton::clicked, this, &TMainScreen::ArchivebuttonClick);
    connect(SendButton, &QToolButton::clicked, this, &TMainScreen::SendButtonClick);
    connect(ReceiveButton, &QToolButton::clicked, this, &TMainScreen::ReceiveButtonClick);
    connect(ButtonviewPrint, &QToolButton::clicked, this, &TMainScreen::ButtonviewPrintClick);
    connect(Exitbutton, &QToolButton::clicked, this, &QWidget::close);

    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar);
    setCentralWidget(central);
}

QTableView *TMainScreen::makeGrid(RecordListModel *model)
{
    auto *grid = new QTableView(this);
    grid->setModel(model);
    grid->setItemDelegate(new ArchivedRowDelegate(grid));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setTabKeyNavigation(false);
    grid->setAlternatingRowColors(true);
    grid->setShowGrid(true);
    grid->setWordWrap(false);
    grid->setCornerButtonEnabled(false);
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
    const QList<ListColumn> &columns = model->columns();
    for (int c = 0; c < columns.size(); ++c) {
        grid->setColumnHidden(c, !columns[c].visible);
        const int text = metrics.horizontalAdvance(QString(columns[c].displayWidth, QLatin1Char('0')));
        grid->setColumnWidth(c, qMax(text, titleMetrics.horizontalAdvance(columns[c].title) + 8) + 12);
    }
    return grid;
}

void TMainScreen::buildLists()
{
    FaxGrid = makeGrid(FaxModel);
    RecFaxGrid = makeGrid(RecModel);
    FaxGrid->setObjectName(QStringLiteral("FaxGrid"));
    RecFaxGrid->setObjectName(QStringLiteral("RecFaxGrid"));
    Notebook1 = new QStackedWidget(this);
    Notebook1->addWidget(FaxGrid);
    Notebook1->addWidget(RecFaxGrid);

    TabSet1 = new QTabBar(this);
    TabSet1->setShape(QTabBar::RoundedSouth);
    TabSet1->setDrawBase(false);
    TabSet1->setExpanding(false);
    TabSet1->addTab(tr("Out&going Faxes"));
    TabSet1->addTab(tr("&Incoming Faxes"));
    TabSet1->setFocusPolicy(Qt::NoFocus);

    Status = new QLabel(this);
    Status->setObjectName(QStringLiteral("Status"));
    Status->setFrameShape(QFrame::StyledPanel);
    Status->setContentsMargins(8, 3, 8, 3);
    Status->hide();

    auto *column = qobject_cast<QVBoxLayout *>(centralWidget()->layout());
    auto *body = new QVBoxLayout;
    body->setContentsMargins(8, 6, 8, 6);
    body->setSpacing(0);
    body->addWidget(Notebook1, 1);
    body->addWidget(TabSet1, 0, Qt::AlignLeft);
    column->addLayout(body, 1);
    column->addWidget(Status);

    connect(TabSet1, &QTabBar::currentChanged, this, &TMainScreen::TabSet1Click);
    connect(FaxGrid, &QTableView::doubleClicked, this, [this] {
        if (EditButton->isEnabled())
            EditButtonClick();
    });
    connect(FaxGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TMainScreen::FaxDataChange);
    connect(RecFaxGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { SetArchiveCaptions(); });

    auto *nextTab = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    connect(nextTab, &QShortcut::activated, this, [this] { TabSet1->setCurrentIndex(1 - TabSet1->currentIndex()); });
}

void TMainScreen::buildMenus()
{
    QMenu *file = menuBar()->addMenu(tr("&File"));
    auto mirror = [this, file](const QString &text, QToolButton *button, QKeySequence key = {}) {
        QAction *action = file->addAction(text);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        action->setIcon(button->icon());
        connect(action, &QAction::triggered, button, [button] {
            if (button->isEnabled())
                button->click();
        });
        return action;
    };
    mnuNew = mirror(tr("&New Cover Sheet"), Newbutton, QKeySequence(Qt::CTRL | Qt::Key_N));
    mnuAddCover = mirror(tr("Add C&over Sheet"), AddCoverButton, QKeySequence(Qt::CTRL | Qt::Key_O));
    mnuEdit = mirror(tr("&Edit"), EditButton, QKeySequence(Qt::CTRL | Qt::Key_E));
    mnuClone = mirror(tr("&Clone"), CloneButton, QKeySequence(Qt::CTRL | Qt::Key_C));
    mnuDelete = mirror(tr("&Delete"), DeleteButton, QKeySequence(Qt::CTRL | Qt::Key_D));
    mnuArchive = mirror(tr("&Archive"), Archivebutton, QKeySequence(Qt::CTRL | Qt::Key_A));
    mnuForward = mirror(tr("For&ward Received Fax"), ForwardButton);
    mnuShowArchived = file->addAction(tr("S&how Archived Faxes"), this, &TMainScreen::mnuShowArchivedClick);
    mnuShowArchived->setCheckable(true);
    file->addSeparator();
    mnuSend = mirror(tr("&Send Fax"), SendButton, QKeySequence(Qt::CTRL | Qt::Key_S));
    mnuReceive = mirror(tr("&Receive Fax"), ReceiveButton, QKeySequence(Qt::CTRL | Qt::Key_R));
    mnuViewPrint = mirror(tr("&View/Print Fax"), ButtonviewPrint, QKeySequence(Qt::CTRL | Qt::Key_V));
    mnuModemReset = file->addAction(tr("&Modem Reset"), this, &TMainScreen::mnuModemResetClick);
    file->addSeparator();
    mnuPhoneBook = file->addAction(icon("address-book-new"), tr("&Phone Book"), this, &TMainScreen::mnuPhoneBookClick);
    mnuPhoneBook->setToolTip(tr("Create or modify phone book entries"));
    mnuRebuildIndexes = file->addAction(icon("view-refresh"), tr("Rebuild &Indexes"), this,
                                        &TMainScreen::mnuRebuildIndexesClick);
    mnuRebuildIndexes->setToolTip(tr("Do this every 2 weeks "));
    mnuPreferences = file->addAction(icon("preferences-system"), tr("P&references"), this,
                                     &TMainScreen::mnuPreferencesClick);
    file->addSeparator();
    mnuExit = file->addAction(icon("application-exit"), tr("E&xit"), this, &QWidget::close);
    mnuExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    file->setToolTipsVisible(true);

    QMenu *help = menuBar()->addMenu(tr("&Help"));
    mnuContents = help->addAction(icon("help-browser"), tr("&Contents"), this, [] { ShowHelp(HelpContext::Contents); });
    mnuAbout = help->addAction(icon("help-about"), tr("&About"), this, &TMainScreen::About1Click);
    mnuTroubleshooting = help->addAction(tr("&Troubleshooting Tips"), this,
                                         [] { ShowHelp(HelpContext::TroubleshootingTips); });
    help->addSeparator();
    mnuShowHints = help->addAction(tr("&Show Hints"), this, &TMainScreen::mnuShowHintsClick);
    mnuShowHints->setCheckable(true);
    mnuShowHints->setChecked(true);

    FaxSortMenu = new QMenu(this);
    auto *faxSorts = new QActionGroup(this);
    mnuSortDateSent = FaxSortMenu->addAction(tr("&Date Sent"), this,
                                             [this] { setFaxOrder(QStringLiteral("DATESENT"), mnuSortDateSent); });
    mnuSortSubject = FaxSortMenu->addAction(tr("&Subject"), this,
                                            [this] { setFaxOrder(QStringLiteral("SUBJECT"), mnuSortSubject); });
    mnuSortRecipient = FaxSortMenu->addAction(tr("&Recipient"), this,
                                              [this] { setFaxOrder(QStringLiteral("RECIPIENT"), mnuSortRecipient); });
    for (QAction *a : {mnuSortDateSent, mnuSortSubject, mnuSortRecipient}) {
        a->setCheckable(true);
        faxSorts->addAction(a);
    }
    mnuSortDateSent->setChecked(true);

    RecSortMenu = new QMenu(this);
    auto *recSorts = new QActionGroup(this);
    mnuSortDateReceived = RecSortMenu->addAction(tr("Date Received"), this,
                                                 [this] { setRecOrder(QStringLiteral("DATETIME"), mnuSortDateReceived); });
    mnuSortFrom = RecSortMenu->addAction(tr("From"), this, [this] { setRecOrder(QStringLiteral("FROM"), mnuSortFrom); });
    for (QAction *a : {mnuSortDateReceived, mnuSortFrom}) {
        a->setCheckable(true);
        recSorts->addAction(a);
    }
    mnuSortDateReceived->setChecked(true);
    OrderButton->setMenu(FaxSortMenu);
}

void TMainScreen::FormCreate()
{
    FirstActivation = true;
    ArchiveFilter = QStringLiteral(".not. archived");
    Notebook1->setCurrentIndex(0);

    FaxTable = OpenRecordTable(TableId::Outgoing, true);
    if (FaxTable) {
        FaxTable->setOrder(QStringLiteral("DATESENT"));
        FaxModel->setTable(FaxTable.get());
        goToFirst(FaxGrid);
    } else {
        ShowInformation(tr("Unable to open/create the FAX datafile - closing program"));
        PostMessage(CloseProgramMessage);
    }
    RecTable = OpenRecordTable(TableId::Received, true);
    if (!RecTable) {
        ShowInformation(tr("Unable to open/create the FAX RECEIVE datafile - closing program"));
        PostMessage(CloseProgramMessage);
        return;
    }
    if (FaxTable) {
        FaxTable->setFilter(ArchiveFilter);
        FaxModel->reload();
        goToFirst(FaxGrid);
    }
    RecTable->setFilter(ArchiveFilter);
    RecModel->setTable(RecTable.get());
    goToFirst(RecFaxGrid);

    PortNeverSet = false;
    ReadSettings();
    if (ProgramSettings.ComPort == -1) {
        PortNeverSet = true;
        ProgramSettings.ComPort = 0;
    }
    FaxIncoming = false;
    ReceiveModeOn = false;
    CreateWorkFolders();

    mnuShowHints->setChecked(ProgramSettings.ShowHints);
    SetHintsEnabled(ProgramSettings.ShowHints);
}

void TMainScreen::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_firstShow) {
        m_firstShow = false;
        RestorePlacement(this);
        QTimer::singleShot(0, this, &TMainScreen::firstActivation);
    }
}

bool TMainScreen::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate && !FirstActivation)
        FormActivate();
    return QMainWindow::event(event);
}

void TMainScreen::FormActivate()
{
    if (m_closed)
        return;
    ProcessExtraPDFaxFiles();
    SetButtons();
}

void TMainScreen::firstActivation()
{
    if (m_closed || !FirstActivation)
        return;
    const int rememberedRecord = ProcessExtraPDFaxFiles() > 0 && currentFaxRow() >= 0
        ? FaxTable->recordNumber(currentFaxRow())
        : 0;
    raise();
    activateWindow();
    QCoreApplication::processEvents();
    if (m_closed)
        return;
    if (PortNeverSet)
        mnuPreferencesClick();
    if (rememberedRecord)
        goToRecord(FaxGrid, FaxModel, rememberedRecord);
    SetButtons();
    LoadGridOrders(QStringLiteral("Out"));
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && isVisible())
            FormActivate();
    });
    WriteHandOverFile();
    FirstActivation = false;
}

void TMainScreen::wakeUp()
{
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
    if (!FirstActivation)
        FormActivate();
}

int TMainScreen::ProcessExtraPDFaxFiles()
{
    return 0;
}

void TMainScreen::WriteHandOverFile()
{
}

int TMainScreen::currentFaxRow() const
{
    return FaxTable ? rowOf(FaxGrid) : -1;
}

int TMainScreen::currentRecRow() const
{
    return RecTable ? rowOf(RecFaxGrid) : -1;
}

bool TMainScreen::currentFaxHasNoCover() const
{
    const int row = currentFaxRow();
    return row >= 0 && FaxTable->value(row, QStringLiteral("FAXCOVER")).toString().isEmpty();
}

void TMainScreen::SetButtons()
{
    if (m_closed)
        return;
    const bool out = currentFaxRow() >= 0;
    const bool in = currentRecRow() >= 0;
    const bool rx = ReceiveModeOn;

    OrderButton->setEnabled(true);
    if (TabSet1->currentIndex() == 0) {
        CloneButton->setVisible(true);
        CloneButton->setEnabled(out);
        ForwardButton->setVisible(false);
        ForwardButton->setEnabled(false);
        SendButton->setEnabled(out && !rx);
        Newbutton->setEnabled(true);
        DeleteButton->setEnabled(out);
        EditButton->setEnabled(out);
        ButtonviewPrint->setEnabled(out);
        AddCoverButton->setEnabled(out && !rx && currentFaxHasNoCover());
    } else {
        CloneButton->setVisible(false);
        CloneButton->setEnabled(false);
        ForwardButton->setVisible(true);
        ForwardButton->setEnabled(in);
        SendButton->setEnabled(false);
        Newbutton->setEnabled(false);
        AddCoverButton->setEnabled(false);
        EditButton->setEnabled(in);
        DeleteButton->setEnabled(in);
        ButtonviewPrint->setEnabled(in);
    }
    Archivebutton->setEnabled(DeleteButton->isEnabled());

    mnuForward->setEnabled(ForwardButton->isEnabled());
    mnuNew->setEnabled(Newbutton->isEnabled());
    mnuAddCover->setEnabled(AddCoverButton->isEnabled());
    mnuViewPrint->setEnabled(ButtonviewPrint->isEnabled());
    mnuDelete->setEnabled(DeleteButton->isEnabled());
    mnuEdit->setEnabled(EditButton->isEnabled());
    mnuArchive->setEnabled(Archivebutton->isEnabled());
    mnuClone->setEnabled(CloneButton->isEnabled());
    mnuSend->setEnabled(SendButton->isEnabled());
    mnuRebuildIndexes->setEnabled(!rx);
    mnuPreferences->setEnabled(!rx);
    mnuModemReset->setEnabled(!rx);

    SetArchiveCaptions();

    // An empty list shows in natural order; the date order comes back with the first record.
    if (FaxTable) {
        if (!out && !FaxTable->order().isEmpty()) {
            FaxTable->setOrder(QString());
            FaxModel->reload();
        } else if (out && FaxTable->order().isEmpty()) {
            FaxTable->setOrder(QStringLiteral("DATESENT"));
            mnuSortDateSent->setChecked(true);
            FaxModel->reload();
            goToFirst(FaxGrid);
        }
    }
    if (RecTable) {
        if (in && RecTable->order().isEmpty()) {
            RecTable->setOrder(QStringLiteral("DATETIME"));
            mnuSortDateReceived->setChecked(true);
            RecModel->reload();
            goToFirst(RecFaxGrid);
        } else if (!in && !RecTable->order().isEmpty()) {
            RecTable->setOrder(QString());
            RecModel->reload();
        }
    }
    FaxGrid->setEnabled(out);
    RecFaxGrid->setEnabled(in);
}

void TMainScreen::SetArchiveCaptions()
{
    bool archived = false;
    if (TabSet1->currentIndex() == 0)
        archived = currentFaxRow() >= 0 && FaxModel->isArchived(currentFaxRow());
    else
        archived = currentRecRow() >= 0 && RecModel->isArchived(currentRecRow());
    Archivebutton->setText(archived ? tr("Un&Archive") : tr("&Archive"));
    Archivebutton->setToolTip(archived ? UnarchiveHint : ArchiveHint);
    mnuArchive->setText(Archivebutton->text());
}

void TMainScreen::FaxDataChange()
{
    SetArchiveCaptions();
    if (FirstActivation)
        return;
    // Add Cover follows the same rule as in SetButtons, so that moving through the list never
    // offers it in receive mode or on the received tab.
    const bool enable = TabSet1->currentIndex() == 0 && !ReceiveModeOn && currentFaxHasNoCover();
    AddCoverButton->setEnabled(enable);
    mnuAddCover->setEnabled(enable);
}

void TMainScreen::TabSet1Click(int index)
{
    Notebook1->setCurrentIndex(index);
    SetButtons();
    OrderButton->setMenu(index == 0 ? FaxSortMenu : RecSortMenu);
}

void TMainScreen::goToFirst(QTableView *grid)
{
    if (grid->model()->rowCount() > 0)
        grid->setCurrentIndex(grid->model()->index(0, 0));
}

void TMainScreen::goToRecord(QTableView *grid, RecordListModel *model, int recordNumber)
{
    if (!model->table())
        return;
    const int row = recordNumber > 0 ? model->table()->rowOfRecord(recordNumber) : -1;
    if (row >= 0) {
        const QModelIndex index = model->index(row, qMax(grid->currentIndex().column(), 0));
        grid->setCurrentIndex(index);
        grid->scrollTo(index);
    } else {
        goToFirst(grid);
    }
}

void TMainScreen::reloadKeepingRecord(QTableView *grid, RecordListModel *model)
{
    const int row = rowOf(grid);
    const int record = row >= 0 && model->table() ? model->table()->recordNumber(row) : 0;
    model->reload();
    goToRecord(grid, model, record);
}

void TMainScreen::setFaxOrder(const QString &tag, QAction *tick)
{
    tick->setChecked(true);
    if (!FaxTable)
        return;
    const int row = currentFaxRow();
    const int record = row >= 0 ? FaxTable->recordNumber(row) : 0;
    FaxTable->setOrder(tag);
    FaxModel->reload();
    goToRecord(FaxGrid, FaxModel, record);
    SetButtons();
}

void TMainScreen::setRecOrder(const QString &tag, QAction *tick)
{
    if (FaxIncoming) {
        // The received list must not move while a fax is being added to it.
        QApplication::beep();
        (tag == QLatin1String("FROM") ? mnuSortDateReceived : mnuSortFrom)->setChecked(true);
        return;
    }
    tick->setChecked(true);
    if (!RecTable)
        return;
    const int row = currentRecRow();
    const int record = row >= 0 ? RecTable->recordNumber(row) : 0;
    RecTable->setOrder(tag);
    RecModel->reload();
    goToRecord(RecFaxGrid, RecModel, record);
    SetButtons();
}

void TMainScreen::mnuShowArchivedClick()
{
    ArchiveFilter = mnuShowArchived->isChecked() ? QString() : QStringLiteral(".not. ARCHIVED");
    if (FaxTable) {
        FaxTable->setFilter(ArchiveFilter);
        reloadKeepingRecord(FaxGrid, FaxModel);
    }
    if (RecTable) {
        RecTable->setFilter(ArchiveFilter);
        reloadKeepingRecord(RecFaxGrid, RecModel);
    }
    SetButtons();
}

void TMainScreen::mnuShowHintsClick()
{
    ProgramSettings.ShowHints = mnuShowHints->isChecked();
    WriteSettings();
    SetHintsEnabled(ProgramSettings.ShowHints);
}

void TMainScreen::mnuPhoneBookClick()
{
    RunPhoneBookBrowser(this);
    SetButtons();
}

void TMainScreen::mnuRebuildIndexesClick()
{
    if (!FaxTable || !RecTable)
        return;
    const int row = currentFaxRow();
    const int record = row >= 0 ? FaxTable->recordNumber(row) : 0;
    // The lists let go of the tables while they are rebuilt: the dialog lets window events run
    // between steps, and a list must not read a table half-way through its pack.
    FaxGrid->setUpdatesEnabled(false);
    RecFaxGrid->setUpdatesEnabled(false);
    FaxModel->setTable(nullptr);
    RecModel->setTable(nullptr);
    {
        TRebuildInd dialog(FaxTable.get(), RecTable.get(), this);
        dialog.adjustSize();
        CentreForm(&dialog);
        dialog.exec();
    }
    FaxTable->setFilter(ArchiveFilter);
    RecTable->setFilter(ArchiveFilter);
    FaxModel->setTable(FaxTable.get());
    goToRecord(FaxGrid, FaxModel, record);
    RecModel->setTable(RecTable.get());
    goToFirst(RecFaxGrid);
    FaxGrid->setUpdatesEnabled(true);
    RecFaxGrid->setUpdatesEnabled(true);
    SetButtons();
}

void TMainScreen::mnuPreferencesClick()
{
    const bool firstRun = PortNeverSet;
    PortNeverSet = false;
    ExecutePreferences(this, firstRun);
    SetButtons();
}

void TMainScreen::About1Click()
{
    TSplashform box(this);
    box.Okbutton->setVisible(true);
    box.adjustSize();
    CentreForm(&box);
    box.exec();
}

// The record commands, sending, receiving, viewing and the modem reset are added to these
// handlers by their own dialogs; until then the buttons only follow the enabling rules.
void TMainScreen::NewbuttonClick() {}
void TMainScreen::AddCoverButtonClick() {}
void TMainScreen::EditButtonClick() {}
void TMainScreen::CloneButtonClick() {}
void TMainScreen::ForwardButtonClick() {}
void TMainScreen::DeleteButtonClick() {}
void TMainScreen::ArchivebuttonClick() {}
void TMainScreen::SendButtonClick() {}
void TMainScreen::ReceiveButtonClick() {}
void TMainScreen::ButtonviewPrintClick() {}
void TMainScreen::mnuModemResetClick() {}

void TMainScreen::FaxTableCloseAndOpen()
{
    if (!FaxTable)
        return;
    const int row = currentFaxRow();
    const int record = row >= 0 ? FaxTable->recordNumber(row) : 0;
    const QString order = FaxTable->order();
    FaxGrid->setUpdatesEnabled(false);
    FaxModel->setTable(nullptr);
    FaxTable.reset();
    QCoreApplication::processEvents();
    FaxTable = OpenRecordTable(TableId::Outgoing, true);
    if (FaxTable) {
        FaxTable->setOrder(order);
        FaxTable->setFilter(ArchiveFilter);
        FaxModel->setTable(FaxTable.get());
        goToRecord(FaxGrid, FaxModel, record);
    } else {
        ShowInformation(tr("Unable to open/create the FAX datafile - closing program"));
        PostMessage(CloseProgramMessage);
    }
    FaxGrid->setUpdatesEnabled(true);
}

void TMainScreen::SaveGridOrders(const QString &name)
{
    const QHeaderView *header = FaxGrid->horizontalHeader();
    const QList<ListColumn> &columns = FaxModel->columns();
    QByteArray order, widths;
    widths += QByteArray::number(IndicatorColumnWidth) + "\r\n";
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        order += columns[logical].field.toLatin1() + "\r\n";
        if (!header->isSectionHidden(logical))
            widths += QByteArray::number(header->sectionSize(logical)) + "\r\n";
    }
    for (const auto &[suffix, content] : {std::pair{".gco", order}, std::pair{".gcs", widths}}) {
        QSaveFile file(HomeFolder() + name + QLatin1String(suffix));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(content);
            file.commit();
        }
    }
}

void TMainScreen::LoadGridOrders(const QString &name)
{
    QHeaderView *header = FaxGrid->horizontalHeader();
    auto readLines = [](const QString &path) {
        QList<QByteArray> lines;
        QFile file(path);
        // A layout file is a few short lines; anything far bigger is not one of ours.
        if (file.open(QIODevice::ReadOnly) && file.size() < 64 * 1024)
            for (const QByteArray &line : file.readAll().split('\n'))
                lines.append(line.trimmed());
        return lines;
    };
    const QString base = HomeFolder() + name;
    const QList<QByteArray> order = readLines(base + QLatin1String(".gco"));
    for (int i = 0; i < order.size() && i < header->count(); ++i) {
        const int logical = FaxModel->columnOfField(QString::fromLatin1(order[i]));
        if (logical >= 0)
            header->moveSection(header->visualIndex(logical), i);
    }
    const QList<QByteArray> widths = readLines(base + QLatin1String(".gcs"));
    QList<int> visibleColumns;
    for (int visual = 0; visual < header->count(); ++visual)
        if (!header->isSectionHidden(header->logicalIndex(visual)))
            visibleColumns.append(header->logicalIndex(visual));
    // Line 0 is the record indicator column, which keeps its own width here.
    for (int i = 1; i < widths.size() && i <= visibleColumns.size(); ++i) {
        bool ok = false;
        const int width = widths[i].toInt(&ok);
        if (ok && width > 0 && width <= 10000)
            header->resizeSection(visibleColumns[i - 1], width);
    }
}

void TMainScreen::ShowStatus(const QString &text)
{
    Status->setText(text);
    Status->show();
}

void TMainScreen::HideStatus()
{
    Status->hide();
    Status->clear();
}

void TMainScreen::PostMessage(int message)
{
    QMetaObject::invokeMethod(this, [this, message] { handleMessage(message); }, Qt::QueuedConnection);
}

void TMainScreen::handleMessage(int message)
{
    switch (message) {
    case CloseProgramMessage:
        close();
        break;
    case FaxReceivedMessage:
        PlayWave(ProgramSettings.ReceiveWav);
        break;
    default:
        break;
    }
}

bool TMainScreen::closeQuery()
{
    if (FaxIncoming && !AskYesNo(tr("You are recieving a fax. Close the program?"), tr("ALERT!")))
        return false;
    if (ReceiveModeOn) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QCoreApplication::processEvents();
        ReceiveModeOn = false;
        FaxIncoming = false;
        QApplication::restoreOverrideCursor();
        ReceiveButton->setText(tr("Receive"));
        ReceiveButton->setToolTip(tr("Start receiving faxes"));
    }
    if (FaxTable)
        SaveGridOrders(QStringLiteral("Out"));
    QCoreApplication::processEvents();
    closeTables();
    QCoreApplication::processEvents();
    return true;
}

void TMainScreen::closeTables()
{
    FaxModel->setTable(nullptr);
    RecModel->setTable(nullptr);
    FaxTable.reset();
    RecTable.reset();
}

void TMainScreen::closeEvent(QCloseEvent *event)
{
    if (m_closed) {
        event->accept();
        return;
    }
    if (!closeQuery()) {
        event->ignore();
        return;
    }
    m_closed = true;
    SavePlacement(this);
    event->accept();
}
