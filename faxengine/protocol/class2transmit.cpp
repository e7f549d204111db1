/*
 * Handles one modem answer at a time, choosing by the current state what to send and which state
 * comes next. Class2Negotiation is entered once after the connection and again for each later or
 * repeated page, while the page data itself goes out in other states. After a page the two classes
 * part: Class 2 needs an "OK" and AT+FET before its page status, Class 2.0 goes straight to the
 * status. From there control passes to nextPage or retransmit, and both lead back to
 * Class2Negotiation with AT+FDT already sent.
 */
#include "faxengine/protocol/transmitter.h"

#include "faxengine/faxcodes.h"
#include "faxengine/modemlayer.h"
#include "faxengine/protocol/class2report.h"
#include "faxengine/protocol/class2setup.h"
#include "faxengine/protocol/sendfaxfile.h"
#include "faxengine/responsecollector.h"
#include "faxengine/vfcomport.h"

// Class 2 and 2.0 transmit: the modem runs T.30 and tells the engine through its reports. After
// the set-up chain and dialling the engine reads the connection, the remote's capabilities and
// identifier, sends each page after AT+FDT, and ends it with AT+FET (Class 2) or a DLE mark
// (Class 2.0, in the page pump); the page-status report says whether the page goes again.

namespace {

using S = TransmitState;

bool IsOk(const std::string &line)
{
    return Contains(line, "OK");
}
bool IsConnect(const std::string &line)
{
    return Contains(line, "CONNECT");
}

// A state waits for the "OK" to the command sent before it, so Class2Capabilities sends AT+FDIS on
// the "OK" to AT+FLO (Class 2) or AT+FNR (Class 2.0).
constexpr Class2SetupStep<TransmitState> SetupChain[] = {
    { S::Class2Select, Class2SetupCommand::LocalId, S::Class2LocalId, S::Class2LocalId },
    { S::Class2LocalId, Class2SetupCommand::FlowControl, S::Class2Capabilities,
      S::Class2FlowControl },
    { S::Class2FlowControl, Class2SetupCommand::Reporting, S::Class2Capabilities,
      S::Class2Capabilities },
    { S::Class2Capabilities, Class2SetupCommand::TransmitCapabilities, S::Class2CapabilitiesSet,
      S::Class2CapabilitiesSet },
    { S::Class2CapabilitiesSet, Class2SetupCommand::None, S::Dial, S::Dial },
};

constexpr int PageTransferTicks = 546; // AT+FDT: the remote's capabilities, training and CONNECT

} // namespace

void Transmitter::class2Setup(const std::string &line)
{
    Q_ASSERT(!isClass1());
    if (const std::optional<TransmitState> next =
                RunClass2SetupStep<TransmitState>(s, SetupChain, state(), IsOk(line), isClass20()))
        setState(*next);
    else
        fail(FaxError::InitFailed);
}

void Transmitter::class2Answer(const std::string &line)
{
    // A connection is tested first, then a hang-up, then the dial failures; a line that is none of
    // these is dropped and the wait goes on.
    if (Contains(line, m.class2.connectReport.c_str())) {
        ArmTimeout(s, m.responseTimeout);
        m.response.clear();
        setState(S::Class2Negotiation);
    } else if (Contains(line, m.class2.hangup.c_str())) {
        fail(FaxError::NoConnection); // hung up while dialling: the call never came about
    } else if (!dialFailure(line)) {
        ResetResponse(s);
    }
}

// The reports may come in any order, since each is recognised by its own prefix and leaves the
// state alone. Only CONNECT moves on to the page.
void Transmitter::class2Negotiation(const std::string &line)
{
    const Class2Commands &c2 = m.class2;
    if (Contains(line, c2.remoteCapabilities.c_str())) {
        ParseClass2Params(m, line);
        // Kept apart because the session parameters are later parsed into the same modem data by
        // the same function.
        m.remoteTwoDim = m.twoDim;
        // The page is not converted to suit the remote: a wide page needs a wide remote and a fine
        // page a fine one, or the call ends here.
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
        t.class2LineFine = m.fine;
        s.progress = FaxStatus::GettingConnectionParams;
        ResetResponse(s);
    } else if (IsOk(line)) {
        // Reached for the first page only in the normal course; nextPage and retransmit send
        // AT+FDT themselves before they enter this state. The state stays the same, now waiting
        // for CONNECT.
        SendModemCommand(s, "AT+FDT");
        ArmTimeout(s, PageTransferTicks);
        m.eventTimer.arm(PageTransferTicks);
    } else if (IsConnect(line)) {
        if (isClass20()) {
            armOutputFree();
            setState(S::WaitOutputFree);
        } else {
            ArmTimeout(s, 18);
            setState(S::WaitXon);
        }
    } else {
        ResetResponse(s);
    }
}

