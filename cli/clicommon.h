#pragma once

#include <QStringList>

#include <optional>
#include <string>

class QCommandLineParser;

// Small helpers shared by the vnfax commands.

// The exit status of every command.
enum ExitCode {
    ExitOk = 0,
    ExitFailed = 1, // the command failed (a bad file, a fax or call that failed)
    ExitUsage = 2, // the command line was wrong
    ExitPort = 3, // the serial port could not be used
    ExitCancelled = 130 // Ctrl+C
};

// Reads the arguments after the command's name into `parser`, which holds the command's options.
// "--option value" and "--option=value" both work, and so does a single dash ("-o").
// Returns the exit status when the command ends here: ExitOk after -h/--help printed `help` on
// stdout, ExitUsage after a wrong command line was told on stderr; otherwise nullopt.
std::optional<ExitCode> parseArguments(QCommandLineParser &parser, const std::string &command,
                                       const char *help, const QStringList &args);

// "vnfax <command>: <message>" on stderr; returns `code`.
ExitCode fail(const std::string &command, const std::string &message, ExitCode code = ExitFailed);
// The message and "Try 'vnfax <command> --help'." on stderr; returns ExitUsage.
ExitCode usageError(const std::string &command, const std::string &message);
// A code of faxerrors.h as a message a user can act on: its text and what to do about it.
std::string describeFaxError(int code, const std::string &fileName);
// A whole number from `low` to `high` into `number`; false (and `number` untouched) otherwise.
bool parseNumber(const QString &text, int low, int high, int &number);
