#pragma once

#include <optional>
#include <string>
#include <vector>

// Small helpers shared by the vnfax commands.

// Exit statuses: 0 success, 1 the command failed, 2 the command line was wrong.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Arguments after the command name, taken one at a time.
class ArgumentList
{
public:
    explicit ArgumentList(std::vector<std::string> args) : m_args(std::move(args)) {}
    bool atEnd() const { return m_next >= m_args.size(); }
    const std::string &take() { return m_args[m_next++]; }
    // The value after an option: from "--opt=value" or the next argument; nullopt when missing.
    std::optional<std::string> value(const std::string &arg);

private:
    std::vector<std::string> m_args;
    std::size_t m_next = 0;
};

// "vnfax <command>: <message>" on stderr; returns kExitFailed.
int fail(const std::string &command, const std::string &message);
// The message and "Try 'vnfax <command> --help'." on stderr; returns kExitUsage.
int usageError(const std::string &command, const std::string &message);
// A code of faxerrors.h as a message a user can act on: its text and what to do about it.
std::string describeFaxError(int code, const std::string &fileName);
// The option name of an argument: "--page=3" gives "--page".
std::string optionName(const std::string &arg);
// A positive page number, or nullopt.
std::optional<unsigned> parsePageNumber(const std::string &text);
