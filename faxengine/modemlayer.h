#pragma once

#include "faxengine/modemdata.h"

#include <functional>
#include <string>

struct FaxSession;

// Talking to the modem on the session's port. The synchronous waits here run only the engine
// thread's own events and the port, with trigger dispatch suspended so that the state machine is
// not re-entered; a cancel request makes them give up at once.

// Waits 100 ms, sends the text and a carriage return, then ResetResponse.
void SendModemCommand(FaxSession &session, const std::string &text);
// The same with a 40 ms wait (AT+FTM=, AT+FRM= with a modulation).
void SendModulationCommand(FaxSession &session, const std::string &text);
void SendFrameReceive(FaxSession &session); // AT+FRH=3
void SendFrameTransmit(FaxSession &session); // AT+FTH=3
// Sends the last command once more after an ERROR or +FCERROR answer (frame reception: ten
// times; other commands: three times). False when it may not be repeated.
bool RepeatLastCommand(FaxSession &session);
// The last command asked for frame reception (AT+FRH=3).
bool ListensForFrames(const FaxSession &session);
// Empties the response, resets the matchers, arms the time-out and event timers.
void ResetResponse(FaxSession &session);
// Passes over a line the state does not wait for: empties the response and resets the matchers,
// but leaves the time-out running, so that a modem printing junk cannot keep a state alive.
void IgnoreLine(FaxSession &session);
// True when the modem's line holds `answer`; any other line is passed over (IgnoreLine).
bool ExpectAnswer(FaxSession &session, const std::string &line, const char *answer);
// Reads waiting characters until a line is complete (true; the line is modem.response).
bool CollectModemLine(FaxSession &session);
// Synchronous command: true when answered with "OK" or an information line and one more line.
// The answer (the information line when there was one) is left in modem.response.
bool CommandAndWait(FaxSession &session, const std::string &command);
void ResetModemByDTR(FaxSession &session);
// AT+FCLASS=? (after up to two resets with the default init string when asked); false when
// the modem does not answer.
bool DetectFaxClasses(FaxSession &session, bool resetFirst, FaxClasses &classes);
// The user and default initialisation strings; 0, or -8071 when either is not answered.
int InitializeModem(FaxSession &session);
void QueryClass1Speeds(FaxSession &session, bool transmit);
void SetInitBaud(FaxSession &session, int baud);
void SwitchToInitBaud(FaxSession &session);
void SwitchToNormalBaud(FaxSession &session);
void HangUpTransmit(FaxSession &session);
void HangUpReceive(FaxSession &session);

// Pumps the engine thread's events and the port once (used by every synchronous wait).
void PumpEngineEvents(FaxSession &session);
// Waits for an answer that another thread gives: the port keeps reading meanwhile (its events
// wait until the answer is in), and the engine thread's queued calls still run. True when
// `answered` turned true within limitMs; false at the limit or on a cancel.
bool WaitForAnswer(FaxSession &session, int limitMs, const std::function<bool()> &answered);
