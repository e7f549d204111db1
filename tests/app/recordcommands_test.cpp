/*
 * Runs the main window's record commands (new, edit, clone, forward, archive, delete, and a send
 * that is refused) and checks the prompts, the record fields and the files on disk. A test writes
 * its records and files, opens the window, arms a handler for each dialog it expects and then
 * triggers the menu action. The handlers must be armed first, because the dialogs run inside
 * trigger() and the results are read as soon as it returns. The handlers also change the lists
 * while a dialog is open, to show that a command keeps to the record it began with.
 */
#include "app/covers/createeditquickfax.h"
#include "app/receivemode.h"
#include "app/records/deletewhat.h"
#include "app/records/editreceivenotes.h"
#include "app/records/faxeditor.h"
#include "app/sendcommand.h"
#include "app/sendfaxform.h"
#include "common/enteredit.h"
#include "common/radiogroup.h"
#include "tests/app/faxwindowfixture.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTableView>

namespace {

class RecordCommandsTest : public FaxWindowTest
{
protected:
    // An outgoing fax with the files its record names, made in the SEND folder (named in capitals
    // there, whatever case the record uses).
    int addFax(const QString &subject, const QString &document, const QString &cover,
               bool coverValues = true, QDate sent = {})
    {
        // Without a valid date the time stays empty too, so the record reads as a fax not yet
        // sent. With a date, the time is fixed at 09:00.
        QVariantMap values =
                OutgoingFax(subject, "Alice", sent, sent.isValid() ? "09:00" : "", false, cover);
        values["FAXDOC"] = document;
        const QString documentFile = document.toUpper();
        const QString coverFile = cover.toUpper();
        if (!document.isEmpty())
            writeFile(SendFolder() + documentFile, "body of " + documentFile.toLatin1());
        if (!cover.isEmpty())
            writeFile(SendFolder() + coverFile, "cover " + coverFile.toLatin1());
        // The values file shares the cover's base name: COV00001.APF gets COV00001.FCD. The
        // replacement works on a copy of the upper-case name, so it also matches when the caller
        // passes a lower-case ".apf". A cover therefore puts two files in the folder unless
        // coverValues is false.
        if (!cover.isEmpty() && coverValues)
            writeFile(SendFolder() + QString(coverFile).replace(".APF", ".FCD"),
                      "vn0001.fct\r\nX    \r\nHello\r\n");
        return AddRecord(TableId::Outgoing, values);
    }
    int addReceived(const QString &from, const QString &file)
    {
        QVariantMap values = ReceivedFax(from, QDate(2026, 3, 1), "10:00");
        values["FAXFILE"] = file;
        if (!file.isEmpty())
            writeFile(ReceiveFolder() + file, "received " + file.toLatin1());
        return AddRecord(TableId::Received, values);
    }

    // The commands that act on the current outgoing fax are all offered, and the list with them.
    void expectCommandsOnCurrentFax(const char *context)
    {
        EXPECT_TRUE(outgoing().view()->isEnabled()) << context;
        for (const char *name : { "mnuSend", "mnuViewPrint", "mnuEdit", "mnuDelete" })
            EXPECT_TRUE(action(name)->isEnabled()) << context << " " << name;
    }
    void chooseSort(const QString &text)
    {
        // The text must match in full, including the ampersand that marks the shortcut key, as in
        // "&Subject". The return leaves at the first match, so the failure below is reached only
        // when no entry matched.
        for (QAction *entry : window->findChild<QMenu *>("FaxSortMenu")->actions())
            if (entry->text() == text)
                return entry->trigger();
        ADD_FAILURE() << "no sort entry " << text.toStdString();
    }
    QStringList subjectsInOrder()
    {
        QStringList subjects;
        // Rows are read in the order the list shows them, not by record number, so the result
        // reflects the sort in force.
        for (int row = 0; row < outgoing().model()->rowCount(); ++row)
            subjects << outgoing().table()->value(row, "SUBJECT").toString();
        return subjects;
    }
};

} // namespace

