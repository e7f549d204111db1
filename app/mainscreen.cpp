/*
 * Builds the fax program's main window, with an outgoing and a received fax list on two tabs, and
 * ties its commands to the functions that carry them out. A command is one QAction shared by its
 * menu entry, button and shortcut, so a change to the action shows in them together. List moves,
 * tab changes, receive mode changes and finished commands lead to SetButtons, which works out
 * afresh what may be done. Construction runs in a fixed order and ends by opening the tables; the
 * remaining start-up steps wait until the window has been shown. Closing goes through closeEvent
 * and closeQuery, which can put it off until receive mode has ended.
 */
#include "mainscreen.h"

#include "app/activationwatch.h"
#include "app/covers/editaddquickfax.h"
#include "app/records/recordcommands.h"
#include "app/printspoolwatch.h"
#include "app/hints.h"
#include "app/listlayout.h"
#include "app/listpane.h"
#include "app/modemtools.h"
#include "app/programcommands.h"
#include "app/receivemode.h"
#include "app/sendcommand.h"
#include "app/splashform.h"
#include "app/view/viewprint.h"
#include "common/folders.h"
#include "common/phonebook.h"
#include "common/settings.h"
#include "common/uihelpers.h"
#include "platform/helpwindow.h"
#include "platform/waveplayer.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// SetArchiveCaptions swaps these two hints as the current fax changes, because one command both
// archives and unarchives.
const QString ArchiveHint =
        QStringLiteral("Archive this fax [CTRL+A]\n(This makes the fax invisible, but does "
                       "not\ndelete it. You can view archived "
                       "faxes by\ntoggling the File..Show Archived Faxes menu)");
const QString UnarchiveHint = QStringLiteral("Unarchive this fax [CTRL+A]");

// Icons come from the program's resources: "edit-copy" becomes ":/icons/edit-copy.png".
QIcon icon(const char *name)
{
    return QIcon(QStringLiteral(":/icons/%1.png").arg(QLatin1String(name)));
}

} // namespace

// The order of these steps matters. The tool bar, lists and menus use the actions, so
// buildCommands runs first; ReceiveMode takes the received list, so buildLists precedes it.
// wireCommands needs the lists, the receive mode and the activation watch to exist. FormCreate
// comes last, so that signals sent while the tables open already find their slots connected.
TMainScreen::TMainScreen(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainScreen"));
    setWindowTitle(QStringLiteral("Varnelion"));
    setWindowIcon(QIcon(ProductLogo(64)));
    buildCommands();
    m_activation = new ActivationWatch(this);
    buildToolBar();
    buildLists();
    // The receive component and its port are made with the window.
    m_receiveMode = new ReceiveMode(this, mnuReceive, m_received);
    buildMenus();
    wireCommands();
    resize(1000, 640);
    FormCreate();
}

// After an ordinary close, closeQuery has already closed both lists, so ListPane::close must bear
// a second call.
TMainScreen::~TMainScreen()
{
    m_outgoing->close();
    m_received->close();
}

// The window owns the action. The menu shows its text, while a tool button shows the icon text,
// which is set explicitly and so does not follow a later setText. A null iconName gives an empty
// icon. The shortcut works anywhere in the window once the action has been placed in a menu or on
// the tool bar.
QAction *TMainScreen::addCommand(const QString &name, const QString &menuText,
                                 const QString &buttonText, const char *iconName,
                                 const QString &hint, QKeySequence key)
{
    auto *action = new QAction(iconName ? icon(iconName) : QIcon(), menuText, this);
    action->setObjectName(name);
    action->setIconText(buttonText);
    action->setToolTip(hint);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    return action;
}

