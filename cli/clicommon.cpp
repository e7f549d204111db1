#include "clicommon.h"

#include "faxerrors.h"

#include <charconv>
#include <iostream>

std::optional<std::string> ArgumentList::value(const std::string &arg)
{
    const std::size_t eq = arg.find('=');
    if (eq != std::string::npos)
        return arg.substr(eq + 1);
    if (atEnd())
        return std::nullopt;
    return take();
}

int fail(const std::string &command, const std::string &message)
{
    std::cerr << "vnfax " << command << ": " << message << '\n';
    return kExitFailed;
}

int usageError(const std::string &command, const std::string &message)
{
    std::cerr << "vnfax " << command << ": " << message << '\n'
              << "Try 'vnfax " << command << " --help'.\n";
    return kExitUsage;
}

std::string describeFaxError(int code, const std::string &fileName)
{
    std::string text = fileName + ": " + FaxErrorText(code) + " (" + std::to_string(code) + ")";
    switch (code) {
    case FaxError::FileNotFound:
    case FaxError::PathNotFound:
        return text + ". Check the file name and folder.";
    case FaxError::AccessDenied:
        return text + ". Check the file's permissions.";
    case FaxError::FaxBadFormat:
        return text + ". Give a fax file made by Varnelion or received by it.";
    case FaxError::BadGraphicsFormat:
        return text + ". Use a 1-bit TIFF, PCX, DCX or BMP file, or --type image for other pictures.";
    case FaxError::DiskWrite:
        return text + ". Check that the disk has room and the folder is writable.";
    default:
        return text + ".";
    }
}

std::string optionName(const std::string &arg)
{
    return arg.substr(0, arg.find('='));
}

std::optional<unsigned> parsePageNumber(const std::string &text)
{
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value == 0)
        return std::nullopt;
    return value;
}
