#include "faxengine/protocol/transmitmachine.h"

#include "faxengine/class1link.h"
#include "faxengine/faxcodes.h"
#include "faxengine/faxsession.h"
#include "faxengine/modemlayer.h"
#include "faxengine/responsecollector.h"
#include "faxengine/protocol/class2report.h"
#include "faxengine/protocol/faxpagetext.h"
#include "faxengine/protocol/sendfaxfile.h"
#include "faxengine/vfcomport.h"

// The transmit state machine: one fax after another, for Class 1 (the engine runs T.30 with the
// frames of class1link) and for Class 2 and 2.0 (the modem runs T.30). States:
//   1 next fax, 2 prepare, 3-8 class set-up, 9 dial, 10 redial wait,
//   11-18 Class 1 phase B, 19-20 Class 2 answer and negotiation,
//   21-28 page (start, header line, cover, data, end), 29-37 Class 1 post-page and disconnect,
//   38-43 Class 2 post-page, 44 fax sent, 45 no more faxes, 46 error, 47 done.

namespace {

constexpr char Dle = 0x10;
constexpr char Etx = 0x03;
constexpr char Xon = 0x11;
constexpr int OutputFreeBytes = 4096;

enum class Event { Data, Timeout, OutputFree, OutputUsed, Other };

bool IsClass1(const FaxSession &s) { return s.faxClass == 2; }
bool IsClass20(const FaxSession &s) { return s.faxClass == 4; }

bool InList(int state, std::initializer_list<int> list)
{
    return std::find(list.begin(), list.end(), state) != list.end();
}

// States that wait for a modem line (or, in Class 1, frames followed by a line).
bool IsLineState(int state)
{
    return (state >= 3 && state <= 8) || (state >= 11 && state <= 20) || state == 29 || (state >= 31 && state <= 37)
           || (state >= 39 && state <= 41) || state == 43;
}

// States that always wait for the next event after they ran.
bool WaitsForEvent(int state)
{
    return InList(state, {10, 21, 22, 25, 27, 28, 47});
}

class Transmitter
{
public:
    Transmitter(FaxSession &s, TransmitData &t) : s(s), t(t), m(s.modem) {}

    void run(int message, int handle);

private:
    Event classify(int message, int handle) const;
    void fail(int code);
    void timeout();
    void lineState(const std::string &line);
    void actionState(Event event);
    void busyHandling();
    void setStatusDue() { m.statusDue = true; }

    // Page helpers.
    bool morePagesFollow() const;
    int readPageHeader();
    int seekCurrentPage();
    int advancePage();
    void closeFiles();
    void sendCoded(const char *data, qsizetype size);
    void sendCoded(const QByteArray &bytes) { sendCoded(bytes.constData(), bytes.size()); }
    void sendRaw(const QByteArray &bytes);
    void sendLine(const QByteArray &record);
    void flushLines();
    bool flushPending();
    void padToBufferMinimum();
    void sendBlankLines(int count);
    void sendTextRows(const QString &text, TFaxFont font);
    void pageStart();
    void startCover();
    void textCoverData();
    void pageData();
    void armOutputFree();
    void discardInputWatchingCarrier();
    void armOutputUsed();
    void class2Capabilities();
    void dial();