void TMainScreen::buildCommands()
{
    mnuNew = addCommand(QStringLiteral("mnuNew"), tr("&New Cover Sheet"), tr("&New"),
                        "document-new", tr("Create a new cover sheet fax [CTRL+N]"),
                        QKeySequence(Qt::CTRL | Qt::Key_N));
    mnuAddCover =
            addCommand(QStringLiteral("mnuAddCover"), tr("Add C&over Sheet"), tr("Add C&over"),
                       "mail-attachment", tr("Add a cover sheet to the current fax [CTRL+O]"),
                       QKeySequence(Qt::CTRL | Qt::Key_O));
    // Stays off until SetButtons finds an outgoing fax without a cover sheet.
    mnuAddCover->setEnabled(false);
    mnuEdit = addCommand(QStringLiteral("mnuEdit"), tr("&Edit"), tr("&Edit"),
                         "accessories-text-editor", tr("Edit the current fax [CTRL+E]"),
                         QKeySequence(Qt::CTRL | Qt::Key_E));
    mnuClone = addCommand(QStringLiteral("mnuClone"), tr("&Clone"), tr("&Clone"), "edit-copy",
                          tr("Make a copy of the current fax [CTRL+C]"),
                          QKeySequence(Qt::CTRL | Qt::Key_C));
    mnuForward = addCommand(QStringLiteral("mnuForward"), tr("For&ward Received Fax"),
                            tr("For&ward"), "mail-forward",
                            tr("Forward the current received fax to the outgoing faxes"));
    mnuDelete =
            addCommand(QStringLiteral("mnuDelete"), tr("&Delete"), tr("&Delete"), "edit-delete",
                       tr("Delete the current fax [CTRL+D]"), QKeySequence(Qt::CTRL | Qt::Key_D));
    mnuArchive = addCommand(QStringLiteral("mnuArchive"), tr("&Archive"), tr("&Archive"),
                            "emblem-package", ArchiveHint, QKeySequence(Qt::CTRL | Qt::Key_A));
    // Has no triggered handler of its own: its button opens the sort menu of the list on the
    // current tab, which TabSet1Click puts in place.
    actSort = addCommand(QStringLiteral("actSort"), tr("Sor&t"), tr("Sor&t"), "view-sort-ascending",
                         tr("Choose the order of the list"));
    mnuSend = addCommand(QStringLiteral("mnuSend"), tr("&Send Fax"), tr("&Send"), "mail-send",
                         tr("Send the current fax [CTRL+S]"), QKeySequence(Qt::CTRL | Qt::Key_S));
    mnuReceive = addCommand(QStringLiteral("mnuReceive"), tr("&Receive Fax"), tr("&Receive"),
                            "call-start", tr("Start receiving faxes"),
                            QKeySequence(Qt::CTRL | Qt::Key_R));
    mnuViewPrint =
            addCommand(QStringLiteral("mnuViewPrint"), tr("&View/Print Fax"), tr("&View"),
                       "document-print-preview", tr("View or print the current fax [CTRL+V]"),
                       QKeySequence(Qt::CTRL | Qt::Key_V));
    mnuExit = addCommand(QStringLiteral("mnuExit"), tr("E&xit"), tr("E&xit"), "application-exit",
                         tr("Close the program [CTRL+X]"), QKeySequence(Qt::CTRL | Qt::Key_X));

    mnuShowArchived = addCommand(QStringLiteral("mnuShowArchived"), tr("S&how Archived Faxes"), {},
                                 nullptr, {});
    // Starts unticked, which matches the filter FormCreate sets to leave archived faxes out.
    mnuShowArchived->setCheckable(true);
    mnuModemReset =
            addCommand(QStringLiteral("mnuModemReset"), tr("&Modem Reset"), {}, nullptr, {});
    mnuPhoneBook = addCommand(QStringLiteral("mnuPhoneBook"), tr("&Phone Book"), {},
                              "address-book-new", tr("Create or modify phone book entries"));
    mnuRebuildIndexes = addCommand(QStringLiteral("mnuRebuildIndexes"), tr("Rebuild &Indexes"), {},
                                   "view-refresh", tr("Do this every 2 weeks "));
    mnuPreferences = addCommand(QStringLiteral("mnuPreferences"), tr("P&references"), {},
                                "preferences-system", {});
    mnuContents =
            addCommand(QStringLiteral("mnuContents"), tr("&Contents"), {}, "help-browser", {},
                       QKeySequence(QKeySequence::HelpContents));
    mnuAbout = addCommand(QStringLiteral("mnuAbout"), tr("&About"), {}, "help-about", {});
    mnuTroubleshooting = addCommand(QStringLiteral("mnuTroubleshooting"),
                                    tr("&Troubleshooting Tips"), {}, nullptr, {});
    mnuShowHints = addCommand(QStringLiteral("mnuShowHints"), tr("&Show Hints"), {}, nullptr, {});
    mnuShowHints->setCheckable(true);
    // A starting value only; FormCreate replaces it with the stored setting.
    mnuShowHints->setChecked(true);
}

