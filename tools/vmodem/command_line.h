// What the tool programs share on their command lines: usage errors, number options, and the
// signals that ask them to stop.
#pragma once

#include <string>

namespace vmodem {

// The program's name for messages ("vnvmodem", "vnc2sim"); set once at the start of main().
void setProgramName(const char *name);

// Prints "NAME: message" and a pointer to --help, and exits with status 2.
[[noreturn]] void badUsage(const std::string &message);

// The whole number of an option, from low to high; anything else is a usage error.
int parseNumber(const char *text, const char *option, int low, int high);

// SIGINT, SIGTERM and SIGHUP set a flag instead of killing the program, so that it can remove
// its links and report; SIGPIPE is ignored.
void installStopHandlers();
bool stopRequested();

} // namespace vmodem
