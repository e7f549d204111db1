/*
 * Drives the main window over real table, index and ini files in a temporary home folder, and
 * checks the outcome in its widgets, models and files. Records and settings are mostly written
 * before open(), so the window meets them as it would at a normal start; after that the tests act
 * through menu actions, grids and key presses. Dialogs block the call that raises them, so their
 * answers are armed beforehand. Some state, such as ArchiveFilter, ProgramSettings and the hint
 * switch, is global and lives longer than a single window.
 */
#include "app/hints.h"
#include "app/listpane.h"
#include "app/mainscreen.h"
#include "app/preferences.h"
#include "app/rebuildind.h"
#include "app/receivemode.h"
#include "common/folders.h"
#include "common/recordlistmodel.h"
#include "common/settings.h"
#include "common/uihelpers.h"
#include "platform/helpwindow.h"
#include "platform/inifile.h"
#include "tests/app/tablehelper.h"
#include "tests/app/mainwindowfixture.h"
#include "tests/app/modalhelper.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QStyleOptionViewItem>
#include <QScreen>
#include <QSignalSpy>
#include <QSoundEffect>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The helpers look their objects up afresh on each call instead of keeping pointers, so they stay
// usable after closeWindow() and a second open(). They go through window without a check and
// therefore need one to exist.
class MainScreenTest : public MainWindowFixture
{
protected:
    // Closing comes before destroying because the close handling writes the layout files. Tests
    // that read Out.gco or Out.gcs afterwards, or open a second window from them, depend on this
    // order.
    void closeWindow()
    {
        window->close();
        window.reset();
    }
    // Needed after a record was appended directly to the table. The model is reloaded first, so
    // that SetButtons() judges the list as it is now.
    void reloadOutgoing()
    {
        window->outgoingList()->model()->reload();
        window->SetButtons();
    }

    // The window's parts, found by their object names.
    QAction *action(const char *name) const
    {
        // Gives null when no action below the window has this object name. The callers use the
        // result directly, so the name must match exactly.
        return window->findChild<QAction *>(QLatin1String(name));
    }
    QToolButton *button(const char *name) const
    {
        return window->findChild<QToolButton *>(QLatin1String(name));
    }
    QTableView *faxGrid() const { return window->outgoingList()->view(); }
    QTableView *recGrid() const { return window->receivedList()->view(); }
    // Becomes null once the window has closed, which the closing test relies on. Ask for it again
    // after a step that reopens the table instead of keeping the pointer.
    RecordTable *faxTable() const { return window->outgoingList()->table(); }
    RecordTable *recTable() const { return window->receivedList()->table(); }
    RecordListModel *faxModel() const { return window->outgoingList()->model(); }
    RecordListModel *recModel() const { return window->receivedList()->model(); }
    QTabBar *tabs() const { return window->findChild<QTabBar *>("TabSet1"); }
    QMenu *sortMenuOfButton() const { return action("actSort")->menu(); }
    // Compares the whole text, ampersand included: "&Subject" is found while "Subject" would not
    // be. A miss records a failure and returns null, which the callers would then use.
    QAction *sortEntry(const char *menu, const QString &text) const
    {
        for (QAction *entry : window->findChild<QMenu *>(QLatin1String(menu))->actions())
            if (entry->text() == text)
                return entry;
        ADD_FAILURE() << "no sort entry " << text.toStdString();
        return nullptr;
    }
};

// A record command: its tool bar button and its action, which the menu entry shows.
struct Command
{
    const char *name;
    const char *button;
    const char *action;
};

// New is left out because it stays enabled with empty tables. Forward is included although it
// remains disabled on the outgoing tab, so a loop that expects enabled commands has to step around
// it.
const Command RecordCommands[] = { { "Edit", "EditButton", "mnuEdit" },
                                   { "Clone", "CloneButton", "mnuClone" },
                                   { "Delete", "DeleteButton", "mnuDelete" },
                                   { "Archive", "Archivebutton", "mnuArchive" },
                                   { "Send", "SendButton", "mnuSend" },
                                   { "View", "ButtonviewPrint", "mnuViewPrint" },
                                   { "AddCover", "AddCoverButton", "mnuAddCover" },
                                   { "Forward", "ForwardButton", "mnuForward" } };

// Writes a wave file of a few samples of silence.
QString writeWave(const QString &path)
{
    QFile file(path);
    // An empty path tells the caller that nothing was written; the test asserts on that before it
    // uses the file as a sound.
    if (!file.open(QIODevice::WriteOnly))
        return {};
    const QByteArray header = QByteArray::fromHex("52494646"
                                                  "44000000"
                                                  "57415645"
                                                  "666d7420"
                                                  "10000000"
                                                  "0100"
                                                  "0100"
                                                  "401f0000"
                                                  "401f0000"
                                                  "0100"
                                                  "0800"
                                                  "64617461"
                                                  "20000000");
    file.write(header + QByteArray(32, char(0x80)));
    return path;
}

// The sound the program plays last, or an empty URL.
QUrl soundPlaying()
{
    // findChild searches below the application object at any depth, so an effect with a parent
    // elsewhere is not seen. The URL tells which file was set, not whether anything can be heard.
    const auto *effect = qApp->findChild<QSoundEffect *>();
    return effect ? effect->source() : QUrl();
}

} // namespace

