/*
 * Steps a session of outgoing faxes from one event to the next. TransmitStartup readies the port
 * and the modem and sets the first state; TransmitMachine then builds a Transmitter for the length
 * of one event, so whatever must last lives in the session or in TransmitData. run turns the event
 * into a call of lineState, actionState or timeout, chosen by the properties of the current state,
 * and goes on through the states until one has to wait. Handlers steer only by setting the next
 * state. A finished or failed fax leads back to NextFax until the session ends in Done.
 */
#include "faxengine/protocol/transmitter.h"

#include "faxengine/class1link.h"
#include "faxengine/faxcodes.h"
#include "faxengine/modemlayer.h"
#include "faxengine/protocol/sendfaxfile.h"
#include "faxengine/responsecollector.h"
#include "faxengine/vfcomport.h"

// The transmit machine: one fax after another, for Class 1 (the engine runs T.30 with the frames
// of class1link) and for Class 2 and 2.0 (the modem runs T.30). This file holds the event entry
// and the life of a fax around its pages: asking for it, preparing, dialling, redialling, and
// its end, good or bad.

namespace {

using S = TransmitState;

// The answers that are no failure in a state: the post-page waits take an "ERROR" line, and the
// Class 2 page-status waits the hang-up report.
Class1Expect ExpectedAnswers(TransmitState state)
{
    Class1Expect expect;
    expect.errorLine = state == S::PostPageCommand || state == S::PostPageResponse
            || state == S::Class20PageStatus;
    expect.hangupReport = state == S::Class2PageStatus || state == S::Class20PageStatus
            || state == S::Class2Answer;
    return expect;
}

} // namespace

Transmitter::Transmitter(FaxSession &session, TransmitData &transmit)
    : s(session), t(transmit), m(session.modem), pump(session, transmit.output)
{ }

