/*
 * Drives the preferences dialog through its own controls and checks what reaches ProgramSettings
 * and the settings file. Some tests run it modally through ExecutePreferences, with a WhenModal
 * callback registered beforehand to change controls and click a button. Others build the dialog on
 * the stack and click or call its handlers directly, so that it can still be examined after a
 * refused Accept. ProgramSettings is global, which is why the fixture resets it before and after
 * each test. Message boxes are answered through AnswerNextBox, which has to be armed before the
 * step that raises them.
 */
#include "app/preferences.h"
#include "common/faxtext.h"
#include "common/folders.h"
#include "common/radiogroup.h"
#include "common/settings.h"
#include "platform/helpwindow.h"
#include "platform/inifile.h"
#include "tests/app/modalhelper.h"
#include "tests/support/typetext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSoundEffect>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// SetUp deliberately leaves the home folder without a settings file. Tests can then take the
// absence of that file as proof that nothing was saved.
class PreferencesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        SetHomeFolderOverride(home.path());
        ProgramSettings = TProgramSettings();
        ProgramSettings.ComPort = 0;
    }
    void TearDown() override
    {
        SetHomeFolderOverride(QString());
        ProgramSettings = TProgramSettings();
    }
    // Runs the dialog as the main screen does and lets edit() change it before Accept.
    bool runAndAccept(std::function<void(TPreferences *)> edit)
    {
        // Registered before ExecutePreferences, which blocks until the dialog closes. The edit
        // runs first and the click on OK follows, so its changes are part of what is accepted.
        WhenModal<TPreferences>([edit](TPreferences *dialog) {
            edit(dialog);
            dialog->OkButton->click();
        });
        return ExecutePreferences(nullptr, false);
    }
    QTemporaryDir home;
};

} // namespace

// 19200 is not among the offered rates, so the dialog falls back to 9600. Accepting without
// touching the control then replaces the old value both in memory and in the file.
TEST_F(PreferencesTest, ARateOutsideTheListShows9600AndIsSavedAs9600)
{
    ProgramSettings.MaximumBps = 19200;
    EXPECT_TRUE(runAndAccept(
            [](TPreferences *dialog) { EXPECT_EQ(dialog->TransferRate->currentText(), "9600"); }));
    EXPECT_EQ(ProgramSettings.MaximumBps, 9600);
    EXPECT_EQ(IniFile(IniFilePath()).readInteger("Modem", "MaximumBPS", 0), 9600);
}

// Checks both directions in one run: settings to controls when the dialog opens, and controls to
// file after OK. Some controls are left alone, such as the fax class, and their values must be
// written unchanged.
TEST_F(PreferencesTest, EveryControlShowsItsSettingAndWritesItBack)
{
    TProgramSettings &s = ProgramSettings;
    s.AnswerOnRing = 2;
    s.ComPort = 3;
    s.FaxClass = 2;
    s.ToneOrPulse = 1;
    s.BlindDial = true;
    s.UserName = "Ann Smith";
    s.DialAttempts = 5;
    s.DialTimeout = 45;
    s.ReceiveWav = "/tmp/ring.wav";
    EXPECT_TRUE(runAndAccept([](TPreferences *d) {
        // Rings count from 1 and list entries from 0: two rings are entry 1, and choosing entry 2
        // below stores 3.
        EXPECT_EQ(d->AnswerOnRing->itemIndex(), 1);
        EXPECT_EQ(d->AnswerOnRing->itemText(1), "2");
        // ComPort counts from 0, so 3 is Com4. With no entry in the Ports section it stands for
        // /dev/ttyS3.
        EXPECT_EQ(d->ComPort->itemText(d->ComPort->itemIndex()), "Com4 (/dev/ttyS3)");
        EXPECT_EQ(d->FaxClass->itemText(d->FaxClass->itemIndex()), "class 2");
        EXPECT_EQ(d->ToneOrPulse->itemIndex(), 1);
        EXPECT_TRUE(d->CheckBlindDial->isChecked());
        EXPECT_FALSE(d->CheckIgnoreBusy->isChecked());
        EXPECT_EQ(d->Name->text(), "Ann Smith");
        EXPECT_EQ(d->DialAttempts->text(), "5");
        EXPECT_EQ(d->TimeOut->text(), "45");
        EXPECT_EQ(d->WaveFileEdit->text(), "/tmp/ring.wav");
        d->AnswerOnRing->setItemIndex(2);
        d->ComPort->setItemIndex(0);
        d->CheckIgnoreBusy->setChecked(true);
        d->FaxNumber->setText("+1 555 0100");
        d->RetryWait->setText("90");
        d->TimeOut->setText("75");
        d->TransferRate->setCurrentIndex(5);
    }));
    const IniFile ini(IniFilePath());
    EXPECT_EQ(ini.readInteger("Receive", "AnswerOnRing", 0), 3);
    // The default of -1 differs from the expected 0, so a missing key would not pass as Com1.
    EXPECT_EQ(ini.readInteger("Modem", "ComPort", -1), 0);
    EXPECT_EQ(ini.readInteger("Modem", "FaxClass", -1), 2);
    EXPECT_TRUE(ini.readBool("Dialing", "IgnoreBusy", false));
    EXPECT_EQ(ini.readString("User", "Fax"), "+1 555 0100");
    EXPECT_EQ(ini.readInteger("Dialing", "RetryWait", 0), 90);
    EXPECT_EQ(ini.readInteger("Dialing", "Timeout", 0), 75);
    EXPECT_EQ(ini.readInteger("Modem", "MaximumBPS", 0), 14400);
}

