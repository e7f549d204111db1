/*
 * Carries each event through a state machine whose state number is kept in the session. run()
 * looks the state up in the table and passes the event to timeout(), lineState() or actionState();
 * the handler they call sets the next state, and the loop goes on until new input is needed. A
 * Receiver lives for one event only, so what must last is kept in FaxSession or ReceiveData.
 * ReceiveStartup() has to choose the fax class and set the start state before the first event.
 * Failures meet in error(), which saves what arrived and picks between the next call and the end.
 */
#include "faxengine/protocol/receiver.h"

#include "faxengine/class1link.h"
#include "faxengine/faxcodes.h"
#include "faxengine/modemlayer.h"
#include "faxengine/protocol/class2setup.h"
#include "faxengine/vfcomport.h"

// The receive machine: one call after another, for Class 1 (the engine runs T.30 with the frames
// of class1link) and for Class 2 and 2.0 (the modem runs T.30). This file holds the event entry
// and the life of a call around the class's own part: setting the modem up, waiting for rings,
// answering, storing the pages in the received file, and the end of the call, good or bad.

namespace {

using S = ReceiveState;

constexpr char Dc2 = 0x12; // Class 2/2.0: the engine is ready for page data

} // namespace

Receiver::Receiver(FaxSession &session, ReceiveData &receive)
    : s(session), r(receive), m(session.modem), pump(session, receive.input, receive.file)
{ }

ReceiveState Receiver::state() const
{
    Q_ASSERT(IsStateNumber(ReceiveStates::Table, s.state));
    return static_cast<ReceiveState>(s.state);
}

void Receiver::setState(ReceiveState next)
{
    Q_ASSERT(IsStateNumber(ReceiveStates::Table, static_cast<int>(next)));
    SetSessionState(s, static_cast<int>(next));
}

// For errors not reported yet. createReceiveFile() reports its own, so its callers set the Error
// state directly instead of coming here.
void Receiver::fail(int code)
{
    ReportError(s, code);
    setState(S::Error);
}

void Receiver::stopTimeout()
{
    s.port->setTimerTrigger(s.timeoutTimer, 0, false);
}

void Receiver::firstReport()
{
    // With constantStatus the first report goes out in newCall(), otherwise at the ring that is
    // answered. The flag holds back further ones until callDone() or error() has sent the last.
    if (!r.firstReported) {
        ReportStatus(s, true, false);
        r.firstReported = true;
    }
}

