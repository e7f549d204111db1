#pragma once

#include "faxengine/protocol/statetable.h"

#include <array>

// The states of the receive machine. The numbers are the machine's own state numbers; they stay
// stable because traces, logs and tests of users' calls refer to them. There are no states 6
// and 17.
enum class ReceiveState : int {
    NewCall = 1,
    Class1Select = 2, // OK to AT+FCLASS=1
    Class2Select = 3, // OK to the select-class command: the set-up chain follows
    Class2Capabilities = 4,
    Class2FlowControl = 5,
    Class2SetupDone = 7,
    WaitForCall = 8, // rings
    Answer = 9,
    SendCsi = 10,
    SendDis = 11,
    CallerFrames = 12, // TSI and DCS
    RepeatIdentification = 13,
    IdentifyAgain = 14,
    TrainingCarrier = 15,
    TrainingCheck = 16,
    SendFtt = 18,
    TrainingEnd = 19,
    SendCfr = 20,
    PageCarrier = 21,
    Class2Connection = 22,
    Class2Negotiation = 23,
    Class2PageCarrier = 24,
    PageStart = 25,
    PageData = 26,
    PageCarrierGone = 27,
    PostPageMessage = 28,
    FinishPage = 29,
    SendMcf = 30,
    WaitDcn = 31,
    HangingUp = 32,
    Class2PostPage = 33,
    Class2HangUp = 34,
    CallDone = 35,
    Error = 36,
    Done = 37,
};

// What the event entry does around a state.
struct ReceiveStateInfo
{
    ReceiveState state;
    const char *name;
    bool waitsForLine; // modem output is collected into lines (and Class 1 frames) first;
                       // a time-out goes through the common time-out rule
    bool waitsForEvent; // after it ran, the machine waits for the next event
    bool goesOnAtOnce; // after it ran, the next state runs in the same call
};

namespace ReceiveStates {

using S = ReceiveState;
constexpr ReceiveStateInfo Unused{ S(0), "", false, false, false };

// Indexed by state number.
constexpr std::array<ReceiveStateInfo, 38> Table{ {
        Unused,
        { S::NewCall, "NewCall", false, false, true },
        { S::Class1Select, "Class1Select", true, false, false },
        { S::Class2Select, "Class2Select", true, false, false },
        { S::Class2Capabilities, "Class2Capabilities", true, false, false },
        { S::Class2FlowControl, "Class2FlowControl", true, false, false },
        Unused,
        { S::Class2SetupDone, "Class2SetupDone", true, false, false },
        { S::WaitForCall, "WaitForCall", true, false, false },
        { S::Answer, "Answer", false, false, true },
        { S::SendCsi, "SendCsi", true, false, false },
        { S::SendDis, "SendDis", true, false, false },
        { S::CallerFrames, "CallerFrames", true, false, false },
        { S::RepeatIdentification, "RepeatIdentification", false, true, false },
        { S::IdentifyAgain, "IdentifyAgain", false, true, false },
        { S::TrainingCarrier, "TrainingCarrier", true, false, false },
        { S::TrainingCheck, "TrainingCheck", false, false, false },
        Unused,
        { S::SendFtt, "SendFtt", true, false, false },
        { S::TrainingEnd, "TrainingEnd", true, false, false },
        { S::SendCfr, "SendCfr", true, false, false },
        { S::PageCarrier, "PageCarrier", true, false, false },
        { S::Class2Connection, "Class2Connection", true, false, false },
        { S::Class2Negotiation, "Class2Negotiation", true, false, false },
        { S::Class2PageCarrier, "Class2PageCarrier", true, false, false },
        { S::PageStart, "PageStart", false, false, true },
        { S::PageData, "PageData", false, false, false },
        { S::PageCarrierGone, "PageCarrierGone", true, false, false },
        { S::PostPageMessage, "PostPageMessage", true, false, false },
        { S::FinishPage, "FinishPage", false, true, false },
        { S::SendMcf, "SendMcf", true, false, false },
        { S::WaitDcn, "WaitDcn", true, false, false },
        { S::HangingUp, "HangingUp", true, false, false },
        { S::Class2PostPage, "Class2PostPage", true, false, false },
        { S::Class2HangUp, "Class2HangUp", true, false, false },
        { S::CallDone, "CallDone", false, false, true },
        { S::Error, "Error", false, false, true },
        { S::Done, "Done", false, true, false },
} };

static_assert(StateNumbersMatch(Table), "every state sits at its own number");

constexpr const ReceiveStateInfo &Info(ReceiveState state)
{
    return Table[static_cast<std::size_t>(state)];
}

// The name of a state number for the port's dispatch log.
constexpr const char *Name(int number)
{
    return StateName(Table, number);
}

} // namespace ReceiveStates
