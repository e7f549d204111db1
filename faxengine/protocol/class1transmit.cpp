#include "faxengine/protocol/transmitter.h"

#include "faxengine/class1link.h"
#include "faxengine/faxcodes.h"
#include "faxengine/modemlayer.h"
#include "faxengine/protocol/faxpagetext.h"
#include "faxengine/responsecollector.h"
#include "faxengine/vfcomport.h"

// Class 1 transmit: the engine runs T.30 itself with the frames of class1link. After dialling
// it takes the called station's identification, sends TSI and DCS, trains, and after every page
// sends MPS or EOP and reads the answer; at the end DCN and on hook.

namespace {

using S = TransmitState;

constexpr unsigned char Rtp = 0xCC; // retrain positive: page taken, train again

bool IsOk(const std::string &line)
{
    return Contains(line, "OK");
}
bool IsConnect(const std::string &line)
{
    return Contains(line, "CONNECT");
}

} // namespace

// FTT or RTN: train again one speed lower.
void Transmitter::retrain()
{
    m.retrain = false;
    if (StepDownSpeed(m)) {
        SendFrameTransmit(s);
        setState(S::SendDcs);
    } else {
        fail(FaxError::TrainingFailed);
    }
}

// T.30's T4: the time a command waits for its response before it is sent again.
constexpr int ResponseWaitTicks = 54;
// DCS and training are sent at most this many times more when no answer comes.
constexpr int TrainingRepeatLimit = 3;

// Neither CFR nor FTT: DCS and the training went astray; send both again.
void Transmitter::repeatTraining(bool abortReception)
{
    if (++t.trainingRepeats > TrainingRepeatLimit) {
        fail(FaxError::FatalTimeout);
        return;
    }
    if (abortReception) {
        s.port->putChar(' '); // ends the modem's frame reception
        FaxTicks::DelayMs(100);
    }
    SendFrameTransmit(s);
    setState(S::SendDcs);
}

// The receiver answered our post-page command with DIS: it never got the command, gave up
// waiting and started over, so the page it saw does not count. Negotiate and train again, then
// send the same page once more.
void Transmitter::sendPageAgain()
{
    if (++t.retransmissions > t.retransmissionLimit) {
        fail(FaxError::PageEndFailure);
        return;
    }
    if (const int rc = rewindCurrentPage()) {
        fail(rc);
        return;
    }
    s.pageBytesDone = 0;
    s.progress = FaxStatus::ErrorSendingPage;
    setStatusDue();
    t.trainingRepeats = 0;
    SendFrameTransmit(s);
    setState(S::SendDcs);
}

void Transmitter::class1Timeout()
{
    if (state() == S::TrainingAnswer) {
        repeatTraining(true);
    } else if (state() == S::PostPageResponse) {
        // Ends the modem's frame reception; the post-page message goes out again.
        s.port->putChar(' ');
        setState(S::PostPage);
    } else {
        Q_ASSERT(state() == S::HangingUp);
        HangUpTransmit(s);
        setState(S::FaxSent);
    }
}

void Transmitter::class1Select(const std::string &line)
{
    if (IsOk(line))
        setState(S::Dial);
    else
        fail(FaxError::InitFailed);
}

void Transmitter::class1Answer(const std::string &line)
{
    if (IsConnect(line)) {
        ResetResponse(s); // frames follow
    } else if (IsOk(line)) {
        if (m.lastFrameFinal) {
            FaxTicks::DelayMs(200);
            SendFrameTransmit(s);
            setState(S::SendTsi);
        } else {
            SendFrameReceive(s);
        }
    } else if (!dialFailure(line)) {
        if (Contains(line, "RRIER"))
            fail(FaxError::NoConnection);
        else
            IgnoreLine(s);
    }
}

void Transmitter::sendTsi(const std::string &line)
{
    if (!ExpectAnswer(s, line, "CONNECT"))
        return;
    SendIdentifierFrame(s, Fcf::Tsi);
    setState(S::SendDcs);
}

void Transmitter::sendDcs(const std::string &line)
{
    if (!ExpectAnswer(s, line, "CONNECT"))
        return;
    SendCapabilityFrame(s, false);
    setState(S::TrainingModulation);
}

void Transmitter::trainingModulation(const std::string &line)
{
    if (!ExpectAnswer(s, line, "OK"))
        return;
    SendModulationCommand(s, "AT+FTM=" + m.modulation);
    setState(S::TrainingCheck);
}

void Transmitter::trainingCheck(const std::string &line)
{
    if (!ExpectAnswer(s, line, "CONNECT"))
        return;
    if (s.options & FaxOption::SoftwareFlow)
        s.port->setFlow(TVfComPort::Flow::SoftwareTransmit);
    SendTrainingCheck(s);
    ResetResponse(s);
    setState(S::TrainingSent);
}