TEST_F(RecordCommandsTest, DeleteAsksYesNoForOnePartAndOffersTheChoiceForBoth)
{
    struct Case
    {
        const char *document;
        const char *cover;
        bool choice; // the three-way dialog instead of the question
    };
    // A fax with one part gets a plain question, since there is nothing to choose between; only
    // the fax with both a body and a cover gets the three-way dialog.
    const Case cases[] = { { "FAX00001.APF", "", false },
                           { "", "COV00001.APF", false },
                           { "FAX00001.APF", "COV00001.APF", true } };
    for (const Case &c : cases) {
        // The pointer difference gives the case's index, 0 to 2, and so a folder name of its own.
        // The file count at the end of the loop relies on this, as leftovers of an earlier case
        // would add to it.
        useHome(home.filePath(QString("case%1").arg(&c - cases)));
        addFax("Quote", c.document, c.cover);
        open();
        bool dialogShown = false;
        int preselected = -1;
        QString thirdItem;
        // Both the dialog and the question are watched for, because which of them comes is what is
        // being tested. The QPointer turns null if the timer has already been destroyed, and
        // deleting null does nothing.
        QPointer<QTimer> watch = WhenModal<TDeleteWhat>([&](TDeleteWhat *dialog) {
            dialogShown = true;
            preselected = dialog->WhatToDelete->itemIndex();
            thirdItem = dialog->WhatToDelete->findChildren<QRadioButton *>().value(2)->text();
            dialog->Cancelbutton->click();
        });
        auto box = AnswerNextBox(QMessageBox::No);
        action("mnuDelete")->trigger();
        delete watch.data(); // a dialog that did not come must not meet the next case
        EXPECT_EQ(dialogShown, c.choice);
        EXPECT_EQ(box->shown, !c.choice);
        if (c.choice) {
            EXPECT_EQ(preselected, 2);
            // A doubled ampersand in a button's text is shown as a single one; a single one would
            // mark a shortcut key.
            EXPECT_EQ(thirdItem, "Delete Both Fax Cover && Fax Body");
        } else {
            EXPECT_EQ(box->title, "Delete");
            EXPECT_EQ(box->text, "Delete the current fax?\n(subject: \"Quote\")");
            EXPECT_EQ(box->defaultButton, QMessageBox::No);
        }
        // Neither No nor Cancel changes anything.
        EXPECT_TRUE(outgoing().hasCurrent());
        // The body is one file and the cover two, its page and its values, so the cases expect 1,
        // 2 and 3 files. Reading the first character tests for an empty name.
        const int files = (*c.document ? 1 : 0) + (*c.cover ? 2 : 0);
        EXPECT_EQ(filesIn(SendFolder()).size(), files);
    }
}

TEST_F(RecordCommandsTest, EachDeleteChoiceRemovesItsFilesAndFieldsOnly)
{
    struct Case
    {
        int choice;
        QStringList filesLeft;
        bool recordLeft;
        const char *document;
        const char *cover;
    };
    // Each row gives what must remain. Deleting the cover takes both of its files and clears only
    // its field, and deleting the body does the same for the document. Deleting both takes the
    // record as well, and the fields of a record that is gone read as empty.
    const Case cases[] = {
        { TDeleteWhat::DeleteCover, { "FAX00004.APF" }, true, "FAX00004.APF", "" },
        { TDeleteWhat::DeleteBody, { "COV00004.APF", "COV00004.FCD" }, true, "", "COV00004.APF" },
        { TDeleteWhat::DeleteBoth, {}, false, "", "" },
    };
    for (const Case &c : cases) {
        useHome(home.filePath(QString("case%1").arg(c.choice)));
        // Lower-case names in the record still find the files.
        const int record = addFax("Quote", "fax00004.apf", "cov00004.apf");
        open();
        WhenModal<TDeleteWhat>([&](TDeleteWhat *dialog) {
            dialog->WhatToDelete->setItemIndex(c.choice);
            dialog->OkButton->click();
        });
        action("mnuDelete")->trigger();
        EXPECT_EQ(filesIn(SendFolder()), c.filesLeft) << c.choice;
        EXPECT_EQ(field(outgoing(), record, "FAXDOC").toString().toUpper(), c.document);
        // Upper-casing both names makes the comparison independent of the case the record holds,
        // since the record was given lower-case names.
        EXPECT_EQ(field(outgoing(), record, "FAXCOVER").toString().toUpper(), c.cover);
        EXPECT_EQ(outgoing().hasCurrent(), c.recordLeft);
        // Without its cover the fax may have a new one.
        EXPECT_EQ(action("mnuAddCover")->isEnabled(), c.choice == TDeleteWhat::DeleteCover);
    }
}

