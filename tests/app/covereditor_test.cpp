/*
 * Drives the cover page editor and the windows it opens as a user would, then checks the outgoing
 * record, the cover page file (.APF), its values file (.FCD) and the settings. Dialogs opened by
 * an action block until they close, so a test first hands WhenModal the steps to carry out inside,
 * or calls AnswerNextBox for a message box, and only then triggers the action. The fixture
 * supplies the folders, the tables and the main window. One test at the end needs no window and
 * checks the flag text alone.
 */
#include "app/covers/covervaluesfile.h"
#include "app/covers/createeditquickfax.h"
#include "app/covers/previewquickfaxforms.h"
#include "app/preferences.h"
#include "common/enteredit.h"
#include "common/faxtext.h"
#include "faxdoc/cover/coverbuilder.h"
#include "tests/app/faxwindowfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

using CoverEditorTest = FaxWindowTest;

// Fills the editor as a user would and saves.
struct Typed
{
    // The order matters, as the tests fill this by position: { "Alice", "555-0100" } leaves
    // regarding, message, notes and codes empty.
    QString recipient, fax, regarding, message, notes, codes;
};

// Writes all six fields, so a text left out of typed clears what the editor had loaded. The check
// boxes and the OK button are left to the test.
void fill(TCreateEditQuickFax *editor, const Typed &typed)
{
    editor->Recipient->setText(typed.recipient);
    editor->RecipientFax->setText(typed.fax);
    editor->Regarding->setText(typed.regarding);
    editor->FaxMessage->setPlainText(typed.message);
    editor->Notes->setText(typed.notes);
    editor->Codes->setText(typed.codes);
}

// Listed in the order of the five characters in the values file, so "X   X" there means the first
// and last are true.
QList<bool> checked(const TCreateEditQuickFax *editor)
{
    return { editor->cUrgent->isChecked(), editor->cForReview->isChecked(),
             editor->cPleaseComment->isChecked(), editor->cPleaseReply->isChecked(),
             editor->cPleaseRecycle->isChecked() };
}

// Types text key by key, as a keyboard with those letters would (QTest only knows ASCII keys).
void typeText(QWidget *widget, const QString &text)
{
    // A character outside the basic plane takes two UTF-16 units and must arrive in one key event.
    // For such a character followed by "!", the first event carries two units, i skips the second,
    // and the next event carries "!".
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text.at(i).isHighSurrogate() ? 2 : 1;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text.mid(i, length));
        QApplication::sendEvent(widget, &press);
        i += length - 1;
    }
}

} // namespace

// Each case starts with a new editor. An incomplete cover must bring up the message for the first
// gap, keep the editor open and put the cursor in that field; a complete one must close it with
// OK.
TEST_F(CoverEditorTest, SaveChecksRecipientNumberThenSubjectOrMessageAndFocusesTheField)
{
    struct Case
    {
        Typed typed;
        QString message; // empty: the editor closes with OK
        const char *focus;
    };
    const QString subjectOrMessage =
            "Please enter text for the \"regarding\" field\nand/or enter a message";
    // The rows fix the order of the checks. { "Alice" } lacks both number and subject, yet the
    // number is reported. A number of three blanks counts as missing, and either a subject or a
    // message is enough.
    const Case cases[] = {
        { {}, "Please enter a recipient", "Recipient" },
        { { "", "555-0100", "Quote" }, "Please enter a recipient", "Recipient" },
        { { "Alice" }, "Please enter a recipient fax number", "RecipientFax" },
        { { "Alice", "   ", "Quote" }, "Please enter a recipient fax number", "RecipientFax" },
        { { "Alice", "", "Quote", "Hello" },
          "Please enter a recipient fax number",
          "RecipientFax" },
        { { "Alice", "555-0100" }, subjectOrMessage, "Regarding" },
        { { "Alice", "555-0100", "", "One line of message" }, {}, nullptr },
        { { "Alice", "555-0100", "Quote" }, {}, nullptr },
    };
    for (const Case &c : cases) {
        TCreateEditQuickFax editor;
        editor.show();
        fill(&editor, c.typed);
        // Prepared before the click, because the message appears while click() is still running.
        auto box = AnswerNextBox();
        editor.OkButton->click();
        // Without a message no box may appear, and its text then stays empty.
        EXPECT_EQ(box->shown, !c.message.isEmpty()) << c.message.toStdString();
        EXPECT_EQ(box->text, c.message);
        if (c.focus) {
            EXPECT_TRUE(editor.isVisible());
            ASSERT_TRUE(editor.focusWidget());
            EXPECT_EQ(editor.focusWidget()->objectName(), QLatin1String(c.focus));
        } else {
            EXPECT_EQ(editor.result(), QDialog::Accepted);
        }
    }
}