Transmitter::Event Transmitter::classify(int message, int handle) const
{
    // The message is checked before the handle, so that whatever handle comes with a cancel cannot
    // turn it into data or a time-out.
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

TransmitState Transmitter::state() const
{
    Q_ASSERT(IsStateNumber(TransmitStates::Table, s.state));
    return static_cast<TransmitState>(s.state);
}

void Transmitter::setState(TransmitState next)
{
    Q_ASSERT(IsStateNumber(TransmitStates::Table, static_cast<int>(next)));
    SetSessionState(s, static_cast<int>(next));
}

void Transmitter::fail(int code)
{
    // This only reports the error and changes the state; closing files and hanging up wait until
    // run reaches error(). A handler must therefore return after calling it and set no other
    // state.
    ReportError(s, code);
    setState(S::Error);
}

void Transmitter::run(int message, int handle)
{
    // Kept beyond this event, and set before EnterFaxEvent can end it: error() reads the flag to
    // end the session instead of going on to the next fax.
    if (message == FaxMessage::Cancel)
        t.cancelled = true;
    if (!EnterFaxEvent(s, message, handle))
        return;
    // A lost line is an error of its own, reported as every other one is.
    if (message == TVfComPort::TriggerLineLost)
        ReportError(s, s.error);
    Event event = classify(message, handle);

    // One event can carry the machine through several states. The bound keeps states that lead to
    // each other without waiting from holding up the event loop for good.
    for (int guard = 0; guard < 10000; ++guard) {
        const TransmitState before = state();
        if (before == S::Done)
            return;
        const TransmitStateInfo &info = TransmitStates::Info(before);
        if (info.waitsForLine) {
            if (event == Event::Timeout) {
                timeout();
            } else if (event == Event::Data) {
                const Class1Item item = CollectFrameOrLine(s, ExpectedAnswers(before));
                // Nothing complete to act on yet: the state is kept, and a later event goes on
                // from here.
                if (item == Class1Item::None)
                    return;
                if (item == Class1Item::Frame) {
                    if (m.retrain)
                        retrain();
                    // With no characters left, the machine waits for the next event. Error is the
                    // exception: it needs no input, so it has to run now.
                    if (!s.port->charReady() && state() != S::Error)
                        return;
                    continue;
                }
                if (item == Class1Item::Line)
                    lineState(m.response);
            } else {
                return; // trigger events mean nothing to a state waiting for a line
            }
        } else if (event == Event::Timeout && !info.ignoresTimeouts) {
            timeout();
        } else {
            // A time-out gets here only in a state marked ignoresTimeouts; its handler decides
            // what the event means, or drops it.
            actionState(event);
        }

        const TransmitState next = state();
        if (TransmitStates::Info(next).waitsForEvent || s.cancelPending)
            return;
        if (next == S::NextFax && before != S::NextFax) {
            // The next fax starts from the event loop, so that a cancel can come in between.
            ArmTimeout(s, 1);
            return;
        }
        if (TransmitStates::Info(next).waitsForLine) {
            // Characters that are already waiting are taken at once as a data event; otherwise the
            // next data trigger continues here.
            if (!s.port->charReady())
                return;
            event = Event::Data;
        } else {
            // The event is used up by the state it came for. The following state runs with Other,
            // so that one time-out or output trigger cannot count twice.
            event = Event::Other;
        }
    }
}

void Transmitter::timeout()
{
    // Only these three waits can outlast a time-out, in class1Timeout; in the other states that
    // get here it ends the fax.
    switch (state()) {
    case S::PostPageResponse:
    case S::TrainingAnswer:
    case S::HangingUp:
        class1Timeout();
        break;
    default:
        fail(FaxError::FatalTimeout);
        break;
    }
}

void Transmitter::lineState(const std::string &line)
{
    // run passes m.response by reference, so a handler must take what it needs from the line
    // before the response is reset.
    switch (state()) {
    case S::Class1Select:
        class1Select(line);
        return;
    case S::Class2Select:
    case S::Class2LocalId:
    case S::Class2FlowControl:
    case S::Class2Capabilities:
    case S::Class2CapabilitiesSet:
        class2Setup(line);
        return;
    case S::Class1Answer:
        class1Answer(line);
        return;
    case S::SendTsi:
        sendTsi(line);
        return;
    case S::SendDcs:
        sendDcs(line);
        return;
    case S::TrainingModulation:
        trainingModulation(line);
        return;
    case S::TrainingCheck:
        trainingCheck(line);
        return;
    case S::TrainingSent:
        trainingSent(line);
        return;
    case S::TrainingAnswer:
        trainingAnswer(line);
        return;
    case S::PageCarrier:
        pageCarrier(line);
        return;
    case S::Class2Answer:
        class2Answer(line);
        return;
    case S::Class2Negotiation:
        class2Negotiation(line);
        return;
    case S::Class1PageEnd:
        class1PageEnd(line);
        return;
    case S::PostPageCommand:
        postPageCommand(line);
        return;
    case S::PostPageSent:
        postPageSent(line);
        return;
    case S::PostPageResponse:
        postPageResponse(line);
        return;
    case S::SendDcn:
        sendDcn(line);
        return;
    case S::Disconnect:
        disconnect(line);
        return;
    case S::HangingUp:
        hangingUp(line);
        return;
    case S::Class2EndOfPage:
        class2EndOfPage(line);
        return;
    case S::Class2PageStatus:
    case S::Class20PageStatus:
        class2PageStatus(line);
        return;
    case S::Retransmit:
        retransmit(line);
        return;
    default:
        Q_ASSERT_X(false, "Transmitter::lineState", "a state that takes no modem lines");
        ResetResponse(s);
        return;
    }
}

void Transmitter::actionState(Event event)
{
    // The handlers without an argument do their work whatever event ran them. Those that take the
    // event wait for a certain one and leave the state unchanged until it comes.
    switch (state()) {
    case S::NextFax:
        nextFax();
        return;
    case S::Prepare:
        prepare();
        return;
    case S::Dial:
        dial();
        return;
    case S::RedialWait:
        redialWait(event);
        return;
    case S::WaitXon:
        waitXon(event);
        return;
    case S::WaitOutputFree:
        waitOutputFree(event);
        return;
    case S::PageStart:
        pageStart();
        return;
    case S::Cover:
        startCover();
        return;
    case S::TextCover:
        textCover(event);
        return;
    case S::Page:
        page();
        return;
    case S::PageData:
        pageDataEvent(event);
        return;
    case S::PageSent:
        pageSent(event);
        return;
    case S::PostPage:
        postPage();
        return;
    case S::Class2PageEnd:
        class2PageEnd();
        return;
    case S::NextPage:
        nextPage();
        return;
    case S::FaxSent:
        faxSent();
        return;
    case S::NoMoreFaxes:
        noMoreFaxes();
        return;
    case S::Error:
        error();
        return;
    default:
        return;
    }
}

void Transmitter::nextFax()
{
    switch (AskNextFax(s)) {
    case FaxAnswer::Yes:
        break;
    case FaxAnswer::No:
        setState(S::NoMoreFaxes);
        return;
    case FaxAnswer::Missing:
        // Whether more faxes wait is unknown: the session stops with an error, so that no fax
        // still waiting can count as sent.
        ReportError(s, MissingAnswerError(s));
        s.cancelPending = false;
        s.progress = FaxStatus::UserAbort;
        noMoreFaxes();
        return;
    }
    ReportLog(s, FaxLog::TransmitStarted);
    // Counters that belong to one fax start again here and not in dial(), which runs once more for
    // each redial and must keep the attempt count.
    s.attemptCount = 0;
    s.coverNow = false;
    s.coverPages = 0;
    s.documentPages = 0;
    s.pageBytesDone = 0;
    s.pageLength = 0;
    t.retransmissions = 0;
    s.remoteId.clear();
    m.hangupCode = 0; // a hang-up report of an earlier call says nothing of this one
    s.currentPage = 1;
    // A blank means that no page has been read. readPageHeader then takes the first page's
    // resolution for the modem set-up and reports no mixed resolutions.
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
    // Software flow control is wanted only while page data goes out: waitOutputFree turns it on
    // and pageSent turns it off. A fax that failed in mid-page may not have got to pageSent, so
    // the port is put back here.
    if (s.options & FaxOption::SoftwareFlow)
        s.port->setFlow(TVfComPort::Flow::Hardware);
    setState(S::Prepare);
}

void Transmitter::prepare()
{
    s.stationId = s.stationId.toUpper();
    if (!s.coverFile.isEmpty()) {
        s.coverPages = 1;
        s.coverNow = true;
        m.coverIsApf = s.coverFile.contains(QLatin1Char('.') + s.faxFileExt, Qt::CaseInsensitive);
    }
    if (!s.faxFile.isEmpty()) {
        // The document is the open file here, even when a cover goes out first, so its page 1
        // gives the resolution for the set-up. An unreadable page also ends the fax before
        // anything is dialled.
        if (const int rc = seekCurrentPage()) {
            fail(rc);
            return;
        }
    } else {
        // Only a cover: its first page gives the resolution of the session.
        m.pageResolution = '0';
        m.pageFlags = 0;
        // A local reader is used, which leaves t.file alone. A cover that cannot be read is no
        // failure yet: standard resolution stands, and startCover opens the file again and reports
        // the error.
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
    if (isClass1()) {
        SendModemCommand(s, "AT+FCLASS=1");
        setState(S::Class1Select);
    } else {
        SendModemCommand(s, m.class2.selectClass);
        setState(S::Class2Select);
    }
}

void Transmitter::dial()
{
    // With tone dialling, the prefix "9," and the number "123" the command is "ATDT9,123".
    std::string command = "ATD";
    command += m.toneDial ? 'T' : 'P';
    command += m.dialPrefix;
    command += s.phoneNumber.toStdString();
    SendModemCommand(s, command);
    ArmTimeout(s, m.dialWait);
    // Redialling comes back to this method, so what belongs to a single call is reset here.
    t.trainingRepeats = 0;
    m.twoDim = m.remoteTwoDim = false; // until the far end's capabilities say otherwise
    s.progress = FaxStatus::Dialing;
    setStatusDue();
    setState(isClass1() ? S::Class1Answer : S::Class2Answer);
}

// The answers to dialling both classes share; true when the line was one of them.
bool Transmitter::dialFailure(const std::string &line)
{
    // "ANSWER" catches "NO ANSWER", which is redialled just like a busy line. "NO DIAL" below
    // covers both "NO DIALTONE" and "NO DIAL TONE".
    if (Contains(line, "BUSY") || Contains(line, "ANSWER"))
        busyHandling();
    else if (Contains(line, "VOICE"))
        fail(FaxError::Voice);
    else if (Contains(line, "NO DIAL"))
        fail(FaxError::NoDialTone);
    else
        return false;
    return true;
}

void Transmitter::busyHandling()
{
    ++s.attemptCount;
    // A limit of 0 means redialling without end. With a limit of 3, the first two busy calls lead
    // to a redial and the third gives up, as the count is raised before the test.
    if (s.dialAttempts != 0 && s.attemptCount >= s.dialAttempts) {
        ReportStatus(s, false, false);
        if (s.options & FaxOption::AbortNoConnect) {
            fail(FaxError::Busy);
            return;
        }
        // Only this fax is given up. It is closed, reported and logged as in error(), but without
        // the hang-up, and the session goes on with the next fax.
        closeFiles();
        ReportError(s, FaxError::Busy);
        ReportLog(s, FaxLog::TransmitFailed);
        s.progress = FaxStatus::InitializingModem;
        setState(S::NextFax);
        return;
    }
    s.progress = FaxStatus::BusyWaitingRedial;
    setStatusDue();
    // This timer alone brings the next call: redialWait dials again when it runs out.
    ArmTimeout(s, s.dialRetryWait);
    setState(S::RedialWait);
}

void Transmitter::redialWait(Event event)
{
    if (event == Event::Timeout) {
        setState(S::Dial);
    } else if (event == Event::Data) {
        // Whatever the modem says while the redial wait runs does not shorten it.
        while (s.port->charReady())
            s.port->getChar();
    }
}

void Transmitter::faxSent()
{
    closeFiles();
    s.attemptCount = 0;
    s.coverNow = false;
    s.progress = FaxStatus::Finished;
    setStatusDue();
    ReportLog(s, FaxLog::TransmitFinished);
    SwitchToInitBaud(s);
    setState(S::NextFax);
}

void Transmitter::noMoreFaxes()
{
    ReportStatus(s, false, true);
    // The next session has to set up the modem again, since TransmitStartup skips that while the
    // flag is set.
    m.initialised = false;
    // Done comes before the session is finished, so that run does nothing more with an event that
    // still arrives.
    setState(S::Done);
    FinishFaxSession(s);
}

void Transmitter::error()
{
    closeFiles();
    // Output still held back belongs to the failed page and must not go out with the hang-up or a
    // later fax.
    pump.dropPending();
    ReportLog(s, FaxLog::TransmitFailed);
    HangUpTransmit(s);
    SwitchToInitBaud(s);
    // A modem that went away sends no more faxes: the next one must not start on a dead port.
    if ((s.options & (FaxOption::ExitOnError | FaxOption::AbortNoConnect)) || t.cancelled
        || s.port->lineLost()) {
        // AbortNoConnect ends the session here after any failure, not only after a busy line.
        s.progress = FaxStatus::UserAbort;
        ReportStatus(s, false, true);
        m.initialised = false;
        setState(S::Done);
        FinishFaxSession(s);
    } else {
        setState(S::NextFax);
    }
}

// Defined here, where SendFaxFile is a complete type: the header only declares it, and the
// unique_ptr member needs the full class to delete the file.
TransmitData::TransmitData() = default;
TransmitData::~TransmitData() = default;

void TransmitStartup(FaxSession &s, TransmitData &t)
{
    ModemData &m = s.modem;
    m.pageResolution = ' ';
    m.previousPageResolution = ' ';
    s.stateName = TransmitStates::Name;
    // The state must be a valid number before the first event, because state() asserts it.
    s.state = static_cast<int>(S::NextFax);
    s.errorState = static_cast<int>(S::Error);
    t.cancelled = false;
    t.output.pending.clear();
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

    if (s.faxClass == fcUnknown)
        s.faxClass = fcDetect;
    if (s.faxClass == fcDetect) {
        FaxClasses classes;
        s.faxClass = DetectFaxClasses(s, true, classes)
                ? static_cast<TFaxClass>(ChooseFaxClass(classes))
                : fcUnknown;
        if (s.faxClass == fcUnknown) {
            // Back to detection, so that the next start asks the modem again instead of keeping
            // the failed result.
            s.faxClass = fcDetect;
            ReportStartupFailure(s, FaxError::BadModemResponse);
            return;
        }
    }
    if (!m.initialised) {
        if (const int rc = InitializeModem(s)) {
            ReportStartupFailure(s, rc);
            return;
        }
    }
    // Loaded before the first fax, as prepare() sends the class selection from this set.
    if (s.faxClass == fcClass2 || s.faxClass == fcClass2_0)
        LoadClass2Commands(m, s.faxClass == fcClass2_0);
    SwitchToNormalBaud(s);
    if (s.faxClass == fcClass1)
        QueryClass1Speeds(s, true);
    // Set last: a start-up that failed has returned above without getting here.
    s.busy = true;
}

void TransmitMachine(FaxSession &s, TransmitData &t, int message, int handle)
{
    Transmitter(s, t).run(message, handle);
}