TEST_F(PreferencesTest, CancelChangesNothing)
{
    WhenModal<TPreferences>([](TPreferences *d) {
        d->Name->setText("Someone else");
        d->Cancelbutton->click();
    });
    EXPECT_FALSE(ExecutePreferences(nullptr, false));
    EXPECT_EQ(ProgramSettings.UserName, "");
    // The file did not exist before the dialog opened, so its absence shows that Cancel wrote
    // nothing at all.
    EXPECT_FALSE(QFile::exists(IniFilePath()));
}

// Five rings and class 9 match no entry, so both groups show no selection. Accepting must keep the
// old values instead of turning index -1 into a setting. This differs from the transfer rate,
// which falls back to 9600.
TEST_F(PreferencesTest, SettingsOutsideTheChoicesAreKeptWhenNothingIsChosen)
{
    ProgramSettings.AnswerOnRing = 5;
    ProgramSettings.FaxClass = 9;
    EXPECT_TRUE(runAndAccept([](TPreferences *d) {
        EXPECT_EQ(d->AnswerOnRing->itemIndex(), -1);
        EXPECT_EQ(d->FaxClass->itemIndex(), -1);
    }));
    EXPECT_EQ(ProgramSettings.AnswerOnRing, 5);
    EXPECT_EQ(ProgramSettings.FaxClass, 9);
}

TEST_F(PreferencesTest, AnEmptyNumberIsReportedByItsFieldAndKeepsTheDialogOpen)
{
    const struct
    {
        // A pointer to member names the field without needing a dialog, so each round can apply it
        // to a fresh one.
        QLineEdit *TPreferences::*edit;
        QString label;
    } cases[] = {
        { &TPreferences::DialAttempts, "Dial attempts" },
        { &TPreferences::RetryWait, "Seconds before retry" },
        { &TPreferences::TimeOut, "Seconds before timeout" },
    };
    for (const auto &c : cases) {
        TPreferences dialog;
        dialog.presetFromSettings();
        dialog.Name->setText("Changed");
        QLineEdit *empty = dialog.*c.edit;
        // Two spaces count as empty, just like no text.
        empty->setText("  ");
        auto box = AnswerNextBox();
        dialog.show();
        dialog.AcceptbuttonClick();
        EXPECT_TRUE(box->shown);
        EXPECT_EQ(
                box->text,
                QString("\"%1\" is empty.\n\nPlease enter a whole number in \"%1\".").arg(c.label));
        EXPECT_TRUE(dialog.isVisible());
        // Rejected is also the initial result of a QDialog, so together with the visible window it
        // shows that the dialog was not accepted.
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        // The changed name is valid, yet it is not stored either: one bad number holds back the
        // whole save.
        EXPECT_EQ(ProgramSettings.UserName, "");
    }
}

