#pragma once

#include "faxengine/components/faxcomponents.h"
#include "faxengine/faxclass.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <string>

class QCommandLineParser;
class TVfComPort;

// What the fax commands (send, receive, modem) share: their common options and the run of a fax
// component on a serial port.

// The port named by --port: Com1..Com6, which [Ports] of VN.INI maps as it does for VN (else
// /dev/ttyS0../dev/ttyS5), or a device path.
struct PortChoice
{
    QString device;
    int comNumber = 1;
};

// The options the fax commands share: --port (default Com1), and for a fax session --class
// (auto, 1, 2 or 2.0), --station, --init and --trace.
struct EngineOptions
{
    PortChoice port;
    TFaxClass faxClass = fcDetect;
    QString station;
    QString modemInit; // --init: the modem's own set-up string
    QString traceFolder; // --trace: where the call's serial trace and dispatch log go
};
void addEngineOptions(QCommandLineParser &parser, bool sessionOptions);
// Reads the options addEngineOptions added, once `parser` has parsed the command line; nullopt
// after telling `command`'s user what is wrong.
std::optional<EngineOptions> readEngineOptions(const QCommandLineParser &parser,
                                               bool sessionOptions, const std::string &command);

// The text of an engine error code of `fax`'s session; "error N" for a code without one. A lost
// line is said in the port's own words (PortError()), and the modem's hang-up report follows.
std::string errorLine(int code, const TVfCustomAbstractFax &fax);

// How a session ended.
struct SessionEnd
{
    int finishCode = 0; // the last error of the session, 0 when there was none
    bool cancelled = false; // stopped by Ctrl+C
};

// A fax component's session for a command: the serial port in the engine thread, the component's
// status and errors as progress lines on stderr, and Ctrl+C as a cancel. ComponentSession below
// holds the component.
class EngineSession
{
public:
    virtual ~EngineSession();
    EngineSession(const EngineSession &) = delete;
    EngineSession &operator=(const EngineSession &) = delete;

    // Gives the component the fax class and station of `options`, links it to their port and
    // opens the port; false after a message on stderr.
    bool open(const EngineOptions &options);
    QString devicePath() const;

    // Writes the serial trace and dispatch log of the call (recorded from open() on) into the
    // --trace folder, or, when there is none and the call `failed`, into the flight recorder of
    // calltrace.h; says on stderr where they are.
    void saveTrace(bool failed);

    // Starts the session with `begin` (the component's BeginTransmit or BeginReceive) and runs
    // the event loop until it finishes, calling `onLog` with the code of every history entry
    // (fax started, done, skipped, failed). The first Ctrl+C asks the session to stop; a second
    // one ends the program at once. nullopt when the session could not start (said on stderr).
    std::optional<SessionEnd> run(const std::function<void()> &begin,
                                  const std::function<void(int logCode)> &onLog);

protected:
    // `command` names the command in messages ("send").
    explicit EngineSession(std::string command);
    virtual TVfCustomAbstractFax &component() = 0;

private:
    std::string m_command;
    TVfComPort *m_port;
    QString m_traceFolder;
    QDateTime m_start;
};

// The session of a send or receive component: the component is made after the port and goes
// before it is closed.
template <class Fax>
class ComponentSession : public EngineSession
{
public:
    explicit ComponentSession(std::string command) : EngineSession(std::move(command)) { }
    Fax fax;

private:
    TVfCustomAbstractFax &component() override { return fax; }
};