TEST_F(RecordCommandsTest, CloneCopiesTheFilesAndMarksTheSubject)
{
    // The length is chosen to overflow the subject by two: "[clone]" takes 7 characters, and 7 +
    // 45 = 52 against a limit of 50. The clone keeps 43 of the 45 letters, so the mark survives
    // and the end of the subject is cut.
    const QString subject45 = QString("A").repeated(45);
    addFax(subject45, "FAX00001.APF", "COV00001.APF");
    open();
    auto box = AnswerNextBox(QMessageBox::Yes);
    action("mnuClone")->trigger();
    EXPECT_EQ(box->title, "Clone");
    EXPECT_EQ(box->text, "Clone the current fax?\n(subject: \"" + subject45 + "\")");
    EXPECT_EQ(box->defaultButton, QMessageBox::No);
    EXPECT_EQ(RecordsInFile("VNOUT.DBF"), 2);
    // Record numbers start at 1, so the original is record 1 and the appended clone is record 2.
    const int clone = 2;
    const QString cloned = field(outgoing(), clone, "SUBJECT").toString();
    EXPECT_EQ(cloned.size(), 50);
    EXPECT_EQ(cloned, "[clone]" + subject45.left(43));
    EXPECT_EQ(field(outgoing(), clone, "RECIPIENT").toString(), "Alice");
    EXPECT_EQ(field(outgoing(), clone, "PHONE").toString(), "555-0100");
    EXPECT_TRUE(field(outgoing(), clone, "NOTES").toString().isEmpty());
    EXPECT_FALSE(field(outgoing(), clone, "ARCHIVED").toBool());
    EXPECT_EQ(field(outgoing(), clone, "FAXDOC").toString(), "FAX00000.APF");
    EXPECT_EQ(field(outgoing(), clone, "FAXCOVER").toString(), "COV00000.APF");
    // Each file written by addFax holds its own name, so a copy called FAX00000.APF that still
    // says FAX00001.APF must have come from the original.
    EXPECT_EQ(fileBytes(SendFolder() + "FAX00000.APF"), "body of FAX00001.APF");
    EXPECT_EQ(fileBytes(SendFolder() + "COV00000.APF"), "cover COV00001.APF");
    EXPECT_EQ(fileBytes(SendFolder() + "COV00000.FCD"), fileBytes(SendFolder() + "COV00001.FCD"));
}

TEST_F(RecordCommandsTest, ACoverWithoutItsValuesFileIsNotCloned)
{
    addFax("Quote", "FAX00001.APF", "COV00001.APF", false);
    open();
    auto box = AnswerNextBox(QMessageBox::Yes);
    action("mnuClone")->trigger();
    // The body is still cloned, but the cover is left out altogether: the clone's field is empty
    // and no COV00000.APF appears among the files.
    EXPECT_EQ(field(outgoing(), 2, "FAXDOC").toString(), "FAX00000.APF");
    EXPECT_TRUE(field(outgoing(), 2, "FAXCOVER").toString().isEmpty());
    EXPECT_EQ(filesIn(SendFolder()),
              QStringList({ "COV00001.APF", "FAX00000.APF", "FAX00001.APF" }));
}

