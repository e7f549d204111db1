/*
 * Gives the commands one way to read their arguments and to report trouble. Messages go to stderr
 * and only the help text goes to stdout, so a command's real output stays clear of errors. The
 * functions that report a failure also return the exit status, so a caller can print and leave in
 * one return statement.
 */
#include "clicommon.h"

#include "faxerrors.h"

#include <QCommandLineParser>

#include <iostream>

std::optional<ExitCode> parseArguments(QCommandLineParser &parser, const std::string &command,
                                       const char *help, const QStringList &args)
{
    // Makes "-output" mean the long option "--output" instead of a row of one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption helpOption(QStringList{ QStringLiteral("h"), QStringLiteral("help") });
    parser.addOption(helpOption);
    // The parser skips the first argument as the program's name.
    if (!parser.parse(QStringList{ QStringLiteral("vnfax") } + args))
        return usageError(command, parser.errorText().toStdString());
    // Looked at only after a successful parse, so a wrong option next to --help is still a usage
    // error.
    if (parser.isSet(helpOption)) {
        std::cout << help;
        return ExitOk;
    }
    return std::nullopt;
}

ExitCode fail(const std::string &command, const std::string &message, ExitCode code)
{
    std::cerr << "vnfax " << command << ": " << message << '\n';
    return code;
}

ExitCode usageError(const std::string &command, const std::string &message)
{
    std::cerr << "vnfax " << command << ": " << message << '\n'
              << "Try 'vnfax " << command << " --help'.\n";
    return ExitUsage;
}

std::string describeFaxError(int code, const std::string &fileName)
{
    std::string text = fileName + ": " + FaxErrorText(code) + " (" + std::to_string(code) + ")";
    // The first part is the same for each code, as in "a.pdf: text (number)". The cases add what
    // the user can do, and a code without advice just gets a full stop.
    switch (code) {
    case FaxError::FileNotFound:
    case FaxError::PathNotFound:
        return text + ". Check the file name and folder.";
    case FaxError::AccessDenied:
        return text + ". Check the file's permissions.";
    case FaxError::FaxBadFormat:
        return text + ". Give a fax file made by Varnelion or received by it.";
    case FaxError::BadGraphicsFormat:
        return text
                + ". Use a PDF or PostScript document, a 1-bit TIFF, PCX, DCX or BMP file, or"
                  " --type image for other pictures.";
    case FaxError::DocumentDamaged:
        return text + ". Open it in a PDF viewer and save or print it to PDF again.";
    case FaxError::DocumentLocked:
        return text + ". Save a copy without the password first.";
    case FaxError::PostScriptFailed:
        return text + ". Check that Ghostscript (gs) is installed and the file is PostScript.";
    case FaxError::DiskWrite:
        return text + ". Check that the disk has room and the folder is writable.";
    default:
        return text + ".";
    }
}

bool parseNumber(const QString &text, int low, int high, int &number)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    // toInt refuses text such as "12x", and a number that does not fit an int, through `ok`; the
    // limits themselves are allowed.
    if (!ok || n < low || n > high)
        return false;
    number = n;
    return true;
}
