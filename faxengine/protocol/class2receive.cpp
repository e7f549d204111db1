#include "faxengine/protocol/receiver.h"

#include "faxengine/faxcodes.h"
#include "faxengine/modemlayer.h"
#include "faxengine/protocol/class2report.h"
#include "faxengine/protocol/class2setup.h"
#include "faxengine/responsecollector.h"
#include "faxengine/vfcomport.h"

// Class 2 and 2.0 receive: the modem runs T.30 and tells the engine through its reports. After
// the set-up chain and answering the engine reads the connection, the caller's identifier (the
// accept question) and session parameters, asks for each page with AT+FDR, and keeps or drops
// the page by the page-status report that follows it.

namespace {

using S = ReceiveState;

bool IsOk(const std::string &line)
{
    return Contains(line, "OK");
}

constexpr Class2SetupStep<ReceiveState> SetupChain[] = {
    { S::Class2Select, Class2SetupCommand::ReceiveCapabilities, S::Class2Capabilities,
      S::Class2Capabilities },
    { S::Class2Capabilities, Class2SetupCommand::FlowControl, S::Class2SetupDone,
      S::Class2FlowControl },
    { S::Class2FlowControl, Class2SetupCommand::Reporting, S::Class2SetupDone, S::Class2SetupDone },
    { S::Class2SetupDone, Class2SetupCommand::None, S::WaitForCall, S::WaitForCall },
};

// The page boundary a +FET report announces: 0 next page, 1 new document, 2 end of document,
// 3 procedure interrupt.
int PageBoundaryOf(char code)
{
    switch (code) {
    case '0':
        return 2;
    case '1':
        return 3;
    case '2':
        return 4;
    case '3':
        return 1;
    default:
        return 0;
    }
}

} // namespace

void Receiver::class2Setup(const std::string &line)
{
    Q_ASSERT(!isClass1());
    if (IsOk(line) && state() == S::Class2Select)
        SwitchToNormalBaud(s);
    const std::optional<ReceiveState> next =
            RunClass2SetupStep<ReceiveState>(s, SetupChain, state(), IsOk(line), isClass20());
    if (!next)
        fail(FaxError::InitFailed);
    else if (*next == S::WaitForCall)
        readyForCalls();
    else
        setState(*next);
}

void Receiver::class2Connection(const std::string &line)
{
    if (Contains(line, m.class2.connectReport.c_str())) {
        ArmTimeout(s, m.responseTimeout);
        s.progress = FaxStatus::CallValidated;
        setState(S::Class2Negotiation);
    }
    ResetResponse(s);
}

// Before AT+FDR: the caller's identifier and session parameters, then "OK". After it: the
// session parameters again and CONNECT for the page.
void Receiver::class2Negotiation(const std::string &line)
{
    const bool beforePage = state() == S::Class2Negotiation;
    if (beforePage && Contains(line, m.class2.remoteTsi.c_str())) {
        ArmTimeout(s, m.responseTimeout);
        s.remoteId = RemoteIdFromReport(line);
        switch (AskAcceptFax(s)) {
        case FaxAnswer::Yes:
            break;
        case FaxAnswer::No:
            rejected(true);
            return;
        case FaxAnswer::Missing:
            s.port->putString("AT+FKS\r");
            fail(MissingAnswerError(s));
            return;
        }
        s.progress = FaxStatus::GotCalledStationId;
        setStatusDue();
        accepted();
        if (state() == S::Error)
            return;
    } else if (Contains(line, m.class2.sessionParams.c_str())) {
        ArmTimeout(s, m.responseTimeout);
        ParseClass2Params(m, line);
        s.progress = FaxStatus::GettingConnectionParams;
        setStatusDue();
    } else if (beforePage && IsOk(line)) {
        SendModemCommand(s, "AT+FDR");
        setStatusDue();
        ArmTimeout(s, m.responseTimeout);
        setState(S::Class2PageCarrier);
        return;
    } else if (!beforePage && Contains(line, "CONNECT")) {
        if (s.options & FaxOption::SoftwareFlow)
            s.port->setFlow(TVfComPort::Flow::SoftwareReceive);
        setState(S::PageStart);
    }
    ResetResponse(s);
}

void Receiver::class2PostPage(const std::string &line)
{
    if (Contains(line, m.class2.pageStatus.c_str())) {
        const char code = AnswerValue(line).c_str()[0];
        bool kept = code == '1' || code == '3' || code == '5';
        // Our own count of damaged lines overrules a modem that found the page good: it is
        // told to answer RTN instead (AT+FPTS=2 / AT+FPS=2 before the next AT+FDR).
        r.askPageAgain = kept && r.input.page.tooDamaged(m.fine);
        if (r.askPageAgain)
            kept = false;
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
        r.pageBoundary = PageBoundaryOf(AnswerValue(line).c_str()[0]);
        // A dropped page comes again, whatever followed it: it belongs in the open file, and
        // the end of the document is still to come.
        if (r.pageDropped)
            r.pageBoundary = 2;
    } else if (IsOk(line) && r.askPageAgain) {
        r.askPageAgain = false;
        SendModemCommand(s, "AT" + m.class2.pageStatus + "=2");
    } else if (IsOk(line)) {
        SendModemCommand(s, "AT+FDR");
        if (r.pageBoundary == 4) {
            closeFile(FaxLog::ReceiveFinished);
            s.progress = FaxStatus::GettingHangup;
            setStatusDue();
            setState(S::Class2HangUp);
        } else {
            setState(S::Class2PageCarrier);
        }
        return;
    }
    ResetResponse(s);
}

void Receiver::class2HangUp(const std::string &line)
{
    if (Contains(line, m.class2.hangup.c_str())) {
        s.progress = FaxStatus::GotHangupCode;
        setStatusDue();
    } else if (Contains(line, "+FET")) {
        s.progress = FaxStatus::GettingHangup;
        setStatusDue();
    } else if (IsOk(line)) {
        setState(S::CallDone);
        return;
    }
    ResetResponse(s);
}
