/*
 * Runs the send window: it shows the settings as editable fields, drives the modem port through a
 * send attempt and keeps the outcome for the caller. An attempt runs from SendFaxButtonClick
 * through portOpened, startTransmit and VfSendFax1FaxFinish to closePort and endAttempt, with
 * optional reset strings before and after the fax. Slow port work is queued in the port's thread,
 * and its follow-up goes on with the next step in the window. Sending stays true for the whole
 * attempt and keeps the window open. After the window closes, the caller reads SendResult and
 * SentAt.
 */
#include "app/sendfaxform.h"

#include "app/faxstatusform.h"
#include "app/modemtools.h"
#include "common/faxtext.h"
#include "common/folders.h"
#include "common/radiogroup.h"
#include "common/settings.h"
#include "common/uihelpers.h"
#include "faxengine/components/faxcomponents.h"
#include "faxengine/faxcodes.h"
#include "faxengine/faxenginethread.h"
#include "faxengine/porthelpers.h"
#include "faxengine/vfcomport.h"
#include "platform/helpwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int PortBufferSize = 8192;
constexpr int TraceEntries = 32000;

// A maxLength of 0 sets no limit of its own and leaves that of QLineEdit.
QLineEdit *edit(QWidget *parent, const char *name, int maxLength = 0)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

QPushButton *button(QWidget *parent, const QString &text, const char *name)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    // Buttons in a QDialog are auto-default unless told otherwise, and the focused one would then
    // take the Enter key. With this off, Enter goes to the button marked as default.
    b->setAutoDefault(false);
    return b;
}

