/*
 * Builds the Preferences dialog and moves values between its controls and ProgramSettings. A run
 * goes through runPreferences(): the controls are preset, the dialog is executed, Accept checks
 * the boxes and copies them back, and only then is the settings file written. FirstRun and
 * SenderInfoOnly must be set after the dialog is constructed and before that run, since the
 * preset, the read-back and the first show event consult them. The modem tools sit in one table
 * shared by all dialogs of the process, and it has to be filled before a dialog is constructed for
 * its tool buttons to appear.
 */
#include "preferences.h"

#include "common/faxtext.h"
#include "common/folders.h"
#include "common/radiogroup.h"
#include "common/settings.h"
#include "common/uihelpers.h"
#include "faxengine/portmap.h"
#include "platform/helpwindow.h"
#include "platform/waveplayer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The table is a local static, so it is created at the first call and SetModemTools() can fill it
// before any dialog exists. Until then its three functions are empty, which reads as "no tool
// installed".
TPreferences::ModemTools &modemTools()
{
    static TPreferences::ModemTools tools;
    return tools;
}

// The longer hints mark their line ends with \r, which is turned into the \n a tooltip breaks at:
// "one\rtwo" shows as two lines, and "\r\r" leaves a blank line between paragraphs.
QString withBreaks(const char *text)
{
    QString hint = QString::fromUtf8(text);
    hint.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return hint;
}

// A maxLength of 0 keeps Qt's own default limit. A limit that is given also cuts text set by code,
// not only what is typed. An empty hint means no tooltip.
QLineEdit *lineEdit(QWidget *parent, int maxLength, const QString &hint = {})
{
    auto *edit = new QLineEdit(parent);
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    edit->setToolTip(hint);
    return edit;
}

// The validator limits typing to 0 to 99999, but it lets the box be empty and does not check text
// set by code. That is why readWholeNumber() still has to test the content when the dialog is
// accepted.
QLineEdit *numberEdit(QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setValidator(new QIntValidator(0, 99999, edit));
    edit->setMaximumWidth(80);
    edit->setAlignment(Qt::AlignRight);
    return edit;
}

// A full file path given as the start location makes Qt open that file's folder with the file
// selected, so a preselected file takes the place of the folder. Cancelling returns an empty text.
QString defaultChooseWaveFile(QWidget *parent, const QString &folder, const QString &preselect)
{
    return QFileDialog::getOpenFileName(parent, QObject::tr("Select a WAV file"),
                                        preselect.isEmpty() ? folder : preselect,
                                        QStringLiteral("WAVE files (*.wav)"));
}

} // namespace

// Replaces all three tools at once; a function left empty in the argument removes that tool. A
// dialog that is already built keeps its buttons as they are, but its clicks use the new table.
void TPreferences::SetModemTools(const ModemTools &tools)
{
    modemTools() = tools;
}

