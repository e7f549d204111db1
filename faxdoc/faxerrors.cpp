#include "faxerrors.h"

#include <cerrno>
#include <cstdlib>

namespace {

// The program's numbered strings: status texts at 13000 + code, error texts at ErrorStringId(code).
struct NumberedString
{
    int id;
    const char *text;
};

constexpr NumberedString kStrings[] = {
    // Status codes of a fax session
    {13001, "Initializing modem for fax processing"},
    {13002, "Dialing"},
    {13003, "Busy, waiting until redial..."},
    {13004, "Sending page data"},
    {13005, "Sending EOP"},
    {13006, "Error sending page"},
    {13007, "Page accepted by remote"},
    {13020, "Waiting for incoming call"},
    {13021, "No connect on this call"},
    {13022, "Answering incoming call"},
    {13023, "Incoming call validated as fax"},
    {13024, "Getting page data"},
    {13025, "Getting end-of-page signal"},
    {13026, "Getting end-of-document status"},
    {13027, "Getting hangup command"},
    {13028, "Got Class 2 FHNG code"},
    {13040, "Getting connection params"},
    {13041, "Got called-station ID"},
    {13042, "User abort"},
    {13043, "Finished"},
    // File and input/output errors of the run-time layer
    {11002, "File not found"},
    {11003, "Path not found"},
    {11004, "Too many open files"},
    {11005, "File access denied"},
    {11008, "Out of memory"},
    {11900, "Disk read error"},
    {11901, "Disk write error"},
    {11902, "File not assigned"},
    {11903, "File not open"},
    {11904, "File not open for input"},
    {11905, "File not open for output"},
    {11906, "Invalid numeric format"},
    {11960, "Device write error"},
    {11961, "Read past end of file"},
    // Arguments, the event loop and the fax components
    {11102, "Bad argument"},
    {11103, "Got quit message"},
    {11105, "ComPort component not assigned"},
    {11109, "Component not compatible with WinSock"},
    {11306, "Output buffer too small for block"},
    // Serial port
    {11201, "No such communications port"},
    {11202, "Communications port not open"},
    {11203, "Access to the communications port denied"},
    {11204, "Invalid communications port settings"},
    {11205, "Communications port in use by another program"},
    {11206, "Unable to create the port lock file"},
    {11207, "Output buffer full"},
    {11208, "Communications port already open"},
    {11209, "The device is not a serial port"},
    {11210, "Communications port input/output error"},
    // Triggers and protocol
    {11501, "No more trigger slots"},
    {11502, "Invalid trigger handle"},
    {11605, "Cancel requested"},
    {11606, "Fatal time out"},
    {11610, "No filename specified in protocol receive"},
    {11611, "File was rejected"},
    // Fax documents
    {11801, "File is not an APF file"},
    {11802, "Unsupported graphics file format"},
    {11803, "User aborted fax conversion"},
    {11805, "CreateBitmapIndirect API failure"},
    {11806, "Page is longer than three A4 pages; split it into shorter pages"},
    {11850, "no image loaded into viewer"},
    {11851, "no block of image marked"},
    {11852, "Fax font resource not found"},
    // Fax engine
    {11870, "Fax incompatible with remote fax"},
    {11871, "Bad response from modem"},
    {11872, "Modems failed to train"},
    {11873, "Error while initializing modem"},
    {11874, "Called fax number was busy"},
    {11875, "Called fax number answered with voice"},
    {11876, "Incoming data call"},
    {11877, "No dial tone"},
    {11878, "Failed to connect to remote fax"},
    {11879, "Fax failed in mid-session"},
    {11880, "Fax failed at page end"},
    {11882, "Multiple resolutions per session not supported"},
};

} // namespace

std::string FaxStringResource(int id)
{
    for (const NumberedString &entry : kStrings) {
        if (entry.id == id)
            return entry.text;
    }
    return {};
}

int ErrorStringId(int code)
{
    const long magnitude = std::labs(static_cast<long>(code));
    if (magnitude >= 100 && magnitude <= 199)
        return static_cast<int>(11800 + magnitude);
    return static_cast<int>(11000 + magnitude % 1000 + (magnitude / 1000) * 100);
}

std::string FaxErrorText(int code)
{
    if (code == 0)
        return {};
    std::string text = FaxStringResource(ErrorStringId(code));
    return text.empty() ? "Error " + std::to_string(code) : text;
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
    case FaxError::PageTooLong:
        throw EPageTooLong(code);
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