// The tool tip texts mark their line breaks with a carriage return, while Qt breaks lines at a
// newline.
QString withBreaks(QString text)
{
    return text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// An edit read as a whole number, or nothing when its text is not one.
std::optional<int> numberIn(const QLineEdit *edit)
{
    bool ok = false;
    // " 3 " gives 3, while "3s" and an empty edit give nothing.
    const int value = edit->text().trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

TSendFaxForm::TSendFaxForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SendFaxForm"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // This is the result the caller records if the window is closed without an attempt that
    // reached an outcome.
    SendResult = tr("Cancelled");

    // The order of the items matters: the port number is the item index plus 1, so index 0 opens
    // Com1.
    ComPort = new TRadioGroup(
            tr("Port"), { tr("Com1"), tr("Com2"), tr("Com3"), tr("Com4"), tr("Com5"), tr("Com6") },
            2, this);
    ComPort->setObjectName(QStringLiteral("ComPort"));
    // startTransmit casts the item index plus 1 to TFaxClass, so the items must stay in the order
    // of that enum, starting with auto detect at 1.
    sfFaxClass = new TRadioGroup(
            tr("Fax &class"), { tr("auto detect"), tr("class 1"), tr("class 2"), tr("class 2.0") },
            1, this);
    sfFaxClass->setObjectName(QStringLiteral("sfFaxClass"));
    // Index 0 must stay Tone, because startTransmit turns exactly that index into tone dialling.
    sfToneOrPulse = new TRadioGroup(tr("Tone or Pulse"), { tr("Tone"), tr("Pulse") }, 1, this);
    sfToneOrPulse->setObjectName(QStringLiteral("sfToneOrPulse"));

    sfusername = edit(this, "sfusername", 20);
    sfStationID = edit(this, "sfStationID", 20);
    sfDialPrefix = edit(this, "sfDialPrefix");
    sfPhoneNumber = edit(this, "sfPhoneNumber", 40);
    sfModemInit = edit(this, "sfModemInit", 40);
    sfDialAttempts = edit(this, "sfDialAttempts");
    sfRetryWait = edit(this, "sfRetryWait");
    sfTimeOut = edit(this, "sfTimeOut");
    // These edits accept any text. Whether it is a number is decided by numberIn when they are
    // read.
    for (QLineEdit *number : { sfDialAttempts, sfRetryWait, sfTimeOut }) {
        number->setMaximumWidth(70);
        number->setAlignment(Qt::AlignRight);
    }
    TransferRate = new QComboBox(this);
    TransferRate->setObjectName(QStringLiteral("TransferRate"));
    // The texts are for display. The rate is worked out from the index by BpsFromIndex and
    // IndexFromBps, so a change to this list must be matched there.
    TransferRate->addItems({ QStringLiteral("2400"), QStringLiteral("4800"), QStringLiteral("7200"),
                             QStringLiteral("9600"), QStringLiteral("12000"),
                             QStringLiteral("14400") });
    CheckBlindDial = new QCheckBox(tr("Blind Dial (ignore dialtone)"), this);
    CheckBlindDial->setObjectName(QStringLiteral("CheckBlindDial"));
    CheckIgnoreBusy = new QCheckBox(tr("Ignore Busy Signal"), this);
    CheckIgnoreBusy->setObjectName(QStringLiteral("CheckIgnoreBusy"));
    KeepSettings = new QCheckBox(tr("&Keep these settings for later faxes"), this);
    KeepSettings->setObjectName(QStringLiteral("KeepSettings"));

    auto *you = new QFormLayout;
    you->addRow(tr("Your Name (optional)"), GuardFaxText(sfusername));
    you->addRow(tr("Your fax number or Station ID# "), GuardFaxText(sfStationID));
    auto *dialling = new QFormLayout;
    dialling->addRow(tr("&Dial prefix:"), sfDialPrefix);
    dialling->addRow(tr("&Phone #:"), sfPhoneNumber);
    dialling->addRow(tr("&Modem initialization string:"), sfModemInit);
    auto *numbers = new QFormLayout;
    numbers->addRow(tr("Number of dial attempts"), sfDialAttempts);
    numbers->addRow(tr("Seconds to wait before retry"), sfRetryWait);
    numbers->addRow(tr("Seconds to wait before timeout"), sfTimeOut);
    numbers->addRow(tr("Transfer Rate (BPS)"), TransferRate);
    numbers->addRow(CheckBlindDial);
    numbers->addRow(CheckIgnoreBusy);
    numbers->addRow(KeepSettings);

    auto *left = new QVBoxLayout;
    left->addLayout(you);
    left->addLayout(dialling);
    left->addLayout(numbers);
    left->addStretch();
    auto *right = new QVBoxLayout;
    right->addWidget(ComPort);
    right->addWidget(sfFaxClass);
    right->addWidget(sfToneOrPulse);
    right->addStretch();

    SendFaxButton = button(this, tr("&Send Fax Now"), "SendFaxButton");
    SendFaxButton->setDefault(true);
    Helpbutton = button(this, tr("&Help"), "Helpbutton");
    ExplorerButton1 = button(this, tr("Problems??"), "ExplorerButton1");
    FindModemButton = button(this, tr("Find Modem"), "FindModemButton");
    FindModemButton->setToolTip(withBreaks(
            tr("Click here to attempt to locate the Com port where\ryour faxmodem is located")));
    CheckFaxClassButton = button(this, tr("Check Fax Class"), "CheckFaxClassButton");
    CheckFaxClassButton->setToolTip(withBreaks(tr("Click here to have the program test the "
                                                  "faxmodem \rto try to determine which fax "
                                                  "classes it supports")));
    ExplorerButton2 = button(this, tr("Modem Reset"), "ExplorerButton2");
    ExplorerButton2->setToolTip(tr("Click here to use the Modem Reset dialog"));
    CloseButton = button(this, tr("C&lose"), "CloseButton");

    auto *tools = new QHBoxLayout;
    tools->addWidget(FindModemButton);
    tools->addWidget(CheckFaxClassButton);
    tools->addWidget(ExplorerButton2);
    tools->addStretch();
    tools->addWidget(Helpbutton);
    tools->addWidget(ExplorerButton1);
    auto *main = new QHBoxLayout;
    main->addWidget(SendFaxButton);
    main->addStretch();
    main->addWidget(CloseButton);

    status = new QLabel(this);
    status->setObjectName(QStringLiteral("status"));
    status->setFrameShape(QFrame::Panel);
    status->setFrameShadow(QFrame::Sunken);
    // The panel's line is there from the start, shown or not: the window never grows or
    // shrinks with it, so no button moves when an attempt shows a status. Long texts are cut
    // rather than widening the window.
    status->setFixedHeight(status->fontMetrics().height() + 2 * status->frameWidth()
                           + 2 * status->margin() + 4);
    QSizePolicy statusPolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    statusPolicy.setRetainSizeWhenHidden(true);
    status->setSizePolicy(statusPolicy);
    status->hide();

    auto *columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addLayout(tools);
    layout->addLayout(main);
    layout->addWidget(status);

    connect(SendFaxButton, &QPushButton::clicked, this, &TSendFaxForm::SendFaxButtonClick);
    connect(CloseButton, &QPushButton::clicked, this, &TSendFaxForm::CloseButtonClick);
    connect(Helpbutton, &QPushButton::clicked, this, [] { ShowHelp(HelpContext::SendFax); });
    connect(ExplorerButton1, &QPushButton::clicked, this,
            [] { ShowHelp(HelpContext::TroubleshootingTips); });
    connect(FindModemButton, &QPushButton::clicked, this, &TSendFaxForm::FindModemButtonClick);
    connect(CheckFaxClassButton, &QPushButton::clicked, this,
            &TSendFaxForm::CheckFaxClassButtonClick);
    connect(ExplorerButton2, &QPushButton::clicked, this, &TSendFaxForm::ExplorerButton2Click);

    // The port, the status window and the send component.
    VfComPort1 = CreateModemPort();
    VfComPort1->setInSize(PortBufferSize);
    VfComPort1->setOutSize(PortBufferSize);
    VfComPort1->setTraceSize(TraceEntries);
    VfFaxStatus1 = new TVfFaxStatus(this);
    VfFaxStatus1->SetPosition(poScreenCenter);
    VfSendFax1 = new TVfSendFax(this);
    // The component gets a plain pointer while the window keeps the port, so the port must outlive
    // the component; the destructor sees to that.
    VfSendFax1->SetComPort(VfComPort1.get());
    VfSendFax1->SetStatusDisplay(VfFaxStatus1);
    VfSendFax1->SetFaxFileExt(QStringLiteral("APF"));
    // Queued: the outcome is shown in a message box, outside the component's own report.
    connect(VfSendFax1, &TVfCustomAbstractFax::OnFaxFinish, this,
            &TSendFaxForm::VfSendFax1FaxFinish, Qt::QueuedConnection);
    connect(VfSendFax1, &TVfCustomAbstractFax::OnFaxLog, this,
            [this](TVfCustomAbstractFax *, int code) {
                // The flag tells a finished transmission from a session that merely ended without
                // an error. startTransmit clears it for each attempt and VfSendFax1FaxFinish reads
                // it.
                if (code == FaxLog::TransmitFinished)
                    m_transmitDone = true;
            });
}

TSendFaxForm::~TSendFaxForm()
{
    // The component goes before the port it uses.
    delete VfSendFax1;
}

// Fills the fields from the program's settings; the caller does this before showing the window.
// The phone number is not a setting and comes from DialNumber on the first show.
void TSendFaxForm::presetFromSettings()
{
    const TProgramSettings &s = ProgramSettings;
    ComPort->setItemIndex(s.ComPort);
    sfFaxClass->setItemIndex(s.FaxClass);
    sfToneOrPulse->setItemIndex(s.ToneOrPulse);
    sfusername->setText(s.UserName);
    sfStationID->setText(s.StationId);
    sfDialPrefix->setText(s.DialPrefix);
    sfModemInit->setText(s.InitString);
    sfDialAttempts->setText(QString::number(s.DialAttempts));
    sfRetryWait->setText(QString::number(s.RetryWait));
    sfTimeOut->setText(QString::number(s.DialTimeout));
    TransferRate->setCurrentIndex(IndexFromBps(s.MaximumBps));
    CheckBlindDial->setChecked(s.BlindDial);
    CheckIgnoreBusy->setChecked(s.IgnoreBusy);
}

// Changes the settings in memory, not on disk: SendButtonClick calls WriteSettings afterwards, and
// does both only if keepsSettings() says so. The phone number is left out because it belongs to
// the one fax.
void TSendFaxForm::readBackIntoSettings() const
{
    TProgramSettings &s = ProgramSettings;
    s.ComPort = ComPort->itemIndex();
    s.UserName = sfusername->text();
    s.StationId = sfStationID->text();
    s.DialPrefix = sfDialPrefix->text();
    s.InitString = sfModemInit->text();
    // An edit that holds no number keeps the old setting: "5" stores 5, while "five" leaves the
    // value as it was. Each of the three is judged by itself, unlike in startTransmit.
    s.DialAttempts = numberIn(sfDialAttempts).value_or(s.DialAttempts);
    s.RetryWait = numberIn(sfRetryWait).value_or(s.RetryWait);
    s.DialTimeout = numberIn(sfTimeOut).value_or(s.DialTimeout);
    s.FaxClass = sfFaxClass->itemIndex();
    s.ToneOrPulse = sfToneOrPulse->itemIndex();
    s.BlindDial = CheckBlindDial->isChecked();
    s.IgnoreBusy = CheckIgnoreBusy->isChecked();
    s.MaximumBps = BpsFromIndex(TransferRate->currentIndex());
}

bool TSendFaxForm::keepsSettings() const
{
    return KeepSettings->isChecked();
}

void TSendFaxForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormActivate();
}

