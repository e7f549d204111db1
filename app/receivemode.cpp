#include "receivemode.h"

#include "app/arrivalnotice.h"
#include "app/listpane.h"
#include "app/mainscreen.h"
#include "common/folders.h"
#include "common/settings.h"
#include "common/uihelpers.h"
#include "faxengine/components/faxcomponents.h"
#include "faxengine/faxcodes.h"
#include "faxengine/faxenginethread.h"
#include "faxengine/porthelpers.h"
#include "faxengine/portmap.h"
#include "faxengine/portwords.h"
#include "faxengine/vfcomport.h"
#include "apf.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QTime>

QString ReceiveStatusLine(int progressCode, const QString &remoteId, int page)
{
    QString text = QString::fromStdString(StatusText(progressCode));
    const QString caller = remoteId.trimmed();
    if (!caller.isEmpty())
        text += QStringLiteral(" [ from ") + caller + QStringLiteral(" page ")
                + QString::number(page) + QLatin1Char(']');
    if (text.contains(QLatin1String("ABORT"), Qt::CaseInsensitive))
        return QString();
    return text;
}

ReceiveMode::ReceiveMode(TMainScreen *window, QAction *receiveAction, ListPane *received)
    : QObject(window),
      m_window(window),
      m_receiveAction(receiveAction),
      m_received(received),
      m_notice(new ArrivalNotice(window)),
      VfComPort1(new TVfComPort),
      VfReceiveFax1(new TVfReceiveFax(this))
{
    VfComPort1->setPortResolver(IniPortResolver(IniFilePath()));
    VfComPort1->setTraceName(HomeFolder() + QStringLiteral("VNRECV.TRC"));
    VfComPort1->setLogName(HomeFolder() + QStringLiteral("VNRECV.LOG"));
    // Linking sets the port up for faxes: buffers of 8192 bytes, 19200 baud, RTS/CTS.
    VfReceiveFax1->SetComPort(VfComPort1);
    FaxEngineThread::adopt(*VfComPort1);

    VfReceiveFax1->SetFaxFileExt(QStringLiteral("APF"));
    // Status reports also while waiting for calls, so the status line follows the modem.
    VfReceiveFax1->SetConstantStatus(true);
    VfReceiveFax1->SetDestinationDir(ReceiveFolder());
    VfReceiveFax1->SetNamingMode(1);
    VfReceiveFax1->SetOneFax(false);
    VfReceiveFax1->SetFaxAndData(false);

    // The accept question is answered through its reference argument: a direct connection.
    connect(VfReceiveFax1, &TVfReceiveFax::OnFaxAccept, this, &ReceiveMode::VfReceiveFax1FaxAccept,
            Qt::DirectConnection);
    connect(VfReceiveFax1, &TVfReceiveFax::OnFaxError, this, &ReceiveMode::VfReceiveFax1FaxError);
    connect(VfReceiveFax1, &TVfReceiveFax::OnFaxLog, this, &ReceiveMode::VfReceiveFax1FaxLog);
    connect(VfReceiveFax1, &TVfReceiveFax::OnFaxStatus, this, &ReceiveMode::VfReceiveFax1FaxStatus);
    connect(VfReceiveFax1, &TVfReceiveFax::OnFaxFinish, this, &ReceiveMode::VfReceiveFax1FaxFinish);
    connect(m_notice, &ArrivalNotice::showFax, window, &TMainScreen::showReceivedFax);
}

ReceiveMode::~ReceiveMode()
{
    // The component stops a running session while its port is still there; the port goes in its
    // own thread, after the engine work posted before.
    delete VfReceiveFax1;
    TVfComPort *port = VfComPort1;
    FaxEngineThread::RunInThreadOf(port, [port] {
        port->close();
        delete port;
    });
}

void ReceiveMode::setOn(bool on)
{
    m_on = on;
    m_phase = on ? Phase::On : Phase::Off;
    showCaptions(on);
    emit changed();
}

void ReceiveMode::setFaxIncoming(bool incoming)
{
    m_faxIncoming = incoming;
    emit changed();
}

