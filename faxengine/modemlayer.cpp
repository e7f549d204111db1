/*
 * Drives the modem with AT commands through the session's port: it sends a command, gathers the
 * reply line by line and builds the longer sequences for set-up, class and speed queries, baud
 * switching and hanging up from these steps. Synchronous waits pump Qt and port events themselves
 * while trigger dispatch is suspended, and they end early when a cancel is pending. The reply text
 * is left in s.modem.response, where the next command overwrites it.
 */
#include "faxengine/modemlayer.h"

#include "faxengine/faxcodes.h"
#include "faxengine/faxsession.h"
#include "faxengine/responsecollector.h"
#include "faxengine/vfcomport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace {

// Suspends trigger dispatch for the life of a synchronous wait.
class DispatchPause
{
public:
    explicit DispatchPause(FaxSession &s) : m_s(s) { m_s.port->suspendDispatch(); }
    ~DispatchPause()
    {
        m_s.port->resumeDispatch();
        // Being in the destructor, this runs on every return path of a wait, and only after
        // dispatch has been resumed.
        RedeliverPendingCancel(m_s);
    }
    DispatchPause(const DispatchPause &) = delete;
    DispatchPause &operator=(const DispatchPause &) = delete;

private:
    FaxSession &m_s;
};

void SendCommandText(FaxSession &s, int pauseMs, const std::string &text)
{
    FaxTicks::DelayMs(pauseMs);
    for (const char c : text)
        s.port->putChar(c);
    s.port->putChar('\r');
    // Reset after the last character, so that leftovers of an earlier line are dropped and the
    // time limit counts from the end of the command.
    ResetResponse(s);
    s.modem.lastCommand = text;
    s.modem.commandRepeats = 0;
}

// Collects one line within the event timer; false on expiry or cancel.
bool WaitForLine(FaxSession &s)
{
    for (;;) {
        // Input is tried before the limits are checked, so a line that is already waiting is
        // returned even if the timer has just run out.
        if (CollectModemLine(s))
            return true;
        if (s.cancelPending || s.modem.eventTimer.expired())
            return false;
        PumpEngineEvents(s);
        if (!s.port->charReady())
            QThread::msleep(2);
    }
}

void DrainInput(FaxSession &s)
{
    while (s.port->charReady())
        s.port->getChar();
}

} // namespace

void PumpEngineEvents(FaxSession &s)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    s.port->processPortEvents();
}

bool WaitForAnswer(FaxSession &s, int limitMs, const std::function<bool()> &answered)
{
    DispatchPause pause(s);
    QElapsedTimer clock;
    clock.start();
    while (!answered()) {
        if (s.cancelPending || clock.elapsed() >= limitMs)
            return false;
        PumpEngineEvents(s);
        QThread::msleep(5);
    }
    return true;
}

void ResetResponse(FaxSession &s)
{
    IgnoreLine(s);
    if (s.timeoutTimer > 0)
        ArmTimeout(s, s.modem.responseTimeout);
    s.modem.eventTimer.arm(s.modem.responseTimeout);
}

bool RepeatLastCommand(FaxSession &s)
{
    ModemData &m = s.modem;
    // Frame reception is asked for again more often: a noisy line garbles a frame every time the
    // caller repeats it (three times, T.30 says) and each costs one try. Any other command is
    // tried three times more. A modem that has left the call answers ERROR at once, every time:
    // the bound ends that too.
    const bool frames = ListensForFrames(s);
    if (m.lastCommand.empty() || m.commandRepeats >= (frames ? 10 : 3))
        return false;
    // SendCommandText sets the counter to 0, so the new count is worked out before the call and
    // written back after it. For an ordinary command it goes 1, 2, 3, and the fourth request is
    // refused.
    const int repeats = m.commandRepeats + 1;
    SendCommandText(s, 40, std::string(m.lastCommand));
    m.commandRepeats = repeats;
    return true;
}

bool ListensForFrames(const FaxSession &s)
{
    // Must match the text in SendFrameReceive exactly, or frame reception would get 3 repeats
    // instead of 10.
    return s.modem.lastCommand == "AT+FRH=3";
}

void SendModemCommand(FaxSession &s, const std::string &text)
{
    SendCommandText(s, 100, text);
}

void SendModulationCommand(FaxSession &s, const std::string &text)
{
    SendCommandText(s, 40, text);
}

void SendFrameReceive(FaxSession &s)
{
    SendCommandText(s, 40, "AT+FRH=3");
}

void SendFrameTransmit(FaxSession &s)
{
    SendCommandText(s, 40, "AT+FTH=3");
}

void IgnoreLine(FaxSession &s)
{
    s.modem.response.clear();
    s.modem.responseComplete = false;
    s.modem.lineEndMatch = 0;
    s.modem.frameEndMatch = 0;
}

bool ExpectAnswer(FaxSession &s, const std::string &line, const char *answer)
{
    if (Contains(line, answer))
        return true;
    IgnoreLine(s);
    return false;
}

bool CollectModemLine(FaxSession &s)
{
    while (s.port->charReady()) {
        if (CollectLineChar(s.modem, s.port->getChar()))
            return true;
    }
    return false;
}

