#pragma once

#include "faxengine/protocol/statetable.h"

#include <array>

// The states of the transmit machine. The numbers are the machine's own state numbers; they stay
// stable because traces, logs and tests of users' calls refer to them. There is no state 33.
enum class TransmitState : int {
    NextFax = 1, // ask the component for the next fax
    Prepare = 2, // open the files, select the class
    Class1Select = 3, // OK to AT+FCLASS=1
    Class2Select = 4, // OK to the select-class command: the set-up chain follows
    Class2LocalId = 5,
    Class2FlowControl = 6,
    Class2Capabilities = 7,
    Class2CapabilitiesSet = 8,
    Dial = 9,
    RedialWait = 10,
    Class1Answer = 11, // the called station's identification frames
    SendTsi = 12,
    SendDcs = 13,
    TrainingModulation = 14,
    TrainingCheck = 15,
    TrainingSent = 16,
    TrainingAnswer = 17, // CFR or FTT
    PageCarrier = 18,
    Class2Answer = 19,
    Class2Negotiation = 20,
    WaitXon = 21,
    WaitOutputFree = 22,
    PageStart = 23, // blank lines and the header line
    Cover = 24,
    TextCover = 25,
    Page = 26,
    PageData = 27,
    PageSent = 28,
    Class1PageEnd = 29,
    PostPage = 30,
    PostPageCommand = 31,
    PostPageSent = 32,
    PostPageResponse = 34,
    SendDcn = 35,
    Disconnect = 36,
    HangingUp = 37,
    Class2PageEnd = 38,
    Class2EndOfPage = 39,
    Class2PageStatus = 40,
    Retransmit = 41,
    NextPage = 42,
    Class20PageStatus = 43,
    FaxSent = 44,
    NoMoreFaxes = 45,
    Error = 46,
    Done = 47,
};

// What the event entry does around a state.
struct TransmitStateInfo
{
    TransmitState state;
    const char *name;
    bool waitsForLine; // modem output is collected into lines (and Class 1 frames) first
    bool waitsForEvent; // after it ran, the machine waits for the next event
    bool ignoresTimeouts; // the common time-out rule does not apply; the state sees the event
};

namespace TransmitStates {

using S = TransmitState;
constexpr TransmitStateInfo Unused{ S(0), "", false, false, true };

// Indexed by state number.
constexpr std::array<TransmitStateInfo, 48> Table{ {
        Unused,
        { S::NextFax, "NextFax", false, false, true },
        { S::Prepare, "Prepare", false, false, true },
        { S::Class1Select, "Class1Select", true, false, false },
        { S::Class2Select, "Class2Select", true, false, false },
        { S::Class2LocalId, "Class2LocalId", true, false, false },
        { S::Class2FlowControl, "Class2FlowControl", true, false, false },
        { S::Class2Capabilities, "Class2Capabilities", true, false, false },
        { S::Class2CapabilitiesSet, "Class2CapabilitiesSet", true, false, false },
        { S::Dial, "Dial", false, false, true },
        { S::RedialWait, "RedialWait", false, true, true },
        { S::Class1Answer, "Class1Answer", true, false, false },
        { S::SendTsi, "SendTsi", true, false, false },
        { S::SendDcs, "SendDcs", true, false, false },
        { S::TrainingModulation, "TrainingModulation", true, false, false },
        { S::TrainingCheck, "TrainingCheck", true, false, false },
        { S::TrainingSent, "TrainingSent", true, false, false },
        { S::TrainingAnswer, "TrainingAnswer", true, false, false },
        { S::PageCarrier, "PageCarrier", true, false, false },
        { S::Class2Answer, "Class2Answer", true, false, false },
        { S::Class2Negotiation, "Class2Negotiation", true, false, false },
        { S::WaitXon, "WaitXon", false, true, true },
        { S::WaitOutputFree, "WaitOutputFree", false, true, true },
        { S::PageStart, "PageStart", false, false, true },
        { S::Cover, "Cover", false, false, true },
        { S::TextCover, "TextCover", false, true, true },
        { S::Page, "Page", false, false, true },
        { S::PageData, "PageData", false, true, true },
        { S::PageSent, "PageSent", false, true, true },
        { S::Class1PageEnd, "Class1PageEnd", true, false, false },
        { S::PostPage, "PostPage", false, false, true },
        { S::PostPageCommand, "PostPageCommand", true, false, false },
        { S::PostPageSent, "PostPageSent", true, false, false },
        Unused,
        { S::PostPageResponse, "PostPageResponse", true, false, false },
        { S::SendDcn, "SendDcn", true, false, false },
        { S::Disconnect, "Disconnect", true, false, false },
        { S::HangingUp, "HangingUp", true, false, false },
        { S::Class2PageEnd, "Class2PageEnd", false, false, true },
        { S::Class2EndOfPage, "Class2EndOfPage", true, false, false },
        { S::Class2PageStatus, "Class2PageStatus", true, false, false },
        { S::Retransmit, "Retransmit", true, false, false },
        { S::NextPage, "NextPage", false, false, true },
        { S::Class20PageStatus, "Class20PageStatus", true, false, false },
        { S::FaxSent, "FaxSent", false, false, true },
        { S::NoMoreFaxes, "NoMoreFaxes", false, false, true },
        { S::Error, "Error", false, false, true },
        { S::Done, "Done", false, true, true },
} };

static_assert(StateNumbersMatch(Table), "every state sits at its own number");

constexpr const TransmitStateInfo &Info(TransmitState state)
{
    return Table[static_cast<std::size_t>(state)];
}

// The name of a state number for the port's dispatch log.
constexpr const char *Name(int number)
{
    return StateName(Table, number);
}

} // namespace TransmitStates