void Receiver::run(int message, int handle)
{
    // Noted before EnterFaxEvent() can turn the event away, so that error() later ends the session
    // rather than waiting for another call.
    if (message == FaxMessage::Cancel)
        r.cancelled = true;
    if (!EnterFaxEvent(s, message, handle))
        return;
    // A lost line is an error of its own, reported as every other one is.
    if (message == TVfComPort::TriggerLineLost)
        ReportError(s, s.error);
    // On a cancel the handle is not compared at all, so it cannot pass for data or a time-out.
    Event event = Event::Other;
    if (message != FaxMessage::Cancel) {
        if (handle == s.dataTrigger)
            event = Event::Data;
        else if (handle == s.timeoutTimer)
            event = Event::Timeout;
    }

    // A bound on the steps of one event, so that states which keep moving on cannot hold the event
    // loop for ever.
    for (int guard = 0; guard < 10000; ++guard) {
        const ReceiveState before = state();
        if (before == S::Done)
            return;
        const ReceiveStateInfo &info = ReceiveStates::Info(before);
        if (info.waitsForLine) {
            // A state that waits for a line moves only on data or a time-out; other events leave
            // it as it is.
            if (event == Event::Other)
                return;
            if (event == Event::Timeout) {
                timeout();
            } else if (before == S::WaitDcn) {
                // False means that the wait goes on, so control returns to the event loop.
                if (!waitDcn())
                    return;
            } else {
                Class1Expect expect;
                expect.hangupReport = before == S::Class2HangUp;
                expect.errorLine = before == S::PageCarrier;
                const Class1Item item = CollectFrameOrLine(s, expect);
                if (item == Class1Item::None)
                    return;
                // A frame goes to no line handler here. The same state looks again while
                // characters are waiting, unless retrain() has changed it.
                if (item == Class1Item::Frame) {
                    if (m.retrain)
                        retrain();
                    if (!s.port->charReady())
                        return;
                    continue;
                }
                if (item == Class1Item::Line)
                    lineState(m.response);
            }
        } else {
            actionState(event);
        }

        // Go on: after the states that end a call or start a page at once, after the states that
        // sent something and wait for its answer only on the next event, else while input waits.
        const ReceiveState next = state();
        if (next == S::Done || s.cancelPending)
            return;
        // Error is the exception: it runs in this same call, as no further event can be counted on
        // after a failure.
        if (info.waitsForEvent && next != S::Error)
            return;
        if (next == S::NewCall && before != S::NewCall) {
            // The next call starts from the event loop, so that a cancel can come in between.
            ArmTimeout(s, 1);
            // The time-out just armed brings the next event, and actionState() runs newCall()
            // whatever kind of event it is.
            return;
        }
        if (info.goesOnAtOnce || next == S::Error || before != next) {
            // An action state runs even without input, but a line state needs some. After answer()
            // has sent ATA, for example, SendCsi waits for lines, so with no characters there yet
            // the loop ends here until the modem speaks.
            event = s.port->charReady() ? Event::Data : Event::Other;
            if (event == Event::Other && ReceiveStates::Info(next).waitsForLine)
                return;
            continue;
        }
        // The state has not changed, so running it again is of use only if more characters are
        // waiting.
        if (!s.port->charReady())
            return;
        event = Event::Data;
    }
}

// Reached only from states that wait for a line; PageData and TrainingCheck get the time-out as
// their event instead. Three Class 1 states have a rule of their own, and in the others the call
// fails.
void Receiver::timeout()
{
    switch (state()) {
    case S::SendCsi:
    case S::CallerFrames:
    case S::WaitDcn:
        class1Timeout();
        break;
    default:
        fail(FaxError::FatalTimeout);
        break;
    }
}

// The line is the collector's own m.response, so a handler has to finish its tests before it calls
// ResetResponse().
void Receiver::lineState(const std::string &line)
{
    switch (state()) {
    case S::Class1Select:
        class1Select(line);
        return;
    case S::Class2Select:
    case S::Class2Capabilities:
    case S::Class2FlowControl:
    case S::Class2SetupDone:
        class2Setup(line);
        return;
    case S::WaitForCall:
        waitForCall(line);
        return;
    case S::SendCsi:
        sendCsi(line);
        return;
    case S::SendDis:
        sendDis(line);
        return;
    case S::CallerFrames:
        callerFrames(line);
        return;
    case S::TrainingCarrier:
        trainingCarrier(line);
        return;
    case S::SendFtt:
        sendFtt(line);
        return;
    case S::TrainingEnd:
        trainingEnd(line);
        return;
    case S::SendCfr:
        sendCfr(line);
        return;
    case S::PageCarrier:
        pageCarrier(line);
        return;
    case S::Class2Connection:
        class2Connection(line);
        return;
    case S::Class2Negotiation:
    case S::Class2PageCarrier:
        class2Negotiation(line);
        return;
    case S::PageCarrierGone:
        pageCarrierGone(line);
        return;
    case S::PostPageMessage:
        postPageMessage(line);
        return;
    case S::SendMcf:
        sendMcf(line);
        return;
    case S::HangingUp:
        hangingUp(line);
        return;
    case S::Class2PostPage:
        class2PostPage(line);
        return;
    case S::Class2HangUp:
        class2HangUp(line);
        return;
    default:
        // With assertions off the line is dropped, so that it does not run into the next one.
        Q_ASSERT_X(false, "Receiver::lineState", "a state that takes no modem lines");
        ResetResponse(s);
        return;
    }
}

