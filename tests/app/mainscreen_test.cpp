#include "app/hints.h"
#include "app/mainscreen.h"
#include "app/preferences.h"
#include "app/rebuildind.h"
#include "common/folders.h"
#include "common/recordlistmodel.h"
#include "common/settings.h"
#include "common/uihelpers.h"
#include "platform/helpwindow.h"
#include "platform/inifile.h"
#include "tests/app/tablehelper.h"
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
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

namespace {

class MainScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        SetHomeFolderOverride(home.path());
        setIni("Modem", "ComPort", "0");
        ArchiveFilter = ".not. archived";
    }
    void TearDown() override
    {
        window.reset();
        SetMainForm(nullptr);
        SetHomeFolderOverride(QString());
        ProgramSettings = TProgramSettings();
        ArchiveFilter = ".not. archived";
    }

    void setIni(const QString &section, const QString &key, const QString &value)
    {
        IniFile ini(IniFilePath());
        ini.writeString(section, key, value);
        ASSERT_TRUE(ini.save());
    }

    // Creates and shows the main window and waits for its first activation to end.
    TMainScreen *open()
    {
        window = std::make_unique<TMainScreen>();
        SetMainForm(window.get());
        window->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->FirstActivation; }));
        activate();
        return window.get();
    }
    // Offscreen, no window is active again after a modal dialog closes: shortcuts need one.
    void activate()
    {
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void closeWindow()
    {
        window->close();
        window.reset();
    }
    void reloadOutgoing()
    {
        window->faxModel()->reload();
        window->SetButtons();
    }

    QTemporaryDir home;
    std::unique_ptr<TMainScreen> window;
};

struct CommandState
{
    const char *name;
    QToolButton *button;
    QAction *menu;
};

std::vector<CommandState> recordCommands(TMainScreen *w)
{
    return {{"Edit", w->EditButton, w->mnuEdit},         {"Clone", w->CloneButton, w->mnuClone},
            {"Delete", w->DeleteButton, w->mnuDelete},   {"Archive", w->Archivebutton, w->mnuArchive},
            {"Send", w->SendButton, w->mnuSend},         {"View", w->ButtonviewPrint, w->mnuViewPrint},
            {"AddCover", w->AddCoverButton, w->mnuAddCover}, {"Forward", w->ForwardButton, w->mnuForward}};
}

} // namespace

TEST_F(MainScreenTest, EmptyTablesLeaveOnlyNewAndShowNaturalOrderUntilTheFirstFax)
{
    TMainScreen *w = open();
    EXPECT_TRUE(w->Newbutton->isEnabled());
    EXPECT_TRUE(w->mnuNew->isEnabled());
    for (const CommandState &c : recordCommands(w)) {
        EXPECT_FALSE(c.button->isEnabled()) << c.name;
        EXPECT_FALSE(c.menu->isEnabled()) << c.name;
    }
    EXPECT_EQ(w->faxTable()->order(), "");
    EXPECT_EQ(w->recTable()->order(), "");
    EXPECT_FALSE(w->FaxGrid->isEnabled());
    EXPECT_FALSE(w->RecFaxGrid->isEnabled());

    w->faxTable()->append(OutgoingFax("Quote", "Alice"));
    reloadOutgoing();
    EXPECT_EQ(w->faxTable()->order(), "DATESENT");
    EXPECT_TRUE(w->mnuSortDateSent->isChecked());
    EXPECT_TRUE(w->FaxGrid->isEnabled());
    for (const char *name : {"Edit", "Clone", "Delete", "Archive", "Send", "View", "AddCover"}) {
        for (const CommandState &c : recordCommands(w)) {
            if (QLatin1String(c.name) == QLatin1String(name)) {
                EXPECT_TRUE(c.button->isEnabled() && c.menu->isEnabled()) << name;
            }
        }
    }
    EXPECT_FALSE(w->ForwardButton->isEnabled());
}

