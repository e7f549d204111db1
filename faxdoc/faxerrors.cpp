/*
 * Translates fax codes into texts, string numbers and exceptions. The tables are generated from
 * the code lists, and a lookup scans its table from the start and gives an empty string when
 * nothing matches. Error codes are compared by their string number, status codes directly and
 * hangup codes in hexadecimal form. IoErrorCode turns an errno into a fax code, which
 * RaiseFaxError can turn into an exception.
 */
#include "faxerrors.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

struct CodeText
{
    int code;
    const char *text;
};

// Each list entry becomes one table row without its name, so a code added to a list is found
// without a change here.
#define VN_FAX_CODE_TEXT(name, code, text) { code, text },
constexpr CodeText kErrorTexts[] = { VN_FAX_ERROR_CODES(VN_FAX_CODE_TEXT) };
constexpr CodeText kStatusTexts[] = { VN_FAX_STATUS_CODES(VN_FAX_CODE_TEXT) };
constexpr CodeText kHangupTexts[] = { VN_FAX_HANGUP_CODES(VN_FAX_CODE_TEXT) };
#undef VN_FAX_CODE_TEXT

} // namespace

// The sign is dropped and thousands become hundreds: -1002 gives 11000 + 2 + 100 = 11102. Codes
// 100 to 199 have their own range, or 150 would get 11150, the number of 1050.
int ErrorStringId(int code)
{
    const long magnitude = std::labs(static_cast<long>(code));
    if (magnitude >= 100 && magnitude <= 199)
        return static_cast<int>(11800 + magnitude);
    return static_cast<int>(11000 + magnitude % 1000 + (magnitude / 1000) * 100);
}

std::string ErrorText(int code)
{
    // Codes are looked up by their string number, so that a file error passed on as a positive
    // number finds the text of its negative code.
    const int id = ErrorStringId(code);
    for (const CodeText &entry : kErrorTexts) {
        if (ErrorStringId(entry.code) == id)
            return entry.text;
    }
    return {};
}

std::string FaxErrorText(int code)
{
    if (code == 0)
        return {};
    std::string text = ErrorText(code);
    // An unknown code still gives a readable text, with its sign kept.
    return text.empty() ? "Error " + std::to_string(code) : text;
}

std::string StatusText(int code)
{
    for (const CodeText &entry : kStatusTexts) {
        if (entry.code == code)
            return entry.text;
    }
    return {};
}

std::string HangupText(int code, bool hexadecimal)
{
    if (!hexadecimal) {
        if (code < 0 || code > 103)
            return {};
        // Decimal digits become hexadecimal ones: 25 gives 0x25. From 100 on the count continues
        // at 0xA0, so 103 gives 0xA3.
        code = code >= 100 ? 0xA0 + code - 100 : (code / 10) * 16 + code % 10;
    }
    for (const CodeText &entry : kHangupTexts) {
        if (entry.code == code)
            return entry.text;
    }
    return {};
}

std::string HangupReportText(int code, bool hexadecimal)
{
    // The longest report, "+FHNG:" with an eleven-character number, takes 18 bytes with its end.
    char report[24];
    if (hexadecimal)
        std::snprintf(report, sizeof report, "+FHS:%02X", static_cast<unsigned>(code) & 0xFFu);
    else
        std::snprintf(report, sizeof report, "+FHNG:%d", code);
    const std::string text = HangupText(code, hexadecimal);
    return text.empty() ? std::string(report) : std::string(report) + ", " + text;
}

// The direction matters only for an errno not listed; a full disk is a write error either way.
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
    // Not every platform defines this errno.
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
    // Must precede the general test, which is also true for these codes: -199 is still an
    // EInOutError, -200 is an EFaxError.
    if (code < 0 && code > -200)
        throw EInOutError(code);
    if (code < 0)
        throw EFaxError(code);
}