TEST_F(MainScreenTest, EmptyTablesLeaveOnlyNewAndShowNaturalOrderUntilTheFirstFax)
{
    open();
    EXPECT_TRUE(button("Newbutton")->isEnabled());
    EXPECT_TRUE(action("mnuNew")->isEnabled());
    for (const Command &c : RecordCommands) {
        EXPECT_FALSE(button(c.button)->isEnabled()) << c.name;
        EXPECT_FALSE(action(c.action)->isEnabled()) << c.name;
    }
    EXPECT_EQ(faxTable()->order(), "");
    EXPECT_EQ(recTable()->order(), "");
    EXPECT_FALSE(faxGrid()->isEnabled());
    EXPECT_FALSE(recGrid()->isEnabled());

    // The record goes in through the window's own open table, so the list and the buttons have to
    // be brought up to date by hand. The order then changes from empty to DATESENT, with the
    // matching menu entry ticked.
    faxTable()->append(OutgoingFax("Quote", "Alice"));
    reloadOutgoing();
    EXPECT_EQ(faxTable()->order(), "DATESENT");
    EXPECT_TRUE(sortEntry("FaxSortMenu", "&Date Sent")->isChecked());
    EXPECT_TRUE(faxGrid()->isEnabled());
    for (const Command &c : RecordCommands) {
        // Forward acts on received faxes only, so a first outgoing fax must not enable it; it is
        // checked by itself after the loop.
        if (QLatin1String(c.name) != QLatin1String("Forward")) {
            EXPECT_TRUE(button(c.button)->isEnabled() && action(c.action)->isEnabled()) << c.name;
        }
    }
    EXPECT_FALSE(button("ForwardButton")->isEnabled());
}

TEST_F(MainScreenTest, AddCoverNeedsAFaxWithoutCoverAndNoReceiveMode)
{
    // The list starts with the newest fax, so the one of 2 March, which has a cover, is row 0 and
    // the bare one of 1 March is row 1. The checks below depend on that order.
    AddRecord(TableId::Outgoing,
              OutgoingFax("With cover", "Bob", QDate(2026, 3, 2), "09:05", false, "COV00001.APF"));
    AddRecord(TableId::Outgoing, OutgoingFax("Bare", "Carol", QDate(2026, 3, 1), "10:00"));
    TMainScreen *w = open();
    ASSERT_EQ(w->outgoingList()->currentRow(), 0);
    EXPECT_FALSE(button("AddCoverButton")->isEnabled());
    // Changing the current row is enough to update the button; no SetButtons() call is made here.
    faxGrid()->setCurrentIndex(faxModel()->index(1, 0));
    EXPECT_TRUE(button("AddCoverButton")->isEnabled());
    EXPECT_TRUE(action("mnuAddCover")->isEnabled());

    w->receiveMode()->setOn(true);
    w->SetButtons();
    // Edit is the counterexample in this table: it stays enabled, which shows that receive mode
    // blocks chosen commands and not the whole menu.
    for (auto [name, enabled] : { std::pair{ "mnuAddCover", false },
                                  { "mnuSend", false },
                                  { "mnuRebuildIndexes", false },
                                  { "mnuPreferences", false },
                                  { "mnuModemReset", false },
                                  { "mnuEdit", true } }) {
        EXPECT_EQ(action(name)->isEnabled(), enabled) << name;
    }
    EXPECT_FALSE(button("AddCoverButton")->isEnabled());
    // Moving through the list in receive mode does not bring Add Cover back.
    faxGrid()->setCurrentIndex(faxModel()->index(0, 0));
    faxGrid()->setCurrentIndex(faxModel()->index(1, 0));
    EXPECT_FALSE(button("AddCoverButton")->isEnabled());
    w->receiveMode()->setOn(false);
}

TEST_F(MainScreenTest, IncomingTabOffersForwardInsteadOfCloneAndNoNewOrSend)
{
    AddRecord(TableId::Outgoing, OutgoingFax("Quote", "Alice"));
    AddRecord(TableId::Received, ReceivedFax("ACME", QDate(2026, 1, 5), "08:00"));
    TMainScreen *w = open();
    QCoreApplication::processEvents();
    // Taken while Clone is still showing and after pending events have settled the layout, because
    // Forward must later appear at this very place.
    const int cloneX = button("CloneButton")->mapTo(w, QPoint()).x();
    tabs()->setCurrentIndex(1);
    EXPECT_EQ(w->findChild<QStackedWidget *>("Notebook1")->currentIndex(), 1);
    // Swapping the two buttons only posts a layout request. Delivering it here moves Forward into
    // place before its position is compared; without it the old coordinates could still be read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(button("ForwardButton")->mapTo(w, QPoint()).x(), cloneX);
    EXPECT_TRUE(button("ForwardButton")->isVisibleTo(w));
    EXPECT_FALSE(button("CloneButton")->isVisibleTo(w));
    struct State
    {
        const char *button;
        const char *action;
        bool enabled;
    };
    for (const State &c :
         { State{ "ForwardButton", "mnuForward", true }, State{ "CloneButton", "mnuClone", false },
           State{ "Newbutton", "mnuNew", false }, State{ "SendButton", "mnuSend", false },
           State{ "AddCoverButton", "mnuAddCover", false },
           State{ "EditButton", "mnuEdit", true } }) {
        EXPECT_EQ(button(c.button)->isEnabled(), c.enabled) << c.button;
        EXPECT_EQ(action(c.action)->isEnabled(), c.enabled) << c.action;
    }
    // The menu keeps both entries; only the tool bar shows one of the two.
    EXPECT_TRUE(action("mnuClone")->isVisible());
    // The received list has its own starting order, DATETIME, where the outgoing list uses
    // DATESENT. It is set here because the table holds a record.
    EXPECT_EQ(recTable()->order(), "DATETIME");
}

