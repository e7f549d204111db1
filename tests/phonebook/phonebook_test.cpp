#include "common/folders.h"
#include "common/phonebook.h"
#include "common/phonebookeditor.h"
#include "common/recordlistmodel.h"
#include "tests/app/memorytable.h"
#include "tests/app/modalhelper.h"

#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class PhoneBookTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetHomeFolderOverride(home.path());
        database.install();
    }
    void TearDown() override { SetHomeFolderOverride(QString()); }

    // Opens the browser in choosing mode and shows it (without running it modally).
    std::unique_ptr<TPhoneBook> openBrowser()
    {
        auto browser = std::make_unique<TPhoneBook>();
        EXPECT_TRUE(browser->openTable());
        browser->setChoosingMode();
        browser->show();
        return browser;
    }
    static void answerEditor(const QString &name, const QString &number, bool accept = true)
    {
        WhenModal<TPhoneBookEditor>([=](TPhoneBookEditor *editor) {
            editor->Name->setText(name);
            editor->Number->setText(number);
            (accept ? editor->OKButton : editor->Cancelbutton)->click();
        });
    }
    std::vector<MemoryTableData::Record> &records() { return database.data(TableId::PhoneBook).records; }

    QTemporaryDir home;
    MemoryDatabase database;
};

} // namespace

TEST_F(PhoneBookTest, AnEmptyPhoneBookOffersOnlyNewUntilAnEntryExists)
{
    auto browser = openBrowser();
    EXPECT_FALSE(browser->Modifybutton->isEnabled());
    EXPECT_FALSE(browser->Deletebutton->isEnabled());
    EXPECT_FALSE(browser->OKButton->isEnabled());
    EXPECT_TRUE(browser->Addbutton->isEnabled());
    EXPECT_FALSE(browser->Closebutton->isVisibleTo(browser.get()));
    EXPECT_TRUE(browser->Cancelbutton->isVisibleTo(browser.get()));

    answerEditor("", "", false);
    browser->Addbutton->click();
    EXPECT_TRUE(records().empty());
    EXPECT_FALSE(browser->Modifybutton->isEnabled());

    answerEditor("Adam", "555-0101");
    browser->Addbutton->click();
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(records()[0].values[0].toString(), "Adam");
    EXPECT_EQ(records()[0].values[1].toString(), "555-0101");
    EXPECT_TRUE(browser->Modifybutton->isEnabled());
    EXPECT_TRUE(browser->Deletebutton->isEnabled());
    EXPECT_TRUE(browser->OKButton->isEnabled());
}

TEST_F(PhoneBookTest, NewEntriesAppearInNameOrderAndEditChangesTheCurrentOne)
{
    database.add(TableId::PhoneBook, {{"NAME", "bob"}, {"PHONE", "2"}});
    auto browser = openBrowser();
    answerEditor("Adam", "1");
    browser->Addbutton->click();
    // The new entry is current, and it sorts before bob (capitals first).
    EXPECT_EQ(browser->PhoneGrid->currentIndex().row(), 0);
    EXPECT_EQ(browser->PhoneGrid->model()->index(0, 0).data().toString(), "Adam");
    EXPECT_EQ(browser->PhoneGrid->model()->index(1, 0).data().toString(), "bob");

    browser->PhoneGrid->setCurrentIndex(browser->PhoneGrid->model()->index(1, 0));
    WhenModal<TPhoneBookEditor>([](TPhoneBookEditor *editor) {
        EXPECT_EQ(editor->Name->text(), "bob");
        EXPECT_EQ(editor->Number->text(), "2");
        editor->Number->setText("22");
        editor->OKButton->click();
    });
    browser->Modifybutton->click();
    EXPECT_EQ(records()[0].values[1].toString(), "22");
}

TEST_F(PhoneBookTest, DeleteAsksWithNoAsDefaultAndTheLastDeleteDisablesTheButtons)
{
    database.add(TableId::PhoneBook, {{"NAME", "Adam"}, {"PHONE", "1"}});
    auto browser = openBrowser();

    auto box = AnswerNextBox();   // the default answer
    browser->Deletebutton->click();
    EXPECT_EQ(box->title, "Delete");
    EXPECT_EQ(box->text, "Delete the current phone book entry?:\nAdam");
    EXPECT_EQ(box->defaultButton, QMessageBox::No);
    EXPECT_FALSE(records()[0].deleted);
    EXPECT_TRUE(browser->Deletebutton->isEnabled());

    box = AnswerNextBox(QMessageBox::Yes);
    browser->Deletebutton->click();
    EXPECT_TRUE(records()[0].deleted);
    EXPECT_EQ(browser->PhoneGrid->model()->rowCount(), 0);
    EXPECT_FALSE(browser->Modifybutton->isEnabled());
    EXPECT_FALSE(browser->Deletebutton->isEnabled());
    EXPECT_FALSE(browser->OKButton->isEnabled());

    // With nothing left, Edit and Delete only beep.
    browser->ModifyButtonClick();
    browser->DeleteButtonClick();
}

TEST_F(PhoneBookTest, TheEditorLimitsNameTo35AndNumberTo25Characters)
{
    TPhoneBookEditor editor;
    editor.show();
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
    database.add(TableId::PhoneBook, {{"NAME", "Adam"}, {"PHONE", "555-0101"}});
    database.add(TableId::PhoneBook, {{"NAME", "Zoe"}, {"PHONE", "555-0199"}});
    QString name = "typed", number = "kept";

    WhenModal<TPhoneBook>([](TPhoneBook *browser) { browser->Cancelbutton->click(); });
    EXPECT_FALSE(ChoosePhoneBookEntry(nullptr, &name, &number));
    EXPECT_EQ(name, "typed");

    WhenModal<TPhoneBook>([](TPhoneBook *browser) {
        browser->PhoneGrid->setCurrentIndex(browser->PhoneGrid->model()->index(1, 0));
        browser->OKButton->click();
    });
    EXPECT_TRUE(ChoosePhoneBookEntry(nullptr, &name, &number));
    EXPECT_EQ(name, "Zoe");
    EXPECT_EQ(number, "555-0199");
    EXPECT_EQ(database.data(TableId::PhoneBook).openCount, 0);
}

TEST_F(PhoneBookTest, APhoneBookThatCannotBeOpenedShowsNothing)
{
    database.failing = {TableId::PhoneBook};
    QString name = "typed", number = "kept";
    auto box = AnswerNextBox();
    EXPECT_FALSE(ChoosePhoneBookEntry(nullptr, &name, &number));
    RunPhoneBookBrowser(nullptr);
    QTest::qWait(20);
    EXPECT_FALSE(box->shown);
    EXPECT_EQ(name, "typed");
    EXPECT_EQ(number, "kept");
}

TEST_F(PhoneBookTest, ThePhoneBookIsOpenedSharedAndInNameOrder)
{
    bool askedExclusive = true;
    SetTableOpener([&](TableId id, bool exclusive) -> std::unique_ptr<RecordTable> {
        EXPECT_EQ(id, TableId::PhoneBook);
        askedExclusive = exclusive;
        return nullptr;
    });
    TPhoneBook browser;
    EXPECT_FALSE(browser.openTable());
    EXPECT_FALSE(askedExclusive);
    database.install();
    ASSERT_TRUE(browser.openTable());
    EXPECT_EQ(browser.PhoneTable()->order(), "NAME");
}