TPreferences::TPreferences(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("Preferences"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // A replaceable default: the opener can assign another function after construction, and
    // SelectWavButtonClick() calls whichever is set at that moment.
    chooseWaveFile = [this](const QString &folder, const QString &preselect) {
        return defaultChooseWaveFile(this, folder, preselect);
    };

    // You
    auto *you = new QGroupBox(tr("About you"), this);
    Name = lineEdit(you, 35, tr("Your name, printed in the header line of every page you send"));
    Company = lineEdit(you, 35, tr("Your company, printed on your cover sheets"));
    FaxNumber = lineEdit(you, 20,
                         tr("Your own fax number, sent to the other fax machine\nas your station "
                            "identification"));
    Voicenumber =
            lineEdit(you, 20, tr("Your voice telephone number, printed on your cover sheets"));
    // The dialog cannot be resized by the user, so this minimum of about 28 average characters
    // decides how much of a long name is visible without scrolling.
    for (QLineEdit *edit : { Name, Company, FaxNumber, Voicenumber })
        edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 28);
    auto *youForm = new QFormLayout(you);
    // These go onto every page sent (the header line) and onto the cover sheets.
    youForm->addRow(tr("Your &name"), GuardFaxText(Name));
    youForm->addRow(tr("Your &company"), GuardFaxText(Company));
    youForm->addRow(tr("Your &fax number (Station ID#)"), GuardFaxText(FaxNumber));
    youForm->addRow(tr("Your &voice number"), GuardFaxText(Voicenumber));

    // Dialling
    auto *dialing = new QGroupBox(tr("Dialing"), this);
    // Neither the dial prefix nor the init string below gets a length limit of its own, hence the
    // 0.
    DialPrefix = lineEdit(dialing, 0,
                          withBreaks("Enter the dial prefix here. If your telephone \rsystem "
                                     "requires special numbers or codes\rwhen dialing "
                                     "out, you can specify them once \rhere rather than in every "
                                     "fax number. Do not \rinclude 'ATD' or a 'T' "
                                     "or 'P' tone/pulse modifier \rin the dial prefix"));
    DialAttempts = numberEdit(dialing);
    DialAttempts->setToolTip(tr("How many times a fax number is dialled before giving up"));
    RetryWait = numberEdit(dialing);
    RetryWait->setToolTip(tr("Seconds to wait between two dial attempts"));
    TimeOut = numberEdit(dialing);
    TimeOut->setToolTip(tr("Seconds to wait for the other fax machine to answer after dialling"));
    // The item order is the stored value: s.ToneOrPulse is 0 for tone and 1 for pulse.
    ToneOrPulse = new TRadioGroup(tr("Tone or Pulse"), { tr("Tone"), tr("Pulse") }, 2, dialing);
    CheckBlindDial = new QCheckBox(tr("Blind Dial"), dialing);
    CheckBlindDial->setToolTip(withBreaks("If the modem is not connected to a phone line \rwhich "
                                          "supplies a dial tone, check  Blind Dial.\r\r"
                                          "(This is the same as sending the ATX3 modem command)"));
    CheckIgnoreBusy = new QCheckBox(tr("Ignore Busy Signal"), dialing);
    CheckIgnoreBusy->setToolTip(tr("Do not treat a busy signal as busy"));
    auto *dialForm = new QFormLayout(dialing);
    dialForm->addRow(tr("&Dial prefix:"), DialPrefix);
    dialForm->addRow(tr("Dial attempts"), DialAttempts);
    dialForm->addRow(tr("Seconds before retry"), RetryWait);
    dialForm->addRow(tr("Seconds before timeout"), TimeOut);
    dialForm->addRow(ToneOrPulse);
    auto *checks = new QHBoxLayout;
    checks->addWidget(CheckBlindDial);
    checks->addWidget(CheckIgnoreBusy);
    checks->addStretch();
    dialForm->addRow(checks);

    // Modem
    auto *modem = new QGroupBox(tr("Modem"), this);
    // Each port with the device it stands for, so that the USB modem can be told from the others.
    QStringList ports;
    // Com1 becomes item 0, so s.ComPort counts from 0 while the labels count from 1: a setting of
    // 2 selects Com3. The device path is filled in last, so a percent sign in it is not taken for
    // a placeholder.
    for (int number = 1; number <= 6; ++number)
        ports << QStringLiteral("Com%1 (%2)")
                         .arg(number)
                         .arg(ComPortDevicePath(IniFilePath(), number));
    ComPort = new TRadioGroup(tr("Port"), ports, 2, modem);
    ComPort->setToolTip(
            tr("The serial port your fax modem is connected to.\nSection [Ports] of VN.INI can "
               "point a "
               "port at another device,\nfor example Com1=/dev/ttyACM0 for a USB modem."));
    // s.FaxClass is the item index: 0 auto detect, 1 class 1, 2 class 2, 3 class 2.0.
    // TCheckFaxClassForm::Recommended counts class 1 as 0, so the two numberings differ by one.
    FaxClass = new TRadioGroup(tr("Fax &class"),
                               { tr("auto detect"), tr("class 1"), tr("class 2"), tr("class 2.0") },
                               1, modem);
    FaxClass->setToolTip(withBreaks("You should usually leave this as 'auto detect', \rhowever if "
                                    "problems occur, try another class.\r\r"
                                    "( You can click the Check Fax Class button below\rto have the "
                                    "program attempt to determine the \r"
                                    "class of your faxmodem)"));
    TransferRate = new QComboBox(modem);
    // The setting holds a speed, not a position. IndexFromBps() and BpsFromIndex() translate
    // between them, so adding or reordering entries here requires the same change there.
    TransferRate->addItems({ "2400", "4800", "7200", "9600", "12000", "14400" });
    TransferRate->setToolTip(withBreaks("This is the maximum transfer rate or BPS of the \rfax "
                                        "session. We recommend leaving it at 9600.\r"
                                        "Setting it at a lower rate (7200,4800 or 2400) \rcan "
                                        "increase reliability in some cases, but \r"
                                        "will also mean a longer time to send the fax."));
    ModemInit = lineEdit(modem, 0,
                         withBreaks("(You should not need to do this). \rEnter extra modem init "
                                    "string here. If you use \ran init string "
                                    "here, it will be sent just before \rthe default init: "
                                    "('ATE0Q0V1X4S0=0'). The init \rstring should not "
                                    "contain an 'AT' prefix."));
    // Item 0 stands for ring 1. The setting holds the ring itself, so the preset subtracts 1 and
    // the read-back adds it again.
    AnswerOnRing = new TRadioGroup(tr("Answer on ring"), { "1", "2", "3" }, 3, modem);
    AnswerOnRing->setToolTip(
            tr("Select which ring the program should answer on, when in receive mode"));
    auto *modemGrid = new QGridLayout(modem);
    modemGrid->addWidget(ComPort, 0, 0);
    modemGrid->addWidget(FaxClass, 0, 1);
    auto *rateRow = new QFormLayout;
    rateRow->addRow(tr("Transfer Rate (BPS)"), TransferRate);
    auto *initLabel = new QLabel(tr("&Modem initialization string:"), modem);
    // The label and its box are separate grid cells, so the buddy has to be set by hand for Alt+M
    // to reach the box; QFormLayout does this itself for its rows.
    initLabel->setBuddy(ModemInit);
    modemGrid->addLayout(rateRow, 1, 0, 1, 2);
    modemGrid->addWidget(initLabel, 2, 0, 1, 2);
    modemGrid->addWidget(ModemInit, 3, 0, 1, 2);
    modemGrid->addWidget(AnswerOnRing, 4, 0, 1, 2);

    // Sound
    auto *sound = new QGroupBox(tr("Sound"), this);
    WaveFileEdit = new QLineEdit(sound);
    WaveFileEdit->setToolTip(tr("The sound played when a fax has been received"));
    SelectWavButton = new QPushButton(tr("&Choose"), sound);
    SelectWavButton->setToolTip(tr("Select the .WAV file from a\nFile Open dialog"));
    BitBtn2 = new QPushButton(tr("Play &Now"), sound);
    BitBtn2->setToolTip(tr("Play the .WAV file you have selected"));
    BitBtn1 = new QPushButton(tr("None"), sound);
    BitBtn1->setToolTip(tr("Select NO WAV File"));
    auto *waveLabel = new QLabel(tr("Select &WAV File to play when receiving a fax:"), sound);
    waveLabel->setBuddy(WaveFileEdit);
    auto *soundGrid = new QGridLayout(sound);
    soundGrid->addWidget(waveLabel, 0, 0, 1, 4);
    soundGrid->addWidget(WaveFileEdit, 1, 0);
    soundGrid->addWidget(SelectWavButton, 1, 1);
    soundGrid->addWidget(BitBtn2, 1, 2);
    soundGrid->addWidget(BitBtn1, 1, 3);
    soundGrid->setColumnStretch(0, 1);

    status = new QLabel(this);
    status->setFrameShape(QFrame::StyledPanel);
    // A hidden widget takes no room in the layout, so the dialog has no empty strip here.
    status->hide();

    // Bottom bar
    Helpbutton = new QPushButton(tr("&Help"), this);
    FindModemButton = new QPushButton(tr("Find Modem"), this);
    FindModemButton->setToolTip(tr("Look for a fax modem on the serial ports"));
    CheckFaxClassButton = new QPushButton(tr("Check Fax Class"), this);
    CheckFaxClassButton->setToolTip(tr("Ask the modem which fax classes it supports"));
    ExplorerButton2 = new QPushButton(tr("Modem Reset"), this);
    ExplorerButton2->setToolTip(tr("Set the commands that reset your modem"));
    OkButton = new QPushButton(tr("&Accept"), this);
    OkButton->setDefault(true);
    OkButton->setToolTip(tr("Save changes to preferences"));
    Cancelbutton = new QPushButton(tr("Cance&l"), this);
    Cancelbutton->setToolTip(tr("Cancel changes to preferences"));
    const ModemTools &tools = modemTools();
    // An empty std::function converts to false, so a missing tool hides its button. This is
    // decided once per dialog, here.
    FindModemButton->setVisible(bool(tools.findModem));
    CheckFaxClassButton->setVisible(bool(tools.checkFaxClass));
    ExplorerButton2->setVisible(bool(tools.modemReset));
    auto *bar = new QHBoxLayout;
    bar->addWidget(Helpbutton);
    bar->addSpacing(12);
    bar->addWidget(FindModemButton);
    bar->addWidget(CheckFaxClassButton);
    bar->addWidget(ExplorerButton2);
    bar->addStretch();
    bar->addWidget(OkButton);
    bar->addWidget(Cancelbutton);

    auto *columns = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addWidget(you);
    left->addWidget(dialing);
    left->addStretch();
    auto *right = new QVBoxLayout;
    right->addWidget(modem);
    right->addStretch();
    columns->addLayout(left, 3);
    columns->addLayout(right, 2);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(10);
    layout->addLayout(columns);
    layout->addWidget(sound);
    layout->addWidget(status);
    layout->addLayout(bar);
    // Ties the dialog to its size hint: the user cannot resize it, and it follows by itself when a
    // widget in it is shown or hidden.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Accept goes through AcceptbuttonClick() instead of directly to accept(), so that a refused
    // value keeps the dialog open. Cancel goes straight to reject() and reads nothing back.
    connect(OkButton, &QPushButton::clicked, this, &TPreferences::AcceptbuttonClick);
    connect(Cancelbutton, &QPushButton::clicked, this, &QDialog::reject);
    connect(Helpbutton, &QPushButton::clicked, this, [] { ShowHelp(HelpContext::Preferences); });
    InstallHelpKey(this, HelpContext::Preferences);
    connect(SelectWavButton, &QPushButton::clicked, this, &TPreferences::SelectWavButtonClick);
    connect(BitBtn2, &QPushButton::clicked, this, &TPreferences::BitBtn2Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TPreferences::BitBtn1Click);
    // The table is looked up again at the click because it may have been replaced since the button
    // was shown, and calling an empty std::function throws.
    connect(FindModemButton, &QPushButton::clicked, this, [this] {
        if (modemTools().findModem)
            modemTools().findModem(*this);
    });
    connect(CheckFaxClassButton, &QPushButton::clicked, this, [this] {
        if (modemTools().checkFaxClass)
            modemTools().checkFaxClass(*this);
    });
    connect(ExplorerButton2, &QPushButton::clicked, this, [this] {
        if (modemTools().modemReset)
            modemTools().modemReset(*this);
    });
}