// Only trainingCheck() and pageData() look at the event; the other actions run whatever woke the
// machine.
void Receiver::actionState(Event event)
{
    switch (state()) {
    case S::NewCall:
        newCall();
        return;
    case S::Answer:
        answer();
        return;
    case S::RepeatIdentification:
        repeatIdentification();
        return;
    case S::IdentifyAgain:
        identifyAgain();
        return;
    case S::TrainingCheck:
        trainingCheck(event);
        return;
    case S::PageStart:
        pageStart();
        return;
    case S::PageData:
        pageData(event);
        return;
    case S::FinishPage:
        finishPage();
        return;
    case S::CallDone:
        callDone();
        return;
    case S::Error:
        error();
        return;
    default:
        return;
    }
}

// Clears what the last call left in the session, the modem data and the receive record, then
// starts the set-up by selecting the fax class. The state set at the end is the one that takes the
// modem's answer.
void Receiver::newCall()
{
    r.hungUp = false;
    pump.startPage();
    m.response.clear();
    // 3 makes pageStart() create a new file for the first page.
    r.pageBoundary = 3;
    r.pageDropped = false;
    r.askPageAgain = false;
    r.pageConfirmed = false;
    r.pageRejected = false;
    r.endOfMessage = false;
    s.currentPage = 0;
    s.pageBytesDone = 0;
    m.ringsCounted = 0;
    m.repeatCount = 0;
    s.remoteId.clear();
    m.hangupCode = 0; // a hang-up report of an earlier call says nothing of this one
    s.phoneNumber.clear();
    s.faxFile.clear();
    m.fileName.clear();
    if (r.constantStatus)
        firstReport();
    // Even when software flow is chosen, commands run under hardware flow; pageData() returns to
    // it after each page as well.
    if (s.options & FaxOption::SoftwareFlow)
        s.port->setFlow(TVfComPort::Flow::Hardware);
    s.port->setDTR(true);
    s.port->setRTS(true);
    SendModemCommand(s, isClass1() ? "AT+FCLASS=1" : m.class2.selectClass);
    setState(isClass1() ? S::Class1Select : S::Class2Select);
}

// The modem is set up: wait for rings.
void Receiver::readyForCalls()
{
    // A ring may be long in coming, and a time-out in WaitForCall would end in the Error state
    // through timeout().
    stopTimeout();
    s.progress = FaxStatus::WaitingForCall;
    setState(S::WaitForCall);
}

void Receiver::waitForCall(const std::string &line)
{
    if (Contains(line, "RING")) {
        // With answerOnRing at 2, the first RING only raises the count to 1 and the wait goes on;
        // the second one answers.
        if (++m.ringsCounted >= m.answerOnRing) {
            r.pageBoundary = 3;
            firstReport();
            ArmTimeout(s, m.responseTimeout);
            setState(S::Answer);
        }
    } else if (Contains(line, "NO C")) {
        // Only the progress changes and the wait goes on. This test comes before the one for
        // CONNECT, so that a line like NO CONNECT is not taken for a data call.
        s.progress = FaxStatus::NoConnect;
        setStatusDue();
    } else if (Contains(line, "CONNECT")) {
        fail(FaxError::DataCall);
        return;
    } else if (Contains(line, "VOICE")) {
        fail(FaxError::Voice);
        return;
    }
    ResetResponse(s);
    stopTimeout();
}

void Receiver::answer()
{
    SendModemCommand(s, "ATA");
    ArmTimeout(s, m.dialWait);
    m.eventTimer.arm(m.dialWait);
    s.progress = FaxStatus::Answering;
    setStatusDue();
    setState(isClass1() ? S::SendCsi : S::Class2Connection);
}

