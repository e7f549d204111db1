#include "faxengine/protocol/receivemachine.h"

#include "faxengine/class1link.h"
#include "faxengine/faxcodes.h"
#include "faxengine/faxsession.h"
#include "faxengine/modemlayer.h"
#include "faxengine/protocol/class2report.h"
#include "faxengine/protocol/faxpagetext.h"
#include "faxengine/vfcomport.h"

// The receive state machine: one call after another. States:
//   1 new call, 2-7 class set-up, 8 waiting for rings, 9 answer,
//   10-21 Class 1 phase B (identification, training check, confirmation),
//   22-24 Class 2 connection and negotiation, 25-26 page start and data,
//   27-32 Class 1 post-page and disconnect, 33-34 Class 2 post-page,
//   35 call done, 36 error, 37 done.

namespace {

constexpr char Dle = 0x10;
constexpr char Etx = 0x03;
constexpr char Dc2 = 0x12;
constexpr int MaxCharsPerEvent = 10000;
constexpr int FileBufferSize = 4096;

enum class Event { Data, Timeout, Other };

bool IsClass1(const FaxSession &s) { return s.faxClass == 2; }
bool IsClass2Only(const FaxSession &s) { return s.faxClass == 3; }
bool IsClass20(const FaxSession &s) { return s.faxClass == 4; }

bool InList(int state, std::initializer_list<int> list)
{
    return std::find(list.begin(), list.end(), state) != list.end();
}

// States in which modem output is collected into lines and frames before the state runs.
bool CollectsInput(int state)
{
    return (state >= 2 && state <= 8) || (state >= 10 && state <= 12) || state == 15 || (state >= 18 && state <= 24)
           || state == 27 || state == 28 || (state >= 30 && state <= 34);
}

unsigned char ReverseBits(unsigned char b)
{
    b = static_cast<unsigned char>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<unsigned char>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    b = static_cast<unsigned char>((b & 0xAA) >> 1 | (b & 0x55) << 1);
    return b;
}

class Receiver
{
public:
    Receiver(FaxSession &s, ReceiveData &r) : s(s), r(r), m(s.modem) {}

    void run(int message, int handle);

private:
    void fail(int code);
    void timeout();
    void lineState(const std::string &line);
    void actionState(Event event);
    bool collectState31();
    void setStatusDue() { m.statusDue = true; }
    void firstReport();
    void stopTimeout() { s.port->setTimerTrigger(s.timeoutTimer, 0, false); }

    bool createReceiveFile();
    int finishReceivedPage();
    bool receivePageData(bool &failed);
    int flushBuffer();
    void accepted();
    void rejected(bool class2);
    void closeFile(int logCode);

