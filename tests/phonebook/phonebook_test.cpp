/*
 * Drives the phone book browser and its entry editor through their own widgets, then checks both
 * what the windows show and what reached the table on disk. The home folder is pointed at a
 * temporary directory for every test, so the table is missing until a test adds a record, writes a
 * file or opens a browser. Modal windows are answered by handlers registered before the click or
 * call that opens them, because that call does not return until the window closes. Stored entries
 * are read back through a separate shared open instead of being taken from the browser.
 */
#include "common/folders.h"
#include "common/phonebook.h"
#include "common/phonebookeditor.h"
#include "common/recordlistmodel.h"
#include "tests/app/tablehelper.h"
#include "platform/helpwindow.h"
#include "tests/app/modalhelper.h"

#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new fixture object for each test, so home is a new directory every time and
// no records carry over.
class PhoneBookTest : public ::testing::Test
{
protected:
    void SetUp() override { SetHomeFolderOverride(home.path()); }
    // Runs before the fixture's members are destroyed, so the override stops naming the directory
    // before QTemporaryDir removes it.
    void TearDown() override { SetHomeFolderOverride(QString()); }

    // Opens the browser in choosing mode and shows it (without running it modally).
    std::unique_ptr<TPhoneBook> openBrowser()
    {
        auto browser = std::make_unique<TPhoneBook>();
        // EXPECT rather than ASSERT: the fatal form needs a function returning void, so a failed
        // open is recorded here and the browser is still returned.
        EXPECT_TRUE(browser->openTable());
        browser->setChoosingMode();
        browser->show();
        return browser;
    }
    // Must be called before the click that opens the editor. The lambda copies its captures
    // because it runs after this function has returned, when references to the arguments could
    // dangle. With accept false the text is still typed, and then cancelled.
    static void answerEditor(const QString &name, const QString &number, bool accept = true)
    {
        WhenModal<TPhoneBookEditor>([=](TPhoneBookEditor *editor) {
            editor->Name->setText(name);
            editor->Number->setText(number);
            (accept ? editor->OKButton : editor->Cancelbutton)->click();
        });
    }
    // "name=number" of every entry that shows, in name order, read through a second shared open
    // as the picker would.
    static QStringList entries()
    {
        QStringList result;
        // False asks for a shared open, which can succeed while the browser holds the table. The
        // handle closes on return, so it does not block a later exclusive open.
        std::unique_ptr<RecordTable> table = OpenRecordTable(TableId::PhoneBook, false);
        EXPECT_NE(table, nullptr);
        // A null table gives an empty list, which a caller expecting no entries would accept; the
        // expectation above still fails the test in that case.
        for (int row = 0; table && row < table->rowCount(); ++row)
            result << table->value(row, "NAME").toString() + "="
                            + table->value(row, "PHONE").toString();
        return result;
    }

    QTemporaryDir home;
};

} // namespace

TEST_F(PhoneBookTest, AnEmptyPhoneBookOffersOnlyNewUntilAnEntryExists)
{
    auto browser = openBrowser();
    EXPECT_FALSE(browser->Modifybutton->isEnabled());
    EXPECT_FALSE(browser->Deletebutton->isEnabled());
    EXPECT_FALSE(browser->OKButton->isEnabled());
    EXPECT_TRUE(browser->Addbutton->isEnabled());
    // isVisibleTo is relative to the browser, so it tells which of the two buttons choosing mode
    // hides.
    EXPECT_FALSE(browser->Closebutton->isVisibleTo(browser.get()));
    EXPECT_TRUE(browser->Cancelbutton->isVisibleTo(browser.get()));

    answerEditor("", "", false);
    browser->Addbutton->click();
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_FALSE(browser->Modifybutton->isEnabled());

    answerEditor("Adam", "555-0101");
    browser->Addbutton->click();
    EXPECT_EQ(entries(), QStringList{ "Adam=555-0101" });
    EXPECT_TRUE(browser->Modifybutton->isEnabled());
    EXPECT_TRUE(browser->Deletebutton->isEnabled());
    EXPECT_TRUE(browser->OKButton->isEnabled());
}