// Follows a new cover from the menu to everything it leaves behind: the page, a record made
// current and the values file.
TEST_F(CoverEditorTest, NewCoverWritesThePageTheRecordAndTheValuesFile)
{
    open();
    // The name has 40 characters and the record keeps 35, so " Esq." is lost. The assertion makes
    // sure the name stays long enough to show the cut.
    const QString longName = "Alice Longname-Withaverylongsurname Esq.";
    ASSERT_GT(longName.size(), 35);
    WhenModal<TCreateEditQuickFax>([&](TCreateEditQuickFax *editor) {
        EXPECT_EQ(editor->CurrentQFileLabel->text(), "vn0001.fct");
        fill(editor,
             { longName, "555-0100", "Quote", "Dear Alice,\nthe figures follow.", "call back",
               "ACME" });
        editor->cUrgent->setChecked(true);
        editor->cPleaseRecycle->setChecked(true);
        editor->OkButton->click();
    });
    action("mnuNew")->trigger();

    ASSERT_TRUE(outgoing().hasCurrent());
    const int record = outgoing().currentRecord();
    EXPECT_EQ(field(outgoing(), record, "FAXCOVER").toString(), "COV00000.APF");
    EXPECT_EQ(field(outgoing(), record, "RECIPIENT").toString(), longName.left(35));
    EXPECT_EQ(field(outgoing(), record, "PHONE").toString(), "555-0100");
    EXPECT_EQ(field(outgoing(), record, "SUBJECT").toString(), "Quote");
    EXPECT_EQ(field(outgoing(), record, "NOTES").toString(), "call back");
    EXPECT_EQ(field(outgoing(), record, "CODES").toString(), "ACME");
    // A cover alone has no document, and a fax not yet sent has no date.
    EXPECT_TRUE(field(outgoing(), record, "FAXDOC").toString().isEmpty());
    EXPECT_TRUE(field(outgoing(), record, "DATESENT").toDate().isNull());
    EXPECT_GT(QFileInfo(SendFolder() + "COV00000.APF").size(), 0);
    // First the template, then the five flags, then the message. The editor's plain line breaks
    // are written as carriage return and line feed.
    EXPECT_EQ(fileBytes(SendFolder() + "COV00000.FCD"),
              "vn0001.fct\r\nX   X\r\nDear Alice,\r\nthe figures follow.\r\n");
    // A fax with a cover offers no second one.
    EXPECT_FALSE(action("mnuAddCover")->isEnabled());
}

