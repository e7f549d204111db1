#include "faxengine/protocol/receiver.h"

#include "faxengine/class1link.h"
#include "faxengine/faxcodes.h"
#include "faxengine/modemlayer.h"
#include "faxengine/protocol/faxpagetext.h"
#include "faxengine/vfcomport.h"

// Class 1 receive: the engine runs T.30 itself with the frames of class1link. After answering it
// sends CSI and DIS, takes the caller's TSI and DCS, checks the training, confirms with CFR or
// asks for new training with FTT, and after every page reads MPS or EOP and confirms with MCF;
// at the end it waits for the caller's DCN and goes on hook.

namespace {

using S = ReceiveState;

bool IsOk(const std::string &line)
{
    return Contains(line, "OK");
}
bool IsConnect(const std::string &line)
{
    return Contains(line, "CONNECT");
}
bool IsMps(int fcf)
{
    return (fcf | 1) == Fcf::Mps;
} // with or without the X bit
bool IsEom(int fcf)
{
    return (fcf | 1) == Fcf::Eom;
}
bool IsCrp(int fcf)
{
    return Fcf::WithoutX(fcf) == Fcf::Crp;
}
bool IsDcs(int fcf)
{
    return (fcf | 1) == Fcf::Dcs;
}

} // namespace

// The caller asks to train again (FTT, RTN): wait for its new DCS.
void Receiver::retrain()
{
    m.retrain = false;
    FaxTicks::DelayMs(200);
    SendFrameReceive(s);
    setState(S::CallerFrames);
}

void Receiver::class1Timeout()
{
    switch (state()) {
    case S::SendCsi:
        if (m.repeatCount == 0)
            fail(FaxError::FatalTimeout);
        else
            setState(S::RepeatIdentification);
        break;
    case S::CallerFrames:
        setState(S::RepeatIdentification);
        break;
    default:
        Q_ASSERT(state() == S::WaitDcn);
        setState(S::CallDone);
        break;
    }
}

void Receiver::class1Select(const std::string &line)
{
    if (!IsOk(line)) {
        fail(FaxError::InitFailed);
        return;
    }
    SwitchToNormalBaud(s);
    readyForCalls();
}

void Receiver::sendCsi(const std::string &line)
{
    if (!ExpectAnswer(s, line, "CONNECT"))
        return;
    SendIdentifierFrame(s, Fcf::Csi);
    setState(S::SendDis);
}

void Receiver::sendDis(const std::string &line)
{
    if (IsConnect(line)) {
        SendCapabilityFrame(s, true);
    } else if (IsOk(line)) {
        FaxTicks::DelayMs(400);
        SendFrameReceive(s);
        ArmTimeout(s, 54);
        setState(S::CallerFrames);
    } else {
        ResetResponse(s);
    }
}

void Receiver::callerFrames(const std::string &line)
{
    if (IsConnect(line)) {
        ResetResponse(s);
    } else if (IsOk(line) && m.lastFrameFinal && IsCrp(m.lastFcf)) {
        // The caller could not read our DIS: send the identification again.
        setState(S::RepeatIdentification);
    } else if (IsOk(line) && m.lastFrameFinal && IsEom(m.lastFcf) && r.endOfMessage) {
        // EOM again: our MCF to it got lost. Confirm the page once more; phase B follows again.
        SendFrameTransmit(s);
        setState(S::SendMcf);
    } else if (IsOk(line) && m.lastFrameFinal) {
        if (s.options & FaxOption::SoftwareFlow)
            s.port->setFlow(TVfComPort::Flow::SoftwareReceive);
        SendModulationCommand(s, "AT+FRM=" + m.modulation);
        m.eventTimer.arm(m.responseTimeout);
        setState(S::TrainingCarrier);
    } else if (IsOk(line)) {
        SendFrameReceive(s);
    } else {
        IgnoreLine(s);
    }
}