TEST_F(MainScreenTest, ArchivedFaxesShowRedInBothListsOnlyWhileTheToggleIsChecked)
{
    AddRecord(TableId::Outgoing, OutgoingFax("Live", "Alice", QDate(2026, 2, 1), "09:00"));
    AddRecord(TableId::Outgoing, OutgoingFax("Old", "Bob", QDate(2026, 3, 1), "09:00", true));
    AddRecord(TableId::Received, ReceivedFax("Kept", QDate(2026, 1, 1), "08:00"));
    AddRecord(TableId::Received, ReceivedFax("Filed", QDate(2026, 1, 2), "08:00", true));
    open();
    // Each table holds one live and one archived record, so the starting filter leaves a single
    // row in each list.
    EXPECT_EQ(faxModel()->rowCount(), 1);
    EXPECT_EQ(recModel()->rowCount(), 1);
    EXPECT_EQ(button("Archivebutton")->text(), "&Archive");

    action("mnuShowArchived")->trigger();
    // An empty filter lets live and archived records through alike, which is why both lists grow
    // from one row to two.
    EXPECT_EQ(ArchiveFilter, "");
    ASSERT_EQ(faxModel()->rowCount(), 2);
    ASSERT_EQ(recModel()->rowCount(), 2);
    // Newest first: the archived fax of March leads the outgoing list.
    EXPECT_EQ(faxModel()->data(faxModel()->index(0, 4)).toString(), "Old");
    EXPECT_EQ(faxModel()->data(faxModel()->index(0, 4), Qt::ForegroundRole).value<QColor>(),
              QColor(Qt::red));
    // A live row supplies no colour at all instead of black, so the view goes on using its own
    // palette for it.
    EXPECT_FALSE(faxModel()->data(faxModel()->index(1, 4), Qt::ForegroundRole).isValid());
    EXPECT_EQ(recModel()->data(recModel()->index(0, 2), Qt::ForegroundRole).value<QColor>(),
              QColor(Qt::red));

    // The Archive button speaks about the current record, so the archived fax in row 0 is made
    // current before its text and hint are read.
    faxGrid()->setCurrentIndex(faxModel()->index(0, 0));
    EXPECT_EQ(button("Archivebutton")->text(), "Un&Archive");
    EXPECT_EQ(action("mnuArchive")->text(), "Un&Archive");
    EXPECT_EQ(button("Archivebutton")->toolTip(), "Unarchive this fax [CTRL+A]");

    action("mnuShowArchived")->trigger();
    // The toggle writes the field name in capitals, while the rebuild test finds it in small
    // letters on the table after a start. A comparison with this string has to mind the case.
    EXPECT_EQ(ArchiveFilter, ".not. ARCHIVED");
    EXPECT_EQ(faxModel()->rowCount(), 1);
    EXPECT_EQ(recModel()->rowCount(), 1);
    // With the archived fax filtered out again, only the live one can be current, so the label and
    // the hint return to archiving.
    EXPECT_EQ(button("Archivebutton")->text(), "&Archive");
    EXPECT_TRUE(button("Archivebutton")
                        ->toolTip()
                        .startsWith("Archive this fax [CTRL+A]\n(This makes"));
}

TEST_F(MainScreenTest, ArchivedRowsAreDrawnRedAndWhiteWhenSelectedInBothLists)
{
    // Both records of both lists are archived, so rows 0 and 1 differ only in being selected or
    // not. Any difference in text colour must then come from the selection.
    AddRecord(TableId::Outgoing, OutgoingFax("Old", "Bob", QDate(2026, 3, 1), "09:00", true));
    AddRecord(TableId::Outgoing, OutgoingFax("Older", "Bob", QDate(2026, 2, 1), "09:00", true));
    AddRecord(TableId::Received, ReceivedFax("Filed", QDate(2026, 1, 2), "08:00", true));
    AddRecord(TableId::Received, ReceivedFax("Filed too", QDate(2026, 1, 1), "08:00", true));
    open();
    action("mnuShowArchived")->trigger();
    for (QTableView *grid : { faxGrid(), recGrid() }) {
        grid->selectRow(0);
        QStyleOptionViewItem option;
        option.initFrom(grid);
        // Draw one selected and one plain cell the way the list does and look at the colours
        // of their text.
        QImage image(200, 40, QImage::Format_RGB32);
        for (int row : { 0, 1 }) {
            image.fill(Qt::black);
            QPainter painter(&image);
            option.rect = QRect(0, 0, 200, 40);
            option.state = QStyle::State_Enabled
                    | (row == 0 ? QStyle::State_Selected : QStyle::State_None);
            // The background colours are chosen so that they cannot be mistaken for text: neither
            // blue nor black has a red part above 200, which both colour tests below require.
            option.palette.setColor(QPalette::Highlight, Qt::blue);
            option.palette.setColor(QPalette::Base, Qt::black);
            option.palette.setColor(QPalette::AlternateBase, Qt::black);
            // The cell painted must hold text in both lists, since an empty one would leave no
            // coloured pixels to find.
            grid->itemDelegate()->paint(&painter, option, grid->model()->index(row, 2));
            painter.end();
            bool red = false, white = false;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    // Smoothed letter edges blend with the background, so one clearly coloured
                    // pixel is enough. Pure red (255, 0, 0) passes this test, white (255, 255,
                    // 255) only the next one.
                    red |= c.red() > 200 && c.green() < 60 && c.blue() < 60;
                    white |= c.red() > 200 && c.green() > 200 && c.blue() > 200;
                }
            // Both colours are checked for each row: the plain row must show red and no white, the
            // selected row white and no red.
            EXPECT_EQ(red, row == 1) << grid->objectName().toStdString() << " row " << row;
            EXPECT_EQ(white, row == 0) << grid->objectName().toStdString() << " row " << row;
        }
    }
}