void TMainScreen::buildToolBar()
{
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setMovable(false);
    ToolBar->setFloatable(false);
    // Without this, a right click would reach the main window's own popup menu, where the user
    // could hide the tool bar.
    ToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    ToolBar->setAutoFillBackground(true);
    QPalette grey = ToolBar->palette();
    // A factor of 106 divides the brightness by 1.06, so a grey of 240 becomes about 226. The tint
    // shows because the tool bar fills its own background.
    grey.setColor(QPalette::Window, grey.color(QPalette::Window).darker(106));
    ToolBar->setPalette(grey);
    addToolBar(Qt::TopToolBarArea, ToolBar);

    // The default action gives the button its text, icon, tool tip and enabled state and keeps
    // them up to date, so later code changes the action and leaves the button alone.
    auto button = [this](QAction *action, const char *name) {
        auto *button = new QToolButton(ToolBar);
        button->setDefaultAction(action);
        button->setObjectName(QLatin1String(name));
        button->setIconSize(QSize(32, 32));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        button->setMinimumWidth(64);
        return button;
    };
    ToolBar->addWidget(button(mnuNew, "Newbutton"));
    ToolBar->addWidget(button(mnuAddCover, "AddCoverButton"));
    ToolBar->addWidget(button(mnuEdit, "EditButton"));
    // Clone and Forward share one place: the tool bar hides the one of the other tab, while the
    // menu keeps both entries.
    cloneSlot = ToolBar->addWidget(button(mnuClone, "CloneButton"));
    // addWidget returns the action that stands for the button's place on the bar. Showing and
    // hiding must go through that action, because the tool bar's layout overrides a visibility set
    // on the button itself.
    forwardSlot = ToolBar->addWidget(button(mnuForward, "ForwardButton"));
    forwardSlot->setVisible(false);
    ToolBar->addWidget(button(mnuDelete, "DeleteButton"));
    ToolBar->addWidget(button(mnuArchive, "Archivebutton"));
    ToolBar->addSeparator();
    QToolButton *order = button(actSort, "OrderButton");
    // A press opens the menu at once instead of triggering actSort.
    order->setPopupMode(QToolButton::InstantPopup);
    ToolBar->addWidget(order);
    ToolBar->addSeparator();
    ToolBar->addWidget(button(mnuSend, "SendButton"));
    ToolBar->addWidget(button(mnuReceive, "ReceiveButton"));
    ToolBar->addWidget(button(mnuViewPrint, "ButtonviewPrint"));
    // The empty widget takes up the spare width and so pushes the Exit button to the far end.
    auto *stretch = new QWidget(ToolBar);
    stretch->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    ToolBar->addWidget(stretch);
    ToolBar->addWidget(button(mnuExit, "Exitbutton"));
}

// Pages and tabs must be added in the same order, outgoing as 0 and received as 1, because
// TabSet1Click uses the tab's index directly as the page's index.
void TMainScreen::buildLists()
{
    m_outgoing = new ListPane(TableId::Outgoing, OutgoingColumns(),
                              { { tr("&Date Sent"), QStringLiteral("DATESENT") },
                                { tr("&Subject"), QStringLiteral("SUBJECT") },
                                { tr("&Recipient"), QStringLiteral("RECIPIENT") } },
                              this);
    m_received = new ListPane(TableId::Received, ReceivedColumns(),
                              { { tr("Date Received"), QStringLiteral("DATETIME") },
                                { tr("From"), QStringLiteral("FROM") } },
                              this);
    m_outgoing->view()->setObjectName(QStringLiteral("FaxGrid"));
    m_received->view()->setObjectName(QStringLiteral("RecFaxGrid"));
    m_outgoing->sortMenu()->setObjectName(QStringLiteral("FaxSortMenu"));
    m_received->sortMenu()->setObjectName(QStringLiteral("RecSortMenu"));
    // Set by hand for the first tab: adding the tabs below selects index 0 before TabSet1Click is
    // connected, so that slot does not run for it.
    actSort->setMenu(m_outgoing->sortMenu());

    Notebook1 = new QStackedWidget(this);
    Notebook1->setObjectName(QStringLiteral("Notebook1"));
    Notebook1->addWidget(m_outgoing->view());
    Notebook1->addWidget(m_received->view());

    TabSet1 = new QTabBar(this);
    TabSet1->setObjectName(QStringLiteral("TabSet1"));
    TabSet1->setShape(QTabBar::RoundedSouth);
    TabSet1->setDrawBase(false);
    TabSet1->setExpanding(false);
    TabSet1->addTab(tr("Out&going Faxes"));
    TabSet1->addTab(tr("&Incoming Faxes"));
    // A click on a tab leaves the keyboard focus where it was.
    TabSet1->setFocusPolicy(Qt::NoFocus);

    Status = new QLabel(this);
    Status->setObjectName(QStringLiteral("Status"));
    Status->setFrameShape(QFrame::StyledPanel);
    Status->setContentsMargins(8, 3, 8, 3);
    // Takes no room in the layout until ShowStatus makes it visible.
    Status->hide();

    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(8, 6, 8, 6);
    body->setSpacing(0);
    body->addWidget(Notebook1, 1);
    body->addWidget(TabSet1, 0, Qt::AlignLeft);
    column->addLayout(body, 1);
    column->addWidget(Status);
    setCentralWidget(central);
}

