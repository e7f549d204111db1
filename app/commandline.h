#pragma once

#include <optional>

// The options VN answers without starting: --help and --version (also -h, -v). They are looked
// for before the window system is opened, so that they work without a display. Everything else
// on the command line is left to Qt (-platform, -style, ...).
// Returns the exit code when such an option was given and its answer printed.
std::optional<int> AnswerInformationOptions(int argc, char *argv[]);