    FaxSession &s;
    ReceiveData &r;
    ModemData &m;
};

void Receiver::fail(int code)
{
    ReportError(s, code);
    s.state = ReceiveState::Error;
}

void Receiver::firstReport()
{
    if (!r.firstReported) {
        ReportStatus(s, true, false);
        r.firstReported = true;
    }
}

void Receiver::run(int message, int handle)
{
    if (message == FaxMessage::Cancel)
        r.cancelled = true;
    if (!EnterFaxEvent(s, message, handle))
        return;
    Event event = Event::Other;
    if (message != FaxMessage::Cancel) {
        if (handle == s.dataTrigger)
            event = Event::Data;
        else if (handle == s.timeoutTimer)
            event = Event::Timeout;
    }

    for (int guard = 0; guard < 10000; ++guard) {
        const int state = s.state;
        if (state == ReceiveState::Done)
            return;
        if (CollectsInput(state) && event != Event::Other) {
            if (event == Event::Timeout) {
                timeout();
            } else if (state == 31) {
                if (!collectState31())
                    return;
            } else {
                Class1Expect expect;
                expect.hangupReport = state == 34;
                const Class1Item item = CollectFrameOrLine(s, expect);
                if (item == Class1Item::None)
                    return;
                if (item == Class1Item::Frame) {
                    if (m.retrain) {
                        // The caller asks to train again: wait for its new DCS.
                        m.retrain = false;
                        FaxTicks::DelayMs(200);
                        SendFrameReceive(s);
                        s.state = 12;
                    }
                    if (!s.port->charReady())
                        return;
                    continue;
                }
                if (item == Class1Item::Line)
                    lineState(m.response);
            }
        } else if (CollectsInput(state)) {
            return;
        } else {
            actionState(event);
        }

        // Go on: after the states that end a call or start a page at once, after the states that
        // sent something and wait for its answer only on the next event, else while input waits.
        if (s.state == ReceiveState::Done || s.cancelPending)
            return;
        if (InList(state, {13, 14, 29, 37}) && s.state != ReceiveState::Error)
            return;
        if (s.state == ReceiveState::NewCall && state != ReceiveState::NewCall) {
            // The next call starts from the event loop, so that a cancel can come in between.
            ArmTimeout(s, 1);
            return;
        }
        if (InList(state, {1, 9, 25, 35, 36}) || s.state == ReceiveState::Error || state != s.state) {
            event = s.port->charReady() ? Event::Data : Event::Other;
            if (event == Event::Other && CollectsInput(s.state))
                return;
            continue;
        }
        if (!s.port->charReady())
            return;
        event = Event::Data;
    }
}

void Receiver::timeout()
{
    switch (s.state) {
    case 10:
        if (m.repeatCount == 0)
            fail(FaxError::FatalTimeout);
        else
            s.state = 13;
        break;
    case 12:
        s.state = 13;
        break;
    case 31:
        s.state = ReceiveState::CallDone;
        break;
    default:
        fail(FaxError::FatalTimeout);
        break;
    }
}

// State 31 waits for the caller's DCN: the end of the call, not an error.
bool Receiver::collectState31()
{
    while (s.port->charReady()) {
        switch (CollectFrameOrLineChar(m, s.port->getChar())) {
        case CollectedItem::None:
            continue;
        case CollectedItem::Frame: {
            std::string remoteId = s.remoteId.toLatin1().toStdString();
            const FrameOutcome outcome = ParseFrame(m, remoteId, s.progress);
            if (outcome.rearm)
                ResetResponse(s);
            continue;
        }
        case CollectedItem::Line:
            if (Contains(m.response, "OK") && m.lastFrameFinal) {
                SendModemCommand(s, "ATH");
                s.state = 32;
            } else if (Contains(m.response, "OK")) {
                SendFrameReceive(s);
            } else {
                ResetResponse(s);
            }
            return true;
        }
    }
    return false;
}

void Receiver::accepted()
{
    if (!createReceiveFile()) {
        s.state = ReceiveState::Error;
        return;
    }
    ReportLog(s, FaxLog::ReceiveStarted);
    r.pageBoundary = 2;
    s.currentPage = 0;
}

void Receiver::rejected(bool class2)
{
    if (class2)
        s.port->putString("AT+FKS\r");
    ReportError(s, FaxError::FileRejected);
    HangUpReceive(s);
    r.hungUp = true;
    setStatusDue();
    ReportLog(s, FaxLog::ReceiveSkipped);
    s.state = ReceiveState::Error;
}

void Receiver::lineState(const std::string &line)
{
    const bool ok = Contains(line, "OK");
    const bool connect = Contains(line, "CONNECT");
    const Class2Commands &c2 = m.class2;
    switch (s.state) {
    case 2:
    case 7:
        if (!ok) {
            fail(FaxError::InitFailed);
            return;
        }
        if (s.state == 2)
            SwitchToNormalBaud(s);
        stopTimeout();
        s.progress = FaxStatus::WaitingForCall;
        s.state = 8;
        return;
    case 3: {
        if (!ok) {
            fail(FaxError::InitFailed);
            return;
        }
        SwitchToNormalBaud(s);
        std::string command = c2.receiveCapabilities + "=1," + std::to_string(Class2BitRateCode(m.desiredBps)) + ",0,2,0,";
        command += m.desiredEcm;
        command += ",0,0";
        SendModemCommand(s, command);
        s.state = IsClass20(s) ? 4 : 7;
        return;
    }
    case 4:
        if (!ok) {
            fail(FaxError::InitFailed);
            return;
        }
        SendModemCommand(s, "AT+FLO=2");
        s.state = 5;
        return;
    case 5:
        if (!ok) {
            fail(FaxError::InitFailed);
            return;
        }
        SendModemCommand(s, "AT+FNR=1,1,1,0");
        s.state = 7;
        return;
    case 8:
        if (Contains(line, "RING")) {
            if (++m.ringsCounted >= m.answerOnRing) {
                r.pageBoundary = 3;
                firstReport();
                ArmTimeout(s, m.responseTimeout);
                s.state = 9;
            }
        } else if (Contains(line, "NO C")) {
            s.progress = FaxStatus::NoConnect;
            setStatusDue();
        } else if (connect) {
            fail(FaxError::DataCall);
            return;
        } else if (Contains(line, "VOICE")) {
            fail(FaxError::Voice);
            return;
        }
        ResetResponse(s);
        stopTimeout();
        return;
    case 10:
        if (connect) {
            SendIdentifierFrame(s, Fcf::Csi);
            s.state = 11;
        } else {
            ResetResponse(s);
        }
        return;
    case 11:
        if (connect) {
            SendCapabilityFrame(s, true);
        } else if (ok) {
            FaxTicks::DelayMs(400);
            SendFrameReceive(s);
            ArmTimeout(s, 54);
            s.state = 12;
        } else {
            ResetResponse(s);
        }
        return;
    case 12:
        if (connect) {
            ResetResponse(s);
        } else if (ok && m.lastFrameFinal) {
            if (s.options & FaxOption::SoftwareFlow)
                s.port->setFlow(TVfComPort::Flow::SoftwareReceive);
            SendModulationCommand(s, "AT+FRM=" + m.modulation);
            m.eventTimer.arm(m.responseTimeout);
            s.state = 15;
        } else if (ok) {
            SendFrameReceive(s);
        } else {
            ResetResponse(s);
        }
        return;
    case 15:
        if (connect) {
            s.pageBytesDone = 0;
            m.nonZeroCount = 0;
            r.training = TrainingCounter {};
            m.eventTimer.arm(m.responseTimeout);
            ArmTimeout(s, m.responseTimeout + 1);
            s.state = 16;
        } else {
            ResetResponse(s);
        }
        return;
    case 18:
        if (connect) {
            SendShortFrame(s, Fcf::Ftt);
            if (m.modulation == "24")
                fail(FaxError::TrainingFailed);
            else
                ResetResponse(s);
        } else if (ok) {
            SendFrameReceive(s);
            s.state = 12;
        } else {
            ResetResponse(s);
        }
        return;
    case 19:
        if (Contains(line, "RRIER")) {
            if (s.options & FaxOption::SoftwareFlow)
                s.port->setFlow(TVfComPort::Flow::Hardware);
            FaxTicks::DelayMs(20);
            SendFrameTransmit(s);
            s.state = 20;
        } else {
            ResetResponse(s);
        }
        return;
    case 20:
        if (connect) {
            if (s.options & FaxOption::SoftwareFlow)
                s.port->setFlow(TVfComPort::Flow::SoftwareReceive);
            SendShortFrame(s, Fcf::Cfr);
        } else if (ok) {
            SendModulationCommand(s, "AT+FRM=" + PageModulation(m.modulation));
            s.state = 21;
            if (AskAcceptFax(s))
                accepted();
            else
                rejected(false);
        } else {
            ResetResponse(s);
        }
        return;
    case 21:
        if (connect) {
            s.progress = FaxStatus::GettingConnectionParams;
            setStatusDue();
            s.state = 25;
        } else {
            ResetResponse(s);
        }
        return;
    case 22:
        if (Contains(line, c2.connectReport.c_str())) {
            ArmTimeout(s, m.responseTimeout);
            s.progress = FaxStatus::CallValidated;
            s.state = 23;
        }
        ResetResponse(s);
        return;
    case 23:
    case 24:
        if (s.state == 23 && Contains(line, c2.remoteTsi.c_str())) {
            ArmTimeout(s, m.responseTimeout);
            s.remoteId = RemoteIdFromReport(line);
            if (AskAcceptFax(s)) {
                s.progress = FaxStatus::GotCalledStationId;
                setStatusDue();
                accepted();
                if (s.state == ReceiveState::Error)
                    return;
            } else {
                rejected(true);
                return;
            }
        } else if (Contains(line, c2.sessionParams.c_str())) {
            ArmTimeout(s, m.responseTimeout);
            ParseClass2Params(m, line);
            s.progress = FaxStatus::GettingConnectionParams;
            setStatusDue();
        } else if (s.state == 23 && ok) {
            SendModemCommand(s, "AT+FDR");
            setStatusDue();
            ArmTimeout(s, m.responseTimeout);
            s.state = 24;
            return;
        } else if (s.state == 24 && connect) {
            if (s.options & FaxOption::SoftwareFlow)
                s.port->setFlow(TVfComPort::Flow::SoftwareReceive);
            s.state = 25;
        }
        ResetResponse(s);
        return;
    case 27:
        if (Contains(line, "RRIER")) {
            SendFrameReceive(s);
            s.state = 28;
        } else {
            ResetResponse(s);
        }
        return;
    case 28:
        if (connect) {
            ResetResponse(s);
        } else if (ok && m.lastFrameFinal) {
            r.morePages = m.lastFcf == 0x4E || m.lastFcf == 0x4F;
            s.progress = FaxStatus::GettingEndOfPage;
            setStatusDue();
            s.state = 29;
        } else if (ok) {
            SendFrameReceive(s);
        } else {
            ResetResponse(s);
        }
        return;
    case 30:
        if (connect) {
            SendShortFrame(s, Fcf::Mcf);
        } else if (ok) {
            if (r.morePages) {
                SendModulationCommand(s, "AT+FRM=" + PageModulation(m.modulation));
                r.pageBoundary = 2;
                s.state = 25;
            } else {
                FaxTicks::DelayMs(200);
                SendFrameReceive(s);
                closeFile(FaxLog::ReceiveFinished);
                s.progress = FaxStatus::GettingHangup;
                setStatusDue();
                s.state = 31;
            }
        } else {
            ResetResponse(s);
        }
        return;
    case 32:
        if (ok) {
            s.progress = FaxStatus::GotHangupCode;
            setStatusDue();
            s.state = ReceiveState::CallDone;
        } else {
            ResetResponse(s);
        }
        return;
    case 33:
        if (Contains(line, c2.pageStatus.c_str())) {
            const char code = AnswerValue(line).c_str()[0];
            const bool kept = code == '1' || code == '3' || code == '5';
            const int rc = kept ? finishReceivedPage() : r.file.dropPage();
            r.pageDropped = !kept;
            if (!kept && rc == 0)
                --s.currentPage; // the repeated page takes its place
            if (rc != 0) {
                fail(rc);
                return;
            }
            s.progress = FaxStatus::GettingEndOfPage;
            setStatusDue();
        } else if (Contains(line, "+FET")) {
            s.progress = FaxStatus::GettingEndOfDocument;
            setStatusDue();
            switch (AnswerValue(line).c_str()[0]) {
            case '0': r.pageBoundary = 2; break;
            case '1': r.pageBoundary = 3; break;
            case '2': r.pageBoundary = 4; break;
            case '3': r.pageBoundary = 1; break;
            default: r.pageBoundary = 0; break;
            }
            // A dropped page comes again, whatever followed it: it belongs in the open file, and
            // the end of the document is still to come.
            if (r.pageDropped)
                r.pageBoundary = 2;
        } else if (ok) {
            SendModemCommand(s, "AT+FDR");
            if (r.pageBoundary == 4) {
                closeFile(FaxLog::ReceiveFinished);
                s.progress = FaxStatus::GettingHangup;
                setStatusDue();
                s.state = 34;
            } else {
                s.state = 24;
            }
            return;
        }
        ResetResponse(s);
        return;
    case 34:
        if (Contains(line, c2.hangup.c_str())) {
            s.progress = FaxStatus::GotHangupCode;
            setStatusDue();
        } else if (Contains(line, "+FET")) {
            s.progress = FaxStatus::GettingHangup;
            setStatusDue();
        } else if (ok) {
            s.state = ReceiveState::CallDone;
            return;
        }
        ResetResponse(s);
        return;
    default:
        ResetResponse(s);
        return;
    }
}

void Receiver::actionState(Event event)
{
    switch (s.state) {
    case 1:
        r.hungUp = false;
        r.buffer.clear();
        r.lastByte = -1;
        m.response.clear();
        r.pageBoundary = 3;
        r.pageDropped = false;
        s.currentPage = 0;
        s.pageBytesDone = 0;
        m.ringsCounted = 0;
        m.repeatCount = 0;
        s.remoteId.clear();
        s.phoneNumber.clear();
        s.faxFile.clear();
        m.fileName.clear();
        if (r.constantStatus)
            firstReport();
        if (s.options & FaxOption::SoftwareFlow)
            s.port->setFlow(TVfComPort::Flow::Hardware);
        s.port->setDTR(true);
        s.port->setRTS(true);
        SendModemCommand(s, IsClass1(s) ? "AT+FCLASS=1" : m.class2.selectClass);
        s.state = IsClass1(s) ? 2 : 3;
        return;
    case 9:
        SendModemCommand(s, "ATA");
        ArmTimeout(s, m.dialWait);
        m.eventTimer.arm(m.dialWait);
        s.progress = FaxStatus::Answering;
        setStatusDue();
        s.state = IsClass1(s) ? 10 : 22;
        return;
    case 13:
        if (++m.repeatCount > 3) {
            fail(FaxError::FatalTimeout);
            return;
        }
        SendModemCommand(s, "AT\r");
        s.state = 14;
        return;
    case 14:
        SendFrameTransmit(s);
        s.state = 10;
        return;
    case 16:
        if (event == Event::Data) {
            const TrainingCounter::Result result = ReceiveTrainingCheck(s, r.training);
            if (result == TrainingCounter::Result::Good) {
                ResetResponse(s);
                s.state = 19;
                return;
            }
            if (result == TrainingCounter::Result::Failed) {
                SendFrameTransmit(s);
                s.state = 18;
                return;
            }
        }
        if (m.eventTimer.expired())
            s.state = ReceiveState::Error; // no error code: the caller tries again or gives up
        else if (event == Event::Timeout)
            ArmTimeout(s, 2);
        return;
    case 25: {
        ++s.currentPage;
        if (r.pageBoundary == 3 || !r.file.isOpen()) {
            r.file.close();
            if (!createReceiveFile()) {
                s.state = ReceiveState::Error;
                return;
            }
            ReportLog(s, FaxLog::ReceiveStarted);
            s.currentPage = 1;
        }
        if (const int rc = r.file.beginPage(m.fine, m.wide)) {
            fail(rc);
            return;
        }
        r.buffer.clear();
        r.lastByte = -1;
        ArmTimeout(s, m.responseTimeout);
        s.pageBytesDone = 0;
        if (!IsClass1(s))
            s.port->putChar(Dc2);
        s.progress = FaxStatus::GettingPageData;
        setStatusDue();
        s.state = 26;
        return;
    }
    case 26: {
        if (event == Event::Timeout && !s.port->charReady()) {
            fail(FaxError::FatalTimeout);
            return;
        }
        bool failed = false;
        if (!receivePageData(failed))
            return;
        if (failed) {
            s.state = ReceiveState::Error;
            return;
        }
        r.lastByte = -1;
        s.progress = FaxStatus::GettingPageData;
        setStatusDue();
        ResetResponse(s);
        if (s.options & FaxOption::SoftwareFlow)
            s.port->setFlow(TVfComPort::Flow::Hardware);
        s.state = IsClass1(s) ? 27 : 33;
        return;
    }
    case 29:
        if (const int rc = finishReceivedPage()) {
            fail(rc);
            return;
        }
        SendFrameTransmit(s);
        s.progress = FaxStatus::GettingEndOfDocument;
        setStatusDue();
        s.state = 30;
        return;
    case 35:
        SwitchToInitBaud(s);
        if (r.oneFax) {
            m.initialised = false;
            s.state = ReceiveState::Done;
            FinishFaxSession(s);
            return;
        }
        if (!r.constantStatus) {
            ReportStatus(s, false, true);
            r.firstReported = false;
        }
        s.state = ReceiveState::NewCall;
        return;
    case 36: {
        if (r.file.isOpen()) {
            finishReceivedPage();
            closeFile(FaxLog::ReceiveFailed);
        }
        r.buffer.clear();
        if (!r.hungUp) // a rejected call is on hook already
            HangUpReceive(s);
        r.hungUp = false;
        if ((r.firstReported && !r.constantStatus) || r.cancelled) {
            ReportStatus(s, false, true);
            r.firstReported = false;
        }
        if ((s.options & FaxOption::ExitOnError) || r.cancelled) {
            m.initialised = false;
            s.state = ReceiveState::Done;
            FinishFaxSession(s);
        } else {
            s.state = ReceiveState::NewCall;
        }
        return;
    }
    default:
        return;
    }
}

bool Receiver::createReceiveFile()
{
    s.currentPage = 1;
    AskFaxName(s);
    if (s.faxFile.isEmpty())
        s.faxFile = NextReceiveName(s, r.namingMode);
    m.fileName = s.faxFile.toStdString();
    if (const int rc = r.file.create(s.faxFile, s.remoteId)) {
        ReportError(s, rc);
        return false;
    }
    return true;
}

int Receiver::flushBuffer()
{
    if (r.buffer.isEmpty())
        return 0;
    const int rc = r.file.write(r.buffer.constData(), r.buffer.size());
    r.buffer.clear();
    return rc;
}

int Receiver::finishReceivedPage()
{
    int rc = flushBuffer();
    if (rc == 0)
        rc = r.file.finishPage(s.remoteId);
    return rc;
}

void Receiver::closeFile(int logCode)
{
    r.file.close();
    ReportLog(s, logCode);
    s.faxFile.clear();
}

// Page data with DLE transparency; true at the end of the page (or on a write error, with
// `failed` set).
bool Receiver::receivePageData(bool &failed)
{
    failed = false;
    const bool reverse = IsClass2Only(s);
    for (int n = 0; n < MaxCharsPerEvent; ++n) {
        if (!s.port->charReady()) {
            ArmTimeout(s, m.responseTimeout);
            return false;
        }
        const char c = s.port->getChar();
        const bool afterDle = r.lastByte == Dle;
        if (afterDle && c == Etx) {
            if (const int rc = flushBuffer()) {
                ReportError(s, rc);
                failed = true;
            }
            return true;
        }
        if (c != Dle || afterDle) {
            const unsigned char byte = reverse ? ReverseBits(static_cast<unsigned char>(c)) : static_cast<unsigned char>(c);
            r.buffer += static_cast<char>(byte);
            if (r.buffer.size() >= FileBufferSize) {
                if (const int rc = flushBuffer()) {
                    ReportError(s, rc);
                    failed = true;
                    return true;
                }
            }
            ++s.pageBytesDone;
            r.lastByte = -1;
        } else {
            r.lastByte = Dle;
        }
    }
    return false;
}

} // namespace

