#pragma once

#include <stdexcept>
#include <string>

// Result codes of the fax document core, the fax engine and its components, with their texts:
// the program's only list of them. Operations return 0 or one of the negative codes; the
// components (TVfFaxConverter, TVfFaxUnpacker, TVfSendFax, ...) turn a negative code of a direct
// call into an exception whose what() is the code's text.
//
// File and input/output errors are the negated run-time I/O error numbers (2 file not found,
// 100 read error, 101 write error, ...); IoErrorCode() maps errno values onto them. The engine
// passes such errors on as they come, sometimes positive; a text is found for either sign.
//
// Each line: name, code, text. A text is the program's numbered string ErrorStringId(code).
#define VN_FAX_ERROR_CODES(X)                                                              \
  /* File and input/output errors of the run-time layer */                                 \
  X(FileNotFound, -2, "File not found")                                                    \
  X(PathNotFound, -3, "Path not found")                                                    \
  X(TooManyOpenFiles, -4, "Too many open files")                                           \
  X(AccessDenied, -5, "File access denied")                                                \
  X(OutOfMemory, -8, "Out of memory")                                                      \
  X(DiskRead, -100, "Disk read error") /* also a page beyond the end of a fax file */      \
  X(DiskWrite, -101, "Disk write error")                                                   \
  X(FileNotAssigned, -102, "File not assigned")                                            \
  X(FileNotOpen, -103, "File not open")                                                    \
  X(FileNotOpenForInput, -104, "File not open for input")                                  \
  X(FileNotOpenForOutput, -105, "File not open for output")                                \
  X(InvalidNumericFormat, -106, "Invalid numeric format")                                  \
  X(DeviceWrite, -160, "Device write error")                                               \
  X(ReadPastEnd, -161, "Read past end of file")                                            \
  /* Arguments, the event loop and the fax components */                                   \
  X(BadArgument, -1002, "Bad argument")                                                    \
  X(GotQuitMsg, -1003, "Got quit message")                                                 \
  X(NoComPort, -1005, "ComPort component not assigned")                                    \
  X(NotWinsockCompatible, -1009, "Component not compatible with WinSock")                  \
  X(OutputBufferTooSmall, -3006, "Output buffer too small for block")                      \
  /* Serial port */                                                                        \
  X(NoSuchPort, -2001, "No such communications port")                                      \
  X(PortNotOpen, -2002, "Communications port not open")                                    \
  X(PortAccessDenied, -2003, "Access to the communications port denied")                   \
  X(BadPortSettings, -2004, "Invalid communications port settings")                        \
  X(PortInUse, -2005, "Communications port in use by another program")                     \
  X(LockFileFailed, -2006, "Unable to create the port lock file")                          \
  X(OutputBufferFull, -2007, "Output buffer full")                                         \
  X(PortAlreadyOpen, -2008, "Communications port already open")                            \
  X(NotSerialPort, -2009, "The device is not a serial port")                               \
  X(PortIoError, -2010, "Communications port input/output error")                          \
  /* Triggers and protocol */                                                              \
  X(NoTriggerSlots, -5001, "No more trigger slots")                                        \
  X(BadTriggerHandle, -5002, "Invalid trigger handle")                                     \
  X(CancelRequested, -6005, "Cancel requested")                                            \
  X(FatalTimeout, -6006, "Fatal time out")                                                 \
  X(NoFileName, -6010, "No filename specified in protocol receive")                        \
  X(FileRejected, -6011, "File was rejected")                                              \
  /* Fax documents */                                                                      \
  X(FaxBadFormat, -8001, "File is not an APF file")                                        \
  X(BadGraphicsFormat, -8002, "Unsupported graphics file format")                          \
  X(ConvertAbort, -8003, "User aborted fax conversion")                                    \
  X(CantMakeBitmap, -8005, "CreateBitmapIndirect API failure")                             \
  X(PageTooLong, -8006, "Page is longer than three A4 pages; split it into shorter pages") \
  X(DocumentDamaged, -8007, "The PDF document is damaged or not a PDF document")       \
  X(DocumentLocked, -8008, "The PDF document is protected by a password")                 \
  X(PostScriptFailed, -8009, "Ghostscript could not read the PostScript document")        \
  X(NoPages, -8010, "The document has no pages")                                           \
  X(NoImageLoaded, -8050, "no image loaded into viewer")                                   \
  X(NoBlockMarked, -8051, "no block of image marked")                                      \
  X(FontNotFound, -8052, "Fax font resource not found")                                    \
  /* Fax engine */                                                                         \
  X(Incompatible, -8070, "Fax incompatible with remote fax")                               \
  X(BadModemResponse, -8071, "Bad response from modem")                                    \
  X(TrainingFailed, -8072, "Modems failed to train")                                       \
  X(InitFailed, -8073, "Error while initializing modem")                                   \
  X(Busy, -8074, "Called fax number was busy")                                             \
  X(Voice, -8075, "Called fax number answered with voice")                                 \
  X(DataCall, -8076, "Incoming data call")                                                 \
  X(NoDialTone, -8077, "No dial tone")                                                     \
  X(NoConnection, -8078, "Failed to connect to remote fax")                                \
  X(MidSessionFailure, -8079, "Fax failed in mid-session")                                 \
  X(PageEndFailure, -8080, "Fax failed at page end")                                       \
  X(MixedResolutions, -8082, "Multiple resolutions per session not supported")