void ReceiveMode::showCaptions(bool on)
{
    m_receiveAction->setIcon(QIcon(on ? QStringLiteral(":/icons/process-stop.png")
                                      : QStringLiteral(":/icons/call-start.png")));
    if (on) {
        m_receiveAction->setIconText(tr("STOP"));
        m_receiveAction->setToolTip(tr("Stop receiving faxes"));
        m_receiveAction->setText(tr("Stop Receiving Faxes"));
    } else {
        m_receiveAction->setIconText(tr("Receive"));
        m_receiveAction->setToolTip(tr("Start receiving faxes"));
        m_receiveAction->setText(tr("Receive Faxes"));
    }
}

void ReceiveMode::setWaitCursor(bool on)
{
    if (on == m_waitCursor)
        return;
    m_waitCursor = on;
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void ReceiveMode::ReceiveButtonClick()
{
    if (isSwitching())
        return;
    if (m_on)
        stop();
    else
        start();
}

// ---- Switching on

void ReceiveMode::start()
{
    // From here the command and the program's close wait until the start has gone one way or
    // the other, also while events run in between.
    m_phase = Phase::Starting;
    setWaitCursor(true);
    LastReceiveError = 0;
    m_endWanted = false;
    TVfComPort *port = VfComPort1;
    FaxEngineThread::RunInThreadOf(port, [port] {
        port->startTrace();
        port->startLog();
    });

    m_on = true;
    emit changed();
    m_window->ShowStatus(tr("Starting receive mode..."));

    const int comNumber = ProgramSettings.ComPort + 1;
    FaxEngineThread::RunInThreadOf(port, [port, comNumber] { port->setComNumber(comNumber); });
    VfReceiveFax1->SetFaxClass(static_cast<TFaxClass>(ProgramSettings.FaxClass + 1));
    VfReceiveFax1->SetStationID(ProgramSettings.StationId);
    VfReceiveFax1->SetAnswerOnRing(ProgramSettings.AnswerOnRing);
    VfReceiveFax1->SetDesiredBPS(ProgramSettings.MaximumBps);
    VfReceiveFax1->SetTwoDimCoding(ProgramSettings.TwoDimCoding);
    if (!ProgramSettings.InitString.isEmpty()) {
        QString init = ProgramSettings.InitString;
        if (!init.toUpper().contains(QLatin1String("AT")))
            init.prepend(QLatin1String("AT"));
        VfReceiveFax1->SetModemInit(init);
    }
    VfReceiveFax1->SetDestinationDir(ReceiveFolder());

    QString message;
    if (!OpenPortWithMessage(*port, message)) {
        setWaitCursor(false);
        ShowInformation(message);
        failStart();
        return;
    }

    QString reset = ProgramSettings.ResetString;
    if (reset.isEmpty()) {
        beginReceive();
        return;
    }
    m_window->ShowStatus(tr("Sending reset string..."));
    // The modem's answer may take seconds: the window keeps running meanwhile.
    FaxEngineThread::RunInThreadOfThen(
            port, [port, reset]() mutable { SendCommandWaitOk(*port, reset); }, this,
            [this] { beginReceive(); });
}

void ReceiveMode::beginReceive()
{
    if (m_endWanted) {
        failStart();
        return;
    }
    QString failure;
    if (!VfComPort1->isOpen()) {
        failure = QString::fromStdString(ErrorText(FaxError::PortNotOpen));
    } else {
        try {
            VfReceiveFax1->BeginReceive();
        } catch (const EFaxError &error) {
            failure = QString::fromLocal8Bit(error.what());
        }
    }
    if (!failure.isEmpty()) {
        setWaitCursor(false);
        ShowInformation(failure);
        failStart();
        return;
    }
    showCaptions(true);
    m_window->ShowStatus(tr("Waiting for fax..."));
    m_phase = Phase::On;
    setWaitCursor(false);
    emit changed();
}

void ReceiveMode::failStart()
{
    VfComPort1->close();
    setWaitCursor(false);
    m_on = false;
    m_phase = Phase::Off;
    m_endWanted = false;
    showCaptions(false);
    m_window->HideStatus();
    emit changed();
    emit stopped();
}

// ---- Switching off

void ReceiveMode::stop()
{
    m_phase = Phase::Stopping;
    setWaitCursor(true);
    m_window->ShowStatus(tr("Ending fax receive mode..."));
    emit changed();
    if (VfReceiveFax1->Busy()) {
        // The engine hangs up and closes a fax being received in its own thread; its finish
        // report continues here.
        VfReceiveFax1->RequestCancel();
        return;
    }
    afterCancel();
}

void ReceiveMode::afterCancel()
{
    QString after = ProgramSettings.AfterResetString;
    if (after.isEmpty() || !VfComPort1->isOpen()) {
        closePortAndEnd();
        return;
    }
    m_window->ShowStatus(tr("Sending AFTER reset string..."));
    TVfComPort *port = VfComPort1;
    FaxEngineThread::RunInThreadOfThen(
            port, [port, after]() mutable { SendCommandWaitOk(*port, after); }, this,
            [this] { closePortAndEnd(); });
}

void ReceiveMode::closePortAndEnd()
{
    VfComPort1->close();
    switchedOff();
}

void ReceiveMode::switchedOff()
{
    m_on = false;
    m_faxIncoming = false;
    m_phase = Phase::Off;
    setWaitCursor(false);
    showCaptions(false);
    m_window->HideStatus();
    TVfComPort *port = VfComPort1;
    FaxEngineThread::RunInThreadOf(port, [port] {
        port->writeTrace();
        port->writeLog();
    });
    emit changed();
    emit stopped();
}

bool ReceiveMode::mayClose()
{
    return !m_faxIncoming
            || AskYesNo(tr("You are recieving a fax. Close the program?\r\rThe pages received "
                           "so far are kept as a fax in the received list."),
                        tr("ALERT!"));
}

bool ReceiveMode::end()
{
    switch (m_phase) {
    case Phase::Off:
        return true;
    case Phase::Starting:
        m_endWanted = true;
        return false;
    case Phase::Stopping:
        return false;
    case Phase::On:
        stop();
        return m_phase == Phase::Off;
    }
    return true;
}

// ---- The component's events

void ReceiveMode::VfReceiveFax1FaxAccept(TVfCustomAbstractFax *, bool &accept)
{
    m_faxIncoming = true;
    LastReceiveError = 0;
    accept = true;
    emit changed();
}

void ReceiveMode::VfReceiveFax1FaxError(TVfCustomAbstractFax *, int code)
{
    LastReceiveError = code;
}

void ReceiveMode::VfReceiveFax1FaxStatus(TVfCustomAbstractFax *, bool first, bool last)
{
    UpdateValues();
    if (first)
        PagesReceived = 0;
    if (last && m_faxIncoming) {
        m_faxIncoming = false;
        emit changed();
    }
}

void ReceiveMode::UpdateValues()
{
    PagesReceived = VfReceiveFax1->CurrentPage();
    // While receive mode ends, the status line says so.
    if (m_phase == Phase::On)
        m_window->ShowStatus(ReceiveStatusLine(VfReceiveFax1->ProgressCode(),
                                               VfReceiveFax1->RemoteID(), PagesReceived));
}

void ReceiveMode::VfReceiveFax1FaxLog(TVfCustomAbstractFax *, int code)
{
    if (code == FaxLog::ReceiveFinished)
        faxReceived();
    else if (code == FaxLog::ReceiveFailed)
        faxFailed();
}

void ReceiveMode::faxReceived()
{
    m_faxIncoming = false;
    PagesReceived = VfReceiveFax1->CurrentPage();
    addReceivedRecord(VfReceiveFax1->FaxFile(), PagesReceived, QString());
}

void ReceiveMode::faxFailed()
{
    m_faxIncoming = false;
    // The name is taken now, before a next call names its file.
    const QString file = VfReceiveFax1->FaxFile();
    const int code = LastReceiveError;
    LastReceiveError = 0;
    // The pages the sender was told had arrived are kept as a fax of their own, with the lines
    // of a page the call broke off inside; a call that broke off before its first whole page
    // leaves nothing worth keeping.
    const ReceivedPages pages = PagesInFile(file);
    const int kept = pages.whole;
    if (kept > 0)
        addReceivedRecord(file, pages.all,
                          tr("Call broken off after %1").arg(ArrivalNotice::PageCount(kept)));
    else if (!file.isEmpty() && QFileInfo::exists(file))
        QFile::remove(file);
    emit changed();
    // A cancel asked for by stopping receive mode needs no message.
    if (code == FaxError::CancelRequested && m_phase == Phase::Stopping)
        return;
    const QString reason = code == 0
            ? tr("Unknown error")
            : SessionErrorText(code, VfReceiveFax1->PortError(), VfReceiveFax1->HangUpReportText());
    QString text = tr("Failed to receive incoming fax:") + QStringLiteral("\r\r") + reason;
    if (kept > 0)
        text += tr("\r\rThe %1 received before it broke off are kept in the received list.")
                        .arg(ArrivalNotice::PageCount(kept));
    showFailure(text);
}

ReceiveMode::ReceivedPages ReceiveMode::PagesInFile(const QString &file)
{
    ReceivedPages pages;
    ApfReader reader;
    if (file.isEmpty() || reader.open(QFile::encodeName(file).toStdString()) != 0)
        return pages;
    for (unsigned page = 1; page <= reader.header().pageCount(); ++page) {
        ApfPageHeader header;
        if (reader.seekPage(page, header) != 0)
            break;
        ++pages.all;
        if (!header.cutOff())
            ++pages.whole;
    }
    return pages;
}

void ReceiveMode::addReceivedRecord(const QString &file, int pages, const QString &notes)
{
    const QString from = VfReceiveFax1->RemoteID().trimmed();
    const QVariantMap record{
        { QStringLiteral("DATEREC"), QDate::currentDate() },
        { QStringLiteral("TIMEREC"), QTime::currentTime().toString(QStringLiteral("hh:mm")) },
        { QStringLiteral("FROM"), from },
        { QStringLiteral("PAGES"), pages },
        { QStringLiteral("FAXFILE"), QFileInfo(file).fileName() },
        { QStringLiteral("NOTES"), notes },
        { QStringLiteral("ARCHIVED"), false },
    };
    RecordTable *table = m_received->table();
    const int recordNumber = table ? table->append(record) : 0;
    if (recordNumber == 0) {
        // The fax is on disk; the user must hear that it is missing from the list.
        showFailure(tr("A fax from %1 was received into %2, but it could not be added to the "
                       "list of received faxes:\r\r%3")
                            .arg(from.isEmpty() ? tr("an unknown station") : from,
                                 QDir::toNativeSeparators(file),
                                 table ? table->errorString() : tr("the table is not open")));
        emit changed();
        return;
    }
    // The table is closed and opened again, in its order and filter, at the new record.
    if (!m_received->reopen()) {
        ShowInformation(tr("Unable to open/create the FAX RECEIVE datafile - closing program"));
        m_window->PostMessage(TMainScreen::CloseProgramMessage);
        return;
    }
    m_received->goToRecord(recordNumber);
    m_window->PostMessage(TMainScreen::FaxReceivedMessage);
    emit changed();
    m_notice->faxArrived(from, pages, recordNumber);
}

// The box waits for the user while the engine goes on; it shows after the event that caused it
// has been handled, so a call arriving meanwhile finds the state settled.
void ReceiveMode::showFailure(const QString &text)
{
    QMetaObject::invokeMethod(
            this, [text] { ShowInformation(text); }, Qt::QueuedConnection);
}

void ReceiveMode::VfReceiveFax1FaxFinish(TVfCustomAbstractFax *, int code)
{
    if (m_phase == Phase::Stopping) {
        afterCancel();
        return;
    }
    if (m_phase != Phase::On)
        return;
    // The session ended by itself: the modem went away, or could not be set up for faxes.
    const QString reason = code == 0 ? QString()
                                     : QStringLiteral(":\r\r")
                    + SessionErrorText(code, VfReceiveFax1->PortError(),
                                       VfReceiveFax1->HangUpReportText());
    m_phase = Phase::Stopping;
    closePortAndEnd();
    showFailure(tr("Receive mode has ended") + reason
                + tr("\r\rCheck the modem and its cable, then choose Receive again."));
}