// The same record is opened once per case, with the values file rewritten each time, so that the
// flags shown come from that case's second line.
TEST_F(CoverEditorTest, TheValuesFileSetsTheFlagsOnlyWhenItsSecondLineHasFiveCharacters)
{
    struct Case
    {
        QByteArray line2;
        QList<bool> flags;
    };
    // "XX" sets nothing, not even the first two, because the length is wrong. In "x   X" the
    // length is right but a small x does not count, so only the last flag is set.
    const Case cases[] = {
        { "X  X ", { true, false, false, true, false } },
        { "XX", { false, false, false, false, false } },
        { "XXXXX", { true, true, true, true, true } },
        { "x   X", { false, false, false, false, true } },
        { "", { false, false, false, false, false } },
    };
    AddRecord(TableId::Outgoing, OutgoingFax("Quote", "Alice", {}, {}, false, "COV00003.APF"));
    writeFile(SendFolder() + "COV00003.APF", "page");
    open();
    for (const Case &c : cases) {
        // The empty line inside the message must survive, while the line end after "third" must
        // not add another line to the editor.
        const QByteArray values = "Other.FCT\r\n" + c.line2 + "\r\nfirst\r\n\r\nthird\r\n";
        writeFile(SendFolder() + "COV00003.FCD", values);
        WhenModal<TCreateEditQuickFax>([&](TCreateEditQuickFax *editor) {
            EXPECT_EQ(checked(editor), c.flags) << c.line2.toStdString();
            EXPECT_EQ(editor->templateName(), "Other.FCT");
            EXPECT_EQ(editor->FaxMessage->toPlainText(), "first\n\nthird");
            EXPECT_EQ(editor->Recipient->text(), "Alice");
            EXPECT_EQ(editor->Regarding->text(), "Quote");
            editor->Cancelbutton->click();
        });
        action("mnuEdit")->trigger();
        // Cancel writes nothing.
        EXPECT_EQ(fileBytes(SendFolder() + "COV00003.APF"), "page");
        EXPECT_EQ(fileBytes(SendFolder() + "COV00003.FCD"), values);
    }
    // After five openings and cancels no further file may have appeared in SEND.
    EXPECT_EQ(filesIn(SendFolder()), QStringList({ "COV00003.APF", "COV00003.FCD" }));
}

// The record starts with a document and no cover. The editor opens with the record's recipient and
// subject, and what is typed there must replace them in the same record.
TEST_F(CoverEditorTest, AddingACoverKeepsTheDocumentAndTakesTheEditorsValues)
{
    AddRecord(TableId::Outgoing, OutgoingFax("Old subject", "Bob"));
    open();
    ASSERT_TRUE(action("mnuAddCover")->isEnabled());
    WhenModal<TCreateEditQuickFax>([&](TCreateEditQuickFax *editor) {
        EXPECT_EQ(editor->Recipient->text(), "Bob");
        EXPECT_EQ(editor->Regarding->text(), "Old subject");
        EXPECT_TRUE(editor->FaxMessage->toPlainText().isEmpty());
        // With a subject given the message may stay empty, so this passes the checks on OK.
        fill(editor, { "Carol", "555-0199", "New subject", "", "n", "c" });
        editor->cForReview->setChecked(true);
        editor->OkButton->click();
    });
    action("mnuAddCover")->trigger();
    const int record = outgoing().currentRecord();
    // The document's entry stays as it was; the cover goes into a field of its own.
    EXPECT_EQ(field(outgoing(), record, "FAXDOC").toString(), "FAX00001.APF");
    EXPECT_EQ(field(outgoing(), record, "FAXCOVER").toString(), "COV00000.APF");
    EXPECT_EQ(field(outgoing(), record, "RECIPIENT").toString(), "Carol");
    EXPECT_EQ(field(outgoing(), record, "PHONE").toString(), "555-0199");
    EXPECT_EQ(field(outgoing(), record, "SUBJECT").toString(), "New subject");
    EXPECT_EQ(field(outgoing(), record, "NOTES").toString(), "n");
    EXPECT_EQ(field(outgoing(), record, "CODES").toString(), "c");
    // Without a message the file ends after the flags, with no empty line behind them.
    EXPECT_EQ(fileBytes(SendFolder() + "COV00000.FCD"), "vn0001.fct\r\n X   \r\n");
    EXPECT_FALSE(action("mnuAddCover")->isEnabled());
}