// No DCS after the identification: CSI and DIS once more, up to three times.
void Receiver::repeatIdentification()
{
    if (++m.repeatCount > 3) {
        fail(FaxError::FatalTimeout);
        return;
    }
    SendModemCommand(s, "AT\r");
    setState(S::IdentifyAgain);
}

void Receiver::identifyAgain()
{
    SendFrameTransmit(s);
    setState(S::SendCsi);
}

void Receiver::trainingCarrier(const std::string &line)
{
    if (!ExpectAnswer(s, line, "CONNECT"))
        return;
    s.pageBytesDone = 0;
    m.nonZeroCount = 0;
    r.training = TrainingCounter{};
    m.eventTimer.arm(m.responseTimeout);
    ArmTimeout(s, m.responseTimeout + 1);
    setState(S::TrainingCheck);
}

void Receiver::trainingCheck(Event event)
{
    if (event == Event::Data) {
        const TrainingCounter::Result result = ReceiveTrainingCheck(s, r.training);
        if (result == TrainingCounter::Result::Good) {
            ResetResponse(s);
            setState(S::TrainingEnd);
            return;
        }
        if (result == TrainingCounter::Result::Failed) {
            SendFrameTransmit(s);
            setState(S::SendFtt);
            return;
        }
    }
    if (m.eventTimer.expired())
        setState(S::Error); // no error code: the caller tries again or gives up
    else if (event == Event::Timeout)
        ArmTimeout(s, 2);
}

void Receiver::sendFtt(const std::string &line)
{
    if (IsConnect(line)) {
        SendShortFrame(s, Fcf::Ftt);
        if (m.modulation == "24")
            fail(FaxError::TrainingFailed);
        else
            ResetResponse(s);
    } else if (IsOk(line)) {
        SendFrameReceive(s);
        setState(S::CallerFrames);
    } else {
        ResetResponse(s);
    }
}

void Receiver::trainingEnd(const std::string &line)
{
    if (!ExpectAnswer(s, line, "RRIER"))
        return;
    if (s.options & FaxOption::SoftwareFlow)
        s.port->setFlow(TVfComPort::Flow::Hardware);
    FaxTicks::DelayMs(20);
    SendFrameTransmit(s);
    setState(S::SendCfr);
}

void Receiver::sendCfr(const std::string &line)
{
    if (IsConnect(line)) {
        if (s.options & FaxOption::SoftwareFlow)
            s.port->setFlow(TVfComPort::Flow::SoftwareReceive);
        SendShortFrame(s, Fcf::Cfr);
    } else if (IsOk(line)) {
        SendModulationCommand(s, "AT+FRM=" + PageModulation(m));
        setState(S::PageCarrier);
        if (r.file.isOpen())
            return; // trained again within the call (lost CFR, EOM): accepted already
        switch (AskAcceptFax(s)) {
        case FaxAnswer::Yes:
            accepted();
            break;
        case FaxAnswer::No:
            rejected(false);
            break;
        case FaxAnswer::Missing:
            fail(MissingAnswerError(s));
            break;
        }
    } else {
        ResetResponse(s);
    }
}

void Receiver::pageCarrier(const std::string &line)
{
    if (Contains(line, "ERROR")) {
        // +FCERROR: frames instead of the page. The caller missed our CFR or MCF and repeats
        // its DCS or post-page command; read it and answer again.
        SendFrameReceive(s);
        setState(S::PostPageMessage);
        return;
    }
    if (!ExpectAnswer(s, line, "CONNECT"))
        return;
    r.pageConfirmed = false;
    s.progress = FaxStatus::GettingConnectionParams;
    setStatusDue();
    setState(S::PageStart);
}

void Receiver::pageCarrierGone(const std::string &line)
{
    if (!ExpectAnswer(s, line, "RRIER"))
        return;
    SendFrameReceive(s);
    setState(S::PostPageMessage);
}