TEST_F(PreferencesTest, EachPortShowsTheDeviceItStandsFor)
{
    IniFile ini(IniFilePath());
    ini.writeString("Ports", "Com2", "/dev/ttyACM0");
    ini.writeString("Ports", "Com5", "/dev/serial/by-id/usb-modem");
    // The mapping is saved before the dialog is created, because the port texts are already
    // expected right after construction. Ports without an entry keep their default, for example
    // /dev/ttyS2 for Com3.
    ASSERT_TRUE(ini.save());
    TPreferences dialog;
    const QStringList expected = { "Com1 (/dev/ttyS0)",
                                   "Com2 (/dev/ttyACM0)",
                                   "Com3 (/dev/ttyS2)",
                                   "Com4 (/dev/ttyS3)",
                                   "Com5 (/dev/serial/by-id/usb-modem)",
                                   "Com6 (/dev/ttyS5)" };
    // Stops the test on a wrong count, since the loop below would otherwise index past the end of
    // expected.
    ASSERT_EQ(dialog.ComPort->count(), expected.size());
    for (int i = 0; i < dialog.ComPort->count(); ++i)
        EXPECT_EQ(dialog.ComPort->itemText(i), expected.at(i));
}

TEST_F(PreferencesTest, SenderFieldsFitLettersFaxesCannotCarry)
{
    TPreferences dialog;
    dialog.show();
    for (QLineEdit *edit : { dialog.Name, dialog.Company, dialog.FaxNumber, dialog.Voicenumber }) {
        edit->setFocus();
        // Typing replaces only the letters that cannot be sent: Ł becomes L and ź becomes z, while
        // ó stays. The hint checked below is the one for ź, the last letter replaced, and it
        // remains visible while the rest is typed.
        TypeText(edit, "Łódź 1");
        EXPECT_EQ(edit->text(), "Lódz 1");
        ASSERT_NE(FaxTextHint(edit), nullptr);
        EXPECT_TRUE(FaxTextHint(edit)->isVisible());
        EXPECT_EQ(FaxTextHint(edit)->text(), ReplacedCharactersHint(FaxTextReplacements(u"ź")));
    }
}

// Typed letters are replaced at once, but a name loaded from the settings is shown unaltered with
// its hint. Accept then refuses it until the user has corrected it.
TEST_F(PreferencesTest, ASenderNameFromTheSettingsFileThatFaxesCannotCarryIsShownAndMustBeChanged)
{
    ProgramSettings.UserName = "Łukasz Żak";
    ProgramSettings.Company = "Acme";
    TPreferences dialog;
    dialog.presetFromSettings();
    dialog.show();
    EXPECT_EQ(dialog.Name->text(), "Łukasz Żak"); // shown as it is, never changed silently
    EXPECT_TRUE(FaxTextHint(dialog.Name)->isVisible());
    // A valid change in a second field shows that a refused Accept saves nothing in part: Company
    // is still "Acme" afterwards and becomes "Acme Ltd" only with the second, successful Accept.
    dialog.Company->setText("Acme Ltd");
    auto box = AnswerNextBox();
    dialog.AcceptbuttonClick();
    EXPECT_TRUE(box->shown);
    EXPECT_TRUE(box->text.startsWith("\"Your name\" holds Ł, which cannot be stored."))
            << box->text.toStdString();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(ProgramSettings.Company, "Acme");
    EXPECT_FALSE(QFile::exists(IniFilePath()));

    dialog.Name->setText("Lukasz Zak");
    dialog.AcceptbuttonClick();
    EXPECT_EQ(ProgramSettings.UserName, "Lukasz Zak");
    EXPECT_EQ(ProgramSettings.Company, "Acme Ltd");
}

TEST_F(PreferencesTest, ChooseTakesOnlyWaveFilesAndNoneClears)
{
    TPreferences dialog;
    dialog.presetFromSettings();
    QString askedFolder, askedPreselect;
    QString answer = "/media/SOUND.wav";
    // Takes the place of the file dialog. answer is captured by reference, so each later
    // assignment sets the next reply, and the two arguments are recorded for the checks.
    dialog.chooseWaveFile = [&](const QString &folder, const QString &preselect) {
        askedFolder = folder;
        askedPreselect = preselect;
        return answer;
    };
    dialog.SelectWavButton->click();
    EXPECT_EQ(dialog.WaveFileEdit->text(), "/media/SOUND.wav");
    EXPECT_EQ(askedFolder, HomeFolder());
    EXPECT_EQ(askedPreselect, ""); // the file does not exist

    // Neither a file of another type nor an empty answer, as from a cancelled choice, may replace
    // the file already chosen.
    answer = "/media/sound.mp3";
    dialog.SelectWavButton->click();
    EXPECT_EQ(dialog.WaveFileEdit->text(), "/media/SOUND.wav");
    answer = "";
    dialog.SelectWavButton->click();
    EXPECT_EQ(dialog.WaveFileEdit->text(), "/media/SOUND.wav");

    const QString existing = home.filePath("ring.wav");
    // Opening for writing creates an empty file, and the temporary object closes it at the end of
    // the statement. Only an existing file is passed on as the preselection.
    QFile(existing).open(QIODevice::WriteOnly);
    dialog.WaveFileEdit->setText(existing);
    dialog.SelectWavButton->click();
    EXPECT_EQ(askedPreselect, existing);

    // Play Now hands the chosen file to the program's player (heard only with a sound device);
    // with None chosen it plays nothing.
    dialog.BitBtn2->click();
    // The player belongs to the application and not to the dialog, so it is looked up below qApp.
    auto *player = qApp->findChild<QSoundEffect *>();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->source(), QUrl::fromLocalFile(existing));
    // Clears the source by hand, so that the final check can tell whether Play Now set one again
    // with no file chosen.
    player->setSource(QUrl());
    dialog.BitBtn1->click();
    EXPECT_EQ(dialog.WaveFileEdit->text(), "");
    dialog.BitBtn2->click();
    EXPECT_TRUE(player->source().isEmpty());
}