// Decides between a new file, the next page of the open one and the repeat of a rejected page,
// then opens the page in the file and in the pump. A rejected copy has to go before beginPage(),
// which moves the position that dropFinishedPage() cuts at.
void Receiver::pageStart()
{
    ++s.currentPage;
    // After accepted() the file is open and the boundary is 2, so it is kept and the count rises
    // from 0 to page 1.
    if (r.pageBoundary == 3 || !r.file.isOpen()) {
        r.file.close();
        if (!createReceiveFile()) {
            setState(S::Error);
            return;
        }
        ReportLog(s, FaxLog::ReceiveStarted);
        s.currentPage = 1;
        // A rejected page would be in the file just closed, so the new file has nothing to drop.
        r.pageRejected = false;
    }
    if (r.pageRejected) {
        // The page we answered with RTN comes again and takes the place of the damaged copy.
        r.pageRejected = false;
        if (const int rc = r.file.dropFinishedPage(s.remoteId)) {
            fail(rc);
            return;
        }
        // The repeat keeps its number: if page 2 was rejected, the count went to 3 above and
        // returns to 2 here.
        --s.currentPage;
    }
    if (const int rc = r.file.beginPage(m.fine, m.wide, m.twoDim)) {
        fail(rc);
        return;
    }
    pump.beginPage(m.wide, m.twoDim);
    // Until pageData() sets this, error() marks the page as cut off.
    r.pageDataEnded = false;
    ArmTimeout(s, m.responseTimeout);
    s.pageBytesDone = 0;
    // Sent only when the file and the pump are ready, as page data may follow at once.
    if (!isClass1())
        s.port->putChar(Dc2);
    s.progress = FaxStatus::GettingPageData;
    setStatusDue();
    setState(S::PageData);
}

void Receiver::pageData(Event event)
{
    // Characters that are already waiting are taken first, even when the time has run out.
    if (event == Event::Timeout && !s.port->charReady()) {
        fail(FaxError::FatalTimeout);
        return;
    }
    bool failed = false;
    // The page goes on: the state stays PageData and run() waits for more input.
    if (!pump.receive(failed))
        return;
    if (failed) {
        setState(S::Error);
        return;
    }
    pump.startPage();
    r.pageDataEnded = true;
    s.progress = FaxStatus::GettingPageData;
    setStatusDue();
    ResetResponse(s);
    if (s.options & FaxOption::SoftwareFlow)
        s.port->setFlow(TVfComPort::Flow::Hardware);
    setState(isClass1() ? S::PageCarrierGone : S::Class2PostPage);
}

void Receiver::callDone()
{
    SwitchToInitBaud(s);
    if (r.oneFax) {
        // Makes the next ReceiveStartup() initialise the modem again.
        m.initialised = false;
        setState(S::Done);
        FinishFaxSession(s);
        return;
    }
    if (!r.constantStatus) {
        ReportStatus(s, false, true);
        r.firstReported = false;
    }
    setState(S::NewCall);
}

void Receiver::error()
{
    if (r.file.isOpen()) {
        // Whatever arrived is kept; a page the call broke off inside is marked as cut off, as
        // the sender does not count it as delivered.
        finishReceivedPage(!r.pageDataEnded || r.input.page.cutOff());
        closeFile(FaxLog::ReceiveFailed);
    }
    // Comes after the page was flushed and the file closed; what is still left must not get into
    // the next call's page.
    r.input.buffer.clear();
    if (!r.hungUp) // a rejected call is on hook already
        HangUpReceive(s);
    r.hungUp = false;
    // The last report answers a first one. With constantStatus the reporting runs on across calls,
    // so there only a cancel ends it, and a cancel sends it even without a first report.
    if ((r.firstReported && !r.constantStatus) || r.cancelled) {
        ReportStatus(s, false, true);
        r.firstReported = false;
    }
    // A modem that went away answers no more calls: receive mode ends rather than waiting on a
    // dead line.
    if ((s.options & FaxOption::ExitOnError) || r.cancelled || s.port->lineLost()) {
        m.initialised = false;
        setState(S::Done);
        FinishFaxSession(s);
    } else {
        setState(S::NewCall);
    }
}

