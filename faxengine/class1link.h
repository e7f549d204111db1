#pragma once

#include "faxengine/class1frames.h"
#include "faxengine/responsecollector.h"

struct FaxSession;

// Class 1 frames and the training check on the session's port.

void SendFrameStart(FaxSession &session, bool final); // 20 ms pause, FF, control
void SendFrameEnd(FaxSession &session); // DLE ETX
void SendShortFrame(FaxSession &session, unsigned char fcf);
// TSI in a transmit session, CSI in a receive session.
void SendIdentifierFrame(FaxSession &session, unsigned char fcf);
// DIS or DCS; sending DCS also sets the session's modulation from the speed index.
void SendCapabilityFrame(FaxSession &session, bool isDis);
// The zero bytes of the speed and DLE ETX; false when the output buffer cannot take them.
bool SendTrainingCheck(FaxSession &session);

enum class Class1Item { None, Line, Frame, Error };
// Which answers the calling state expects, so that they are not taken as failures.
struct Class1Expect
{
    bool errorLine = false; // an "ERROR" line goes to the state (post-page answers)
    bool hangupReport = false; // the hang-up report goes to the state
};
// Reads what the modem sent until a line or frame is complete. A line is left in
// modem.response; a frame is parsed at once. Error means the session was sent to its error state
// (the error is reported).
Class1Item CollectFrameOrLine(FaxSession &session, Class1Expect expect = {});

// Reads training-check bytes into the counter until DLE ETX (Good or Failed) or no more input.
TrainingCounter::Result ReceiveTrainingCheck(FaxSession &session, TrainingCounter &counter);