TEST_F(MainScreenTest, AddCoverNeedsAFaxWithoutCoverAndNoReceiveMode)
{
    AddRecord(TableId::Outgoing, OutgoingFax("With cover", "Bob", QDate(2026, 3, 2), "09:05", false, "COV00001.APF"));
    AddRecord(TableId::Outgoing, OutgoingFax("Bare", "Carol", QDate(2026, 3, 1), "10:00"));
    TMainScreen *w = open();
    ASSERT_EQ(w->currentFaxRow(), 0);
    EXPECT_FALSE(w->AddCoverButton->isEnabled());
    w->FaxGrid->setCurrentIndex(w->faxModel()->index(1, 0));
    EXPECT_TRUE(w->AddCoverButton->isEnabled());
    EXPECT_TRUE(w->mnuAddCover->isEnabled());

    w->ReceiveModeOn = true;
    w->SetButtons();
    EXPECT_FALSE(w->AddCoverButton->isEnabled());
    EXPECT_FALSE(w->SendButton->isEnabled());
    EXPECT_FALSE(w->mnuRebuildIndexes->isEnabled());
    EXPECT_FALSE(w->mnuPreferences->isEnabled());
    EXPECT_FALSE(w->mnuModemReset->isEnabled());
    EXPECT_TRUE(w->EditButton->isEnabled());
    // Moving through the list in receive mode does not bring Add Cover back.
    w->FaxGrid->setCurrentIndex(w->faxModel()->index(0, 0));
    w->FaxGrid->setCurrentIndex(w->faxModel()->index(1, 0));
    EXPECT_FALSE(w->AddCoverButton->isEnabled());
    w->ReceiveModeOn = false;
}

