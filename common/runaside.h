#pragma once

#include <functional>

// Runs work (file work of a window: copying, converting) in a thread of its own and returns when
// it is done. Meanwhile the calling thread's event loop runs on, so its windows keep painting and
// its timers fire; mouse and key input waits until the work is done, so no command starts in the
// middle. An exception thrown by the work is thrown again here.
//
// The windows may be closed meanwhile: callers check what they need afterwards.
void RunAside(const std::function<void()> &work);
