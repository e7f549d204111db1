#pragma once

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

namespace FaxError {
enum : int {
    // Engine
    Incompatible = -8070,
    BadModemResponse = -8071,
    TrainingFailed = -8072,
    InitFailed = -8073,
    Busy = -8074,
    Voice = -8075,
    DataCall = -8076,
    NoDialTone = -8077,
    NoConnection = -8078,
    MidSessionFailure = -8079,
    PageEndFailure = -8080,
    MixedResolutions = -8082,
    NotApfFile = -8001,
    CancelRequested = -6005,
    FatalTimeout = -6006,
    NoFileName = -6010,
    FileRejected = -6011,
    NoTriggerSlots = -5001,
    BadTriggerHandle = -5002,
    PageOutOfRange = -100,
    // Serial port
    NoSuchPort = -2001,
    PortNotOpen = -2002,
    AccessDenied = -2003,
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

// The numbered string, or empty when there is none.
std::string FaxStringResource(int id);
// String number of an error code, by the rule above.
int ErrorStringId(int code);
// Text of an error code; empty when the code has no text.
std::string ErrorText(int code);
// Text of a status code; empty for codes without text.
std::string StatusText(int code);