void TMainScreen::buildMenus()
{
    QMenu *file = menuBar()->addMenu(tr("&File"));
    file->addActions({ mnuNew, mnuAddCover, mnuEdit, mnuClone, mnuDelete, mnuArchive, mnuForward,
                       mnuShowArchived });
    file->addSeparator();
    file->addActions({ mnuSend, mnuReceive, mnuViewPrint, mnuModemReset });
    file->addSeparator();
    file->addActions({ mnuPhoneBook, mnuRebuildIndexes, mnuPreferences });
    file->addSeparator();
    file->addAction(mnuExit);
    // Qt menus do not show the tool tips of their actions unless told to.
    file->setToolTipsVisible(true);

    QMenu *help = menuBar()->addMenu(tr("&Help"));
    help->addActions({ mnuContents, mnuAbout, mnuTroubleshooting });
    help->addSeparator();
    help->addAction(mnuShowHints);
}

// The record commands, sending, receiving, viewing and the modem reset join here as they are
// built; until then their actions only follow the enabling rules.
void TMainScreen::wireCommands()
{
    connect(mnuExit, &QAction::triggered, this, &QWidget::close);
    // The action passes its new tick state. The filter can change which record is current, or
    // leave none, so the commands are worked out again afterwards.
    connect(mnuShowArchived, &QAction::triggered, this, [this](bool show) {
        ShowArchivedFaxes(show, { m_outgoing, m_received });
        SetButtons();
    });
    connect(mnuPhoneBook, &QAction::triggered, this, [this] {
        RunPhoneBookBrowser(this);
        SetButtons();
    });
    connect(mnuRebuildIndexes, &QAction::triggered, this, [this] {
        RebuildIndexes(this, *m_outgoing, *m_received);
        SetButtons();
    });
    connect(mnuPreferences, &QAction::triggered, this, [this] {
        EditPreferences(this);
        SetButtons();
    });
    // The cover sheet and fax record commands change the tables; the lists follow by
    // themselves, and a fax a command made becomes the current one.
    connect(mnuNew, &QAction::triggered, this,
            [this] { showMadeFax(EditAddQuickFax(*this, true)); });
    // The cover goes onto the current fax, so there is no new record to move to, unlike with New,
    // Clone and Forward.
    connect(mnuAddCover, &QAction::triggered, this, [this] { EditAddQuickFax(*this, false); });
    connect(mnuEdit, &QAction::triggered, this, [this] { EditButtonClick(*this); });
    connect(mnuClone, &QAction::triggered, this, [this] { showMadeFax(CloneButtonClick(*this)); });
    connect(mnuDelete, &QAction::triggered, this, [this] { DeleteButtonClick(*this); });
    connect(mnuArchive, &QAction::triggered, this, [this] { ArchivebuttonClick(*this); });
    connect(mnuForward, &QAction::triggered, this,
            [this] { showMadeFax(ForwardButtonClick(*this)); });
    // Sending and the modem tools.
    connect(mnuSend, &QAction::triggered, this, [this] {
        // The enabled test comes first: SetButtons leaves Send enabled only with a current
        // outgoing fax on the outgoing tab and receive mode off, so the number is checked just for
        // a fax that may be sent.
        if (mnuSend->isEnabled() && CurrentFaxHasNumber(*this))
            SendButtonClick(*this);
        SetButtons();
    });
    connect(mnuModemReset, &QAction::triggered, this, [this] { ShowModemResetDialog(this); });
    InstallModemTools();
    connect(mnuContents, &QAction::triggered, this, [] { ShowHelp(HelpContext::Contents); });
    connect(mnuTroubleshooting, &QAction::triggered, this,
            [] { ShowHelp(HelpContext::TroubleshootingTips); });
    connect(mnuAbout, &QAction::triggered, this, [this] { ShowAboutBox(this); });
    connect(mnuViewPrint, &QAction::triggered, this, [this] {
        ViewPrintFax(*this);
        SetButtons();
    });
    connect(mnuShowHints, &QAction::triggered, this, &SetShowHints);

    // The commands follow the lists: a move, a change of the table, a new order.
    connect(m_outgoing, &ListPane::currentChanged, this, &TMainScreen::SetButtons);
    connect(m_received, &ListPane::currentChanged, this, &TMainScreen::SetButtons);
    // The received list must not move while a fax is being added to it.
    m_received->setSortAllowed([this] { return !m_receiveMode->faxIncoming(); });
    connect(m_receiveMode, &ReceiveMode::changed, this, &TMainScreen::SetButtons);
    connect(mnuReceive, &QAction::triggered, m_receiveMode, [this] {
        m_receiveMode->ReceiveButtonClick();
        SetButtons();
    });
    // A close that waited for receive mode to end goes on once it has.
    connect(m_receiveMode, &ReceiveMode::stopped, this, [this] {
        // The flag is cleared before close(), because closeQuery may set it again during that
        // call, and so that a later end of receive mode does not close the window unasked.
        if (m_closeAfterReceiveMode) {
            m_closeAfterReceiveMode = false;
            close();
        }
    });
    // Only the outgoing list answers a double click.
    connect(m_outgoing->view(), &QTableView::doubleClicked, mnuEdit, [this] {
        // Edit works on the current tab's record, and the double click goes through the action so
        // that it obeys the same enabling rule as the menu.
        if (mnuEdit->isEnabled())
            mnuEdit->trigger();
    });

    connect(m_activation, &ActivationWatch::activated, this, &TMainScreen::FormActivate);
    connect(TabSet1, &QTabBar::currentChanged, this, &TMainScreen::TabSet1Click);
    // With two tabs, 1 minus the index switches between them: 0 gives 1 and 1 gives 0. A third tab
    // would need another rule.
    auto *nextTab = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    connect(nextTab, &QShortcut::activated, this,
            [this] { TabSet1->setCurrentIndex(1 - TabSet1->currentIndex()); });
}