TEST_F(RecordCommandsTest, ForwardCopiesTheReceivedFileToANewOutgoingFaxAndShowsIt)
{
    addReceived("+1 555 0142", "REC00001.APF");
    open();
    window->showTab(TMainScreen::IncomingTab);
    QString caption;
    // Forward shows both a question and an editor within one trigger(), so both handlers are armed
    // beforehand, each waiting for its own kind of dialog. The recipient must start out empty: the
    // sender of the received fax is not taken over as the one to send to.
    WhenModal<TFaxEditor>([&](TFaxEditor *editor) {
        caption = editor->windowTitle();
        EXPECT_TRUE(editor->Recipient->text().isEmpty());
        editor->Recipient->setText("Dana");
        editor->FaxNumber->setText("555-0150");
        editor->Subject->setText("FYI");
        editor->Notes->setText("from the branch");
        editor->Codes->setText("B7");
        editor->AcceptButton->click();
    });
    auto box = AnswerNextBox(QMessageBox::Yes);
    action("mnuForward")->trigger();
    EXPECT_EQ(box->title, "Forward");
    EXPECT_EQ(box->text, "Forward the current fax to be sent?\n(from: +1 555 0142)");
    EXPECT_EQ(caption, "Forward fax from: +1 555 0142");
    EXPECT_EQ(fileBytes(SendFolder() + "FWD00000.APF"), "received REC00001.APF");
    EXPECT_EQ(window->currentTab(), TMainScreen::OutgoingTab);
    ASSERT_TRUE(outgoing().hasCurrent());
    const int record = outgoing().currentRecord();
    EXPECT_EQ(field(outgoing(), record, "FAXDOC").toString(), "FWD00000.APF");
    EXPECT_EQ(field(outgoing(), record, "RECIPIENT").toString(), "Dana");
    EXPECT_EQ(field(outgoing(), record, "PHONE").toString(), "555-0150");
    EXPECT_EQ(field(outgoing(), record, "SUBJECT").toString(), "FYI");
    EXPECT_EQ(field(outgoing(), record, "NOTES").toString(), "from the branch");
    EXPECT_EQ(field(outgoing(), record, "CODES").toString(), "B7");
    EXPECT_TRUE(field(outgoing(), record, "FAXCOVER").toString().isEmpty());
    // The received fax stays as it was.
    EXPECT_EQ(RecordsInFile("VNREC.DBF"), 1);
    EXPECT_EQ(fileBytes(ReceiveFolder() + "REC00001.APF"), "received REC00001.APF");

    // A received fax whose file is gone is not offered for forwarding: nothing asks.
    QFile::remove(ReceiveFolder() + "REC00001.APF");
    // Forwarding has left the outgoing tab in front, so the received list must be shown again for
    // the command to concern the received fax.
    window->showTab(TMainScreen::IncomingTab);
    auto none = AnswerNextBox(QMessageBox::Yes);
    action("mnuForward")->trigger();
    EXPECT_FALSE(none->shown);
}