TEST_F(MainScreenTest, IncomingTabOffersForwardInsteadOfCloneAndNoNewOrSend)
{
    AddRecord(TableId::Outgoing, OutgoingFax("Quote", "Alice"));
    AddRecord(TableId::Received, ReceivedFax("ACME", QDate(2026, 1, 5), "08:00"));
    TMainScreen *w = open();
    QCoreApplication::processEvents();
    const int cloneX = w->CloneButton->mapTo(w, QPoint()).x();
    w->TabSet1->setCurrentIndex(1);
    EXPECT_EQ(w->Notebook1->currentIndex(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(w->ForwardButton->mapTo(w, QPoint()).x(), cloneX);
    EXPECT_TRUE(w->ForwardButton->isVisibleTo(w));
    EXPECT_TRUE(w->ForwardButton->isEnabled());
    EXPECT_FALSE(w->CloneButton->isVisibleTo(w));
    EXPECT_FALSE(w->CloneButton->isEnabled());
    EXPECT_FALSE(w->Newbutton->isEnabled());
    EXPECT_FALSE(w->SendButton->isEnabled());
    EXPECT_FALSE(w->AddCoverButton->isEnabled());
    EXPECT_TRUE(w->EditButton->isEnabled());
    EXPECT_TRUE(w->mnuForward->isEnabled());
    EXPECT_FALSE(w->mnuNew->isEnabled());
    EXPECT_EQ(w->recTable()->order(), "DATETIME");
}

TEST_F(MainScreenTest, ArchivedFaxesShowRedInBothListsOnlyWhileTheToggleIsChecked)
{
    AddRecord(TableId::Outgoing, OutgoingFax("Live", "Alice", QDate(2026, 2, 1), "09:00"));
    AddRecord(TableId::Outgoing, OutgoingFax("Old", "Bob", QDate(2026, 3, 1), "09:00", true));
    AddRecord(TableId::Received, ReceivedFax("Kept", QDate(2026, 1, 1), "08:00"));
    AddRecord(TableId::Received, ReceivedFax("Filed", QDate(2026, 1, 2), "08:00", true));
    TMainScreen *w = open();
    EXPECT_EQ(w->faxModel()->rowCount(), 1);
    EXPECT_EQ(w->recModel()->rowCount(), 1);
    EXPECT_EQ(w->Archivebutton->text(), "&Archive");

    w->mnuShowArchived->trigger();
    EXPECT_EQ(ArchiveFilter, "");
    ASSERT_EQ(w->faxModel()->rowCount(), 2);
    ASSERT_EQ(w->recModel()->rowCount(), 2);
    // Newest first: the archived fax of March leads the outgoing list.
    EXPECT_EQ(w->faxModel()->data(w->faxModel()->index(0, 4)).toString(), "Old");
    EXPECT_EQ(w->faxModel()->data(w->faxModel()->index(0, 4), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_FALSE(w->faxModel()->data(w->faxModel()->index(1, 4), Qt::ForegroundRole).isValid());
    EXPECT_EQ(w->recModel()->data(w->recModel()->index(0, 2), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));

    w->FaxGrid->setCurrentIndex(w->faxModel()->index(0, 0));
    EXPECT_EQ(w->Archivebutton->text(), "Un&Archive");
    EXPECT_EQ(w->mnuArchive->text(), "Un&Archive");
    EXPECT_EQ(w->Archivebutton->toolTip(), "Unarchive this fax [CTRL+A]");

    w->mnuShowArchived->trigger();
    EXPECT_EQ(ArchiveFilter, ".not. ARCHIVED");
    EXPECT_EQ(w->faxModel()->rowCount(), 1);
    EXPECT_EQ(w->recModel()->rowCount(), 1);
    EXPECT_EQ(w->Archivebutton->text(), "&Archive");
    EXPECT_TRUE(w->Archivebutton->toolTip().startsWith("Archive this fax [CTRL+A]\n(This makes"));
}

TEST_F(MainScreenTest, ArchivedRowsAreDrawnRedAndWhiteWhenSelected)
{
    AddRecord(TableId::Outgoing, OutgoingFax("Old", "Bob", QDate(2026, 3, 1), "09:00", true));
    AddRecord(TableId::Outgoing, OutgoingFax("Older", "Bob", QDate(2026, 2, 1), "09:00", true));
    TMainScreen *w = open();
    w->mnuShowArchived->trigger();
    w->FaxGrid->selectRow(0);
    QStyleOptionViewItem option;
    option.initFrom(w->FaxGrid);
    auto *delegate = w->FaxGrid->itemDelegate();
    // Draw one selected and one plain cell and look at the colours of their text.
    QImage image(200, 40, QImage::Format_RGB32);
    for (int row : {0, 1}) {
        image.fill(Qt::black);
        QPainter painter(&image);
        option.rect = QRect(0, 0, 200, 40);
        option.state = QStyle::State_Enabled | (row == 0 ? QStyle::State_Selected : QStyle::State_None);
        option.palette.setColor(QPalette::Highlight, Qt::blue);
        option.palette.setColor(QPalette::Base, Qt::black);
        option.palette.setColor(QPalette::AlternateBase, Qt::black);
        delegate->paint(&painter, option, w->faxModel()->index(row, 4));
        painter.end();
        bool red = false, white = false;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                red |= c.red() > 200 && c.green() < 60 && c.blue() < 60;
                white |= c.red() > 200 && c.green() > 200 && c.blue() > 200;
            }
        EXPECT_EQ(red, row == 1) << "row " << row;
        EXPECT_EQ(white, row == 0) << "row " << row;
    }
}

TEST_F(MainScreenTest, CtrlTabSwitchesTabsAndMovesTheSortMenuCtrlShiftTabDoesNothing)
{
    AddRecord(TableId::Outgoing, OutgoingFax("Quote", "Alice"));
    TMainScreen *w = open();
    w->FaxGrid->setFocus();
    EXPECT_EQ(w->OrderButton->menu(), w->FaxSortMenu);

    QTest::keyClick(w->FaxGrid, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(w->TabSet1->currentIndex(), 1);
    EXPECT_EQ(w->Notebook1->currentIndex(), 1);
    EXPECT_EQ(w->OrderButton->menu(), w->RecSortMenu);

    QTest::keyClick(w, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(w->TabSet1->currentIndex(), 1);

    QTest::keyClick(w, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(w->TabSet1->currentIndex(), 0);
    EXPECT_EQ(w->OrderButton->menu(), w->FaxSortMenu);
}

TEST_F(MainScreenTest, SortCommandsSetTheOrderAndTickTheEntryButNotWhileAFaxArrives)
{
    AddRecord(TableId::Outgoing, OutgoingFax("beta", "Zed", QDate(2026, 1, 1), "08:00"));
    AddRecord(TableId::Outgoing, OutgoingFax("Alpha", "Amy", QDate(2026, 1, 2), "08:00"));
    AddRecord(TableId::Received, ReceivedFax("alpha", QDate(2026, 1, 1), "08:00"));
    AddRecord(TableId::Received, ReceivedFax("ZETA", QDate(2026, 1, 2), "08:00"));
    TMainScreen *w = open();
    w->mnuSortSubject->trigger();
    EXPECT_EQ(w->faxTable()->order(), "SUBJECT");
    EXPECT_TRUE(w->mnuSortSubject->isChecked());
    EXPECT_FALSE(w->mnuSortDateSent->isChecked());
    EXPECT_EQ(w->faxModel()->data(w->faxModel()->index(0, 4)).toString(), "Alpha");

    w->mnuSortFrom->trigger();
    EXPECT_EQ(w->recTable()->order(), "FROM");
    EXPECT_EQ(w->recModel()->data(w->recModel()->index(0, 2)).toString(), "ZETA");

    w->FaxIncoming = true;
    w->mnuSortDateReceived->trigger();
    EXPECT_EQ(w->recTable()->order(), "FROM");
    EXPECT_TRUE(w->mnuSortFrom->isChecked());
    w->FaxIncoming = false;
}

TEST_F(MainScreenTest, TheLayoutFilesRestoreOrderAndWidthsAndWidthsSurviveWithoutTheOrderFile)
{
    AddRecord(TableId::Outgoing, OutgoingFax("Quote", "Alice"));
    TMainScreen *w = open();
    QHeaderView *header = w->FaxGrid->horizontalHeader();
    const int subject = w->faxModel()->columnOfField("SUBJECT");
    const int phone = w->faxModel()->columnOfField("PHONE");
    header->moveSection(header->visualIndex(subject), 0);
    header->resizeSection(subject, 321);
    header->resizeSection(phone, 77);
    closeWindow();

    QFile order(home.filePath("Out.gco"));
    ASSERT_TRUE(order.open(QIODevice::ReadOnly));
    const QByteArray lines = order.readAll();
    order.close();
    EXPECT_TRUE(lines.startsWith("SUBJECT\r\nDATESENT\r\nTIMESENT\r\nPHONE\r\nRECIPIENT\r\n")) << lines.constData();
    EXPECT_EQ(lines.count("\r\n"), 11);
    QFile widths(home.filePath("Out.gcs"));
    ASSERT_TRUE(widths.open(QIODevice::ReadOnly));
    EXPECT_EQ(widths.readAll().count("\r\n"), 9);   // the indicator column and eight visible fields
    widths.close();

    w = open();
    header = w->FaxGrid->horizontalHeader();
    EXPECT_EQ(header->logicalIndex(0), subject);
    EXPECT_EQ(header->sectionSize(subject), 321);
    EXPECT_EQ(header->sectionSize(phone), 77);
    closeWindow();

    // Without the order file the columns stand in their first order, and the widths saved for
    // each position apply to the column now there.
    ASSERT_TRUE(QFile::remove(home.filePath("Out.gco")));
    w = open();
    header = w->FaxGrid->horizontalHeader();
    EXPECT_EQ(header->logicalIndex(0), w->faxModel()->columnOfField("DATESENT"));
    EXPECT_EQ(header->sectionSize(header->logicalIndex(0)), 321);
    EXPECT_EQ(header->sectionSize(w->faxModel()->columnOfField("RECIPIENT")), 77);
}

TEST_F(MainScreenTest, BadLinesInTheLayoutFilesAreSkipped)
{
    {
        QFile order(home.filePath("Out.gco"));
        ASSERT_TRUE(order.open(QIODevice::WriteOnly));
        order.write("NOSUCHFIELD\r\nRECIPIENT\r\n\r\nSUBJECT\r\nA\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\n");
        QFile widths(home.filePath("Out.gcs"));
        ASSERT_TRUE(widths.open(QIODevice::WriteOnly));
        widths.write("12\r\nwide\r\n150\r\n-5\r\n99999999999\r\n\r\n60\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n");
    }
    AddRecord(TableId::Outgoing, OutgoingFax("Quote", "Alice"));
    TMainScreen *w = open();
    QHeaderView *header = w->FaxGrid->horizontalHeader();
    EXPECT_EQ(header->logicalIndex(1), w->faxModel()->columnOfField("RECIPIENT"));
    EXPECT_EQ(header->logicalIndex(3), w->faxModel()->columnOfField("SUBJECT"));
    EXPECT_EQ(header->sectionSize(header->logicalIndex(1)), 150);
    EXPECT_EQ(header->count(), 11);
}

TEST_F(MainScreenTest, ATableThatCannotBeOpenedIsReportedAndClosesTheProgram)
{
    struct Case
    {
        TableId table;
        const char *message;
    };
    for (const Case &c : {Case{TableId::Outgoing, "Unable to open/create the FAX datafile - closing program"},
                          Case{TableId::Received, "Unable to open/create the FAX RECEIVE datafile - closing program"}}) {
        // A damaged table file cannot be opened.
        QDir(home.path()).removeRecursively();
        QDir().mkpath(home.path());
        QFile damaged(home.filePath(c.table == TableId::Outgoing ? "VNOUT.DBF" : "VNREC.DBF"));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write("not a table at all");
        damaged.close();
        auto box = AnswerNextBox();
        window = std::make_unique<TMainScreen>();
        EXPECT_TRUE(box->shown);
        EXPECT_EQ(box->text, c.message);
        EXPECT_EQ(box->title, "Information");
        window->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }));
        window.reset();
    }
}

TEST_F(MainScreenTest, ClosingWhileAFaxArrivesAsksFirst)
{
    TMainScreen *w = open();
    w->FaxIncoming = true;
    auto box = AnswerNextBox(QMessageBox::No);
    EXPECT_FALSE(w->close());
    EXPECT_EQ(box->text, "You are recieving a fax. Close the program?");
    EXPECT_EQ(box->title, "ALERT!");
    EXPECT_EQ(box->defaultButton, QMessageBox::Yes);
    EXPECT_TRUE(w->isVisible());
    EXPECT_NE(w->faxTable(), nullptr);

    box = AnswerNextBox(QMessageBox::Yes);
    EXPECT_TRUE(w->close());
    EXPECT_EQ(w->faxTable(), nullptr);
    EXPECT_TRUE(QFile::exists(home.filePath("Out.gco")));
}

TEST_F(MainScreenTest, ShowHintsIsSavedAndSwitchesHints)
{
    TMainScreen *w = open();
    EXPECT_TRUE(w->mnuShowHints->isChecked());
    w->mnuShowHints->trigger();
    EXPECT_FALSE(HintsEnabled());
    EXPECT_FALSE(IniFile(IniFilePath()).readBool("Hints", "On", true));
    w->mnuShowHints->trigger();
    EXPECT_TRUE(HintsEnabled());
    closeWindow();

    setIni("Hints", "On", "0");
    w = open();
    EXPECT_FALSE(w->mnuShowHints->isChecked());
    EXPECT_FALSE(HintsEnabled());
    SetHintsEnabled(true);
}

TEST_F(MainScreenTest, FirstStartOpensPreferencesWithItsMessageOnce)
{
    IniFile ini(IniFilePath());
    ini.writeString("Modem", "ComPort", "-1");
    ASSERT_TRUE(ini.save());
    // The message shows over the Preferences dialog as soon as that is on screen.
    auto message = std::make_shared<SeenBox>();
    WhenModal<QMessageBox>([message](QMessageBox *box) {
        message->shown = true;
        message->text = box->text();
        TPreferences *dialog = VisibleTopLevel<TPreferences>();
        EXPECT_NE(dialog, nullptr);
        box->accept();
        if (dialog)
            QTimer::singleShot(0, dialog, &QDialog::reject);
    });
    TMainScreen *w = open();
    EXPECT_TRUE(message->shown);
    EXPECT_TRUE(message->text.startsWith("Please enter information about yourself"));
    EXPECT_FALSE(PortNeverSet);
    EXPECT_EQ(ProgramSettings.ComPort, 0);

    auto again = std::make_shared<bool>(false);
    WhenModal<TPreferences>([again](TPreferences *dialog) {
        QTest::qWait(50);
        *again = QApplication::activeModalWidget() != dialog;
        dialog->reject();
    });
    w->mnuPreferencesClick();
    EXPECT_FALSE(*again);
}

TEST_F(MainScreenTest, RebuildRemovesDeletedRecordsAndKeepsOrderAndFilter)
{
    for (int i = 0; i < 6; ++i)
        AddRecord(TableId::Outgoing, OutgoingFax(QString("Fax %1").arg(i), "Bob", QDate(2026, 1, 1 + i), "09:00", i == 5));
    AddRecord(TableId::Received, ReceivedFax("ACME", QDate(2026, 1, 1), "08:00"));
    AddRecord(TableId::Received, ReceivedFax("Gone", QDate(2026, 1, 2), "08:00"));
    AddRecord(TableId::PhoneBook, PhoneEntry("Adam", "1"));
    AddRecord(TableId::PhoneBook, PhoneEntry("bob", "2"));
    MarkDeleted(TableId::Outgoing, 2);
    MarkDeleted(TableId::Received, 2);
    MarkDeleted(TableId::PhoneBook, 1);
    // A missing index is simply built.
    ASSERT_TRUE(QFile::remove(home.filePath("VNPB.CDX")));

    TMainScreen *w = open();
    w->mnuSortSubject->trigger();
    QStringList before;
    for (int r = 0; r < w->faxModel()->rowCount(); ++r)
        before << w->faxModel()->data(w->faxModel()->index(r, 4)).toString();
    ASSERT_EQ(before.size(), 4);

    auto highest = std::make_shared<int>(0);
    WhenModal<TRebuildInd>([highest](TRebuildInd *dialog) {
        QObject::connect(dialog->Gauge1, &QProgressBar::valueChanged,
                         [highest](int v) { *highest = qMax(*highest, v); });
    });
    w->mnuRebuildIndexesClick();
    EXPECT_EQ(*highest, 100);
    EXPECT_EQ(RecordsInFile("VNOUT.DBF"), 5);
    EXPECT_EQ(RecordsInFile("VNREC.DBF"), 1);
    EXPECT_EQ(RecordsInFile("VNPB.DBF"), 1);
    EXPECT_NE(OpenRecordTable(TableId::PhoneBook, true), nullptr);   // closed again
    EXPECT_TRUE(QFile::exists(home.filePath("VNPB.CDX")));
    EXPECT_EQ(VisibleTopLevel<TRebuildInd>(), nullptr);   // it closed by itself
    EXPECT_EQ(w->faxTable()->order(), "SUBJECT");
    EXPECT_EQ(w->faxTable()->filter(), ".not. archived");
    QStringList after;
    for (int r = 0; r < w->faxModel()->rowCount(); ++r)
        after << w->faxModel()->data(w->faxModel()->index(r, 4)).toString();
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
    TMainScreen *w = open();
    auto box = AnswerNextBox();
    w->mnuRebuildIndexesClick();
    EXPECT_FALSE(box->shown);
    EXPECT_EQ(RecordsInFile("VNOUT.DBF"), 0);
    EXPECT_EQ(RecordsInFile("VNPB.DBF"), 1);
}

TEST_F(MainScreenTest, MenuShortcutsRunTheirButtons)
{
    AddRecord(TableId::Outgoing, OutgoingFax("Quote", "Alice"));
    TMainScreen *w = open();
    struct Key
    {
        int key;
        QToolButton *button;
    };
    for (const Key &k : {Key{Qt::Key_N, w->Newbutton}, Key{Qt::Key_E, w->EditButton}, Key{Qt::Key_C, w->CloneButton},
                         Key{Qt::Key_D, w->DeleteButton}, Key{Qt::Key_A, w->Archivebutton},
                         Key{Qt::Key_S, w->SendButton}, Key{Qt::Key_V, w->ButtonviewPrint},
                         Key{Qt::Key_O, w->AddCoverButton}, Key{Qt::Key_R, w->ReceiveButton}}) {
        activate();
        w->FaxGrid->setFocus();
        QSignalSpy clicked(k.button, &QToolButton::clicked);
        QTest::keyClick(w->FaxGrid, Qt::Key(k.key), Qt::ControlModifier);
        EXPECT_EQ(clicked.count(), 1) << QKeySequence(k.key).toString().toStdString();
    }
}

TEST_F(MainScreenTest, ReceivedFaxMessageAndStatusPanel)
{
    TMainScreen *w = open();
    EXPECT_FALSE(w->Status->isVisibleTo(w));
    w->ShowStatus("Dialling 555-0100");
    EXPECT_TRUE(w->Status->isVisibleTo(w));
    EXPECT_EQ(w->Status->text(), "Dialling 555-0100");
    w->HideStatus();
    EXPECT_FALSE(w->Status->isVisibleTo(w));

    w->PostMessage(TMainScreen::CloseProgramMessage);
    EXPECT_TRUE(w->isVisible());   // posted: nothing happens before the event loop runs
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }));
}