// The cover's page is there but its values file is not, so template, flags and message fall back
// to defaults while recipient, number and subject still come from the record.
TEST_F(CoverEditorTest, ACoverWithoutItsValuesFileOpensWithDefaultsAndSavingRecreatesIt)
{
    AddRecord(TableId::Outgoing, OutgoingFax("Quote", "Alice", {}, {}, false, "COV00007.APF"));
    writeFile(SendFolder() + "COV00007.APF", "old page");
    open();
    WhenModal<TCreateEditQuickFax>([&](TCreateEditQuickFax *editor) {
        EXPECT_EQ(editor->templateName(), "vn0001.fct");
        EXPECT_EQ(checked(editor), QList<bool>(5, false));
        EXPECT_TRUE(editor->FaxMessage->toPlainText().isEmpty());
        EXPECT_EQ(editor->Recipient->text(), "Alice");
        EXPECT_EQ(editor->RecipientFax->text(), "555-0100");
        // Nothing is typed: the values from the record are enough to pass the checks.
        editor->OkButton->click();
    });
    action("mnuEdit")->trigger();
    // Saving draws the page again and writes five blanks for the flags, under the cover's old name
    // and in the same record, so the table still holds one.
    EXPECT_NE(fileBytes(SendFolder() + "COV00007.APF"), "old page");
    EXPECT_EQ(fileBytes(SendFolder() + "COV00007.FCD"), "vn0001.fct\r\n     \r\n");
    EXPECT_EQ(field(outgoing(), outgoing().currentRecord(), "FAXCOVER").toString(), "COV00007.APF");
    EXPECT_EQ(RecordsInFile("VNOUT.DBF"), 1);
}

// Walks through the template chooser twice, once ending with OK and once with Cancel, to show
// which choice reaches the editor.
TEST_F(CoverEditorTest, TheChooserSelectsTheTemplateWhateverItsCaseAndShowsItsPreview)
{
    // notes.txt must not be listed, while zeta.FCT must be despite its capitals. The three
    // templates take rows 0 to 2 in this order.
    for (const char *name : { "alpha.fct", "vn0001.fct", "zeta.FCT", "notes.txt" })
        writeFile(CoversFolder() + name, {});
    QImage preview(816, 1056, QImage::Format_RGB32);
    preview.fill(Qt::white);
    // Only vn0001 gets a picture and a description, so choosing either of the others brings up the
    // message box. Of the description only the first line is shown.
    ASSERT_TRUE(preview.save(CoversFolder() + "vn0001.bmp", "BMP"));
    writeFile(CoversFolder() + "vn0001.des", "Plain business cover\r\nsecond line\r\n");

    TCreateEditQuickFax editor;
    // Written in capitals on purpose: the chooser must still find vn0001.fct, and after OK the
    // editor has the spelling from the list.
    editor.setTemplateName("VN0001.FCT");
    editor.show();
    WhenModal<TPreviewQuickFaxForms>([](TPreviewQuickFaxForms *chooser) {
        QStringList listed;
        for (int i = 0; i < chooser->FileListBox1->count(); ++i)
            listed << chooser->FileListBox1->item(i)->text();
        EXPECT_EQ(listed, QStringList({ "alpha.fct", "vn0001.fct", "zeta.FCT" }));
        EXPECT_EQ(chooser->FileListBox1->currentItem()->text(), "vn0001.fct");
        EXPECT_EQ(chooser->DescriptionPanel->text(), "Plain business cover");
        EXPECT_FALSE(chooser->Image1->pixmap().isNull());
        // A template without a picture says so and keeps the picture and description shown.
        auto box = AnswerNextBox();
        chooser->FileListBox1->setCurrentRow(2);
        EXPECT_EQ(box->text, "Image not available");
        EXPECT_FALSE(chooser->Image1->pixmap().isNull());
        EXPECT_EQ(chooser->DescriptionPanel->text(), "Plain business cover");
        // Back to the template with a picture before OK, so this is the one the editor receives.
        chooser->FileListBox1->setCurrentRow(1);
        chooser->OKButton->click();
    });
    editor.ExplorerButton1Click();
    EXPECT_EQ(editor.templateName(), "vn0001.fct");
    EXPECT_EQ(editor.CurrentQFileLabel->text(), "vn0001.fct");

    // Cancel keeps the template the editor had.
    WhenModal<TPreviewQuickFaxForms>([](TPreviewQuickFaxForms *chooser) {
        // Row 0 has no picture either, so its message must be answered before Cancel can be
        // clicked.
        auto box = AnswerNextBox();
        chooser->FileListBox1->setCurrentRow(0);
        chooser->Cancelbutton->click();
    });
    editor.ExplorerButton1Click();
    EXPECT_EQ(editor.templateName(), "vn0001.fct");
}