TEST_F(PreferencesTest, LengthLimitsOfTheSenderFields)
{
    TPreferences dialog;
    const QString longText(60, 'x');
    // Types 60 characters into each field and expects exactly its limit to remain: 35 for the two
    // names and 20 for the two numbers.
    for (auto [edit, limit] :
         { std::pair{ dialog.Name, 35 }, std::pair{ dialog.Company, 35 },
           std::pair{ dialog.FaxNumber, 20 }, std::pair{ dialog.Voicenumber, 20 } }) {
        edit->setFocus();
        QTest::keyClicks(edit, longText);
        EXPECT_EQ(edit->text().size(), limit);
    }
}

TEST_F(PreferencesTest, ModemToolButtonsShowOnlyWhenToolsAreInstalled)
{
    {
        TPreferences dialog;
        // The dialog is never shown here, so isVisible() would be false for every button.
        // isVisibleTo() tells whether the button would appear along with the dialog.
        EXPECT_FALSE(dialog.FindModemButton->isVisibleTo(&dialog));
        EXPECT_FALSE(dialog.ExplorerButton2->isVisibleTo(&dialog));
    }
    int found = 0;
    // Only the first of the three tools is supplied, so only its button may appear. The tools are
    // set before the dialog is created.
    TPreferences::SetModemTools({ [&](TPreferences &) { ++found; }, {}, {} });
    {
        TPreferences dialog;
        EXPECT_TRUE(dialog.FindModemButton->isVisibleTo(&dialog));
        EXPECT_FALSE(dialog.CheckFaxClassButton->isVisibleTo(&dialog));
        dialog.FindModemButton->click();
        EXPECT_EQ(found, 1);
    }
    // The tools are shared by all dialogs, and the handler refers to a local variable of this
    // test, so it must not outlive the test.
    TPreferences::SetModemTools({});
}

TEST_F(PreferencesTest, HelpAndTheHelpKeyOpenThePreferencesTopic)
{
    TPreferences dialog;
    dialog.Helpbutton->click();
    HelpWindow *help = VisibleTopLevel<HelpWindow>();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->currentSource().endsWith(HelpPageForContext(HelpContext::Preferences)))
            << help->currentSource().toStdString();
    // The first help window is closed so that the lookup after F1 cannot find it again and pass by
    // mistake.
    help->close();

    dialog.show();
    QApplication::setActiveWindow(&dialog);
    // The key press is sent to the window itself and not to a widget, so the dialog has to be the
    // active window first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QTest::keyClick(dialog.windowHandle(), Qt::Key_F1);
    help = VisibleTopLevel<HelpWindow>();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->currentSource().endsWith(HelpPageForContext(HelpContext::Preferences)));
    help->close();
}

// Opens the help while the dialog is modal, a state in which Qt normally blocks input to other
// windows. The help window must still react, and the dialog must remain open behind it.
TEST_F(PreferencesTest, HelpFromTheOpenDialogCanBeScrolledAndClosed)
{
    // Starts below zero, so the final check also fails if the callback never runs.
    int scrolled = -2;
    WhenModal<TPreferences>([&scrolled](TPreferences *dialog) {
        scrolled = UseHelpFrom(dialog->Helpbutton);
        EXPECT_TRUE(dialog->isVisible());
        dialog->Cancelbutton->click();
    });
    ExecutePreferences(nullptr, false);
    EXPECT_GT(scrolled, 0);
}