// Runs on every show event but acts on the first one alone. A later show would otherwise put
// DialNumber back over a number the user has typed.
void TSendFaxForm::FormActivate()
{
    if (!FirstShow)
        return;
    sfPhoneNumber->setText(DialNumber);
    FirstShow = false;
    // Takes off one override cursor if a caller left one on; with none set, the call does nothing.
    QApplication::restoreOverrideCursor();
}

// Covers closing by the title bar. During an attempt the event is ignored, since the port and the
// send component are still at work and go away with the window.
void TSendFaxForm::closeEvent(QCloseEvent *event)
{
    if (Sending) {
        QApplication::beep();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// The Escape key ends up here, as does an accepted close event, so both pass the same check as the
// Close button.
void TSendFaxForm::reject()
{
    CloseButtonClick();
}

void TSendFaxForm::CloseButtonClick()
{
    if (Sending) {
        QApplication::beep();
        return;
    }
    // The base class must be named: a plain reject() would call the override above, which calls
    // this method again without end.
    QDialog::reject();
}

void TSendFaxForm::showStatus(const QString &text)
{
    status->setText(text);
    status->show();
}

void TSendFaxForm::hideStatus()
{
    status->clear();
    status->hide();
}

// Switches the buttons that lead to other modem tools, which must not get in the way of an
// attempt. The Send button is not among them; a second click on it is answered with a beep.
void TSendFaxForm::setToolsEnabled(bool on)
{
    for (QPushButton *b : { FindModemButton, CheckFaxClassButton, ExplorerButton2 })
        b->setEnabled(on);
}

// Builds the line for the top of the pages; the $ marks are passed on to the send component as
// they stand. With the name "Office" and a station ID, the text up to the date is "Page $P of $N,
// Sent by Office, $I  on ". With both empty, "by " is left out as well.
QString TSendFaxForm::BuildHeader(const QDateTime &now) const
{
    // A fixed locale keeps the month name and am/pm in English whatever the system's language;
    // 14:05 comes out as "02:05pm".
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QString header = QStringLiteral("Page $P of $N, Sent ");
    if (!TrimSpaces(sfusername->text() + sfStationID->text()).isEmpty())
        header += QStringLiteral("by ");
    if (!sfusername->text().isEmpty())
        header += sfusername->text() + QLatin1Char(',');
    if (!sfStationID->text().isEmpty())
        header += QStringLiteral(" $I ");
    header += QStringLiteral(" on ") + english.toString(now.date(), QStringLiteral("d MMM yyyy"))
            + QStringLiteral(" at ") + english.toString(now.time(), QStringLiteral("hh:mmap"));
    return header;
}

// Starts a fresh trace and log for the work that follows. The caller must queue that work after
// this call, so that it runs with the new trace and log already on.
void TSendFaxForm::ResetTracing()
{
    // Queued in the port's thread ahead of the work that follows, so the window does not wait.
    TVfComPort *p = VfComPort1.get();
    const QString home = HomeFolder();
    FaxEngineThread::RunInThreadOfThen(
            p,
            [p, home] {
                // A trace or log still running is written out before the names are set and both
                // start again. On the first call there may be nothing to write.
                if (p->tracing())
                    p->writeTrace();
                if (p->logging())
                    p->writeLog();
                p->setTraceName(home + QStringLiteral("VNSEND.TRC"));
                p->setLogName(home + QStringLiteral("VNSEND.LOG"));
                p->startTrace();
                p->startLog();
            },
            this, [] {});
}

void TSendFaxForm::SendFaxButtonClick()
{
    if (Sending) {
        QApplication::beep();
        return;
    }
    // Set before any work is queued, so that a second click or an attempt to close is refused
    // while the port is still being opened.
    Sending = true;
    setToolsEnabled(false);
    showStatus(tr("Opening communications port..."));
    ResetTracing();
    TVfComPort *p = VfComPort1.get();
    const int number = ComPort->itemIndex() + 1;
    // Both lambdas run after this method has returned, so the results cannot live in its local
    // variables. The shared pointers keep them alive until the follow-up has read them.
    auto opened = std::make_shared<bool>(false);
    auto message = std::make_shared<QString>();
    FaxEngineThread::RunInThreadOfThen(
            p,
            [p, number, opened, message] {
                // The number has to be set before the port is opened. If opening fails, the port
                // is closed here in its own thread, so portOpened has nothing to close.
                p->setComNumber(number);
                *opened = OpenPortWithMessage(*p, *message);
                if (!*opened)
                    p->close();
            },
            this, [this, opened, message] { portOpened(*opened, *message); });
}

void TSendFaxForm::portOpened(bool opened, const QString &message)
{
    if (!opened) {
        ShowInformation(message);
        // The attempt ends without closePort, and the window is ready for another try, perhaps
        // with a different port. SendResult keeps its earlier value.
        Sending = false;
        setToolsEnabled(true);
        hideStatus();
        return;
    }
    // The reset string is optional; without one the fax starts at once.
    if (ProgramSettings.ResetString.isEmpty()) {
        startTransmit();
        return;
    }
    // The modem's answer does not matter: a modem that does not know the string still sends.
    showStatus(tr("Sending reset string..."));
    TVfComPort *p = VfComPort1.get();
    QString reset = ProgramSettings.ResetString;
    // The lambda is mutable so that it can hand over its own copy of the string as a changeable
    // one. Transmission starts from the follow-up, so the reset command is over before the send
    // component uses the port.
    FaxEngineThread::RunInThreadOfThen(
            p, [p, reset]() mutable { SendCommandWaitOk(*p, reset); }, this,
            [this] { startTransmit(); });
}

// Copies the window's fields into the send component and starts it. The values come from the edits
// rather than the saved settings, so changes the user made for this fax count even if they are not
// kept. The outcome arrives later in VfSendFax1FaxFinish.
void TSendFaxForm::startTransmit()
{
    hideStatus();
    TVfSendFax &fax = *VfSendFax1;
    try {
        fax.SetDesiredBPS(BpsFromIndex(TransferRate->currentIndex()));
        fax.SetTwoDimCoding(ProgramSettings.TwoDimCoding);
        fax.SetBlindDial(CheckBlindDial->isChecked());
        // The check box says ignore and the component wants detect, so the value is turned round.
        fax.SetDetectBusy(!CheckIgnoreBusy->isChecked());
        fax.SetFaxFile(FaxFileName);
        // SendButtonClick leaves this name empty, because the cover is already joined into the
        // file named by FaxFileName.
        fax.SetCoverFile(CoverFileName);
        fax.SetPhoneNumber(sfPhoneNumber->text());
        fax.SetToneDial(sfToneOrPulse->itemIndex() == 0);
        fax.SetFaxClass(static_cast<TFaxClass>(sfFaxClass->itemIndex() + 1));
        // The first edit that is no number leaves it and those after it as they were.
        [&] {
            // With attempts "3", retry wait "x" and timeout "60", the attempts are set to 3 and
            // the other two keep their values, the timeout included. The lambda lets these returns
            // skip the rest of the numbers but not the calls after them.
            const auto attempts = numberIn(sfDialAttempts);
            if (!attempts)
                return;
            fax.SetDialAttempts(*attempts);
            const auto retryWait = numberIn(sfRetryWait);
            if (!retryWait)
                return;
            fax.SetDialRetryWait(*retryWait);
            const auto timeout = numberIn(sfTimeOut);
            if (!timeout)
                return;
            fax.SetDialWait(*timeout);
        }();
        fax.SetStationID(sfStationID->text());
        fax.SetDialPrefix(sfDialPrefix->text());
        // An empty edit leaves the component's own initialization string in place.
        if (!sfModemInit->text().isEmpty()) {
            QString init = sfModemInit->text();
            // "&F" becomes "AT&F", while "atz" is passed on unchanged because the test ignores
            // case.
            if (!init.toUpper().contains(QLatin1String("AT")))
                init.prepend(QLatin1String("AT"));
            fax.SetModemInit(init);
        }
        // Built anew for each attempt, so the header carries the time of this one.
        HeaderText = BuildHeader(QDateTime::currentDateTime());
        fax.SetHeaderLine(HeaderText);
        m_transmitDone = false;
        fax.BeginTransmit();
    } catch (const EFaxError &) {
        // No finish report is waited for here, so the attempt has to be ended by hand. Otherwise
        // Sending would stay true and the window could not be closed.
        closePort([this] { endAttempt(); });
    }
}

// Turns the component's result code into the text that is recorded and shown, then winds the
// attempt down. Code 0 with m_transmitDone still false is not a success: the outcome becomes the
// text about the session having ended, and SentAt stays unset.
void TSendFaxForm::VfSendFax1FaxFinish(TVfCustomAbstractFax *, int errorCode)
{
    QString text = QString::fromStdString(ErrorText(errorCode));
    if (text.isEmpty())
        text = tr("Error %1").arg(errorCode);
    QString outcome = text;
    if (errorCode == 0 || text.toUpper() == QLatin1String("OK"))
        outcome = tr("Sent");
    // A session that ends without an error but never finished a transmission did not send the
    // fax, and is never recorded as sent.
    if (outcome == tr("Sent") && !m_transmitDone)
        outcome = tr("The fax session ended before the fax was sent");
    const bool sent = outcome == tr("Sent");
    // A fax that went out stays sent: a later attempt that fails does not undo it.
    if (sent || !SentAt.isValid())
        SendResult = outcome;
    if (sent) {
        // The time is taken before the message below, so it does not depend on how long the user
        // leaves that open. A valid SentAt is also what makes SendButtonClick record the date and
        // time of sending.
        SentAt = QDateTime::currentDateTime();
        offerCloseAfterSuccess();
    }
    ShowInformation(sent ? tr("Fax sent successfully") : tr("Fax was not sent. ") + outcome);

    TVfComPort *p = VfComPort1.get();
    // This string needs the open port, so it goes out before closePort. Without one the port is
    // closed at once.
    QString after = ProgramSettings.AfterResetString;
    if (after.isEmpty()) {
        closePort([this] { endAttempt(); });
        return;
    }
    showStatus(tr("Sending AFTER reset string..."));
    FaxEngineThread::RunInThreadOfThen(
            p, [p, after]() mutable { SendCommandWaitOk(*p, after); }, this,
            [this] {
                hideStatus();
                closePort([this] { endAttempt(); });
            });
}

// Closes the port in its own thread, then runs done in the window. An attempt passes endAttempt as
// done, so the window is not released while the port is still open.
void TSendFaxForm::closePort(std::function<void()> done)
{
    TVfComPort *p = VfComPort1.get();
    FaxEngineThread::RunInThreadOfThen(
            p,
            [p] {
                // Closing comes first, so that anything it adds to the trace or log is still
                // written to the files.
                p->close();
                if (p->tracing())
                    p->writeTrace();
                if (p->logging())
                    p->writeLog();
            },
            this, std::move(done));
}

void TSendFaxForm::endAttempt()
{
    Sending = false;
    setToolsEnabled(true);
    // Emitted last, so that whoever listens finds the window idle and its tools enabled again.
    emit attemptEnded();
}

// After a success the Enter key leads to Close, and the disabled Send button keeps the same fax
// from being sent twice by accident. Closing is still refused until endAttempt has cleared
// Sending.
void TSendFaxForm::offerCloseAfterSuccess()
{
    SendFaxButton->setDefault(false);
    SendFaxButton->setEnabled(false);
    CloseButton->setDefault(true);
    CloseButton->setFocus();
}

// The search uses the window's own port, so it must not run during an attempt. The button is
// disabled then too; this check backs that up.
void TSendFaxForm::FindModemButtonClick()
{
    if (Sending) {
        QApplication::beep();
        return;
    }
    FindModemFor(this, *VfComPort1, ComPort);
}

void TSendFaxForm::CheckFaxClassButtonClick()
{
    if (Sending) {
        QApplication::beep();
        return;
    }
    // The trace starts before the test so that the test is in it, and closePort writes it out
    // afterwards.
    ResetTracing();
    CheckFaxClassFor(this, *VfComPort1, *VfSendFax1, sfFaxClass, ComPort->itemIndex() + 1);
    // The follow-up is empty because Sending was not set for this test, so there is no attempt to
    // end.
    closePort([] {});
}

// The reset dialog is held back during an attempt in the same way as the other modem tools.
void TSendFaxForm::ExplorerButton2Click()
{
    if (Sending) {
        QApplication::beep();
        return;
    }
    ShowModemResetDialog(this);
}