// The preferences window opened from the editor offers only part of the settings. The test stores
// values for the other part and checks that saving from here does not lose them.
TEST_F(CoverEditorTest, ChangeSenderInfoTakesOnlyTheSenderDialingAndModemDetails)
{
    ReadSettings();
    // Apart from the name, these are settings this window must leave alone. Each is checked again
    // at the end.
    ProgramSettings.UserName = "Ann";
    ProgramSettings.MaximumBps = 4800;
    ProgramSettings.ReceiveWav = "/tmp/ring.wav";
    ProgramSettings.AnswerOnRing = 3;
    ProgramSettings.IgnoreBusy = true;
    ProgramSettings.DialTimeout = 90;
    ASSERT_TRUE(WriteSettings());

    TCreateEditQuickFax editor;
    editor.show();
    // The hint has four lines for name, company, fax number and voice number, so with only a name
    // three line breaks follow it.
    EXPECT_EQ(editor.ChangeSenderInfoButton->toolTip(), "Ann\n\n\n");

    // A dial-attempts text that is no number is refused and nothing is written.
    const QByteArray iniBefore = fileBytes(IniFilePath());
    WhenModal<TPreferences>([](TPreferences *preferences) {
        EXPECT_EQ(preferences->Name->text(), "Ann");
        // The window shows neither the stored sound file nor the stored busy setting. Writing back
        // all its fields would therefore erase both, which the checks at the end would notice.
        EXPECT_TRUE(preferences->WaveFileEdit->text().isEmpty());
        EXPECT_FALSE(preferences->WaveFileEdit->isEnabled());
        EXPECT_FALSE(preferences->TransferRate->isEnabled());
        EXPECT_FALSE(preferences->TimeOut->isEnabled());
        EXPECT_FALSE(preferences->CheckIgnoreBusy->isChecked());
        preferences->DialAttempts->setText("three");
        auto box = AnswerNextBox();
        preferences->OkButton->click();
        EXPECT_TRUE(box->shown);
        // The refused entry leaves the window open, so it has to be closed with Cancel.
        EXPECT_TRUE(preferences->isVisible());
        preferences->Cancelbutton->click();
    });
    editor.ChangeSenderInfoButtonClick();
    EXPECT_EQ(fileBytes(IniFilePath()), iniBefore);

    // The second visit gives a valid number of attempts, so OK saves. The editor's hint must show
    // the new details without being reopened.
    WhenModal<TPreferences>([](TPreferences *preferences) {
        preferences->Name->setText("Ann Smith");
        preferences->Company->setText("ACME");
        preferences->FaxNumber->setText("555-0001");
        preferences->Voicenumber->setText("555-0002");
        preferences->DialAttempts->setText("5");
        preferences->OkButton->click();
    });
    editor.ChangeSenderInfoButtonClick();
    EXPECT_EQ(editor.ChangeSenderInfoButton->toolTip(), "Ann Smith\nACME\n555-0001\n555-0002");
    // Emptied before reading, so the values checked below come from the file and not from what
    // memory still held.
    ProgramSettings = TProgramSettings();
    ReadSettings();
    EXPECT_EQ(ProgramSettings.UserName, "Ann Smith");
    EXPECT_EQ(ProgramSettings.DialAttempts, 5);
    EXPECT_EQ(ProgramSettings.MaximumBps, 4800);
    EXPECT_EQ(ProgramSettings.ReceiveWav, "/tmp/ring.wav");
    EXPECT_EQ(ProgramSettings.AnswerOnRing, 3);
    EXPECT_TRUE(ProgramSettings.IgnoreBusy);
    EXPECT_EQ(ProgramSettings.DialTimeout, 90);
}

