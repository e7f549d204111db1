// Timestamped progress lines on standard output, flushed at once so that a test or a user
// watching the output sees every step as it happens.
#pragma once

#include <string>

namespace vmodem {

void say(const char *format, ...) __attribute__((format(printf, 1, 2)));
void sayLine(const std::string &text);

// Seconds since the program started, as printed in front of every line.
double elapsedSeconds();

} // namespace vmodem
