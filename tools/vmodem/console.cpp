/*
 * Prints progress lines stamped with the seconds since start, on a clock that wall-time changes do
 * not affect.
 */
#include "console.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>

namespace vmodem {

namespace {
const auto started = std::chrono::steady_clock::now();
}

double elapsedSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

void sayLine(const std::string &text)
{
    std::printf("%8.2f  %s\n", elapsedSeconds(), text.c_str());
    std::fflush(stdout);
}

void say(const char *format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 1023 characters and still terminated.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    sayLine(text);
}

} // namespace vmodem