TEST_F(RecordCommandsTest, WhileAFaxArrivesTheReceivedListOnlyBeepsTheOutgoingListWorks)
{
    addReceived("Sender", "REC00001.APF");
    addFax("Quote", "FAX00001.APF", "");
    open();
    window->receiveMode()->setOn(true);
    window->receiveMode()->setFaxIncoming(true);
    window->showTab(TMainScreen::IncomingTab);

    bool dialogShown = false;
    // Watching for QDialog catches an editor and a message box alike, since QMessageBox derives
    // from it. Rejecting whatever comes keeps a failing run from waiting on an open dialog.
    QPointer<QTimer> watch = WhenModal<QDialog>([&](QDialog *dialog) {
        dialogShown = true;
        dialog->reject();
    });
    for (const char *command : { "mnuEdit", "mnuDelete", "mnuArchive" }) {
        // The count is taken afresh for each command, so each must beep exactly once; a total over
        // all three could hide one that beeped twice and one that stayed silent.
        const int before = beeps;
        action(command)->trigger();
        EXPECT_EQ(beeps, before + 1) << command;
    }
    // This watch has to go before the archive question further down, which it would also match and
    // reject.
    delete watch.data();
    EXPECT_FALSE(dialogShown);
    EXPECT_EQ(fileBytes(ReceiveFolder() + "REC00001.APF"), "received REC00001.APF");
    EXPECT_TRUE(received().hasCurrent());
    EXPECT_FALSE(received().currentIsArchived());

    window->showTab(TMainScreen::OutgoingTab);
    auto box = AnswerNextBox(QMessageBox::Yes);
    action("mnuArchive")->trigger();
    EXPECT_EQ(box->text, "Archive the current fax?\n(subject: Quote)");
    EXPECT_EQ(box->title, "Archive");
    // Archiving marks the record and does not remove it, so the table still holds one record
    // although the list has no current fax.
    EXPECT_EQ(RecordsInFile("VNOUT.DBF"), 1);
    EXPECT_FALSE(outgoing().hasCurrent()); // archived faxes leave the list
    window->receiveMode()->setFaxIncoming(false);
}

TEST_F(RecordCommandsTest, ArchiveChangesTheRecordItAskedAboutEvenWhenAFaxIsAddedMeanwhile)
{
    const int asked = addReceived("First sender", "REC00001.APF");
    open();
    window->showTab(TMainScreen::IncomingTab);
    ASSERT_EQ(received().currentRecord(), asked);
    // The box is put together by hand because the handler has to change the list before it
    // answers, which a plain automatic answer does not do.
    auto box = std::make_shared<SeenBox>();
    int arrived = 0;
    box->watch = WhenModal<QMessageBox>([&](QMessageBox *question) {
        box->text = question->text();
        // A fax arrives while the question is open and becomes the first row of the list.
        QVariantMap values = ReceivedFax("Newer sender", QDate(2026, 1, 1), "09:00");
        // The record goes straight into the table, and the reload brings it into the list so that
        // goToRecord can make it current. Its date, 1 January against 1 March, sorts it ahead of
        // the fax being asked about. Both the current record and the row positions have thus
        // changed by the time Yes is given.
        arrived = received().table()->append(values);
        received().reload();
        received().goToRecord(arrived);
        question->done(QMessageBox::Yes);
    });
    action("mnuArchive")->trigger();
    EXPECT_EQ(box->text, "Archive the current fax?\n(from: First sender)");
    // Zero would mean that the handler never ran, and the checks below would then prove nothing
    // about a list that changed.
    ASSERT_GT(arrived, 0);
    EXPECT_TRUE(field(received(), asked, "ARCHIVED").isNull()
                || field(received(), asked, "ARCHIVED").toBool()); // left the filtered list
    // While the filter is on, an archived record may read as null, which is why the check above
    // accepts either result. With the filter cleared both records can be read and the flag itself
    // is checked: set on the fax asked about, not set on the newcomer.
    received().table()->setFilter(QString());
    EXPECT_TRUE(field(received(), asked, "ARCHIVED").toBool());
    EXPECT_FALSE(field(received(), arrived, "ARCHIVED").toBool());
}