bool CommandAndWait(FaxSession &s, const std::string &command)
{
    SendModemCommand(s, command);
    DispatchPause pause(s);
    CommandAnswer answer(command);
    CommandAnswer::Verdict verdict = CommandAnswer::Verdict::Waiting;
    // The timer is not restarted between lines, so the whole answer shares one responseTimeout:
    // the default 182 ticks of 55 ms are about 10 seconds.
    while (verdict == CommandAnswer::Verdict::Waiting && WaitForLine(s)) {
        const std::string line = s.modem.response;
        s.modem.response.clear();
        verdict = answer.line(line);
    }
    s.modem.response = verdict == CommandAnswer::Verdict::Failed ? std::string() : answer.answer();
    // Characters still waiting are dropped so that they are not taken for the reply to the next
    // command.
    DrainInput(s);
    return verdict == CommandAnswer::Verdict::Answered;
}

void ResetModemByDTR(FaxSession &s)
{
    TVfComPort &port = *s.port;
    port.flushOutBuffer();
    port.flushInBuffer();
    port.setDTR(false);
    port.setRTS(false);
    FaxTicks::DelayMs(500);
    port.setDTR(true);
    port.setRTS(true);
    FaxTicks::DelayMs(500);
}

bool DetectFaxClasses(FaxSession &s, bool resetFirst, FaxClasses &classes)
{
    classes = FaxClasses{};
    if (resetFirst) {
        // The string is sent a second time if the first reply has no "OK"; after that the class
        // query goes ahead either way.
        for (int attempt = 0; attempt < 2; ++attempt) {
            ResetModemByDTR(s);
            if (!CommandAndWait(s, s.modem.initString))
                return false;
            if (Contains(s.modem.response, "OK"))
                break;
        }
    }
    if (!CommandAndWait(s, "AT+FCLASS=?"))
        return false;
    classes = ParseFaxClasses(s.modem.response);
    return true;
}

int InitializeModem(FaxSession &s)
{
    if (!s.modem.modemInit.empty() && !CommandAndWait(s, s.modem.modemInit))
        return FaxError::BadModemResponse;
    if (!CommandAndWait(s, s.modem.initString))
        return FaxError::BadModemResponse;
    s.modem.initialised = true;
    return 0;
}

void QueryClass1Speeds(FaxSession &s, bool transmit)
{
    if (!CommandAndWait(s, "AT+FCLASS=1"))
        return;
    ModemData &m = s.modem;
    m.localSpeeds.fill(false);
    // 2400 and 4800 bps are taken as given, because the list parser fills in the higher speeds
    // only. Without a list the index stays at 1, which is 2400 bps.
    m.localSpeeds[1] = m.localSpeeds[2] = true;
    m.speedIndex = 1;
    SendModemCommand(s, transmit ? "AT+FTM=?" : "AT+FRM=?");
    {
        DispatchPause pause(s);
        for (;;) {
            if (!WaitForLine(s))
                break;
            const std::string line = m.response;
            m.response.clear();
            ParseModulationList(m, line);
            if (m.eventTimer.expired())
                break;
            // After the first line, the next must come within 36 ticks, about 2 seconds, so a
            // modem that sends no final OK does not hold up the caller for the full response time.
            m.eventTimer.arm(36);
            if (Contains(line, "OK") || Contains(line, "ERROR"))
                break;
        }
        DrainInput(s);
    }
    if (!transmit)
        LimitSpeedToDesired(m);
}

void SetInitBaud(FaxSession &s, int baud)
{
    ModemData &m = s.modem;
    m.initBaud = baud;
    if (baud == 0)
        return;
    // Stored once: a second call would otherwise record the initialisation speed as the normal
    // one.
    if (m.normalBaud == 0)
        m.normalBaud = s.port->baud();
    s.port->setBaud(baud);
}

void SwitchToInitBaud(FaxSession &s)
{
    ModemData &m = s.modem;
    // InitBaud given while the port was closed: the speed the port runs at is the normal one.
    if (m.initBaud != 0 && m.normalBaud == 0)
        m.normalBaud = s.port->baud();
    if (m.initBaud != 0 && s.port->baud() == m.normalBaud) {
        FaxTicks::DelayMs(FaxTicks::ToMs(9));
        s.port->setBaud(m.initBaud);
    }
}

void SwitchToNormalBaud(FaxSession &s)
{
    const ModemData &m = s.modem;
    if (m.initBaud != 0 && s.port->baud() == m.initBaud && m.normalBaud != 0) {
        FaxTicks::DelayMs(FaxTicks::ToMs(9));
        s.port->setBaud(m.normalBaud);
    }
}

void HangUpTransmit(FaxSession &s)
{
    TVfComPort &port = *s.port;
    if (port.carrierDetect()) {
        // The modem takes "+++" as the escape to command mode only with silence on both sides of
        // it; without the pauses it would pass as data, and so would the ATH0 after it.
        FaxTicks::DelayMs(1000);
        port.putString("+++");
        FaxTicks::DelayMs(1000);
        SendModemCommand(s, "ATH0");
        FaxTicks::DelayMs(1000);
        port.flushOutBuffer();
        // A carrier still present means the command did not end the call, so DTR is dropped as a
        // last resort.
        if (port.carrierDetect())
            ResetModemByDTR(s);
    } else {
        SendModemCommand(s, "ATH0");
        FaxTicks::DelayMs(1000);
        port.flushOutBuffer();
    }
}

void HangUpReceive(FaxSession &s)
{
    TVfComPort &port = *s.port;
    // Unlike in HangUpTransmit, the DTR reset comes first, and the escape and ATH follow whatever
    // the carrier state is.
    ResetModemByDTR(s);
    FaxTicks::DelayMs(1000);
    port.putString("+++");
    FaxTicks::DelayMs(1000);
    SendModemCommand(s, "ATH");
    FaxTicks::DelayMs(1000);
    port.flushOutBuffer();
}