// Opens both tables, then reads the settings and applies them. A table that cannot be opened is
// reported and the program's close is posted, not called, because the constructor is still
// running.
void TMainScreen::FormCreate()
{
    m_firstActivation = true;
    // Leaves archived records out until mnuShowArchived is ticked.
    ArchiveFilter = QStringLiteral(".not. archived");
    Notebook1->setCurrentIndex(0);

    if (!m_outgoing->open(QStringLiteral("DATESENT"))) {
        ShowInformation(tr("Unable to open/create the FAX datafile - closing program"));
        PostMessage(CloseProgramMessage);
    }
    // The empty tag opens the received list in natural order, while the outgoing list starts
    // ordered by DATESENT.
    if (!m_received->open(QString())) {
        ShowInformation(tr("Unable to open/create the FAX RECEIVE datafile - closing program"));
        PostMessage(CloseProgramMessage);
        return;
    }

    PortNeverSet = false;
    ReadSettings();
    // A stored port of -1 means none was chosen yet. The value becomes 0 for the rest of the
    // program, and PortNeverSet remembers the difference so that firstActivation can open the
    // preferences.
    if (ProgramSettings.ComPort == -1) {
        PortNeverSet = true;
        ProgramSettings.ComPort = 0;
    }
    CreateWorkFolders();

    // setChecked does not emit triggered, so SetShowHints is not run here and the hints have to be
    // switched separately on the next line.
    mnuShowHints->setChecked(ProgramSettings.ShowHints);
    SetHintsEnabled(ProgramSettings.ShowHints);
}