TEST_F(PhoneBookTest, NewEntriesAppearInNameOrderAndEditChangesTheCurrentOne)
{
    // Stored first, so finding Adam in row 0 later shows that the grid follows name order and not
    // the order of entry.
    AddRecord(TableId::PhoneBook, PhoneEntry("bob", "2"));
    auto browser = openBrowser();
    answerEditor("Adam", "1");
    browser->Addbutton->click();
    // The new entry is current, and it sorts before bob (capitals first).
    EXPECT_EQ(browser->PhoneGrid->currentIndex().row(), 0);
    EXPECT_EQ(browser->PhoneGrid->model()->index(0, 0).data().toString(), "Adam");
    EXPECT_EQ(browser->PhoneGrid->model()->index(1, 0).data().toString(), "bob");

    // Adding left Adam current in row 0, and Edit works on the current row, so bob has to be
    // selected first.
    browser->PhoneGrid->setCurrentIndex(browser->PhoneGrid->model()->index(1, 0));
    WhenModal<TPhoneBookEditor>([](TPhoneBookEditor *editor) {
        EXPECT_EQ(editor->Name->text(), "bob");
        EXPECT_EQ(editor->Number->text(), "2");
        editor->Number->setText("22");
        editor->OKButton->click();
    });
    browser->Modifybutton->click();
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
    // comma inside the braces.
    EXPECT_EQ(entries(), (QStringList{ "Adam=1", "bob=22" }));
}

TEST_F(PhoneBookTest, DeleteAsksWithNoAsDefaultAndTheLastDeleteDisablesTheButtons)
{
    AddRecord(TableId::PhoneBook, PhoneEntry("Adam", "1"));
    auto browser = openBrowser();

    // The returned object is filled in while the click below runs, so its fields are read only
    // afterwards.
    auto box = AnswerNextBox(); // the default answer
    browser->Deletebutton->click();
    EXPECT_EQ(box->title, "Delete");
    EXPECT_EQ(box->text, "Delete the current phone book entry?:\nAdam");
    EXPECT_EQ(box->defaultButton, QMessageBox::No);
    EXPECT_EQ(entries(), QStringList{ "Adam=1" });
    EXPECT_TRUE(browser->Deletebutton->isEnabled());

    box = AnswerNextBox(QMessageBox::Yes);
    browser->Deletebutton->click();
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_EQ(RecordsInFile("VNPB.DBF"), 1); // marked, not yet removed
    EXPECT_EQ(browser->PhoneGrid->model()->rowCount(), 0);
    EXPECT_FALSE(browser->Modifybutton->isEnabled());
    EXPECT_FALSE(browser->Deletebutton->isEnabled());
    EXPECT_FALSE(browser->OKButton->isEnabled());

    // With nothing left, Edit and Delete only beep: no editor, no question, no change. Either
    // window would be answered (and noted) while the call runs.
    bool editorShown = false;
    QPointer<QTimer> editorWatch =
            WhenModal<TPhoneBookEditor>([&editorShown](TPhoneBookEditor *editor) {
                editorShown = true;
                editor->OKButton->click();
            });
    auto question = AnswerNextBox(QMessageBox::Yes);
    // The handlers are called directly because click() does nothing on a disabled button.
    browser->ModifyButtonClick();
    browser->DeleteButtonClick();
    // The watcher holds a reference to the local editorShown, so it must not outlive this test.
    // The QPointer is null if the timer has already gone, and deleting null does nothing.
    delete editorWatch.data();
    EXPECT_FALSE(editorShown);
    EXPECT_FALSE(question->shown);
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_EQ(RecordsInFile("VNPB.DBF"), 1);
    EXPECT_FALSE(browser->Modifybutton->isEnabled());
}

TEST_F(PhoneBookTest, TheEditorLimitsNameTo35AndNumberTo25Characters)
{
    TPhoneBookEditor editor;
    editor.show();
    // Longer than both limits, so the surplus keystrokes must be dropped: 50 typed leaves 35 in
    // one field and 25 in the other.
    const QString typed(50, 'n');
    editor.Name->setFocus();
    QTest::keyClicks(editor.Name, typed);
    editor.Number->setFocus();
    QTest::keyClicks(editor.Number, typed);
    EXPECT_EQ(editor.Name->text().size(), 35);
    EXPECT_EQ(editor.Number->text().size(), 25);
}

TEST_F(PhoneBookTest, ChoosingHandsBackTheAcceptedEntryOnly)
{
    AddRecord(TableId::PhoneBook, PhoneEntry("Adam", "555-0101"));
    AddRecord(TableId::PhoneBook, PhoneEntry("Zoe", "555-0199"));
    // Recognisable starting values show whether a cancelled choice leaves the caller's strings
    // alone.
    QString name = "typed", number = "kept";

    WhenModal<TPhoneBook>([](TPhoneBook *browser) { browser->Cancelbutton->click(); });
    EXPECT_FALSE(ChoosePhoneBookEntry(nullptr, &name, &number));
    EXPECT_EQ(name, "typed");

    WhenModal<TPhoneBook>([](TPhoneBook *browser) {
        // Row 1 is Zoe, as Adam sorts first into row 0.
        browser->PhoneGrid->setCurrentIndex(browser->PhoneGrid->model()->index(1, 0));
        browser->OKButton->click();
    });
    EXPECT_TRUE(ChoosePhoneBookEntry(nullptr, &name, &number));
    EXPECT_EQ(name, "Zoe");
    EXPECT_EQ(number, "555-0199");
    // An exclusive open fails while another handle is held, so this detects a picker that left the
    // table open.
    EXPECT_NE(OpenRecordTable(TableId::PhoneBook, true), nullptr); // closed again
}