// With nothing entered the hint is a sentence instead of bare line breaks.
TEST_F(CoverEditorTest, NoSenderDetailsSaySoInTheHint)
{
    TCreateEditQuickFax editor;
    editor.show();
    EXPECT_EQ(editor.ChangeSenderInfoButton->toolTip(), "No sender information entered");
}

// Letters a fax can carry stay as typed, the euro sign becomes "EUR", and a character with no
// substitute becomes "?". A visible hint must name what was replaced.
TEST_F(CoverEditorTest, TheMessageFitsLettersFaxesCannotCarryAndSaysWhat)
{
    TCreateEditQuickFax editor;
    editor.show();
    // The editor has to be the active window for setFocus() to give its fields the focus.
    QApplication::setActiveWindow(&editor);
    editor.FaxMessage->setFocus();
    typeText(editor.FaxMessage, QString::fromUtf8("Gr\u00fc\u00dfe \u20ac5 \U0001F600!"));
    EXPECT_EQ(editor.FaxMessage->toPlainText(), QString::fromUtf8("Gr\u00fc\u00dfe EUR5 ?!"));
    const QLabel *hint = editor.findChild<QLabel *>("faxTextHint");
    ASSERT_TRUE(hint);
    // The editor can hold several labels of this name, so the one found above need not be the one
    // in view. The loop looks for a label that is visible and names the replaced emoji.
    bool shown = false;
    for (QLabel *label : editor.findChildren<QLabel *>("faxTextHint"))
        if (label->isVisible()
            && label->text() == ReplacedCharactersHint(FaxTextReplacements(u"\U0001F600")))
            shown = true;
    EXPECT_TRUE(shown);
    // Pasted text is fitted the same way.
    editor.FaxMessage->insertPlainText(QString::fromUtf8("\u0141ok"));
    EXPECT_EQ(editor.FaxMessage->toPlainText(), QString::fromUtf8("Gr\u00fc\u00dfe EUR5 ?!Lok"));

    // A field of one line follows the same rule as the message.
    editor.Recipient->setFocus();
    typeText(editor.Recipient, QString::fromUtf8("Z\u00fcrich \u20ac"));
    EXPECT_EQ(editor.Recipient->text(), QString::fromUtf8("Z\u00fcrich EUR"));
}

// Reads a flag text into the values and writes it out again. Texts that count come back unchanged;
// the others come back as five blanks.
TEST(CoverValuesFile, FlagTextRoundTripsAndOnlyFiveCharactersCount)
{
    struct Case
    {
        QString text;
        QString back; // what the flags give again
    };
    // "XX" is too short and "XXXXXX" too long, so both are ignored whole. "x x x" has the right
    // length, but small letters set no flag.
    const Case cases[] = { { "X   X", "X   X" },
                           { " X X ", " X X " },
                           { "XX", "     " },
                           { "XXXXXX", "     " },
                           { "x x x", "     " } };
    for (const Case &c : cases) {
        // New values for each case, so no flag from an earlier text can remain.
        TCoverValues values;
        ApplyFlagText(c.text, &values);
        EXPECT_EQ(FlagText(values), c.back) << c.text.toStdString();
    }
}

// With an empty list there is no template to take, so OK must leave the window open and the
// selected name as it was.
TEST_F(CoverEditorTest, AChooserWithNothingToChooseOnlyBeepsOnOk)
{
    TPreviewQuickFaxForms chooser;
    chooser.setDirectory(CoversFolder()); // empty
    // Set beforehand to show that the failed OK does not clear it.
    chooser.SelectedName = "vn0001.fct";
    // Expected to stay unused: the test requires a beep and no message box.
    auto box = AnswerNextBox();
    chooser.show();
    QCoreApplication::processEvents();
    chooser.OKButton->click();
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(chooser.isVisible());
    EXPECT_FALSE(box->shown);
    EXPECT_EQ(chooser.SelectedName, "vn0001.fct");
}
