#include "faxerrors.h"

#include <cerrno>

namespace {

struct CodeText
{
    int code;
    const char *text;
};

constexpr CodeText kTexts[] = {
    {FaxError::FileNotFound, "File not found"},
    {FaxError::PathNotFound, "Path not found"},
    {FaxError::AccessDenied, "File access denied"},
    {FaxError::OutOfMemory, "Out of memory"},
    {FaxError::DiskRead, "Disk read error"},
    {FaxError::DiskWrite, "Disk write error"},
    {FaxError::FileNotOpen, "File not open"},
    {FaxError::ReadPastEnd, "Read past end of file"},
    {FaxError::BadArgument, "Bad argument"},
    {FaxError::GotQuitMsg, "Got quit message"},
    {FaxError::NoMoreTriggers, "No more trigger slots"},
    {FaxError::CancelRequested, "Cancel requested"},
    {FaxError::FatalTimeOut, "Fatal time out"},
    {FaxError::NoFileName, "No filename specified in protocol receive"},
    {FaxError::FileRejected, "File was rejected"},
    {FaxError::FaxBadFormat, "File is not an APF file"},
    {FaxError::BadGraphicsFormat, "Unsupported graphics file format"},
    {FaxError::ConvertAbort, "User aborted fax conversion"},
    {FaxError::CantMakeBitmap, "CreateBitmapIndirect API failure"},
    {FaxError::NoImageLoaded, "no image loaded into viewer"},
    {FaxError::NoBlockMarked, "no block of image marked"},
    {FaxError::FontNotFound, "Fax font resource not found"},
    {FaxError::Incompatible, "Fax incompatible with remote fax"},
    {FaxError::BadModemResponse, "Bad response from modem"},
    {FaxError::TrainingFailed, "Modems failed to train"},
    {FaxError::ModemInitFailed, "Error while initializing modem"},
    {FaxError::Busy, "Called fax number was busy"},
    {FaxError::Voice, "Called fax number answered with voice"},
    {FaxError::IncomingData, "Incoming data call"},
    {FaxError::NoDialTone, "No dial tone"},
    {FaxError::NoConnect, "Failed to connect to remote fax"},
    {FaxError::MidSessionFailure, "Fax failed in mid-session"},
    {FaxError::PageEndFailure, "Fax failed at page end"},
    {FaxError::MultipleResolutions, "Multiple resolutions per session not supported"},
};

} // namespace

std::string FaxErrorText(int code)
{
    if (code == 0)
        return {};
    for (const CodeText &entry : kTexts) {
        if (entry.code == code)
            return entry.text;
    }
    return "Error " + std::to_string(code);
}

int IoErrorCode(int errnoValue, bool writing)
{
    switch (errnoValue) {
    case ENOENT:
        return FaxError::FileNotFound;
    case ENOTDIR:
        return FaxError::PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return FaxError::AccessDenied;
    case ENOMEM:
        return FaxError::OutOfMemory;
    case ENOSPC:
    case EFBIG:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return FaxError::DiskWrite;
    default:
        return writing ? FaxError::DiskWrite : FaxError::DiskRead;
    }
}

void RaiseFaxError(int code)
{
    switch (code) {
    case FaxError::FaxBadFormat:
        throw EFaxBadFormat(code);
    case FaxError::BadGraphicsFormat:
        throw EBadGraphicsFormat(code);
    case FaxError::ConvertAbort:
        throw EConvertAbort(code);
    case FaxError::CantMakeBitmap:
        throw ECantMakeBitmap(code);
    case FaxError::FontNotFound:
        throw EFaxFontNotFound(code);
    case FaxError::BadArgument:
        throw EBadArgument(code);
    case FaxError::GotQuitMsg:
        throw EGotQuitMsg(code);
    case FaxError::OutOfMemory:
        throw EOutOfMemory(code);
    default:
        break;
    }
    if (code < 0 && code > -200)
        throw EInOutError(code);
    if (code < 0)
        throw EFaxError(code);
}