TEST_F(RecordCommandsTest, EditWritesTheFaxInformationOrTheReceivedNotesBack)
{
    const int fax = addFax("Quote", "FAX00001.APF", "");
    const int rec = addReceived("Branch office", "REC00001.APF");
    open();
    WhenModal<TFaxEditor>([](TFaxEditor *editor) {
        EXPECT_EQ(editor->windowTitle(), "Fax Information Editor");
        EXPECT_EQ(editor->Recipient->text(), "Alice");
        EXPECT_EQ(editor->Subject->text(), "Quote");
        EXPECT_EQ(editor->FaxNumber->text(), "555-0100");
        // This is the same 50-character limit that cuts a clone's subject.
        EXPECT_EQ(editor->Subject->maxLength(), 50);
        editor->Subject->setText("Revised quote");
        editor->Codes->setText("Q-7");
        editor->AcceptButton->click();
    });
    action("mnuEdit")->trigger();
    EXPECT_EQ(field(outgoing(), fax, "SUBJECT").toString(), "Revised quote");
    EXPECT_EQ(field(outgoing(), fax, "CODES").toString(), "Q-7");
    EXPECT_EQ(field(outgoing(), fax, "RECIPIENT").toString(), "Alice");

    // Cancel changes nothing.
    WhenModal<TFaxEditor>([](TFaxEditor *editor) {
        editor->Subject->setText("Not kept");
        editor->Cancelbutton->click();
    });
    action("mnuEdit")->trigger();
    EXPECT_EQ(field(outgoing(), fax, "SUBJECT").toString(), "Revised quote");

    // The same command opens a different dialog here: the tab in front decides between the full
    // editor and the one for notes only.
    window->showTab(TMainScreen::IncomingTab);
    WhenModal<TEditReceiveNotes>([](TEditReceiveNotes *editor) {
        EXPECT_EQ(editor->Descript->text(), "From: Branch office");
        EXPECT_EQ(editor->Notes->maxLength(), 60);
        editor->Notes->setText("answered by phone");
        editor->AcceptButton->click();
    });
    action("mnuEdit")->trigger();
    EXPECT_EQ(field(received(), rec, "NOTES").toString(), "answered by phone");
}

TEST_F(RecordCommandsTest, DeletingAReceivedFaxAsksByItsSenderAndRemovesItsFile)
{
    addReceived("Branch office", "REC00001.APF");
    open();
    window->showTab(TMainScreen::IncomingTab);
    auto box = AnswerNextBox(QMessageBox::Yes);
    action("mnuDelete")->trigger();
    // A received fax has a single file, so the plain question comes without the three-way choice,
    // and it names the sender where an outgoing fax is named by its subject.
    EXPECT_EQ(box->text, "Delete the current fax?\n(from: \"Branch office\")");
    EXPECT_EQ(box->defaultButton, QMessageBox::No);
    EXPECT_FALSE(received().hasCurrent());
    EXPECT_TRUE(filesIn(ReceiveFolder()).isEmpty());
}

TEST_F(RecordCommandsTest, EditChangesTheFaxItOpenedEvenWhenAnotherBecomesCurrentMeanwhile)
{
    const int opened = addFax("Quote", "FAX00001.APF", "");
    open();
    int added = 0;
    WhenModal<TFaxEditor>([&](TFaxEditor *editor) {
        // Another fax is added while the editor is open and becomes the current one.
        added = outgoing().table()->append(OutgoingFax("Other", "Bob"));
        // The appended fax becomes current only after the reload and goToRecord. Accepting the
        // editor must then write to the record it was opened for; writing to the current one would
        // put "Edited" on Bob's fax.
        outgoing().reload();
        outgoing().goToRecord(added);
        editor->Subject->setText("Edited");
        editor->AcceptButton->click();
    });
    action("mnuEdit")->trigger();
    ASSERT_GT(added, 0);
    EXPECT_EQ(field(outgoing(), opened, "SUBJECT").toString(), "Edited");
    EXPECT_EQ(field(outgoing(), added, "SUBJECT").toString(), "Other");
}