// SenderInfoOnly has to be set before this call. In that mode the left-out controls are disabled
// and not filled, so their contents must not be read back.
void TPreferences::presetFromSettings()
{
    const TProgramSettings &s = ProgramSettings;
    // Both cases are set, so calling this again after SenderInfoOnly was cleared enables the
    // controls once more.
    for (QWidget *other :
         std::initializer_list<QWidget *>{ TransferRate, WaveFileEdit, SelectWavButton, BitBtn2,
                                           BitBtn1, AnswerOnRing, CheckIgnoreBusy, TimeOut })
        other->setEnabled(!SenderInfoOnly);
    if (!SenderInfoOnly) {
        TransferRate->setCurrentIndex(IndexFromBps(s.MaximumBps));
        WaveFileEdit->setText(s.ReceiveWav);
        // Ring 1 selects item 0 and ring 3 selects item 2.
        AnswerOnRing->setItemIndex(s.AnswerOnRing - 1);
        TimeOut->setText(QString::number(s.DialTimeout));
        CheckIgnoreBusy->setChecked(s.IgnoreBusy);
    }
    FaxNumber->setText(s.StationId);
    Voicenumber->setText(s.VoiceNumber);
    Name->setText(s.UserName);
    Company->setText(s.Company);
    DialPrefix->setText(s.DialPrefix);
    ModemInit->setText(s.InitString);
    DialAttempts->setText(QString::number(s.DialAttempts));
    RetryWait->setText(QString::number(s.RetryWait));
    ComPort->setItemIndex(s.ComPort);
    FaxClass->setItemIndex(s.FaxClass);
    CheckBlindDial->setChecked(s.BlindDial);
    ToneOrPulse->setItemIndex(s.ToneOrPulse);
}