// Status codes of a fax session (what it is doing), each with its text, the program's numbered
// string 13000 + code.
#define VN_FAX_STATUS_CODES(X)                                     \
  X(InitializingModem, 1, "Initializing modem for fax processing") \
  X(Dialing, 2, "Dialing")                                         \
  X(BusyWaitingRedial, 3, "Busy, waiting until redial...")         \
  X(SendingPageData, 4, "Sending page data")                       \
  X(SendingEop, 5, "Sending EOP")                                  \
  X(ErrorSendingPage, 6, "Error sending page")                     \
  X(PageAccepted, 7, "Page accepted by remote")                    \
  X(WaitingForCall, 20, "Waiting for incoming call")               \
  X(NoConnect, 21, "No connect on this call")                      \
  X(Answering, 22, "Answering incoming call")                      \
  X(CallValidated, 23, "Incoming call validated as fax")           \
  X(GettingPageData, 24, "Getting page data")                      \
  X(GettingEndOfPage, 25, "Getting end-of-page signal")            \
  X(GettingEndOfDocument, 26, "Getting end-of-document status")    \
  X(GettingHangup, 27, "Getting hangup command")                   \
  X(GotHangupCode, 28, "Got Class 2 FHNG code")                    \
  X(GettingConnectionParams, 40, "Getting connection params")      \
  X(GotCalledStationId, 41, "Got called-station ID")               \
  X(UserAbort, 42, "User abort")                                   \
  X(Finished, 43, "Finished")

// Hang-up codes of a Class 2 or 2.0 modem's hang-up report ("+FHNG:11", "+FHS:11"), numbered
// as T.32 numbers them (hexadecimal, the way "+FHS" writes them), with what each one means.
#define VN_FAX_HANGUP_CODES(X)                                                                   \
  /* Call placement and termination */                                                           \
  X(Normal, 0x00, "the call ended normally")                                                     \
  X(RingNoHandshake, 0x01, "a ring came, but no fax handshake followed")                         \
  X(Aborted, 0x02, "the call was stopped (cancel)")                                              \
  X(NoLoopCurrent, 0x03, "no loop current: is the phone line plugged in?")                       \
  X(RingbackNoAnswer, 0x04, "the far end rang but did not answer")                               \
  X(AnswerWithoutCed, 0x05, "the far end answered, but not with a fax tone")                     \
  /* Transmitting: phase A, call set-up */                                                       \
  X(PhaseA, 0x10, "the call could not be set up (phase A)")                                      \
  X(NoAnswer, 0x11, "no fax machine answered (T.30 T1 time-out)")                                \
  /* Transmitting: phase B, negotiation */                                                       \
  X(TransmitPhaseB, 0x20, "the fax machines could not agree (phase B)")                          \
  X(RemoteCannotReceive, 0x21, "the far end cannot receive or send")                             \
  X(TransmitComrec, 0x22, "an unreadable command came from the far end (phase B)")               \
  X(TransmitComrecInvalid, 0x23, "an invalid command came from the far end (phase B)")           \
  X(TransmitRsprec, 0x24, "an unreadable answer came from the far end (phase B)")                \
  X(DcsNoResponse, 0x25, "the far end did not answer our settings (DCS sent three times)")       \
  X(DisThreeTimes, 0x26, "the far end did not take our settings (DIS/DTC came three times)")     \
  X(TrainingFailed, 0x27, "the modems failed to train, even at 2400 bit/s")                      \
  X(TransmitRsprecInvalid, 0x28, "an invalid answer came from the far end (phase B)")            \
  /* Transmitting: phase C, page data */                                                         \
  X(TransmitPhaseC, 0x40, "sending the page failed (phase C)")                                   \
  X(DataUnderflow, 0x43, "the page data did not reach the modem in time (underflow)")            \
  /* Transmitting: phase D, end of page */                                                       \
  X(TransmitPhaseD, 0x50, "the end of the page failed (phase D)")                                \
  X(PhaseDRsprec, 0x51, "an unreadable answer came at the end of the page")                      \
  X(NoResponseMps, 0x52, "no answer to \"more pages\" (MPS sent three times)")                   \
  X(InvalidResponseMps, 0x53, "an invalid answer to \"more pages\" (MPS)")                       \
  X(NoResponseEop, 0x54, "no answer to \"end of fax\" (EOP sent three times)")                   \
  X(InvalidResponseEop, 0x55, "an invalid answer to \"end of fax\" (EOP)")                       \
  X(NoResponseEom, 0x56, "no answer to \"end of document\" (EOM sent three times)")              \
  X(InvalidResponseEom, 0x57, "an invalid answer to \"end of document\" (EOM)")                  \
  X(TransmitPinPip, 0x58, "the far end asked for an operator (PIN/PIP); cannot go on")           \
  /* Receiving: phase B */                                                                       \
  X(ReceivePhaseB, 0x70, "the fax machines could not agree (receiving, phase B)")                \
  X(ReceiveRsprec, 0x71, "an unreadable answer came from the far end (receiving, phase B)")      \
  X(ReceiveComrec, 0x72, "an unreadable command came from the far end (receiving, phase B)")     \
  X(NoPageReceived, 0x73, "the expected page did not come (T.30 T2 time-out)")                   \
  X(NoPageAfterEom, 0x74, "nothing came after \"end of document\" (T.30 T1 time-out after EOM)") \
  /* Receiving: phase C */                                                                       \
  X(ReceivePhaseC, 0x90, "receiving the page failed (phase C)")                                  \
  X(MissingEol, 0x91, "the page data stopped (no end of line for 5 seconds)")                    \
  X(BadEcmFrame, 0x92, "a page frame arrived damaged (bad CRC, ECM)")                            \
  X(ReceiveOverflow, 0x93, "the modem received more than could be read from it (overflow)")      \
  /* Receiving: phase D */                                                                       \
  X(ReceivePhaseD, 0xA0, "the end of the received page failed (phase D)")                        \
  X(ReceiveRsprecInvalid, 0xA1, "an invalid answer came at the end of the received page")        \
  X(ReceiveComrecInvalid, 0xA2, "an invalid command came at the end of the received page")       \
  X(ReceivePinPip, 0xA3, "an operator was asked for (PIN/PIP); cannot go on")

