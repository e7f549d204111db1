/*
 * Carries the Class 1 frame exchange over the session's port. The sending functions write a frame
 * piece by piece, start, FCF, field and end, using the field builders of class1frames.
 * CollectFrameOrLine works the other way: it feeds port characters to the collector until a text
 * line or a frame is complete, parses frames into the session and turns failures into the error
 * state. The training check has its own pair, SendTrainingCheck and ReceiveTrainingCheck, since it
 * is plain data rather than a frame.
 */
#include "faxengine/class1link.h"

#include "faxengine/faxcodes.h"
#include "faxengine/faxsession.h"
#include "faxengine/modemlayer.h"
#include "faxengine/vfcomport.h"

#include <cstdlib>

void SendFrameStart(FaxSession &s, bool final)
{
    FaxTicks::DelayMs(20);
    s.port->putChar(char(0xFF));
    s.port->putChar(char(final ? 0x13 : 0x03));
}

void SendFrameEnd(FaxSession &s)
{
    s.port->putChar(0x10);
    s.port->putChar(0x03);
}

void SendShortFrame(FaxSession &s, unsigned char fcf)
{
    SendFrameStart(s, true);
    s.port->putChar(char(fcf));
    SendFrameEnd(s);
}

// Sent as non-final: the station must follow it with a final frame, such as the one from
// SendCapabilityFrame.
void SendIdentifierFrame(FaxSession &s, unsigned char fcf)
{
    SendFrameStart(s, false);
    s.port->putChar(char(fcf));
    s.port->putString(
            QByteArray::fromStdString(IdentifierFif(s.stationId.toLatin1().toStdString())));
    SendFrameEnd(s);
}

void SendCapabilityFrame(FaxSession &s, bool isDis)
{
    // Set before the DCS goes out, so that the record agrees with the speed the DCS announces,
    // also after StepDownSpeed has lowered the index.
    if (!isDis)
        s.modem.modulation = SpeedModulation(s.modem.speedIndex);
    SendFrameStart(s, true);
    s.port->putChar(char(isDis ? Fcf::Dis : Fcf::Dcs));
    s.port->putString(QByteArray::fromStdString(CapabilityFif(s.modem, isDis)));
    SendFrameEnd(s);
}

bool SendTrainingCheck(FaxSession &s)
{
    const int bps = SpeedBps(s.modem.speedIndex);
    QByteArray check(TrainingCheckBytes(bps), '\0');
    // The data is nothing but zeros, so no DLE can occur in it and the first one marks the end.
    check += "\x10\x03";
    return s.port->putString(check) == 0;
}

// Returns at the first complete item and leaves later characters in the port for the next call.
// None means that input ran out, or that a command was repeated, and the state should simply wait
// on.
Class1Item CollectFrameOrLine(FaxSession &s, Class1Expect expect)
{
    ModemData &m = s.modem;
    while (s.port->charReady()) {
        switch (CollectFrameOrLineChar(m, s.port->getChar())) {
        case CollectedItem::None:
            continue;
        case CollectedItem::Line: {
            const std::string &line = m.response;
            if (Contains(line, "ERROR") && !expect.errorLine) {
                // A garbled frame, a carrier we did not ask for (+FCERROR) or a command the modem
                // could not take: listen or ask again, as T.30 and T.31 do, before giving up.
                if (s.faxClass == fcClass1 && RepeatLastCommand(s))
                    return Class1Item::None;
                // Listening that never brought a frame: the command awaited did not come.
                ReportError(s,
                            ListensForFrames(s) ? FaxError::FatalTimeout
                                                : FaxError::BadModemResponse);
                SetSessionState(s, s.errorState);
                return Class1Item::Error;
            }
            const std::string &hangup = m.class2.hangup;
            // With no hang-up text set there is nothing to compare, so the line goes to the state
            // as an ordinary one.
            if (!hangup.empty() && Contains(line, hangup.c_str())) {
                m.hangupCode = HangupCodeOf(line);
                if (!expect.hangupReport) {
                    ReportError(s, FaxError::MidSessionFailure);
                    SetSessionState(s, s.errorState);
                    return Class1Item::Error;
                }
            }
            return Class1Item::Line;
        }
        case CollectedItem::Frame: {
            // ParseFrame works on a std::string, so the id is converted there and back; progress
            // is passed by reference and changes in the session directly.
            std::string remoteId = s.remoteId.toLatin1().toStdString();
            const FrameOutcome outcome = ParseFrame(m, remoteId, s.progress);
            s.remoteId = QString::fromLatin1(remoteId.data(), qsizetype(remoteId.size()));
            // Only ever set here, so a later frame without a retrain request does not wipe out an
            // earlier one.
            if (outcome.retrain)
                m.retrain = true;
            if (outcome.rearm)
                ResetResponse(s);
            if (outcome.error != 0) {
                ReportError(s, outcome.error);
                SetSessionState(s, s.errorState);
                return Class1Item::Error;
            }
            return Class1Item::Frame;
        }
        }
    }
    return Class1Item::None;
}

// Can be called repeatedly for one check, as the counter carries the state between calls;
// nonZeroCount is brought up to date on either way out.
TrainingCounter::Result ReceiveTrainingCheck(FaxSession &s, TrainingCounter &counter)
{
    while (s.port->charReady()) {
        const auto byte = static_cast<unsigned char>(s.port->getChar());
        const TrainingCounter::Result result = counter.feed(byte);
        if (result != TrainingCounter::Result::More) {
            s.modem.nonZeroCount = static_cast<int>(counter.nonZero);
            return result;
        }
        // After a DLE the next byte decides whether the check is over, so it gets a moment to
        // arrive before the loop finds the port empty.
        if (counter.afterDle)
            FaxTicks::DelayMs(10);
    }
    s.modem.nonZeroCount = static_cast<int>(counter.nonZero);
    return TrainingCounter::Result::More;
}