// Surrounding blanks are ignored, so " 45 " gives 45. An empty box, "4x" or a number too large for
// an int is refused, and *value then keeps what the caller put there.
bool TPreferences::readWholeNumber(QLineEdit *edit, const QString &label, int *value)
{
    bool ok = false;
    const int number = edit->text().trimmed().toInt(&ok);
    if (!ok) {
        const QString text = edit->text().trimmed();
        // The typed text and the label are inserted by a single arg() call, so a "%2" inside the
        // typed text stays as typed instead of being replaced by the label.
        ShowInformation(text.isEmpty()
                                ? tr("\"%1\" is empty.\n\nPlease enter a whole number in \"%1\".")
                                          .arg(label)
                                : tr("'%1' is not a whole number.\n\nPlease enter a whole number "
                                     "in \"%2\".")
                                          .arg(text, label));
        // With the old text selected, the next key typed replaces it.
        edit->setFocus();
        edit->selectAll();
        return false;
    }
    *value = number;
    return true;
}

// The message names the first offending character only, so a field with several may be refused
// more than once, until none is left.
bool TPreferences::readFaxText(QLineEdit *edit, const QString &label)
{
    const QString character = FirstUnstorableCharacter(edit->text());
    if (character.isEmpty())
        return true;
    ShowInformation(
            tr("\"%1\" holds %2, which cannot be stored.\n\nFaxes can only carry Western European "
               "letters. Please change \"%1\".")
                    .arg(label, character));
    edit->setFocus();
    return false;
}

