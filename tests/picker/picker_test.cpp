/*
 * Runs the picker in-process against a phone book in a temporary home folder and checks three
 * results: the exit code, the text printed for the driver and the files left on disk. RunPicker
 * blocks while its window is open, so each test first arms a polling timer that later acts on the
 * window from inside that modal loop. What the callback sees goes out through captured locals,
 * which the test checks once the picker has returned.
 */
#include "common/faxtext.h"
#include "common/folders.h"
#include "common/phonebook.h"
#include "common/phonebookeditor.h"
#include "common/recordtable.h"
#include "picker/picker.h"
#include "tests/app/modalhelper.h"
#include "tests/support/typetext.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new fixture for each test, so no phone book carries over from one test to
// the next.
class PickerTest : public ::testing::Test
{
protected:
    void SetUp() override { SetHomeFolderOverride(home.path()); }
    void TearDown() override { SetHomeFolderOverride(QString()); }

    // Runs `act` on the first modal window of type W once it shows.
    template <typename W>
    static void whenModal(std::function<void(W *)> act)
    {
        // The timer lives on the heap because it must outlast this call: it fires later, inside
        // the modal loop the caller is about to enter. Modal windows of another type are passed
        // over and polling goes on.
        auto *poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
            if (auto *window = qobject_cast<W *>(QApplication::activeModalWidget())) {
                // Stop before acting: act may open another modal window, whose event loop would
                // let this timer fire again. The timer is deleted later, not at once, because the
                // lambda running here and its copy of act belong to its connection.
                poll->stop();
                poll->deleteLater();
                act(window);
            }
        });
        poll->start(10);
    }

    // Runs the picker and lets `act` work on its window once it shows.
    int runPicker(QString *printed, std::function<void(TPhoneBook *)> act)
    {
        // Must be armed before RunPicker, which does not return until the window has been closed.
        whenModal<TPhoneBook>(std::move(act));
        QTextStream out(printed);
        return RunPicker(out);
    }

    QTemporaryDir home;
};

} // namespace

TEST_F(PickerTest, StartingWithoutAPhoneBookCreatesItAndItsIndex)
{
    QString printed;
    const int code = runPicker(&printed, [](TPhoneBook *window) {
        EXPECT_EQ(window->windowTitle(), "Varnelion Printer Driver - Select Phone Number ");
        // A new phone book has no entry to accept or modify, so both buttons start disabled.
        EXPECT_FALSE(window->OKButton->isEnabled());
        EXPECT_FALSE(window->Modifybutton->isEnabled());
        window->Cancelbutton->click();
    });
    EXPECT_EQ(code, PickCancelled);
    EXPECT_TRUE(printed.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(home.filePath("VNPB.DBF")));
    EXPECT_TRUE(QFileInfo::exists(home.filePath("VNPB.CDX")));
}

TEST_F(PickerTest, AcceptPrintsNumberThenNameOfTheChosenEntry)
{
    {
        // The inner block ends the life of this table handle before the picker opens the same
        // phone book.
        auto table = OpenRecordTable(TableId::PhoneBook, false);
        ASSERT_TRUE(table);
        // Smith is added before Adams on purpose: row 1 is Smith only if the grid sorts by name,
        // as insertion order would put Adams there.
        table->append({ { "NAME", "Smith" }, { "PHONE", "555 0100" } });
        table->append({ { "NAME", "Adams" }, { "PHONE", "555 0199" } });
    }
    QString printed;
    const int code = runPicker(&printed, [](TPhoneBook *window) {
        // Name order: Adams first, Smith second.
        window->PhoneGrid->setCurrentIndex(window->PhoneGrid->model()->index(1, 0));
        window->OKButton->click();
    });
    EXPECT_EQ(code, PickAccepted);
    EXPECT_EQ(printed, "555 0100\nSmith\n");
}

TEST_F(PickerTest, AFirstStartCreatesTheHomeFolderAndThePhoneBookInIt)
{
    // Neither share nor varnelion exists yet, so the picker has to create both levels. TearDown
    // clears this override just as it does the one from SetUp.
    const QString fresh = home.filePath("share/varnelion");
    SetHomeFolderOverride(fresh);
    auto failure = AnswerNextBox(); // a failure box must fail the test, not wait for an answer
    QString printed;
    const int code = runPicker(&printed, [](TPhoneBook *window) { window->Cancelbutton->click(); });
    EXPECT_FALSE(failure->shown) << failure->text.toStdString();
    EXPECT_EQ(code, PickCancelled);
    EXPECT_TRUE(QFileInfo(fresh).isDir());
    EXPECT_TRUE(QFileInfo::exists(fresh + "/VNPB.DBF"));
    EXPECT_TRUE(QFileInfo::exists(fresh + "/VNPB.CDX"));
}

TEST_F(PickerTest, PhoneBookThatCannotBeOpenedEndsThePicker)
{
    // The home folder cannot be created: a file stands where its parent folder would be.
    QFile blocker(home.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SetHomeFolderOverride(home.filePath("blocker/varnelion"));
    QString shown;
    // The box is modal, so its answer is arranged before RunPicker starts. The text is copied out
    // before reject() ends the box.
    whenModal<QMessageBox>([&shown](QMessageBox *box) {
        shown = box->text();
        box->reject();
    });
    QString printed;
    QTextStream out(&printed);
    EXPECT_EQ(RunPicker(out), PickNoPhoneBook);
    EXPECT_TRUE(printed.isEmpty());
    EXPECT_TRUE(shown.startsWith("Unable to open or create VNPB.DBF\n")) << shown.toStdString();
    // The message has to name the folder that failed as well as the table.
    EXPECT_TRUE(shown.contains(home.filePath("blocker/varnelion"))) << shown.toStdString();
}

TEST_F(PickerTest, ANameIsHandedToTheDriverExactlyAsTheEditorShowedIt)
{
    QString shownName, hint;
    QString printed;
    const int code = runPicker(&printed, [&](TPhoneBook *window) {
        // Armed before Addbutton is clicked, since the editor is handled while it is modal. This
        // nested wait works because the outer timer has already stopped.
        whenModal<TPhoneBookEditor>([&](TPhoneBookEditor *editor) {
            editor->Name->setFocus();
            // Ł and Ż have no place in Latin-1 and turn into L and Z, while ü has one and stays.
            TypeText(editor->Name, "Łukasz Żak-Müller");
            editor->Number->setFocus();
            TypeText(editor->Number, "555 0100");
            shownName = editor->Name->text();
            hint = FaxTextHint(editor->Name)->text();
            editor->OKButton->click();
        });
        window->Addbutton->click();
        // No row is selected here, so the entry just added must already be the current one.
        window->OKButton->click();
    });
    EXPECT_EQ(code, PickAccepted);
    // Letters outside ISO 8859-1 become their nearest Latin-1 letters, and the hint says so.
    EXPECT_EQ(shownName, "Lukasz Zak-Müller");
    EXPECT_TRUE(hint.contains("Ż became Z")) << hint.toStdString();
    EXPECT_EQ(printed, "555 0100\n" + shownName + "\n");
}