// The window can be shown again later, for instance by wakeUp, so m_firstShow limits the placement
// and start-up steps to the first time. The zero timer lets this event finish first, so that a
// preferences dialog opens over a window already on screen.
void TMainScreen::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_firstShow) {
        m_firstShow = false;
        RestorePlacement(this);
        QTimer::singleShot(0, this, &TMainScreen::firstActivation);
    }
}

void TMainScreen::firstActivation()
{
    // A close posted by FormCreate after a failed open may be handled before this timer fires; the
    // tables are closed by then and nothing here may run.
    if (m_closed || !m_firstActivation)
        return;
    raise();
    activateWindow();
    ProcessExtraPDFaxFiles();
    if (PortNeverSet)
        EditPreferences(this);
    SetButtons();
    // Reads back the layout that closeQuery saved under the same name; the two names must stay
    // equal.
    LoadGridOrders(QStringLiteral("Out"));
    // Started after the steps above, which already did the file processing and button update that
    // FormActivate repeats on later activations.
    m_activation->start();
    WriteDriverIni();
    (new PrintSpoolWatch(this))->start();
    m_firstActivation = false;
}

// Brings the window to the front, for a second start of the program or a received fax. Only the
// minimized bit is cleared from the state, so a maximized window comes back maximized.
void TMainScreen::wakeUp()
{
    m_activation->wake();
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

// A record number of 0 or less still brings up the received tab but leaves its current record
// alone.
void TMainScreen::showReceivedFax(int recordNumber)
{
    wakeUp();
    TabSet1->setCurrentIndex(1);
    if (recordNumber > 0)
        m_received->goToRecord(recordNumber);
}

// Runs on activations after the first. Once the window has closed its tables are gone, so it does
// nothing.
void TMainScreen::FormActivate()
{
    if (m_closed)
        return;
    emit activated();
    ProcessExtraPDFaxFiles();
    SetButtons();
}

// The hasCurrent test keeps an empty list, which has no FAXCOVER value to give, from passing for a
// fax without a cover.
bool TMainScreen::currentFaxHasNoCover() const
{
    return m_outgoing->hasCurrent()
            && m_outgoing->currentValue(QStringLiteral("FAXCOVER")).toString().isEmpty();
}

// Derives the state of the commands from the tab, the current records and receive mode, keeping no
// memory of earlier calls, so it may be called at any time and as often as needed. Example: on the
// outgoing tab with a current fax that has a cover, and receive mode off, Send, Clone and Edit are
// on while Add Cover and Forward are off. Turning receive mode on then switches Send off but
// leaves Clone and Edit on.
void TMainScreen::SetButtons()
{
    if (m_closed)
        return;
    const bool out = m_outgoing->hasCurrent();
    const bool in = m_received->hasCurrent();
    const bool rx = m_receiveMode->isOn();
    const bool outgoingTab = TabSet1->currentIndex() == 0;
    // Edit, Delete, View and Archive act on whichever list is showing, so a record in the hidden
    // list does not enable them.
    const bool current = outgoingTab ? out : in;

    actSort->setEnabled(true);
    cloneSlot->setVisible(outgoingTab);
    forwardSlot->setVisible(!outgoingTab);
    mnuClone->setEnabled(outgoingTab && out);
    mnuForward->setEnabled(!outgoingTab && in);
    mnuSend->setEnabled(outgoingTab && out && !rx);
    mnuNew->setEnabled(outgoingTab);
    mnuAddCover->setEnabled(outgoingTab && out && !rx && currentFaxHasNoCover());
    mnuEdit->setEnabled(current);
    mnuDelete->setEnabled(current);
    mnuViewPrint->setEnabled(current);
    mnuArchive->setEnabled(mnuDelete->isEnabled());
    // These three stay off for as long as receive mode is on.
    mnuRebuildIndexes->setEnabled(!rx);
    mnuPreferences->setEnabled(!rx);
    mnuModemReset->setEnabled(!rx);
    // While receive mode starts or ends, the command waits for the modem.
    mnuReceive->setEnabled(!m_receiveMode->isSwitching());

    SetArchiveCaptions();

    // A list without a current record is disabled as a whole; it comes back when a record appears,
    // since currentChanged leads here again.
    m_outgoing->view()->setEnabled(out);
    m_received->view()->setEnabled(in);
}

void TMainScreen::SetArchiveCaptions()
{
    const bool archived =
            (TabSet1->currentIndex() == 0 ? m_outgoing : m_received)->currentIsArchived();
    const QString caption = archived ? tr("Un&Archive") : tr("&Archive");
    // Both texts are needed: the menu shows the first and the tool button the second.
    mnuArchive->setText(caption);
    mnuArchive->setIconText(caption);
    mnuArchive->setToolTip(archived ? UnarchiveHint : ArchiveHint);
}

// Commands return 0 or less when no fax was made, and then the tab and the current record stay as
// they were. Forward starts from the received tab, so the outgoing tab has to be brought up before
// the new record can be seen.
void TMainScreen::showMadeFax(int recordNumber)
{
    if (recordNumber <= 0)
        return;
    showTab(OutgoingTab);
    m_outgoing->goToRecord(recordNumber);
}

int TMainScreen::currentTab() const
{
    return TabSet1->currentIndex();
}

void TMainScreen::showTab(int tab)
{
    // QTabBar signals only a real change, so asking for the tab already shown runs nothing.
    TabSet1->setCurrentIndex(tab); // runs TabSet1Click
}

// The tab bar has already taken the new index when this runs, so SetButtons, which reads it from
// there, sees the new tab.
void TMainScreen::TabSet1Click(int index)
{
    Notebook1->setCurrentIndex(index);
    SetButtons();
    actSort->setMenu((index == 0 ? m_outgoing : m_received)->sortMenu());
}

// For outgoing faxes added by other paths. Does nothing while the list holds no table; a failed
// reopen closes the program, as at the start.
void TMainScreen::FaxTableCloseAndOpen()
{
    if (!m_outgoing->table())
        return;
    if (!m_outgoing->reopen()) {
        ShowInformation(tr("Unable to open/create the FAX datafile - closing program"));
        PostMessage(CloseProgramMessage);
    }
}

// The name is appended directly to the home folder, so HomeFolder must end in a separator. Only
// the outgoing list's layout is kept.
void TMainScreen::SaveGridOrders(const QString &name)
{
    SaveListLayout(*m_outgoing, HomeFolder() + name);
}

void TMainScreen::LoadGridOrders(const QString &name)
{
    LoadListLayout(*m_outgoing, HomeFolder() + name);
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

// isHidden asks about the label itself; isVisible would also be false whenever the window is not
// shown.
bool TMainScreen::isStatusShown() const
{
    return !Status->isHidden();
}

bool TMainScreen::receivedTabShown() const
{
    return TabSet1->currentIndex() == 1;
}

// Returns at once; the message is handled when the event loop next gets to it, after the caller
// has finished. Messages still waiting when the window is destroyed are dropped.
void TMainScreen::PostMessage(int message)
{
    QMetaObject::invokeMethod(
            this, [this, message] { handleMessage(message); }, Qt::QueuedConnection);
}

void TMainScreen::handleMessage(int message)
{
    switch (message) {
    // Takes the same road as a close by the user, so closeQuery can still refuse or delay it.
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

// True means the window may go and both lists are closed. False leaves the window open, either
// because ReceiveMode::mayClose refused or because receive mode is still ending.
bool TMainScreen::closeQuery()
{
    if (!m_receiveMode->mayClose())
        return false;
    // Ending receive mode waits for the engine to hang up and let go of the port; the window
    // keeps running meanwhile and closes once it has.
    if (!m_receiveMode->end()) {
        // Makes the slot on ReceiveMode::stopped call close() again; this method then runs a
        // second time from the top.
        m_closeAfterReceiveMode = true;
        return false;
    }
    // The layout is saved while the list is still open; without a table, the stored layout is left
    // untouched.
    if (m_outgoing->table())
        SaveGridOrders(QStringLiteral("Out"));
    m_outgoing->close();
    m_received->close();
    return true;
}

void TMainScreen::closeEvent(QCloseEvent *event)
{
    // A repeated close is accepted straight away, without asking or saving twice.
    if (m_closed) {
        event->accept();
        return;
    }
    if (!closeQuery()) {
        event->ignore();
        return;
    }
    // Set only once closeQuery has agreed. From here on SetButtons, FormActivate and
    // firstActivation return at once, so late signals do not touch the closed lists.
    m_closed = true;
    SavePlacement(this);
    event->accept();
}