TEST_F(MainScreenTest, CtrlTabSwitchesTabsAndMovesTheSortMenuCtrlShiftTabDoesNothing)
{
    AddRecord(TableId::Outgoing, OutgoingFax("Quote", "Alice"));
    TMainScreen *w = open();
    auto *faxSorts = w->findChild<QMenu *>("FaxSortMenu");
    auto *recSorts = w->findChild<QMenu *>("RecSortMenu");
    ASSERT_TRUE(faxSorts && recSorts);
    auto *notebook = w->findChild<QStackedWidget *>("Notebook1");
    // The list gets the focus first, so the key press arrives where a user's would, and Ctrl+Tab
    // has to work from inside the grid.
    faxGrid()->setFocus();
    EXPECT_EQ(sortMenuOfButton(), faxSorts);

    QTest::keyClick(faxGrid(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(tabs()->currentIndex(), 1);
    EXPECT_EQ(notebook->currentIndex(), 1);
    EXPECT_EQ(sortMenuOfButton(), recSorts);

    // Qt reports Tab with Shift held as Key_Backtab, so this key and not Key_Tab is sent for
    // Ctrl+Shift+Tab.
    QTest::keyClick(w, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(tabs()->currentIndex(), 1);

    // Sent to the window this time, because the outgoing grid now lies on the hidden page. Going
    // on from the last of two tabs leads back to the first.
    QTest::keyClick(w, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(tabs()->currentIndex(), 0);
    EXPECT_EQ(sortMenuOfButton(), faxSorts);
}

TEST_F(MainScreenTest, SortCommandsSetTheOrderAndTickTheEntryButNotWhileAFaxArrives)
{
    AddRecord(TableId::Outgoing, OutgoingFax("beta", "Zed", QDate(2026, 1, 1), "08:00"));
    AddRecord(TableId::Outgoing, OutgoingFax("Alpha", "Amy", QDate(2026, 1, 2), "08:00"));
    AddRecord(TableId::Received, ReceivedFax("alpha", QDate(2026, 1, 1), "08:00"));
    AddRecord(TableId::Received, ReceivedFax("ZETA", QDate(2026, 1, 2), "08:00"));
    TMainScreen *w = open();
    sortEntry("FaxSortMenu", "&Subject")->trigger();
    EXPECT_EQ(faxTable()->order(), "SUBJECT");
    EXPECT_TRUE(sortEntry("FaxSortMenu", "&Subject")->isChecked());
    EXPECT_FALSE(sortEntry("FaxSortMenu", "&Date Sent")->isChecked());
    EXPECT_EQ(faxModel()->data(faxModel()->index(0, 4)).toString(), "Alpha");

    sortEntry("RecSortMenu", "From")->trigger();
    EXPECT_EQ(recTable()->order(), "FROM");
    // ZETA stands before alpha under the FROM order, so this is not a rising order that ignores
    // case. By character code, capital Z (90) lies below small a (97).
    EXPECT_EQ(recModel()->data(recModel()->index(0, 2)).toString(), "ZETA");

    // While a fax is arriving, the sort command must change nothing. The tick is checked along
    // with the order, because Qt flips a checkable action before its handler runs and the entry
    // has to be set back.
    w->receiveMode()->setFaxIncoming(true);
    sortEntry("RecSortMenu", "Date Received")->trigger();
    EXPECT_EQ(recTable()->order(), "FROM");
    EXPECT_TRUE(sortEntry("RecSortMenu", "From")->isChecked());
    // Cleared before the window goes away, since closing with a fax incoming can raise a question
    // that nobody here would answer.
    w->receiveMode()->setFaxIncoming(false);
}

TEST_F(MainScreenTest, TheLayoutFilesRestoreOrderAndWidthsAndWidthsSurviveWithoutTheOrderFile)
{
    AddRecord(TableId::Outgoing, OutgoingFax("Quote", "Alice"));
    open();
    QHeaderView *header = faxGrid()->horizontalHeader();
    const int subject = faxModel()->columnOfField("SUBJECT");
    const int phone = faxModel()->columnOfField("PHONE");
    // moveSection() takes positions on screen, so the model column is translated first.
    // resizeSection() below takes the model column itself.
    header->moveSection(header->visualIndex(subject), 0);
    header->resizeSection(subject, 321);
    header->resizeSection(phone, 77);
    closeWindow();

    QFile order(home.filePath("Out.gco"));
    ASSERT_TRUE(order.open(QIODevice::ReadOnly));
    const QByteArray lines = order.readAll();
    order.close();
    // SUBJECT came from the fifth place, so the four columns that stood before it each move one
    // place to the right and keep their order.
    EXPECT_TRUE(lines.startsWith("SUBJECT\r\nDATESENT\r\nTIMESENT\r\nPHONE\r\nRECIPIENT\r\n"))
            << lines.constData();
    // The order file has a line for each of the 11 columns of the header, hidden ones included, so
    // it is longer than the widths file.
    EXPECT_EQ(lines.count("\r\n"), 11);
    QFile widths(home.filePath("Out.gcs"));
    ASSERT_TRUE(widths.open(QIODevice::ReadOnly));
    EXPECT_EQ(widths.readAll().count("\r\n"), 9); // the indicator column and eight visible fields
    widths.close();

    open();
    // The earlier header was destroyed with its window, so the pointer must be fetched again after
    // each open().
    header = faxGrid()->horizontalHeader();
    EXPECT_EQ(header->logicalIndex(0), subject);
    EXPECT_EQ(header->sectionSize(subject), 321);
    EXPECT_EQ(header->sectionSize(phone), 77);
    closeWindow();

    // Without the order file the columns stand in their first order, and the widths saved for
    // each position apply to the column now there.
    ASSERT_TRUE(QFile::remove(home.filePath("Out.gco")));
    open();
    header = faxGrid()->horizontalHeader();
    EXPECT_EQ(header->logicalIndex(0), faxModel()->columnOfField("DATESENT"));
    // Saved widths belong to positions, not to fields. Position 0 was SUBJECT with 321 and is now
    // DATESENT; position 3 was PHONE with 77 and is now RECIPIENT.
    EXPECT_EQ(header->sectionSize(header->logicalIndex(0)), 321);
    EXPECT_EQ(header->sectionSize(faxModel()->columnOfField("RECIPIENT")), 77);
}

TEST_F(MainScreenTest, BadLinesInTheLayoutFilesAreSkipped)
{
    {
        // The inner scope ends the life of both files, which flushes and closes them before the
        // window reads them.
        QFile order(home.filePath("Out.gco"));
        ASSERT_TRUE(order.open(QIODevice::WriteOnly));
        // The line number is the position wanted. NOSUCHFIELD and the blank line use up positions
        // 0 and 2, which puts RECIPIENT at 1 and SUBJECT at 3. With 12 lines the file is also one
        // longer than the 11 columns.
        order.write("NOSUCHFIELD\r\nRECIPIENT\r\n\r\nSUBJECT\r\nA\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\n"
                    "H\r\n");
        QFile widths(home.filePath("Out.gcs"));
        ASSERT_TRUE(widths.open(QIODevice::WriteOnly));
        // Mixes in a word, a negative width, a blank line and 99999999999, which does not fit a
        // 32-bit integer (at most 2147483647).
        widths.write("12\r\nwide\r\n150\r\n-"
                     "5\r\n99999999999\r\n\r\n60\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n");
    }
    AddRecord(TableId::Outgoing, OutgoingFax("Quote", "Alice"));
    open();
    QHeaderView *header = faxGrid()->horizontalHeader();
    EXPECT_EQ(header->logicalIndex(1), faxModel()->columnOfField("RECIPIENT"));
    EXPECT_EQ(header->logicalIndex(3), faxModel()->columnOfField("SUBJECT"));
    // The 150 is the third line of the file, after "12" and "wide", and it ends up on position 1.
    EXPECT_EQ(header->sectionSize(header->logicalIndex(1)), 150);
    // Unknown names and surplus lines neither add nor remove a column.
    EXPECT_EQ(header->count(), 11);
}

TEST_F(MainScreenTest, ATableThatCannotBeOpenedIsReportedAndClosesTheProgram)
{
    struct Case
    {
        TableId table;
        const char *message;
    };
    for (const Case &c :
         { Case{ TableId::Outgoing, "Unable to open/create the FAX datafile - closing program" },
           Case{ TableId::Received,
                 "Unable to open/create the FAX RECEIVE datafile - closing program" } }) {
        // A damaged table file cannot be opened.
        QDir(home.path()).removeRecursively();
        // The folder is made anew for each case, so that only one table is damaged and the file
        // from the first case cannot cause the message of the second.
        QDir().mkpath(home.path());
        QFile damaged(home.filePath(c.table == TableId::Outgoing ? "VNOUT.DBF" : "VNREC.DBF"));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write("not a table at all");
        damaged.close();
        // Armed before the window is built, because the message appears inside the constructor and
        // would block there.
        auto box = AnswerNextBox();
        // Built directly instead of through open(), as this window never gets to the normal
        // running state; the box has already been answered when the constructor returns.
        window = std::make_unique<TMainScreen>();
        EXPECT_TRUE(box->shown);
        EXPECT_EQ(box->text, c.message);
        EXPECT_EQ(box->title, "Information");
        window->show();
        // The window closes itself only when the event loop runs, so the test has to wait for it
        // instead of checking straight after show().
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }));
        window.reset();
    }
}

TEST_F(MainScreenTest, ClosingWhileAFaxArrivesAsksFirst)
{
    TMainScreen *w = open();
    w->receiveMode()->setOn(true);
    w->receiveMode()->setFaxIncoming(true);
    // The first answer is No: close() is refused, and the window, its tables and receive mode must
    // all be as before.
    auto box = AnswerNextBox(QMessageBox::No);
    EXPECT_FALSE(w->close());
    EXPECT_EQ(box->text, "You are recieving a fax. Close the program?\r\rThe pages received so far "
                         "are kept as a fax in the received list.");
    EXPECT_EQ(box->title, "ALERT!");
    EXPECT_EQ(box->defaultButton, QMessageBox::Yes);
    EXPECT_TRUE(w->isVisible());
    EXPECT_NE(faxTable(), nullptr);
    EXPECT_TRUE(w->receiveMode()->isOn());

    box = AnswerNextBox(QMessageBox::Yes);
    EXPECT_TRUE(w->close());
    // The tables are already closed while the window object still exists, which is why its buttons
    // can be examined below.
    EXPECT_EQ(faxTable(), nullptr);
    EXPECT_TRUE(QFile::exists(home.filePath("Out.gco")));
    // Receive mode ended with the program, and its button says so.
    EXPECT_FALSE(w->receiveMode()->isOn());
    EXPECT_FALSE(w->receiveMode()->faxIncoming());
    EXPECT_EQ(button("ReceiveButton")->text(), "Receive");
    EXPECT_EQ(button("ReceiveButton")->toolTip(), "Start receiving faxes");
}

TEST_F(MainScreenTest, ShowHintsIsSavedAndSwitchesHints)
{
    open();
    EXPECT_TRUE(action("mnuShowHints")->isChecked());
    action("mnuShowHints")->trigger();
    EXPECT_FALSE(HintsEnabled());
    // A fresh IniFile reads what is on disk. With true as the default, false can only come from a
    // value that was really saved.
    EXPECT_FALSE(IniFile(IniFilePath()).readBool("Hints", "On", true));
    action("mnuShowHints")->trigger();
    EXPECT_TRUE(HintsEnabled());
    closeWindow();

    setIni("Hints", "On", "0");
    open();
    EXPECT_FALSE(action("mnuShowHints")->isChecked());
    EXPECT_FALSE(HintsEnabled());
    // The hint switch belongs to the program and not to the window, so it is turned on again for
    // the tests that follow.
    SetHintsEnabled(true);
}

TEST_F(MainScreenTest, FirstStartOpensPreferencesWithItsMessageOnce)
{
    IniFile ini(IniFilePath());
    // A port of -1 marks a program that was never set up. The start turns it into port 0 and
    // clears PortNeverSet, as checked below.
    ini.writeString("Modem", "ComPort", "-1");
    ASSERT_TRUE(ini.save());
    // The message shows over the Preferences dialog as soon as that is on screen.
    auto message = std::make_shared<SeenBox>();
    WhenModal<QMessageBox>([message](QMessageBox *box) {
        message->shown = true;
        message->text = box->text();
        TPreferences *dialog = VisibleTopLevel<TPreferences>();
        EXPECT_NE(dialog, nullptr);
        // The box is on top and has to go first. Rejecting the dialog is queued with a zero timer,
        // so that it happens once the box has returned control to the dialog.
        box->accept();
        if (dialog)
            QTimer::singleShot(0, dialog, &QDialog::reject);
    });
    open();
    EXPECT_TRUE(message->shown);
    EXPECT_TRUE(message->text.startsWith("Please enter information about yourself"));
    EXPECT_FALSE(PortNeverSet);
    EXPECT_EQ(ProgramSettings.ComPort, 0);

    // The flags are shared by pointer because the callback keeps its own copies and runs later,
    // from within the dialog's event loop.
    auto again = std::make_shared<bool>(false);
    auto opened = std::make_shared<bool>(false);
    WhenModal<TPreferences>([again, opened](TPreferences *dialog) {
        *opened = true;
        // Gives a message box 50 ms to appear over the dialog. If one did, it and not the dialog
        // would be the active modal widget.
        QTest::qWait(50);
        *again = QApplication::activeModalWidget() != dialog;
        dialog->reject();
    });
    action("mnuPreferences")->trigger();
    EXPECT_TRUE(*opened);
    EXPECT_FALSE(*again);
}

TEST_F(MainScreenTest, RebuildRemovesDeletedRecordsAndKeepsOrderAndFilter)
{
    for (int i = 0; i < 6; ++i)
        AddRecord(TableId::Outgoing,
                  OutgoingFax(QString("Fax %1").arg(i), "Bob", QDate(2026, 1, 1 + i), "09:00",
                              i == 5));
    AddRecord(TableId::Received, ReceivedFax("ACME", QDate(2026, 1, 1), "08:00"));
    AddRecord(TableId::Received, ReceivedFax("Gone", QDate(2026, 1, 2), "08:00"));
    AddRecord(TableId::PhoneBook, PhoneEntry("Adam", "1"));
    AddRecord(TableId::PhoneBook, PhoneEntry("bob", "2"));
    // Records are counted from 1, so this deletes "Fax 1", the second one added. Marking leaves
    // the record in the file; it is the rebuild that removes it.
    MarkDeleted(TableId::Outgoing, 2);
    MarkDeleted(TableId::Received, 2);
    MarkDeleted(TableId::PhoneBook, 1);
    // A missing index is simply built.
    ASSERT_TRUE(QFile::remove(home.filePath("VNPB.CDX")));

    open();
    sortEntry("FaxSortMenu", "&Subject")->trigger();
    QStringList before;
    for (int r = 0; r < faxModel()->rowCount(); ++r)
        before << faxModel()->data(faxModel()->index(r, 4)).toString();
    // Six faxes less the deleted one and the archived one, Fax 5, leave four in the list.
    ASSERT_EQ(before.size(), 4);

    // The dialog closes by itself and its gauge goes with it, so the highest value is recorded
    // through the signal while it runs.
    auto highest = std::make_shared<int>(0);
    WhenModal<TRebuildInd>([highest](TRebuildInd *dialog) {
        QObject::connect(dialog->Gauge1, &QProgressBar::valueChanged,
                         [highest](int v) { *highest = qMax(*highest, v); });
    });
    action("mnuRebuildIndexes")->trigger();
    EXPECT_EQ(*highest, 100);
    // Only deleted records are removed: six less one is five, and the archived fax is still in the
    // file although the list hides it.
    EXPECT_EQ(RecordsInFile("VNOUT.DBF"), 5);
    EXPECT_EQ(RecordsInFile("VNREC.DBF"), 1);
    EXPECT_EQ(RecordsInFile("VNPB.DBF"), 1);
    EXPECT_NE(OpenRecordTable(TableId::PhoneBook, true), nullptr); // closed again
    EXPECT_TRUE(QFile::exists(home.filePath("VNPB.CDX")));
    EXPECT_EQ(VisibleTopLevel<TRebuildInd>(), nullptr); // it closed by itself
    // SUBJECT is not the starting order, so finding it here shows that the order was carried over
    // the rebuild and not merely set afresh.
    EXPECT_EQ(faxTable()->order(), "SUBJECT");
    EXPECT_EQ(faxTable()->filter(), ".not. archived");
    QStringList after;
    for (int r = 0; r < faxModel()->rowCount(); ++r)
        after << faxModel()->data(faxModel()->index(r, 4)).toString();
    EXPECT_EQ(after, before);
}

TEST_F(MainScreenTest, RebuildSkipsAPhoneBookHeldByAnotherProgramSilently)
{
    AddRecord(TableId::PhoneBook, PhoneEntry("Adam", "1"));
    MarkDeleted(TableId::PhoneBook, 1);
    AddRecord(TableId::Outgoing, OutgoingFax("Gone", "Bob"));
    MarkDeleted(TableId::Outgoing, 1);
    // The picker has the phone book open.
    std::unique_ptr<RecordTable> picker = OpenRecordTable(TableId::PhoneBook, false);
    ASSERT_NE(picker, nullptr);
    open();
    // Armed only to notice a message; shown must still be false after the rebuild.
    auto box = AnswerNextBox();
    action("mnuRebuildIndexes")->trigger();
    EXPECT_FALSE(box->shown);
    EXPECT_EQ(RecordsInFile("VNOUT.DBF"), 0);
    // The marked phone entry is still in the file because its table was passed over, while the
    // outgoing table beside it was packed to zero records.
    EXPECT_EQ(RecordsInFile("VNPB.DBF"), 1);
}

TEST_F(MainScreenTest, MenuShortcutsRunTheirCommandsOnce)
{
    AddRecord(TableId::Outgoing, OutgoingFax("Quote", "Alice"));
    open();
    struct Key
    {
        int key;
        const char *action;
        const char *button;
    };
    for (const Key &k :
         { Key{ Qt::Key_N, "mnuNew", "Newbutton" }, Key{ Qt::Key_E, "mnuEdit", "EditButton" },
           Key{ Qt::Key_C, "mnuClone", "CloneButton" },
           Key{ Qt::Key_D, "mnuDelete", "DeleteButton" },
           Key{ Qt::Key_A, "mnuArchive", "Archivebutton" },
           Key{ Qt::Key_S, "mnuSend", "SendButton" },
           Key{ Qt::Key_V, "mnuViewPrint", "ButtonviewPrint" },
           Key{ Qt::Key_O, "mnuAddCover", "AddCoverButton" },
           Key{ Qt::Key_R, "mnuReceive", "ReceiveButton" } }) {
        // A dialog from the previous round may have taken activation and focus away, and a
        // shortcut works only in the active window, so both are restored for each key.
        activate();
        faxGrid()->setFocus();
        QSignalSpy triggered(action(k.action), &QAction::triggered);
        // Commands that open a dialog or ask a question are answered No / Cancel.
        QPointer<QTimer> dismiss = WhenModal<QDialog>([](QDialog *dialog) {
            // A message box is ended with the No button's own code, as reject() would hand back a
            // different result.
            if (auto *box = qobject_cast<QMessageBox *>(dialog))
                box->done(QMessageBox::No);
            else
                dialog->reject();
        });
        QTest::keyClick(faxGrid(), Qt::Key(k.key), Qt::ControlModifier);
        // If the command opened no dialog the timer is still waiting and would catch the dialog of
        // the next key. If it has already gone, the QPointer is null and the delete does nothing.
        delete dismiss.data();
        // A count of 0 would mean that the key never reached its action, for instance because two
        // actions share the shortcut; 2 would mean that the command ran twice.
        EXPECT_EQ(triggered.count(), 1) << QKeySequence(k.key).toString().toStdString();
        // The button runs the same command as the key and the menu entry.
        EXPECT_EQ(button(k.button)->defaultAction(), action(k.action)) << k.button;
    }
}

TEST_F(MainScreenTest, StatusPanelShowsOnlyWhileAnOperationReports)
{
    TMainScreen *w = open();
    auto *status = w->findChild<QLabel *>("Status");
    ASSERT_NE(status, nullptr);
    // isVisibleTo() asks whether the label would show inside the window, so the answer does not
    // depend on the window being on screen.
    EXPECT_FALSE(status->isVisibleTo(w));
    w->ShowStatus("Dialling 555-0100");
    EXPECT_TRUE(status->isVisibleTo(w));
    EXPECT_EQ(status->text(), "Dialling 555-0100");
    w->HideStatus();
    EXPECT_FALSE(status->isVisibleTo(w));
}

TEST_F(MainScreenTest, PostedMessagesRunWhenTheEventLoopTakesThem)
{
    const QString sound = writeWave(home.filePath("arrived.wav"));
    ASSERT_FALSE(sound.isEmpty());
    TMainScreen *w = open();
    // Set once the window has started, so that the start cannot replace it with a value from the
    // ini file.
    ProgramSettings.ReceiveWav = sound;

    w->PostMessage(TMainScreen::FaxReceivedMessage);
    EXPECT_NE(soundPlaying(), QUrl::fromLocalFile(sound)); // posted: nothing happens yet
    EXPECT_TRUE(QTest::qWaitFor([&] { return soundPlaying() == QUrl::fromLocalFile(sound); }));
    EXPECT_TRUE(w->isVisible());

    w->PostMessage(TMainScreen::CloseProgramMessage);
    // Posting returns before the window has acted on it, so the window is still visible here and
    // closes only during the wait.
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }));
}