void Transmitter::trainingSent(const std::string &line)
{
    if (!ExpectAnswer(s, line, "OK"))
        return;
    if (s.options & FaxOption::SoftwareFlow)
        s.port->setFlow(TVfComPort::Flow::Hardware);
    FaxTicks::DelayMs(200);
    SendFrameReceive(s);
    ArmTimeout(s, ResponseWaitTicks);
    m.cfrSeen = false;
    setState(S::TrainingAnswer);
}

void Transmitter::trainingAnswer(const std::string &line)
{
    if (IsOk(line) && m.lastFrameFinal) {
        FaxTicks::DelayMs(200);
        if (m.cfrSeen) {
            t.trainingRepeats = 0;
            SendModulationCommand(s, "AT+FTM=" + PageModulation(m));
            m.lastFrameFinal = false;
            setState(S::PageCarrier);
        } else {
            SendFrameTransmit(s);
            setState(S::SendDcs);
        }
    } else if (IsOk(line)) {
        SendFrameReceive(s);
    } else if (Contains(line, "NO CARRIER")) {
        // A carrier came but no frame in it: the answer was lost on the line. Send DCS and the
        // training again now; waiting out the long response time would let the receiver give up.
        repeatTraining(false);
    } else {
        IgnoreLine(s);
    }
}

void Transmitter::pageCarrier(const std::string &line)
{
    if (!ExpectAnswer(s, line, "CONNECT"))
        return;
    ArmTimeout(s, 18);
    setState(S::WaitXon);
}

void Transmitter::class1PageEnd(const std::string &line)
{
    if (!ExpectAnswer(s, line, "OK"))
        return;
    m.repeatCount = 0;
    s.progress = FaxStatus::SendingEop;
    setState(S::PostPage);
}

void Transmitter::postPage()
{
    if (++m.repeatCount < 4) {
        FaxTicks::DelayMs(500);
        SendFrameTransmit(s);
        setState(S::PostPageCommand);
    } else {
        fail(FaxError::FatalTimeout);
    }
}

void Transmitter::postPageCommand(const std::string &line)
{
    if (Contains(line, "ERROR")) {
        setState(S::PostPage); // the modem did not take AT+FTH: the next try counts as a repeat
        return;
    }
    if (!ExpectAnswer(s, line, "CONNECT"))
        return;
    SendShortFrame(s, morePagesFollow() ? Fcf::Mps : Fcf::Eop);
    setState(S::PostPageSent);
}

void Transmitter::postPageSent(const std::string &line)
{
    if (!ExpectAnswer(s, line, "OK"))
        return;
    FaxTicks::DelayMs(200);
    SendFrameReceive(s);
    ArmTimeout(s, ResponseWaitTicks);
    t.connectSeen = false;
    setState(S::PostPageResponse);
}

void Transmitter::postPageResponse(const std::string &line)
{
    if (IsConnect(line)) {
        t.connectSeen = true;
        ResetResponse(s);
    } else if (Contains(line, "ERROR") || Contains(line, "NO CARRIER")) {
        setState(S::PostPage); // the answer was garbled or lost: our command goes out again
    } else if (IsOk(line) && m.lastFrameFinal && Fcf::WithoutX(m.lastFcf) == Fcf::Crp) {
        setState(S::PostPage); // the receiver asks for our command again
    } else if (IsOk(line) && m.lastFrameFinal && Fcf::WithoutX(m.lastFcf) == Fcf::Dis) {
        sendPageAgain();
    } else if (IsOk(line) && m.lastFrameFinal) {
        const bool confirmed = m.lastFcf == Fcf::Mcf;
        if (!confirmed && m.lastFcf != Rtp) {
            ResetResponse(s);
            return;
        }
        if (!morePagesFollow()) {
            SendFrameTransmit(s);
            setState(S::SendDcn);
            return;
        }
        if (const int rc = advancePage()) {
            fail(rc);
            return;
        }
        if (confirmed) {
            SendModulationCommand(s, "AT+FTM=" + PageModulation(m));
            setState(S::PageCarrier);
        } else {
            SendFrameTransmit(s);
            setState(S::SendDcs);
        }
    } else if (IsOk(line)) {
        SendFrameReceive(s);
    } else {
        IgnoreLine(s);
    }
}

void Transmitter::sendDcn(const std::string &line)
{
    if (!ExpectAnswer(s, line, "CONNECT"))
        return;
    SendShortFrame(s, Fcf::Dcn);
    setState(S::Disconnect);
}

void Transmitter::disconnect(const std::string &line)
{
    if (!ExpectAnswer(s, line, "OK"))
        return;
    SendModemCommand(s, "ATH");
    ArmTimeout(s, 26);
    setState(S::HangingUp);
}

void Transmitter::hangingUp(const std::string &line)
{
    if (ExpectAnswer(s, line, "OK"))
        setState(S::FaxSent);
}