    FaxSession &s;
    TransmitData &t;
    ModemData &m;
};

Event Transmitter::classify(int message, int handle) const
{
    if (message == FaxMessage::Cancel)
        return Event::Other;
    if (handle == s.dataTrigger)
        return Event::Data;
    if (handle == s.timeoutTimer)
        return Event::Timeout;
    if (handle == s.outputFreeTrigger)
        return Event::OutputFree;
    if (handle == s.outputUsedTrigger)
        return Event::OutputUsed;
    return Event::Other;
}

void Transmitter::fail(int code)
{
    ReportError(s, code);
    s.state = TransmitState::Error;
}

void Transmitter::run(int message, int handle)
{
    if (message == FaxMessage::Cancel)
        t.cancelled = true;
    if (!EnterFaxEvent(s, message, handle))
        return;
    Event event = classify(message, handle);

    for (int guard = 0; guard < 10000; ++guard) {
        const int state = s.state;
        if (state == TransmitState::Done)
            return;
        if (IsLineState(state) && event != Event::Other) {
            if (event == Event::Timeout) {
                timeout();
            } else if (event == Event::Data) {
                Class1Expect expect;
                expect.errorLine = InList(state, {31, 34, 43});
                expect.hangupReport = InList(state, {40, 43});
                const Class1Item item = CollectFrameOrLine(s, expect);
                if (item == Class1Item::None)
                    return;
                if (item == Class1Item::Frame) {
                    if (m.retrain) {
                        // FTT or RTN: train again one speed lower.
                        m.retrain = false;
                        if (StepDownSpeed(m)) {
                            SendFrameTransmit(s);
                            s.state = 13;
                        } else {
                            fail(FaxError::TrainingFailed);
                        }
                    }
                    if (!s.port->charReady() && s.state != TransmitState::Error)
                        return;
                    continue;
                }
                if (item == Class1Item::Line)
                    lineState(m.response);
            } else {
                return; // trigger events mean nothing to a state waiting for a line
            }
        } else if (IsLineState(state)) {
            return;
        } else {
            if (event == Event::Timeout && !InList(state, {1, 2, 9, 10, 21, 22, 23, 24, 25, 26, 27, 28, 30, 38, 42, 44, 45, 46})) {
                timeout();
            } else {
                actionState(event);
            }
        }

        const int next = s.state;
        if (WaitsForEvent(next) || s.cancelPending)
            return;
        if (next == TransmitState::NextFax && state != TransmitState::NextFax) {
            // The next fax starts from the event loop, so that a cancel can come in between.
            ArmTimeout(s, 1);
            return;
        }
        if (IsLineState(next)) {
            if (!s.port->charReady())
                return;
            event = Event::Data;
        } else {
            event = Event::Other;
        }
    }
}

void Transmitter::timeout()
{
    switch (s.state) {
    case 34:
        // Ends the modem's frame reception; the post-page message goes out again.
        s.port->putChar(' ');
        s.state = 30;
        break;
    case 37:
        HangUpTransmit(s);
        s.state = 44;
        break;
    default:
        fail(FaxError::FatalTimeout);
        break;
    }
}

void Transmitter::busyHandling()
{
    ++s.attemptCount;
    if (s.dialAttempts != 0 && s.attemptCount >= s.dialAttempts) {
        ReportStatus(s, false, false);
        if (s.options & FaxOption::AbortNoConnect) {
            fail(FaxError::Busy);
            return;
        }
        closeFiles();
        ReportError(s, FaxError::Busy);
        ReportLog(s, FaxLog::TransmitFailed);
        s.progress = FaxStatus::InitializingModem;
        s.state = TransmitState::NextFax;
        return;
    }
    s.progress = FaxStatus::BusyWaitingRedial;
    setStatusDue();
    ArmTimeout(s, s.dialRetryWait);
    s.state = TransmitState::Redial;
}

void Transmitter::dial()
{
    std::string command = "ATD";
    command += m.toneDial ? 'T' : 'P';
    command += m.dialPrefix;
    command += s.phoneNumber.toStdString();
    SendModemCommand(s, command);
    ArmTimeout(s, m.dialWait);
    s.progress = FaxStatus::Dialing;
    setStatusDue();
    s.state = IsClass1(s) ? 11 : 19;
}

void Transmitter::class2Capabilities()
{
    std::string command = m.class2.localCapabilities + "=";
    command += m.pageResolution == '1' ? '1' : '0';
    command += ',';
    command += std::to_string(Class2BitRateCode(m.desiredBps));
    command += ',';
    command += m.pageWide() ? '1' : '0';
    command += ",2,0,";
    command += m.desiredEcm;
    command += ",0,0";
    SendModemCommand(s, command);
}

void Transmitter::lineState(const std::string &line)
{
    const bool ok = Contains(line, "OK");
    const bool connect = Contains(line, "CONNECT");
    const Class2Commands &c2 = m.class2;
    switch (s.state) {
    case 3:
        if (ok)
            s.state = 9;
        else
            fail(FaxError::InitFailed);
        return;
    case 4:
        if (!ok) {
            fail(FaxError::InitFailed);
            return;
        }
        SendModemCommand(s, c2.localId + "=\"" + s.stationId.toStdString() + "\"");
        s.state = IsClass20(s) ? 5 : 7;
        return;
    case 5:
        if (!ok) {
            fail(FaxError::InitFailed);
            return;
        }
        SendModemCommand(s, "AT+FLO=2");
        s.state = 6;
        return;
    case 6:
        if (!ok) {
            fail(FaxError::InitFailed);
            return;
        }
        SendModemCommand(s, "AT+FNR=1,1,1,0");
        s.state = 7;
        return;
    case 7:
        if (!ok) {
            fail(FaxError::InitFailed);
            return;
        }
        class2Capabilities();
        s.state = 8;
        return;
    case 8:
        if (ok)
            s.state = 9;
        else
            fail(FaxError::InitFailed);
        return;
    case 11:
        if (connect) {
            ResetResponse(s);
        } else if (ok) {
            if (m.lastFrameFinal) {
                FaxTicks::DelayMs(200);
                SendFrameTransmit(s);
                s.state = 12;
            } else {
                SendFrameReceive(s);
            }
        } else if (Contains(line, "BUSY") || Contains(line, "ANSWER")) {
            busyHandling();
        } else if (Contains(line, "VOICE")) {
            fail(FaxError::Voice);
        } else if (Contains(line, "NO DIAL")) {
            fail(FaxError::NoDialTone);
        } else if (Contains(line, "RRIER")) {
            fail(FaxError::NoConnection);
        } else {
            ResetResponse(s);
        }
        return;
    case 12:
        if (connect) {
            SendIdentifierFrame(s, Fcf::Tsi);
            s.state = 13;
        } else {
            ResetResponse(s);
        }
        return;
    case 13:
        if (connect) {
            SendCapabilityFrame(s, false);
            s.state = 14;
        } else {
            ResetResponse(s);
        }
        return;
    case 14:
        if (ok) {
            SendModulationCommand(s, "AT+FTM=" + m.modulation);
            s.state = 15;
        } else {
            ResetResponse(s);
        }
        return;
    case 15:
        if (connect) {
            if (s.options & FaxOption::SoftwareFlow)
                s.port->setFlow(TVfComPort::Flow::SoftwareTransmit);
            SendTrainingCheck(s);
            ResetResponse(s);
            s.state = 16;
        } else {
            ResetResponse(s);
        }
        return;
    case 16:
        if (ok) {
            if (s.options & FaxOption::SoftwareFlow)
                s.port->setFlow(TVfComPort::Flow::Hardware);
            FaxTicks::DelayMs(200);
            SendFrameReceive(s);
            m.cfrSeen = false;
            s.state = 17;
        } else {
            ResetResponse(s);
        }
        return;
    case 17:
        if (ok && m.lastFrameFinal) {
            FaxTicks::DelayMs(200);
            if (m.cfrSeen) {
                SendModulationCommand(s, "AT+FTM=" + PageModulation(m.modulation));
                m.lastFrameFinal = false;
                s.state = 18;
            } else {
                SendFrameTransmit(s);
                s.state = 13;
            }
        } else if (ok) {
            SendFrameReceive(s);
        } else {
            ResetResponse(s);
        }
        return;
    case 18:
        if (connect) {
            ArmTimeout(s, 18);
            s.state = 21;
        } else {
            ResetResponse(s);
        }
        return;
    case 19:
        if (Contains(line, c2.connectReport.c_str())) {
            ArmTimeout(s, m.responseTimeout);
            m.response.clear();
            s.state = 20;
        } else if (Contains(line, "BUSY") || Contains(line, "ANSWER")) {
            busyHandling();
        } else if (Contains(line, "VOICE")) {
            fail(FaxError::Voice);
        } else if (Contains(line, "NO DIAL")) {
            fail(FaxError::NoDialTone);
        } else {
            ResetResponse(s);
        }
        return;
    case 20:
        if (Contains(line, c2.remoteCapabilities.c_str())) {
            ParseClass2Params(m, line);
            if ((m.pageWide() && !m.remoteWide) || (m.pageFine() && !m.remoteFine)) {
                fail(FaxError::Incompatible);
                return;
            }
            s.progress = FaxStatus::GettingConnectionParams;
            ResetResponse(s);
        } else if (Contains(line, c2.remoteCsi.c_str())) {
            s.remoteId = RemoteIdFromReport(line);
            s.progress = FaxStatus::GotCalledStationId;
            ResetResponse(s);
        } else if (Contains(line, c2.sessionParams.c_str())) {
            ParseClass2Params(m, line);
            s.progress = FaxStatus::GettingConnectionParams;
            ResetResponse(s);
        } else if (ok) {
            SendModemCommand(s, "AT+FDT");
            ArmTimeout(s, 546);
            m.eventTimer.arm(546);
        } else if (connect) {
            if (IsClass20(s)) {
                armOutputFree();
                s.state = 22;
            } else {
                ArmTimeout(s, 18);
                s.state = 21;
            }
        } else {
            ResetResponse(s);
        }
        return;
    case 29:
        if (ok) {
            m.repeatCount = 0;
            s.progress = FaxStatus::SendingEop;
            s.state = 30;
        } else {
            ResetResponse(s);
        }
        return;
    case 31:
        if (connect) {
            SendShortFrame(s, morePagesFollow() ? Fcf::Mps : Fcf::Eop);
            s.state = 32;
        } else {
            ResetResponse(s);
        }
        return;
    case 32:
        if (ok) {
            FaxTicks::DelayMs(200);
            SendFrameReceive(s);
            ArmTimeout(s, 54);
            t.connectSeen = false;
            s.state = 34;
        } else {
            ResetResponse(s);
        }
        return;
    case 34:
        if (connect) {
            t.connectSeen = true;
            ResetResponse(s);
        } else if (Contains(line, "ERROR")) {
            s.state = 30;
        } else if (ok && m.lastFrameFinal) {
            const bool more = morePagesFollow();
            if (m.lastFcf == Fcf::Mcf) {
                if (more) {
                    if (const int rc = advancePage()) {
                        fail(rc);
                        return;
                    }
                    SendModulationCommand(s, "AT+FTM=" + PageModulation(m.modulation));
                    s.state = 18;
                } else {
                    SendFrameTransmit(s);
                    s.state = 35;
                }
            } else if (m.lastFcf == 0xCC) { // RTP: page taken, train again
                if (more) {
                    if (const int rc = advancePage()) {
                        fail(rc);
                        return;
                    }
                    SendFrameTransmit(s);
                    s.state = 13;
                } else {
                    SendFrameTransmit(s);
                    s.state = 35;
                }
            } else {
                ResetResponse(s);
            }
        } else if (ok) {
            SendFrameReceive(s);
        } else {
            ResetResponse(s);
        }
        return;
    case 35:
        if (connect) {
            SendShortFrame(s, Fcf::Dcn);
            s.state = 36;
        } else {
            ResetResponse(s);
        }
        return;
    case 36:
        if (ok) {
            SendModemCommand(s, "ATH");
            ArmTimeout(s, 26);
            s.state = 37;
        } else {
            ResetResponse(s);
        }
        return;
    case 37:
        if (ok)
            s.state = 44;
        else
            ResetResponse(s);
        return;
    case 39:
        if (ok) {
            SendModemCommand(s, morePagesFollow() ? "AT+FET=0" : "AT+FET=2");
            ArmTimeout(s, m.dataTimeout);
            s.state = 40;
        } else {
            fail(FaxError::MidSessionFailure);
        }
        return;
    case 40:
    case 43:
        if (Contains(line, c2.hangup.c_str())) {
            // The code itself was stored by the collector.
            ResetResponse(s);
        } else if (Contains(line, c2.pageStatus.c_str())) {
            // Class 2.0 modems report the page status before their OK as well.
            switch (AnswerValue(line).c_str()[0]) {
            case '1':
            case '3':
                s.progress = FaxStatus::PageAccepted;
                setStatusDue();
                ResetResponse(s);
                break;
            case '2':
                s.progress = FaxStatus::ErrorSendingPage;
                setStatusDue();
                ResetResponse(s);
                s.state = 41;
                break;
            case '4':
            case '5':
                fail(FaxError::CancelRequested);
                break;
            default:
                fail(FaxError::PageEndFailure);
                break;
            }
        } else if (ok) {
            if (s.state == 43) {
                s.progress = FaxStatus::PageAccepted;
                setStatusDue();
            }
            s.state = 42;
        } else if (s.state == 43 && Contains(line, "ERROR")) {
            SendModemCommand(s, "AT+FPS?");
            s.progress = FaxStatus::ErrorSendingPage;
            setStatusDue();
            s.state = 41;
        } else {
            fail(FaxError::PageEndFailure);
        }
        return;
    case 41:
        if (ok) {
            if (++t.retransmissions > t.retransmissionLimit) {
                s.port->putString("AT+FKS\r");
                fail(FaxError::MidSessionFailure);
                return;
            }
            SendModemCommand(s, "AT+FDT");
            if (t.file && t.file->isOpen()) {
                if (const int rc = seekCurrentPage()) {
                    fail(rc);
                    return;
                }
            }
            if (t.coverTextOpen) {
                t.coverText.close();
                t.coverTextOpen = false;
            }
            s.state = 20;
        } else if (Contains(line, c2.pageStatus.c_str())) {
            ResetResponse(s); // the answer to AT+FPS?
        } else {
            fail(FaxError::MidSessionFailure);
        }
        return;
    default:
        ResetResponse(s);
        return;
    }
}

void Transmitter::actionState(Event event)
{
    switch (s.state) {
    case 1: {
        if (!AskNextFax(s)) {
            s.state = 45;
            return;
        }
        ReportLog(s, FaxLog::TransmitStarted);
        s.attemptCount = 0;
        s.coverNow = false;
        s.coverPages = 0;
        s.documentPages = 0;
        s.pageBytesDone = 0;
        s.pageLength = 0;
        t.retransmissions = 0;
        s.remoteId.clear();
        s.currentPage = 1;
        m.previousPageResolution = ' ';
        m.pageResolution = ' ';
        if (!s.faxFile.isEmpty()) {
            if (!t.file)
                t.file = std::make_unique<SendFaxFile>();
            if (const int rc = t.file->open(s.faxFile, s.faxFileExt)) {
                fail(rc);
                return;
            }
            s.documentPages = t.file->pageCount();
        } else if (s.coverFile.isEmpty()) {
            fail(FaxError::NoFileName);
            return;
        }
        if (s.options & FaxOption::SoftwareFlow)
            s.port->setFlow(TVfComPort::Flow::Hardware);
        s.state = 2;
        return;
    }
    case 2: {
        s.stationId = s.stationId.toUpper();
        if (!s.coverFile.isEmpty()) {
            s.coverPages = 1;
            s.coverNow = true;
            m.coverIsApf = s.coverFile.contains(QLatin1Char('.') + s.faxFileExt, Qt::CaseInsensitive);
        }
        if (!s.faxFile.isEmpty()) {
            if (const int rc = seekCurrentPage()) {
                fail(rc);
                return;
            }
        } else {
            m.pageResolution = '0';
            m.pageFlags = 0;
            if (m.coverIsApf) {
                SendFaxFile cover;
                ApfPageHeader header;
                if (cover.open(s.coverFile, s.faxFileExt) == 0 && cover.seekPage(1, header) == 0) {
                    m.pageResolution = header.isFine() ? '1' : '0';
                    m.pageFlags = header.flags();
                }
            }
        }
        s.progress = FaxStatus::InitializingModem;
        setStatusDue();
        if (IsClass1(s)) {
            SendModemCommand(s, "AT+FCLASS=1");
            s.state = 3;
        } else {
            SendModemCommand(s, m.class2.selectClass);
            s.state = 4;
        }
        return;
    }
    case 9:
        dial();
        return;
    case 10:
        if (event == Event::Timeout) {
            s.state = 9;
        } else if (event == Event::Data) {
            // Whatever the modem says while the redial wait runs does not shorten it.
            while (s.port->charReady())
                s.port->getChar();
        }
        return;
    case 21:
        if (event == Event::Timeout || (event == Event::Data && s.port->charReady() && s.port->getChar() == Xon)) {
            armOutputFree();
            s.state = 22;
        }
        return;
    case 22:
        if (event == Event::OutputFree) {
            s.progress = FaxStatus::SendingPageData;
            if (s.options & FaxOption::SoftwareFlow)
                s.port->setFlow(TVfComPort::Flow::SoftwareTransmit);
            s.state = 23;
        } else if (event == Event::Timeout) {
            fail(FaxError::FatalTimeout);
        }
        return;
    case 23:
        pageStart();
        return;
    case 24:
        startCover();
        return;
    case 25:
        if (event == Event::OutputFree)
            textCoverData();
        else if (event == Event::Timeout)
            fail(FaxError::FatalTimeout);
        return;
    case 26:
        s.pageBytesDone = 0;
        if (t.file && t.file->isOpen() && !(s.coverNow && !m.coverIsApf)) {
            // From the start of the page, also when it goes out again after a retrain.
            if (const int rc = seekCurrentPage()) {
                fail(rc);
                return;
            }
        }
        s.pageLength = t.pageHeader.imageLength();
        setStatusDue();
        armOutputFree();
        s.state = 27;
        return;
    case 27:
        if (event == Event::OutputFree || event == Event::OutputUsed) {
            pageData();
        } else if (event == Event::Timeout) {
            fail(FaxError::FatalTimeout);
        } else if (event == Event::Data) {
            discardInputWatchingCarrier();
        }
        return;
    case 28:
        if (event == Event::OutputUsed) {
            if (!flushPending()) {
                armOutputUsed();
                return;
            }
            if (s.options & FaxOption::SoftwareFlow)
                s.port->setFlow(TVfComPort::Flow::Hardware);
            if (IsClass1(s)) {
                s.state = 29;
            } else {
                QByteArray end;
                end += Dle;
                end += IsClass20(s) ? (morePagesFollow() ? ',' : '.') : Etx;
                s.port->putString(end);
                s.state = 38;
            }
            s.progress = FaxStatus::SendingPageData;
            setStatusDue();
        } else if (event == Event::Timeout) {
            fail(FaxError::FatalTimeout);
        } else if (event == Event::Data) {
            discardInputWatchingCarrier();
        }
        return;
    case 30:
        if (++m.repeatCount < 4) {
            FaxTicks::DelayMs(500);
            SendFrameTransmit(s);
            s.state = 31;
        } else {
            fail(FaxError::FatalTimeout);
        }
        return;
    case 38:
        m.response.clear();
        ArmTimeout(s, m.dataTimeout);
        s.progress = FaxStatus::SendingEop;
        setStatusDue();
        s.state = IsClass20(s) ? 43 : 39;
        return;
    case 42:
        if (morePagesFollow()) {
            if (const int rc = advancePage()) {
                fail(rc);
                return;
            }
            SendModemCommand(s, "AT+FDT");
            s.state = 20;
        } else {
            s.state = 44;
        }
        return;
    case 44:
        closeFiles();
        s.attemptCount = 0;
        s.coverNow = false;
        s.progress = FaxStatus::Finished;
        setStatusDue();
        ReportLog(s, FaxLog::TransmitFinished);
        SwitchToInitBaud(s);
        s.state = TransmitState::NextFax;
        return;
    case 45:
        ReportStatus(s, false, true);
        m.initialised = false;
        s.state = TransmitState::Done;
        FinishFaxSession(s);
        return;
    case 46: {
        closeFiles();
        t.pending.clear();
        ReportLog(s, FaxLog::TransmitFailed);
        HangUpTransmit(s);
        SwitchToInitBaud(s);
        if ((s.options & (FaxOption::ExitOnError | FaxOption::AbortNoConnect)) || t.cancelled) {
            s.progress = FaxStatus::UserAbort;
            ReportStatus(s, false, true);
            m.initialised = false;
            s.state = TransmitState::Done;
            FinishFaxSession(s);
        } else {
            s.state = TransmitState::NextFax;
        }
        return;
    }
    default:
        return;
    }
}

bool Transmitter::morePagesFollow() const
{
    return !s.faxFile.isEmpty() && (s.coverNow || s.currentPage < s.documentPages);
}

int Transmitter::readPageHeader()
{
    s.pageLength = t.pageHeader.imageLength();
    m.pageFlags = t.pageHeader.flags();
    m.lineRecords = t.pageHeader.hasLineRecords();
    const char resolution = t.pageHeader.isFine() ? '1' : '0';
    const char previous = m.pageResolution;
    m.previousPageResolution = previous;
    m.pageResolution = resolution;
    if (previous != ' ' && previous != resolution)
        ReportError(s, FaxError::MixedResolutions); // reported; the fax goes on
    return 0;
}

int Transmitter::seekCurrentPage()
{
    if (!t.file || !t.file->isOpen())
        return FaxError::NotApfFile;
    const int page = s.coverNow && m.coverIsApf ? 1 : s.currentPage;
    if (const int rc = t.file->seekPage(page, t.pageHeader))
        return rc;
    return readPageHeader();
}

int Transmitter::advancePage()
{
    t.retransmissions = 0;
    if (s.coverNow) {
        if (m.coverIsApf) {
            if (const int rc = t.file->open(s.faxFile, s.faxFileExt))
                return rc;
        } else if (t.coverTextOpen) {
            t.coverText.close();
            t.coverTextOpen = false;
        }
        s.coverNow = false;
        s.coverFile.clear();
    } else {
        ++s.currentPage;
        s.pageBytesDone = 0;
    }
    return seekCurrentPage();
}

void Transmitter::closeFiles()
{
    if (t.coverTextOpen) {
        t.coverText.close();
        t.coverTextOpen = false;
    }
    if (t.file)
        t.file->close();
}

void Transmitter::sendRaw(const QByteArray &bytes)
{
    t.pending += bytes;
    flushPending();
}

void Transmitter::sendCoded(const char *data, qsizetype size)
{
    QByteArray coded;
    coded.reserve(size + size / 16 + 8);
    for (qsizetype i = 0; i < size; ++i) {
        coded += data[i];
        if (data[i] == Dle)
            coded += Dle;
    }
    sendRaw(coded);
}

// Hands the port as much of the pending output as its buffer takes; true when all went.
bool Transmitter::flushPending()
{
    while (!t.pending.isEmpty()) {
        const int room = s.port->outBuffFree();
        if (room <= 0)
            return false;
        const int n = static_cast<int>(std::min<qsizetype>(room, t.pending.size()));
        if (s.port->putBlock(t.pending.constData(), n) != 0)
            return false;
        t.pending.remove(0, n);
    }
    return true;
}

// A coded scan line goes out packed against the one before it, with fill only up to the
// receiver's minimum scan-line length.
void Transmitter::sendLine(const QByteArray &record)
{
    std::vector<std::uint8_t> packed;
    t.packer.setMinimumLineBits(static_cast<unsigned>(std::max(0, m.minimumLineBytes)) * 8);
    t.packer.addLine(reinterpret_cast<const std::uint8_t *>(record.constData()), static_cast<std::size_t>(record.size()), packed);
    sendCoded(reinterpret_cast<const char *>(packed.data()), static_cast<qsizetype>(packed.size()));
}

// Completes the last byte of the packed lines; before anything else joins the page data.
void Transmitter::flushLines()
{
    std::vector<std::uint8_t> last;
    t.packer.flush(last);
    sendCoded(reinterpret_cast<const char *>(last.data()), static_cast<qsizetype>(last.size()));
}

void Transmitter::padToBufferMinimum()
{
    flushLines();
    const int used = s.port->outBuffUsed() + static_cast<int>(t.pending.size());
    if (used <= t.bufferMinimum)
        sendRaw(QByteArray(t.bufferMinimum - used + 1, '\0'));
}

void Transmitter::sendBlankLines(int count)
{
    const QByteArray line = CodedBlankLine(m.pageWide());
    for (int i = 0; i < count; ++i)
        sendLine(line);
}

void Transmitter::sendTextRows(const QString &text, TFaxFont fontType)
{
    const FaxFont font = LoadFaxFont(fontType, m.pageFine());
    for (const QByteArray &row : RenderTextLine(font, text, m.pageWide()))
        sendLine(row);
}

void Transmitter::pageStart()
{
    t.packer = T4LinePacker();
    sendBlankLines(8);
    if (!t.headerLine.isEmpty()) {
        padToBufferMinimum();
        sendTextRows(ExpandHeaderLine(s, t.headerLine), ffSmall);
    }
    padToBufferMinimum();
    s.state = s.coverNow && !s.coverFile.isEmpty() ? 24 : 26;
}

void Transmitter::startCover()
{
    s.pageBytesDone = 0;
    if (m.coverIsApf) {
        if (!t.file)
            t.file = std::make_unique<SendFaxFile>();
        if (const int rc = t.file->open(s.coverFile, s.faxFileExt)) {
            fail(rc);
            return;
        }
        if (const int rc = seekCurrentPage()) {
            fail(rc);
            return;
        }
        s.state = 26;
        return;
    }
    if (t.coverTextOpen)
        t.coverText.close();
    t.coverText.setFileName(SendFaxFile::FindIgnoringCase(s.coverFile));
    if (!t.coverText.open(QIODevice::ReadOnly)) {
        t.coverTextOpen = false;
        fail(t.coverText.exists() ? -5 : -2); // access denied / file not found
        return;
    }
    t.coverTextOpen = true;
    s.pageLength = 0;
    s.progress = FaxStatus::SendingPageData;
    ArmTimeout(s, m.dataTimeout);
    armOutputFree();
    s.state = 25;
}

void Transmitter::textCoverData()
{
    if (!flushPending()) {
        ArmTimeout(s, m.dataTimeout);
        armOutputFree();
        return;
    }
    while (!t.coverText.atEnd() && s.port->outBuffFree() >= OutputFreeBytes) {
        const QByteArray raw = t.coverText.readLine(4096);
        if (raw.isEmpty() && t.coverText.error() != QFileDevice::NoError) {
            fail(-100); // read error
            return;
        }
        sendTextRows(ExpandHeaderLine(s, DecodeTextLine(raw)), ffStandard);
        s.pageBytesDone = t.coverText.pos();
        if (!t.pending.isEmpty())
            break;
    }
    if (!t.coverText.atEnd() || !t.pending.isEmpty()) {
        ArmTimeout(s, m.dataTimeout);
        armOutputFree();
        return;
    }
    sendLine(CodedEndOfPage());
    flushLines();
    if (IsClass1(s)) {
        sendRaw(QByteArray("\x10\x03", 2));
        s.progress = FaxStatus::SendingPageData;
    }
    armOutputUsed();
    s.state = 28;
}

void Transmitter::pageData()
{
    if (!flushPending()) {
        armOutputFree();
        return;
    }
    const int interval = std::max(1, s.statusInterval);
    m.eventTimer.arm(FaxTicks::FromSeconds(3 * interval));
    bool progressed = false;
    for (int blocks = 0; blocks < t.maxSendCount; ++blocks) {
        if (s.port->outBuffUsed() > t.bufferMinimum || s.port->outBuffFree() < OutputFreeBytes || !t.pending.isEmpty())
            break;
        if (m.eventTimer.expired()) {
            ReportStatus(s, false, false);
            s.port->setTimerTrigger(s.statusTimer, FaxTicks::FromSeconds(interval), true);
            m.eventTimer.arm(FaxTicks::FromSeconds(2 * interval));
        }
        const std::uint8_t *data = nullptr;
        std::size_t size = 0;
        if (s.pageBytesDone < s.pageLength) {
            if (const int rc = t.file->nextChunk(data, size)) {
                fail(rc);
                return;
            }
        }
        if (size == 0) {
            flushLines();
            if (IsClass1(s)) {
                sendRaw(QByteArray("\x10\x03", 2));
                s.progress = FaxStatus::SendingPageData;
            }
            s.state = 28;
            break;
        }
        QByteArray chunk(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
        if (m.lineRecords) {
            sendLine(chunk);
        } else {
            flushLines();
            sendCoded(chunk);
        }
        s.pageBytesDone = t.file->bytesRead();
        progressed = true;
    }
    if (s.state == 28) {
        armOutputUsed();
    } else if (!progressed && t.pending.isEmpty() && s.port->outBuffUsed() > t.bufferMinimum) {
        // Wait until the line has taken the queue down to BufferMinimum. The data time-out runs on
        // from the last progress, so a line that takes nothing more ends in a time-out.
        s.port->setStatusTrigger(s.outputUsedTrigger, t.bufferMinimum, true);
    } else {
        armOutputFree();
    }
}

// While page data goes out the modem has nothing to say; a NO CARRIER means the line is gone.
void Transmitter::discardInputWatchingCarrier()
{
    while (s.port->charReady()) {
        if (CollectLineChar(m, s.port->getChar())) {
            const bool carrierLost = Contains(m.response, "RRIER");
            m.response.clear();
            if (carrierLost) {
                t.pending.clear();
                s.port->flushOutBuffer();
                fail(FaxError::MidSessionFailure);
                return;
            }
        }
    }
}

void Transmitter::armOutputFree()
{
    ArmTimeout(s, m.dataTimeout);
    s.port->setStatusTrigger(s.outputFreeTrigger, OutputFreeBytes, true);
}

void Transmitter::armOutputUsed()
{
    ArmTimeout(s, m.dataTimeout);
    s.port->setStatusTrigger(s.outputUsedTrigger, 0, true);
}

} // namespace

TransmitData::TransmitData() = default;
TransmitData::~TransmitData() = default;

void TransmitStartup(FaxSession &s, TransmitData &t)
{
    ModemData &m = s.modem;
    m.pageResolution = ' ';
    m.previousPageResolution = ' ';
    s.state = TransmitState::NextFax;
    s.errorState = TransmitState::Error;
    t.cancelled = false;
    t.pending.clear();
    s.progress = FaxStatus::InitializingModem;
    s.error = 0;
    ReportStatus(s, true, false);

    s.pageBytesDone = 0;
    s.coverPages = 0;
    s.remoteId.clear();
    s.faxFile.clear();
    s.coverFile.clear();
    s.phoneNumber.clear();
    s.attemptCount = 0;
    s.currentPage = 1;

    s.port->setBaud(19200);
    s.port->setDTR(true);
    s.port->setRTS(true);

    if (s.faxClass == 0)
        s.faxClass = 1;
    if (s.faxClass == 1) {
        FaxClasses classes;
        if (DetectFaxClasses(s, true, classes))
            s.faxClass = ChooseFaxClass(classes);
        else
            s.faxClass = 0;
        if (s.faxClass == 0) {
            s.faxClass = 1;
            ReportError(s, FaxError::BadModemResponse);
            return;
        }
    }
    if (!m.initialised) {
        if (const int rc = InitializeModem(s)) {
            ReportError(s, rc);
            return;
        }
    }
    if (s.faxClass == 3 || s.faxClass == 4)
        LoadClass2Commands(m, s.faxClass == 4);
    SwitchToNormalBaud(s);
    if (IsClass1(s))
        QueryClass1Speeds(s, true);
    s.busy = true;
}

void TransmitMachine(FaxSession &s, TransmitData &t, int message, int handle)
{
    Transmitter(s, t).run(message, handle);
}