// Works in two phases: the checks come first and stop at the first refusal, and the settings are
// assigned only after the last check has passed. A new check therefore belongs above the first
// assignment, or a refused dialog would leave the settings half changed.
bool TPreferences::readBackIntoSettings()
{
    // Text from the settings file may hold letters that the header line and the covers cannot
    // carry; they are shown as they are and must be changed by the user, never silently.
    if (!readFaxText(Name, tr("Your name")) || !readFaxText(Company, tr("Your company"))
        || !readFaxText(FaxNumber, tr("Your fax number (Station ID#)"))
        || !readFaxText(Voicenumber, tr("Your voice number")))
        return false;

    // The numbers are collected in locals so that a later box can still refuse. In sender-only
    // mode the time-out box is empty and must not be checked, or Accept would always fail.
    int attempts = 0, retryWait = 0, timeout = ProgramSettings.DialTimeout;
    if (!readWholeNumber(DialAttempts, tr("Dial attempts"), &attempts)
        || !readWholeNumber(RetryWait, tr("Seconds before retry"), &retryWait)
        || (!SenderInfoOnly && !readWholeNumber(TimeOut, tr("Seconds before timeout"), &timeout)))
        return false;

    // A group with nothing selected (the setting was outside its items) keeps the setting.
    auto takeIndex = [](const TRadioGroup *group, int *setting, int offset = 0) {
        // The offset turns an item index into the stored value: with offset 1, item 2 of "Answer
        // on ring" is stored as ring 3.
        if (group->itemIndex() >= 0)
            *setting = group->itemIndex() + offset;
    };
    TProgramSettings &s = ProgramSettings;
    // These are the settings whose controls the preset left unfilled in sender-only mode; storing
    // them then would overwrite good values with blanks.
    if (!SenderInfoOnly) {
        s.ReceiveWav = WaveFileEdit->text();
        takeIndex(AnswerOnRing, &s.AnswerOnRing, 1);
        s.DialTimeout = timeout;
        s.IgnoreBusy = CheckIgnoreBusy->isChecked();
        s.MaximumBps = BpsFromIndex(TransferRate->currentIndex());
    }
    s.StationId = FaxNumber->text();
    s.UserName = Name->text();
    s.VoiceNumber = Voicenumber->text();
    s.Company = Company->text();
    s.DialPrefix = DialPrefix->text();
    s.InitString = ModemInit->text();
    s.DialAttempts = attempts;
    s.RetryWait = retryWait;
    takeIndex(ComPort, &s.ComPort);
    takeIndex(FaxClass, &s.FaxClass);
    s.BlindDial = CheckBlindDial->isChecked();
    takeIndex(ToneOrPulse, &s.ToneOrPulse);
    return true;
}