#define VN_FAX_CODE_NAME(name, code, text) name = code,

namespace FaxError {
enum : int { Ok = 0, VN_FAX_ERROR_CODES(VN_FAX_CODE_NAME) };
}

namespace FaxStatus {
enum : int { VN_FAX_STATUS_CODES(VN_FAX_CODE_NAME) };
}

namespace FaxHangup {
enum : int { VN_FAX_HANGUP_CODES(VN_FAX_CODE_NAME) };
}

#undef VN_FAX_CODE_NAME

// String number of an error code: 11000 + (|c| mod 1000) + (|c| div 1000) * 100, except that
// codes 100 to 199 use 11800 + |c|. The sign is ignored.
int ErrorStringId(int code);

// The text of an error code; empty for 0 and for a code without text.
std::string ErrorText(int code);

// The text of an error code as an exception or a message shows it: "Error <code>" for a code
// without text, empty for 0.
std::string FaxErrorText(int code);

// The text of a status code; empty for a code without text.
std::string StatusText(int code);

// What a hang-up report's code means; empty for a code without text. A Class 2.0 modem ("+FHS")
// writes the code in hexadecimal as T.32 does (`hexadecimal` true, `code` its value); a Class 2
// modem ("+FHNG") the same codes as decimal digits ("+FHNG:11" is "+FHS:11"), and 100 to 103
// for A0 to A3.
std::string HangupText(int code, bool hexadecimal);

// A hang-up report as a user reads it: "+FHNG:11, no fax machine answered (...)"; the report
// alone for a code without text.
std::string HangupReportText(int code, bool hexadecimal);

// The negative run-time I/O error for an errno value; `writing` picks the generic write error
// over the read error for values that have no closer match.
int IoErrorCode(int errnoValue, bool writing);

// Base of every exception of the fax document core: carries the code and its text.
class EFaxError : public std::runtime_error
{
public:
    explicit EFaxError(int code) : std::runtime_error(FaxErrorText(code)), m_code(code) { }
    int code() const { return m_code; }

private:
    int m_code;
};

#define VN_FAX_EXCEPTION(Name)                    \
  class Name : public EFaxError                   \
  {                                               \
public:                                           \
    explicit Name(int code) : EFaxError(code) { } \
  };

VN_FAX_EXCEPTION(EFaxBadFormat) // FaxBadFormat
VN_FAX_EXCEPTION(EBadGraphicsFormat) // BadGraphicsFormat
VN_FAX_EXCEPTION(EConvertAbort) // ConvertAbort
VN_FAX_EXCEPTION(ECantMakeBitmap) // CantMakeBitmap
VN_FAX_EXCEPTION(EPageTooLong) // PageTooLong
VN_FAX_EXCEPTION(EBadDocument) // DocumentDamaged, DocumentLocked, PostScriptFailed, NoPages
VN_FAX_EXCEPTION(EFaxFontNotFound) // FontNotFound
VN_FAX_EXCEPTION(EBadArgument) // BadArgument
VN_FAX_EXCEPTION(EGotQuitMsg) // GotQuitMsg
VN_FAX_EXCEPTION(EOutOfMemory) // OutOfMemory
VN_FAX_EXCEPTION(EInOutError) // run-time I/O errors (-2 .. -199)

#undef VN_FAX_EXCEPTION

// Throws the exception class of a negative code; does nothing for 0 or a positive value.
void RaiseFaxError(int code);

// Returns `code` unchanged when it is not negative, else throws as RaiseFaxError does.
inline int CheckFaxResult(int code)
{
    if (code < 0)
        RaiseFaxError(code);
    return code;
}
