#pragma once

#include <stdexcept>
#include <string>

// Result codes of the fax document core. Operations return 0 or one of these negative codes;
// the components (TVfFaxConverter, TVfFaxUnpacker, ...) turn a negative code into an exception
// of the matching class below, whose what() is the code's text.
//
// File and input/output errors are the negated run-time I/O error numbers (2 file not found,
// 100 read error, 101 write error, ...); IoErrorCode() maps errno values onto them.
namespace FaxError {
enum : int {
    Ok = 0,
    FileNotFound = -2,
    PathNotFound = -3,
    AccessDenied = -5,
    OutOfMemory = -8,
    DiskRead = -100,
    DiskWrite = -101,
    FileNotOpen = -103,
    ReadPastEnd = -161, // a read past the end of an image file

    BadArgument = -1002,
    GotQuitMsg = -1003,

    NoMoreTriggers = -5001,
    CancelRequested = -6005,
    FatalTimeOut = -6006,
    NoFileName = -6010,
    FileRejected = -6011,

    FaxBadFormat = -8001,       // "File is not an APF file"
    BadGraphicsFormat = -8002,  // "Unsupported graphics file format"
    ConvertAbort = -8003,       // "User aborted fax conversion"
    CantMakeBitmap = -8005,     // "CreateBitmapIndirect API failure"
    PageTooLong = -8006,        // a converted page longer than a fax page can be
    NoImageLoaded = -8050,
    NoBlockMarked = -8051,
    FontNotFound = -8052,

    Incompatible = -8070,
    BadModemResponse = -8071,
    TrainingFailed = -8072,
    ModemInitFailed = -8073,
    Busy = -8074,
    Voice = -8075,
    IncomingData = -8076,
    NoDialTone = -8077,
    NoConnect = -8078,
    MidSessionFailure = -8079,
    PageEndFailure = -8080,
    MultipleResolutions = -8082,
};
}

// The program's numbered strings (status texts at 13000 + code, error texts at
// ErrorStringId(code)); empty for a number without text.
std::string FaxStringResource(int id);
// String number of an error code: 11000 + (|c| mod 1000) + (|c| div 1000) * 100, except that
// codes 100 to 199 use 11800 + |c|. File errors may come as positive numbers; the sign is ignored.
int ErrorStringId(int code);

// The text of a result code (empty for 0). Unknown codes give "Error <code>".
std::string FaxErrorText(int code);

// The negative run-time I/O error for an errno value; `writing` picks the generic write error
// over the read error for values that have no closer match.
int IoErrorCode(int errnoValue, bool writing);

// Base of every exception of the fax document core: carries the code and its text.
class EFaxError : public std::runtime_error
{
public:
    explicit EFaxError(int code) : std::runtime_error(FaxErrorText(code)), m_code(code) {}
    int code() const { return m_code; }

private:
    int m_code;
};

#define VN_FAX_EXCEPTION(Name)                                                                     \
    class Name : public EFaxError                                                                  \
    {                                                                                              \
    public:                                                                                        \
        explicit Name(int code) : EFaxError(code) {}                                               \
    };

VN_FAX_EXCEPTION(EFaxBadFormat)      // -8001
VN_FAX_EXCEPTION(EBadGraphicsFormat) // -8002
VN_FAX_EXCEPTION(EConvertAbort)      // -8003
VN_FAX_EXCEPTION(ECantMakeBitmap)    // -8005
VN_FAX_EXCEPTION(EPageTooLong)       // -8006
VN_FAX_EXCEPTION(EFaxFontNotFound)   // -8052
VN_FAX_EXCEPTION(EBadArgument)       // -1002
VN_FAX_EXCEPTION(EGotQuitMsg)        // -1003
VN_FAX_EXCEPTION(EOutOfMemory)       // -8
VN_FAX_EXCEPTION(EInOutError)        // run-time I/O errors (-2 .. -199)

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