// Asks for a file name, makes one by the naming mode if none was given, and creates the file.
// Errors are reported here, so on false the caller only has to set the Error state.
bool Receiver::createReceiveFile()
{
    s.currentPage = 1;
    if (!AskFaxName(s)) {
        ReportError(s, MissingAnswerError(s));
        return false;
    }
    if (s.faxFile.isEmpty())
        s.faxFile = NextReceiveName(s, r.namingMode);
    m.fileName = s.faxFile.toStdString();
    // Overwrites a file of the same name. The sender's id may still be incomplete at this point;
    // finishPage() writes it again with every page.
    if (const int rc = r.file.create(s.faxFile, s.remoteId)) {
        ReportError(s, rc);
        return false;
    }
    return true;
}

int Receiver::finishReceivedPage(bool cutOff)
{
    // The pump's remaining bytes must be written first, because finishPage() takes the page length
    // from the bytes written so far.
    int rc = pump.flush();
    if (rc == 0)
        rc = r.file.finishPage(s.remoteId, cutOff);
    return rc;
}

// Creates the file before the first page. Boundary 2 and page count 0 then let pageStart() go on
// in this file and count up to page 1.
void Receiver::accepted()
{
    if (!createReceiveFile()) {
        setState(S::Error);
        return;
    }
    ReportLog(s, FaxLog::ReceiveStarted);
    r.pageBoundary = 2;
    s.currentPage = 0;
}

// Refuses the fax and ends the call through the Error state, which also decides whether another
// call is awaited. hungUp keeps error() from hanging up a second time.
void Receiver::rejected(bool class2)
{
    if (class2)
        s.port->putString("AT+FKS\r");
    ReportError(s, FaxError::FileRejected);
    HangUpReceive(s);
    r.hungUp = true;
    setStatusDue();
    ReportLog(s, FaxLog::ReceiveSkipped);
    setState(S::Error);
}

void Receiver::closeFile(int logCode)
{
    r.file.close();
    ReportLog(s, logCode);
    // Cleared last, so that the name is still in the session while the log entry is made.
    s.faxFile.clear();
}

// Prepares the session and the modem before the first event. s.busy is set only at the very end,
// so each early return leaves without setting it.
void ReceiveStartup(FaxSession &s, ReceiveData &r)
{
    ModemData &m = s.modem;
    s.stateName = ReceiveStates::Name;
    Q_ASSERT(IsStateNumber(ReceiveStates::Table, r.startState));
    s.state = r.startState;
    s.errorState = static_cast<int>(S::Error);
    s.error = 0;
    s.progress = 0;
    r.cancelled = false;
    r.firstReported = false;

    if (s.faxClass == fcUnknown || s.faxClass == fcDetect) {
        FaxClasses classes;
        s.faxClass = DetectFaxClasses(s, true, classes)
                ? static_cast<TFaxClass>(ChooseFaxClass(classes))
                : fcUnknown;
        if (s.faxClass == fcUnknown) {
            // Back to detecting, so that the next start probes the modem again.
            s.faxClass = fcDetect;
            ReportStartupFailure(s, FaxError::BadModemResponse);
            return;
        }
    }
    // Has to come before selectClass is used below and in newCall(), as the command set depends on
    // the class.
    if (s.faxClass == fcClass2 || s.faxClass == fcClass2_0)
        LoadClass2Commands(m, s.faxClass == fcClass2_0);

    // A modem that does not answer here is tried again by the machine's own set-up.
    if (!m.initialised && InitializeModem(s) != 0)
        return;
    if (s.faxClass == fcClass1) {
        if (!CommandAndWait(s, "AT+FCLASS=1"))
            return;
        SwitchToNormalBaud(s);
    } else {
        if (!CommandAndWait(s, m.class2.selectClass))
            return;
        SwitchToNormalBaud(s);
        // The commands go out one at a time, and the first that fails keeps the rest from being
        // sent.
        if (!CommandAndWait(s, "AT+FCR=1") || !CommandAndWait(s, Class2LocalIdCommand(s))
            || !CommandAndWait(s, std::string("AT+FAA=") + m.faxAndData))
            return;
    }
    if (s.faxClass == fcClass1)
        QueryClass1Speeds(s, false);
    s.busy = true;
}

void ReceiveMachine(FaxSession &s, ReceiveData &r, int message, int handle)
{
    Receiver(s, r).run(message, handle);
}