void ReceiveStartup(FaxSession &s, ReceiveData &r)
{
    ModemData &m = s.modem;
    s.state = r.startState;
    s.errorState = ReceiveState::Error;
    s.error = 0;
    s.progress = 0;
    r.cancelled = false;
    r.firstReported = false;

    if (s.faxClass == 0 || s.faxClass == 1) {
        FaxClasses classes;
        s.faxClass = DetectFaxClasses(s, true, classes) ? ChooseFaxClass(classes) : 0;
        if (s.faxClass == 0) {
            s.faxClass = 1;
            ReportError(s, FaxError::BadModemResponse);
            return;
        }
    }
    if (s.faxClass == 3 || s.faxClass == 4)
        LoadClass2Commands(m, s.faxClass == 4);

    // A modem that does not answer here is tried again by the machine's own set-up.
    if (!m.initialised && InitializeModem(s) != 0)
        return;
    if (IsClass1(s)) {
        if (!CommandAndWait(s, "AT+FCLASS=1"))
            return;
        SwitchToNormalBaud(s);
    } else {
        if (!CommandAndWait(s, m.class2.selectClass))
            return;
        SwitchToNormalBaud(s);
        if (!CommandAndWait(s, "AT+FCR=1")
            || !CommandAndWait(s, m.class2.localId + "=\"" + s.stationId.toStdString() + "\"")
            || !CommandAndWait(s, std::string("AT+FAA=") + m.faxAndData))
            return;
    }
    if (IsClass1(s))
        QueryClass1Speeds(s, false);
    s.busy = true;
}

void ReceiveMachine(FaxSession &s, ReceiveData &r, int message, int handle)
{
    Receiver(s, r).run(message, handle);
}