// A fax a command makes is the current one at once, wherever the list's order puts it, and the
// commands that act on it are offered without a change of tab.
TEST_F(RecordCommandsTest, NewCloneAndForwardMakeTheNewFaxCurrentWithItsCommands)
{
    struct Case
    {
        const char *command;
        bool faxesBefore; // two sent faxes, which sort before any new one
        QString subject; // of the fax made
    };
    const Case cases[] = { { "mnuNew", false, "Fresh quote" },
                           { "mnuNew", true, "Fresh quote" },
                           { "mnuClone", true, "[clone]Newer" },
                           { "mnuForward", true, "Passed on" },
                           { "mnuForward", false, "Passed on" } };
    for (const Case &c : cases) {
        // Command and situation together are unique, for example "mnuNew after" and "mnuNew
        // alone", so the text serves both as the failure message and, with an underscore for the
        // space, as the case's own folder.
        const std::string context = std::string(c.command) + (c.faxesBefore ? " after" : " alone");
        useHome(home.filePath(QString::fromStdString(context).replace(' ', '_')));
        if (c.faxesBefore) {
            addFax("Older", "FAX00001.APF", "", true, QDate(2026, 3, 1));
            // The clone case expects "[clone]Newer", so it depends on this fax being the current
            // one once the window has opened.
            addFax("Newer", "FAX00002.APF", "", true, QDate(2026, 3, 2));
        }
        addReceived("Branch office", "REC00001.APF");
        open();
        if (QLatin1String(c.command) == QLatin1String("mnuForward"))
            window->showTab(TMainScreen::IncomingTab);
        // Handlers for both editors are armed in every case. New takes its subject from this one
        // and Forward from the one below, while Clone uses neither, so the expected subject also
        // shows which editor was filled in.
        QPointer<QTimer> cover = WhenModal<TCreateEditQuickFax>([](TCreateEditQuickFax *editor) {
            editor->Recipient->setText("Dana");
            editor->RecipientFax->setText("555-0150");
            editor->Regarding->setText("Fresh quote");
            editor->OkButton->click();
        });
        QPointer<QTimer> information = WhenModal<TFaxEditor>([](TFaxEditor *editor) {
            editor->FaxNumber->setText("555-0150");
            editor->Subject->setText("Passed on");
            editor->AcceptButton->click();
        });
        auto box = AnswerNextBox(QMessageBox::Yes);
        action(c.command)->trigger();
        // The editor that did not come must not meet the next case.
        delete cover.data();
        delete information.data();

        EXPECT_EQ(window->currentTab(), TMainScreen::OutgoingTab) << context;
        EXPECT_EQ(outgoing().currentValue("SUBJECT").toString(), c.subject) << context;
        // Rows count from 0: behind the two sent faxes the new one stands in row 2, and on its own
        // in row 0.
        EXPECT_EQ(outgoing().currentRow(), c.faxesBefore ? 2 : 0) << context;
        expectCommandsOnCurrentFax(context.c_str());
    }
}

TEST_F(RecordCommandsTest, ACloneSortedElsewhereIsCurrentAndDeleteRemovesTheClone)
{
    addFax("Alpha", "FAX00001.APF", "");
    addFax("Beta", "FAX00002.APF", "");
    addFax("Gamma", "FAX00003.APF", "");
    open();
    // Sorting by subject moves the clone away from its original: "[" comes after the capital
    // letters in ASCII, so "[clone]Beta" lands below "Gamma" in row 3 while "Beta" stays in row 1.
    // A command that went by the old row would act on the wrong fax.
    chooseSort("&Subject");
    outgoing().view()->setCurrentIndex(outgoing().model()->index(1, 0));
    ASSERT_EQ(outgoing().currentValue("SUBJECT").toString(), "Beta");
    auto clone = AnswerNextBox(QMessageBox::Yes);
    action("mnuClone")->trigger();
    EXPECT_EQ(subjectsInOrder(), QStringList({ "Alpha", "Beta", "Gamma", "[clone]Beta" }));
    EXPECT_EQ(outgoing().currentValue("SUBJECT").toString(), "[clone]Beta");
    EXPECT_EQ(outgoing().currentValue("FAXDOC").toString(), "FAX00000.APF");

    auto remove = AnswerNextBox(QMessageBox::Yes);
    action("mnuDelete")->trigger();
    EXPECT_EQ(remove->text, "Delete the current fax?\n(subject: \"[clone]Beta\")");
    EXPECT_EQ(subjectsInOrder(), QStringList({ "Alpha", "Beta", "Gamma" }));
    // Only the clone's FAX00000.APF is gone. The fax has no cover, so the delete came as a plain
    // question.
    EXPECT_EQ(filesIn(SendFolder()),
              QStringList({ "FAX00001.APF", "FAX00002.APF", "FAX00003.APF" }));
}