TEST_F(MainScreenTest, CloseAndOpenKeepsTheCurrentFaxTheOrderAndTheFilter)
{
    for (int i = 0; i < 4; ++i)
        AddRecord(TableId::Outgoing,
                  OutgoingFax(QString("Fax %1").arg(i), "Bob", QDate(2026, 1, 1 + i), "09:00",
                              i == 0));
    TMainScreen *w = open();
    sortEntry("FaxSortMenu", "&Subject")->trigger();
    // Fax 0 is archived, so the rows by subject are Fax 1, Fax 2 and Fax 3. Row 2 is the last of
    // them, so a list that fell back to its first row would be noticed.
    faxGrid()->setCurrentIndex(faxModel()->index(2, 0));
    // The record number identifies the fax in the file, whereas its row depends on order and
    // filter, so this is what must be the same after reopening.
    const int record = faxTable()->recordNumber(2);
    w->FaxTableCloseAndOpen();
    EXPECT_EQ(faxTable()->order(), "SUBJECT");
    EXPECT_EQ(faxTable()->filter(), ".not. archived");
    EXPECT_EQ(faxModel()->rowCount(), 3);
    EXPECT_EQ(faxTable()->recordNumber(w->outgoingList()->currentRow()), record);
}

TEST_F(MainScreenTest, HelpEntriesOpenTheirTopics)
{
    open();
    for (auto [name, context] :
         { std::pair{ "mnuContents", int(HelpContext::Contents) },
           std::pair{ "mnuTroubleshooting", int(HelpContext::TroubleshootingTips) } }) {
        action(name)->trigger();
        HelpWindow *help = VisibleTopLevel<HelpWindow>();
        ASSERT_NE(help, nullptr);
        // Only the end of the address is compared, because the folder part depends on where the
        // help pages lie.
        EXPECT_TRUE(help->currentSource().endsWith(HelpPageForContext(context)))
                << help->currentSource().toStdString();
        // Closed so that the next search for a visible help window cannot find the one left from
        // this topic.
        help->close();
    }
    // F1 in the main window opens the contents.
    activate();
    QTest::keyClick(window.get(), Qt::Key_F1);
    HelpWindow *help = VisibleTopLevel<HelpWindow>();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->currentSource().endsWith(HelpPageForContext(HelpContext::Contents)));
    help->close();
}

