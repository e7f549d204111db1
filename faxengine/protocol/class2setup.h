#pragma once

#include <QtGlobal>

#include <optional>
#include <span>
#include <string>

struct FaxSession;

// The chain of set-up commands a Class 2 or 2.0 modem gets before a call, after its
// select-class command. Both directions run it from a table: each step waits for "OK" to the
// command before it, sends its own command and names the next state, which may differ between
// Class 2 and Class 2.0. Both get AT+FLO=2 (a Class 2 modem left at its default flow control
// overruns the port); only 2.0 modems get AT+FNR.

enum class Class2SetupCommand {
    None, // the chain ends here
    LocalId, // the local identifier: AT+FLID="STATION"
    FlowControl, // AT+FLO=2
    Reporting, // AT+FNR=1,1,1,0
    TransmitCapabilities, // AT+FDIS=vr,br,wd,2,df,ec,0,0 for the page about to go
    ReceiveCapabilities, // AT+FDCC=1,br,0,2,0,ec,0,0
};

template <typename State>
struct Class2SetupStep
{
    State state; // waits for "OK" to the command before
    Class2SetupCommand command; // sent on that "OK"
    State nextClass2;
    State nextClass20;
};

void SendClass2SetupCommand(FaxSession &session, Class2SetupCommand command);
// The local-identifier command with the session's StationID.
std::string Class2LocalIdCommand(const FaxSession &session);

// Runs the chain's step for `state` on a modem answer: on "OK" sends the step's command and
// gives the next state; anything else ends the chain (no value), which the caller reports.
template <typename State>
std::optional<State> RunClass2SetupStep(FaxSession &session,
                                        std::span<const Class2SetupStep<State>> chain, State state,
                                        bool ok, bool class20)
{
    for (const Class2SetupStep<State> &step : chain) {
        if (step.state != state)
            continue;
        if (!ok)
            return std::nullopt;
        SendClass2SetupCommand(session, step.command);
        return class20 ? step.nextClass20 : step.nextClass2;
    }
    Q_ASSERT_X(false, "RunClass2SetupStep", "a state outside the chain");
    return std::nullopt;
}
