#pragma once

#include <functional>

// The beep of a command that cannot act now (no current record, a fax arriving). Tests listen
// for it; the program's own beep is the window system's.
void CommandBeep();
// Replaces the beep; an empty function restores the window system's.
void SetBeepHandler(std::function<void()> handler);