TEST_F(MainScreenTest, EachReturnToTheWindowRunsTheActivationOnce)
{
    QWidget elsewhere; // another window of the program
    // What the platform reports when the user leaves the program and comes back.
    const auto leaveProgram = [] { emit qApp->applicationStateChanged(Qt::ApplicationInactive); };
    const auto programBack = [] { emit qApp->applicationStateChanged(Qt::ApplicationActive); };
    struct Return
    {
        const char *how;
        std::function<void(TMainScreen *)> comeBack;
        // False for the case in which the user returns to another window of the program: the
        // activation must run there too, although this window does not become active.
        bool windowEndsActive;
    };
    const Return returns[] = {
        { "from another program to the window",
          [&](TMainScreen *w) {
              leaveProgram();
              programBack();
              w->activateWindow();
          },
          true },
        { "woken by a later start",
          [&](TMainScreen *w) {
              leaveProgram();
              // The window is woken before the program is reported active, so two events could
              // each start the activation; together they may count only once.
              w->wakeUp();
              programBack();
          },
          true },
        { "from another program to another window of this one",
          [&](TMainScreen *) {
              leaveProgram();
              programBack();
              // The window handle exists by now, because the loop below shows the other window
              // before it runs this function.
              emit qApp->focusWindowChanged(elsewhere.windowHandle());
          },
          false },
        { "from another window of the program", [](TMainScreen *w) { w->activateWindow(); }, true },
    };
    TMainScreen *w = open();
    QSignalSpy activations(w, &TMainScreen::activated);
    for (const Return &r : returns) {
        elsewhere.show();
        elsewhere.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere)) << r.how;
        QCoreApplication::processEvents();
        // The count is cleared only after the other window is active and pending events are done,
        // so nothing from the previous case is included.
        activations.clear();
        r.comeBack(w);
        if (r.windowEndsActive) {
            EXPECT_TRUE(QTest::qWaitForWindowActive(w)) << r.how;
        }
        // Lets queued work run before counting, so that a late second activation would be caught
        // as well.
        QCoreApplication::processEvents();
        EXPECT_EQ(activations.count(), 1) << r.how;
    }
}

TEST_F(MainScreenTest, APositionOffEveryScreenComesBackOnTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The placement is stored per window name and screen resolution, so the section must be built
    // from the rounded dots per inch to be the one the window reads.
    const QString section = PlacementSection(
            "TMainScreen", qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch()));
    // The corner lies 500 to the left of the screen and 300 above it, so the saved place cannot be
    // used as it is.
    setIni(section, "Left", QString::number(screen.left() - 500));
    setIni(section, "Top", QString::number(screen.top() - 300));
    setIni(section, "Right", QString::number(screen.left() + 100));
    setIni(section, "Bottom", QString::number(screen.top() + 200));
    TMainScreen *w = open();
    // The frame is compared and not just the contents, so the title bar has to be within reach
    // too.
    EXPECT_TRUE(screen.contains(w->frameGeometry()))
            << w->frameGeometry().x() << "," << w->frameGeometry().y();
    // The window is moved and not shrunk: 100 + 500 gives the width of 600, and 200 + 300 the
    // height of 500.
    EXPECT_EQ(w->geometry().size(), QSize(600, 500));
}