// A fax is made only with a number to dial; blanks are no number.
TEST_F(RecordCommandsTest, ForwardRefusesAnEmptyFaxNumberAndWaitsInTheField)
{
    addReceived("Branch office", "REC00001.APF");
    open();
    window->showTab(TMainScreen::IncomingTab);
    QStringList refusals;
    QStringList focused;
    WhenModal<TFaxEditor>([&](TFaxEditor *editor) {
        for (const char *number : { "", "   " }) {
            editor->FaxNumber->setText(number);
            // Moving the focus away first makes the later check meaningful: if FaxNumber has it
            // afterwards, the refusal put it there.
            editor->Recipient->setFocus();
            auto box = AnswerNextBox();
            editor->AcceptButton->click();
            refusals << box->text;
            // With no focused widget an empty name is recorded, so the comparison fails instead of
            // a null pointer being followed.
            focused << (editor->focusWidget() ? editor->focusWidget()->objectName() : QString());
            EXPECT_TRUE(editor->isVisible());
        }
        // A valid number ends the editor; while it stays open, trigger() cannot return. The single
        // record counted afterwards comes from this attempt, so the two refusals made none.
        editor->FaxNumber->setText("555-0150");
        editor->AcceptButton->click();
    });
    auto question = AnswerNextBox(QMessageBox::Yes);
    action("mnuForward")->trigger();
    const QString refusal = "Please enter a recipient fax number";
    EXPECT_EQ(refusals, QStringList({ refusal, refusal }));
    EXPECT_EQ(focused, QStringList({ "FaxNumber", "FaxNumber" }));
    EXPECT_EQ(RecordsInFile("VNOUT.DBF"), 1);
    EXPECT_EQ(outgoing().currentValue("PHONE").toString(), "555-0150");
}

namespace {

// The watcher captures nothing and reports through this flag, which the test clears before each
// use.
bool g_sendWindowOpened = false;

} // namespace

// A fax kept from before numbers were required is refused at Send: nothing is dialled.
TEST_F(RecordCommandsTest, SendRefusesAFaxWithoutANumber)
{
    QVariantMap values = OutgoingFax("No number", "Alice");
    // The record is built directly because addFax would leave the usual number, 555-0100, in
    // place.
    values["PHONE"] = "";
    AddRecord(TableId::Outgoing, values);
    open();
    g_sendWindowOpened = false;
    // Should the send window open after all, it is closed from the event loop, so the test fails
    // on the flag and does not hang. Passing the form as the timer's context drops the call if the
    // form is destroyed first.
    SetSendFormWatcher([](TSendFaxForm &form) {
        g_sendWindowOpened = true;
        QTimer::singleShot(0, &form, [&form] { form.CloseButtonClick(); });
    });
    auto box = AnswerNextBox();
    action("mnuSend")->trigger();
    // The watcher is taken off again so that it does not close send windows opened by later tests.
    SetSendFormWatcher(nullptr);
    EXPECT_EQ(box->text,
              "This fax has no fax number to dial.\nUse Edit to enter the recipient's fax number, "
              "then send it.");
    EXPECT_FALSE(g_sendWindowOpened);
    // A refusal does not count as an attempt, so no result is written to the record.
    EXPECT_TRUE(outgoing().currentValue("LASTRESULT").toString().isEmpty());
}