TEST_F(PhoneBookTest, APhoneBookThatCannotBeOpenedShowsNothing)
{
    QFile damaged(home.filePath("VNPB.DBF"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("damaged");
    // Closing flushes the seven bytes to disk before the phone book tries to read them.
    damaged.close();
    QString name = "typed", number = "kept";
    auto box = AnswerNextBox();
    EXPECT_FALSE(ChoosePhoneBookEntry(nullptr, &name, &number));
    // Has to return by itself, as no handler is set up here to close a browser.
    RunPhoneBookBrowser(nullptr);
    // Runs the event loop briefly, so a message box queued for later would be noticed too.
    QTest::qWait(20);
    EXPECT_FALSE(box->shown);
    EXPECT_EQ(name, "typed");
    EXPECT_EQ(number, "kept");
}

TEST_F(PhoneBookTest, TheBrowserSharesThePhoneBookAndCreatesItWhenMissing)
{
    TPhoneBook browser;
    ASSERT_TRUE(browser.openTable());
    EXPECT_TRUE(QFile::exists(home.filePath("VNPB.DBF")));
    EXPECT_TRUE(QFile::exists(home.filePath("VNPB.CDX")));
    EXPECT_EQ(browser.PhoneTable()->order(), "NAME");
    // The picker can open it at the same time; an exclusive open (the rebuild) cannot.
    EXPECT_NE(OpenRecordTable(TableId::PhoneBook, false), nullptr);
    // The shared handle from the line before was a temporary and is already closed, so the
    // browser's own open is what refuses this one.
    EXPECT_EQ(OpenRecordTable(TableId::PhoneBook, true), nullptr);
}

TEST_F(PhoneBookTest, HelpButtonsAndTheHelpKeyOpenTheirTopics)
{
    TPhoneBook browser;
    TPhoneBookEditor editor;
    const struct
    {
        QWidget *window;
        QPushButton *button;
        int context;
    } cases[] = { { &browser, browser.Helpbutton, HelpContext::PhoneBookBrowser },
                  { &editor, editor.Helpbutton, HelpContext::PhoneBookEditor } };
    for (const auto &c : cases) {
        c.button->click();
        HelpWindow *help = VisibleTopLevel<HelpWindow>();
        ASSERT_NE(help, nullptr);
        EXPECT_TRUE(help->currentSource().endsWith(HelpPageForContext(c.context)))
                << help->currentSource().toStdString();
        // Closed here so that the lookup after F1 can only find a help window which the key itself
        // brought up.
        help->close();

        c.window->show();
        QApplication::setActiveWindow(c.window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(c.window));
        // The key goes to the native window, whose handle exists only once the widget has been
        // shown.
        QTest::keyClick(c.window->windowHandle(), Qt::Key_F1);
        help = VisibleTopLevel<HelpWindow>();
        ASSERT_NE(help, nullptr) << c.context;
        EXPECT_TRUE(help->currentSource().endsWith(HelpPageForContext(c.context)))
                << help->currentSource().toStdString();
        help->close();
        c.window->hide();
    }
}

TEST_F(PhoneBookTest, HelpFromTheEditorOverTheBrowserCanBeScrolledAndClosed)
{
    // Counts the stages reached inside the nested handlers, since expectations in a handler that
    // never ran could not fail. One comes from the editor and one from the browser, hence 2 at the
    // end.
    int checks = 0;
    WhenModal<TPhoneBook>([&checks](TPhoneBook *browser) {
        WhenModal<TPhoneBookEditor>([&checks](TPhoneBookEditor *editor) {
            EXPECT_GT(UseHelpFrom(editor->Helpbutton), 0);
            EXPECT_TRUE(editor->isVisible());
            ++checks;
            editor->Helpbutton->click(); // open again and leave it open
            editor->Cancelbutton->click();
        });
        browser->Addbutton->click();
        // The editor is gone; its help still works under the browser.
        QApplication::processEvents();
        QPointer<HelpWindow> help = VisibleTopLevel<HelpWindow>();
        if (help) {
            EXPECT_GT(ScrollThenCloseHelp(help), 0);
            // Closing may delete the help window, which clears the QPointer, so either gone or
            // hidden counts as closed.
            EXPECT_TRUE(!help || !help->isVisible());
            ++checks;
        }
        browser->Closebutton->click();
    });
    RunPhoneBookBrowser(nullptr);
    EXPECT_EQ(checks, 2);
}