// Accepting only updates the settings in memory. The file is written by runPreferences() once
// exec() has returned.
void TPreferences::AcceptbuttonClick()
{
    if (readBackIntoSettings())
        accept();
}

// The current file is preselected only if it still exists; otherwise the dialog starts in the home
// folder.
void TPreferences::SelectWavButtonClick()
{
    const QString current = WaveFileEdit->text();
    const QString preselect =
            !current.isEmpty() && QFileInfo(current).isFile() ? current : QString();
    const QString chosen = chooseWaveFile(HomeFolder(), preselect);
    // Letter case does not matter: "ding.wav" and "DING.WAV" both pass. The empty text of a
    // cancelled dialog does not, so the box keeps its file.
    if (chosen.toUpper().contains(QLatin1String(".WAV")))
        WaveFileEdit->setText(chosen);
}

// Plays the file named in the box, not the stored one, so a choice can be heard before it is
// accepted. An empty box or a missing file does nothing.
void TPreferences::BitBtn2Click()
{
    const QString file = WaveFileEdit->text();
    if (!file.isEmpty() && QFileInfo(file).isFile())
        PlayWave(file);
}

// Only the box is emptied; the stored sound goes when the dialog is accepted.
void TPreferences::BitBtn1Click()
{
    WaveFileEdit->clear();
}

void TPreferences::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // After the dialog is on screen, so that the message appears over it.
    QTimer::singleShot(0, this, &TPreferences::FormActivate);
}

// Queued by every show event, but FirstRun lets the message through once.
void TPreferences::FormActivate()
{
    if (!FirstRun)
        return;
    // Cleared before the message, so that another show event cannot bring it up a second time.
    FirstRun = false;
    ShowInformation(tr(
            "Please enter information about yourself and your\nfaxmodem in the Preferences screen. "
            "These values\nwill be saved for future use.\n\nBe sure to verify at least the Port "
            "setting before\ncontinuing"));
}

namespace {

// The size is settled before centring, because CentreForm() needs the final size to find the
// middle.
bool runPreferences(TPreferences &dialog)
{
    dialog.presetFromSettings();
    dialog.adjustSize();
    CentreForm(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // ProgramSettings already holds the new values here, since the dialog accepts only after a
    // successful read-back.
    WriteSettings();
    return true;
}

} // namespace

bool ExecutePreferences(QWidget *parent, bool firstRun)
{
    TPreferences dialog(parent);
    // Early enough, as the flag is first looked at after the dialog is shown, inside exec().
    dialog.FirstRun = firstRun;
    return runPreferences(dialog);
}

// FirstRun stays false, so this way in never shows the first-run message.
bool ExecuteSenderInfo(QWidget *parent)
{
    TPreferences dialog(parent);
    dialog.SenderInfoOnly = true;
    return runPreferences(dialog);
}
