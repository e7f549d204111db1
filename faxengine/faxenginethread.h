#pragma once

#include <functional>

class QObject;
class QThread;
class TVfComPort;

// The thread the fax engine and its serial ports run in, with its own event loop, so that
// printing, a long list or a modal box in the user interface never holds up a fax on the line.
// The user-interface side reaches the ports and sessions only through queued calls
// (RunInThreadOf) and the sessions' reports.
namespace FaxEngineThread {

// The engine thread, started on first use and stopped when the program ends.
QThread *thread();

// Moves a closed port (created in the calling thread) into the engine thread.
void adopt(TVfComPort &port);

// Runs work in the thread of `context` and waits for it; runs it at once when that is the
// calling thread (or when that thread does not run).
void RunInThreadOf(QObject *context, const std::function<void()> &work);

// Runs work in the thread of `context` without waiting for it, then `done` in the thread of
// `receiver`, always through the receiver's event loop (never within this call). `done` is dropped
// when the receiver has gone meanwhile. For windows that must keep painting while a modem answers.
void RunInThreadOfThen(QObject *context, std::function<void()> work, QObject *receiver,
                       std::function<void()> done);

// Stops the engine thread (waiting for it); the next thread() starts a new one.
void shutdown();

} // namespace FaxEngineThread