void Transmitter::class2PageEnd()
{
    // Clears what is left in the response so that it is not read as the answer to the end of the
    // page.
    m.response.clear();
    ArmTimeout(s, m.dataTimeout);
    s.progress = FaxStatus::SendingEop;
    setStatusDue();
    setState(isClass20() ? S::Class20PageStatus : S::Class2EndOfPage);
}

void Transmitter::class2EndOfPage(const std::string &line)
{
    if (IsOk(line)) {
        // 0 announces another page of the same document, 2 the end of the document.
        SendModemCommand(s, morePagesFollow() ? "AT+FET=0" : "AT+FET=2");
        ArmTimeout(s, m.dataTimeout);
        setState(S::Class2PageStatus);
    } else {
        fail(FaxError::MidSessionFailure);
    }
}

// The answer to the end of a page: Class 2 after AT+FET, Class 2.0 after its DLE mark.
void Transmitter::class2PageStatus(const std::string &line)
{
    const bool class20Wait = state() == S::Class20PageStatus;
    if (Contains(line, m.class2.hangup.c_str())) {
        // The code itself was stored by the collector.
        ResetResponse(s);
    } else if (Contains(line, m.class2.pageStatus.c_str())) {
        // Class 2.0 modems report the page status before their OK as well.
        switch (AnswerValue(line).c_str()[0]) {
        // The page was received (3 asks for retraining as well). The state is kept, because the
        // "OK" that follows is what leads to NextPage.
        case '1':
        case '3':
            s.progress = FaxStatus::PageAccepted;
            setStatusDue();
            ResetResponse(s);
            break;
        // The page was rejected. The state changes at once, so the "OK" after this report is taken
        // by retransmit.
        case '2':
            s.progress = FaxStatus::ErrorSendingPage;
            setStatusDue();
            ResetResponse(s);
            setState(S::Retransmit);
            break;
        case '4':
        case '5':
            fail(FaxError::CancelRequested);
            break;
        default:
            fail(FaxError::PageEndFailure);
            break;
        }
    } else if (IsOk(line)) {
        // A Class 2.0 modem may give its verdict by the result code alone, so "OK" counts as
        // acceptance even without a page-status report.
        if (class20Wait) {
            s.progress = FaxStatus::PageAccepted;
            setStatusDue();
        }
        setState(S::NextPage);
    } else if (class20Wait && Contains(line, "ERROR")) {
        // For Class 2.0 "ERROR" means a rejected page. The query's "OK" then starts the repeat in
        // retransmit.
        SendModemCommand(s, "AT+FPS?");
        s.progress = FaxStatus::ErrorSendingPage;
        setStatusDue();
        setState(S::Retransmit);
    } else {
        fail(FaxError::PageEndFailure);
    }
}

void Transmitter::retransmit(const std::string &line)
{
    if (IsOk(line)) {
        // The count rises before the test, so a limit of 3 allows three repeats and the fourth
        // attempt ends the session with AT+FKS.
        if (++t.retransmissions > t.retransmissionLimit) {
            s.port->putString("AT+FKS\r");
            fail(FaxError::MidSessionFailure);
            return;
        }
        SendModemCommand(s, "AT+FDT");
        if (const int rc = rewindCurrentPage()) {
            fail(rc);
            return;
        }
        setState(S::Class2Negotiation);
    } else if (Contains(line, m.class2.pageStatus.c_str())) {
        ResetResponse(s); // the answer to AT+FPS?
    } else {
        fail(FaxError::MidSessionFailure);
    }
}

void Transmitter::nextPage()
{
    // Asked before advancePage moves on, as it was when AT+FET was chosen, so that what was
    // announced and what is done agree.
    if (morePagesFollow()) {
        if (const int rc = advancePage()) {
            fail(rc);
            return;
        }
        SendModemCommand(s, "AT+FDT");
        setState(S::Class2Negotiation);
    } else {
        setState(S::FaxSent);
    }
}