TEST_F(MainScreenTest, CloseAndOpenKeepsTheCurrentFaxTheOrderAndTheFilter)
{
    for (int i = 0; i < 4; ++i)
        AddRecord(TableId::Outgoing, OutgoingFax(QString("Fax %1").arg(i), "Bob", QDate(2026, 1, 1 + i), "09:00", i == 0));
    TMainScreen *w = open();
    w->mnuSortSubject->trigger();
    w->FaxGrid->setCurrentIndex(w->faxModel()->index(2, 0));
    const int record = w->faxTable()->recordNumber(2);
    w->FaxTableCloseAndOpen();
    EXPECT_EQ(w->faxTable()->order(), "SUBJECT");
    EXPECT_EQ(w->faxTable()->filter(), ".not. archived");
    EXPECT_EQ(w->faxModel()->rowCount(), 3);
    EXPECT_EQ(w->faxTable()->recordNumber(w->currentFaxRow()), record);
}

TEST_F(MainScreenTest, HelpEntriesOpenTheirTopics)
{
    TMainScreen *w = open();
    for (auto [action, context] : {std::pair{w->mnuContents, int(HelpContext::Contents)},
                                   std::pair{w->mnuTroubleshooting, int(HelpContext::TroubleshootingTips)}}) {
        action->trigger();
        HelpWindow *help = VisibleTopLevel<HelpWindow>();
        ASSERT_NE(help, nullptr);
        EXPECT_TRUE(help->currentSource().endsWith(HelpPageForContext(context))) << help->currentSource().toStdString();
        help->close();
    }
}