void Receiver::postPageMessage(const std::string &line)
{
    if (IsConnect(line)) {
        ResetResponse(s);
    } else if (IsOk(line) && m.lastFrameFinal && IsDcs(m.lastFcf)) {
        callerFrames(line); // a repeated DCS: train again
    } else if (IsOk(line) && m.lastFrameFinal && (IsCrp(m.lastFcf) || r.pageConfirmed)) {
        // CRP, or the post-page command again after our MCF got lost: the page is stored,
        // confirm it once more.
        if (!IsCrp(m.lastFcf)) {
            r.endOfMessage = IsEom(m.lastFcf);
            r.morePages = IsMps(m.lastFcf) || r.endOfMessage;
        }
        SendFrameTransmit(s);
        setState(S::SendMcf);
    } else if (IsOk(line) && m.lastFrameFinal) {
        r.endOfMessage = IsEom(m.lastFcf);
        r.morePages = IsMps(m.lastFcf) || r.endOfMessage;
        s.progress = FaxStatus::GettingEndOfPage;
        setStatusDue();
        setState(S::FinishPage);
    } else if (IsOk(line) || Contains(line, "NO CARRIER")) {
        // NO CARRIER: a carrier without a frame, the command lost on the line. The caller
        // repeats it when our answer does not come; listen for it.
        SendFrameReceive(s);
    } else {
        IgnoreLine(s);
    }
}

void Receiver::finishPage()
{
    if (const int rc = finishReceivedPage()) {
        fail(rc);
        return;
    }
    // Too many damaged lines: RTN asks the caller to train again and send the page once more.
    // The damaged copy stays in the file until then (see pageStart).
    r.pageRejected = r.input.page.tooDamaged(m.fine);
    SendFrameTransmit(s);
    s.progress = FaxStatus::GettingEndOfDocument;
    setStatusDue();
    setState(S::SendMcf);
}

void Receiver::sendMcf(const std::string &line)
{
    if (IsConnect(line)) {
        SendShortFrame(s, r.pageRejected ? Fcf::Rtn : Fcf::Mcf);
        r.pageConfirmed = !r.pageRejected;
    } else if (IsOk(line)) {
        if (r.pageRejected) {
            // The caller answers RTN with a new DCS and training, or hangs up; a post-page
            // command repeated because our RTN got lost is answered again the same way.
            SendFrameReceive(s);
            setState(S::PostPageMessage);
        } else if (r.endOfMessage) {
            // EOM: back to phase B; the caller waits for our identification and DIS again.
            r.pageBoundary = 2;
            FaxTicks::DelayMs(200);
            SendFrameTransmit(s);
            m.repeatCount = 0;
            setState(S::SendCsi);
        } else if (r.morePages) {
            // The page capture starts at the page's CONNECT, not before: a repeated post-page
            // command (+FCERROR) then never ends up in the page.
            SendModulationCommand(s, "AT+FRM=" + PageModulation(m));
            r.pageBoundary = 2;
            setState(S::PageCarrier);
        } else {
            FaxTicks::DelayMs(200);
            SendFrameReceive(s);
            if (r.file.isOpen())
                closeFile(FaxLog::ReceiveFinished);
            s.progress = FaxStatus::GettingHangup;
            setStatusDue();
            setState(S::WaitDcn);
        }
    } else {
        ResetResponse(s);
    }
}

// Waits for the caller's DCN: the end of the call, not an error. False while nothing complete
// has come.
bool Receiver::waitDcn()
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
            if (IsOk(m.response) && m.lastFrameFinal && (m.lastFcf | 1) == Fcf::Eop) {
                // Our MCF got lost and the caller asks again: confirm the last page once more.
                SendFrameTransmit(s);
                setState(S::SendMcf);
            } else if (IsOk(m.response) && m.lastFrameFinal) {
                SendModemCommand(s, "ATH");
                setState(S::HangingUp);
            } else if (IsOk(m.response)) {
                SendFrameReceive(s);
            } else {
                IgnoreLine(s);
            }
            return true;
        }
    }
    return false;
}

void Receiver::hangingUp(const std::string &line)
{
    if (!ExpectAnswer(s, line, "OK"))
        return;
    s.progress = FaxStatus::GotHangupCode;
    setStatusDue();
    setState(S::CallDone);
}
