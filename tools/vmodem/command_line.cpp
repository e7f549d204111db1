/*
 * Reads number options strictly, ending the program on bad input, and turns stop signals into a
 * flag to be polled.
 */
#include "command_line.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace vmodem {

namespace {
const char *programName = "vnvmodem";
volatile std::sig_atomic_t stopFlag = 0;
void onSignal(int)
{
    stopFlag = 1;
}
} // namespace

void setProgramName(const char *name)
{
    // Only the pointer is kept, so the string must outlive later messages.
    programName = name;
}

void badUsage(const std::string &message)
{
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", programName, message.c_str(), programName);
    std::exit(2);
}

int parseNumber(const char *text, const char *option, int low, int high)
{
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    // Refuses overflow, empty text and trailing characters as in "12x". badUsage() does not
    // return.
    if (errno || end == text || *end || value < low || value > high)
        badUsage(std::string(option) + " needs a whole number from " + std::to_string(low) + " to "
                 + std::to_string(high) + ", not \"" + text + "\"");
    return int(value);
}

void installStopHandlers()
{
    std::signal(SIGPIPE, SIG_IGN);
    // The empty braces leave sa_flags zero, so without SA_RESTART a signal can interrupt a
    // blocking call.
    struct sigaction action
    { };
    action.sa_handler = onSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

bool stopRequested()
{
    return stopFlag != 0;
}

} // namespace vmodem
