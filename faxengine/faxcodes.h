#pragma once

#include "faxdoc/faxerrors.h"

#include <string>

// Numbers the fax engine and its serial port report, and the texts shown for them.
//
// Status codes describe what a session is doing; error codes are negative (file errors of the
// run-time layer are passed on as positive numbers); log codes go to the fax history.
// Texts are kept as numbered strings: a status code c has the string 13000 + c; an error code c
// has 11000 + (|c| mod 1000) + (|c| div 1000) * 100, except that 100..199 use 11800 + |c|.

namespace FaxStatus {
enum : int {
    InitializingModem = 1,
    Dialing = 2,
    BusyWaitingRedial = 3,
    SendingPageData = 4,
    SendingEop = 5,
    ErrorSendingPage = 6,
    PageAccepted = 7,
    WaitingForCall = 20,
    NoConnect = 21,
    Answering = 22,
    CallValidated = 23,
    GettingPageData = 24,
    GettingEndOfPage = 25,
    GettingEndOfDocument = 26,
    GettingHangup = 27,
    GotHangupCode = 28,
    GettingConnectionParams = 40,
    GotCalledStationId = 41,
    UserAbort = 42,
    Finished = 43,
};
}

// Error codes shared with the fax document core come from faxdoc/faxerrors.h (Busy, Voice,
// CancelRequested, ...); these are the engine's own names and the serial port's codes.
namespace FaxError {
enum : int {
    InitFailed = ModemInitFailed,
    DataCall = IncomingData,
    NoConnection = NoConnect,
    MixedResolutions = MultipleResolutions,
    NotApfFile = FaxBadFormat,
    FatalTimeout = FatalTimeOut,
    NoTriggerSlots = NoMoreTriggers,
    BadTriggerHandle = -5002,
    PageOutOfRange = -100,
    // Serial port
    NoSuchPort = -2001,
    PortNotOpen = -2002,
    PortAccessDenied = -2003,
    BadPortSettings = -2004,
    PortInUse = -2005,
    LockFileFailed = -2006,
    OutputBufferFull = -2007,
    PortAlreadyOpen = -2008,
    NotSerialPort = -2009,
    PortIoError = -2010,
};
}

namespace FaxLog {
enum : int {
    TransmitStarted = 1,
    TransmitFinished = 2,
    TransmitFailed = 3,
    ReceiveStarted = 4,
    ReceiveFinished = 5,
    ReceiveSkipped = 6,
    ReceiveFailed = 7,
};
}

// Text of an error code; empty when the code has no text.
std::string ErrorText(int code);
// Text of a status code; empty for codes without text.
std::string StatusText(int code);
