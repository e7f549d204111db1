/*
 * Carries one fax or modem session of the command line, from its options to its end. The options
 * are read into a plain structure, open() passes them to the fax component and the port and starts
 * recording, and run() starts the session and waits in a local event loop until the component
 * reports the finish. Progress and errors are printed from the component's signals on the way.
 * Ctrl+C only raises a counter, which a timer in run() turns into a request to cancel. saveTrace()
 * writes the recording afterwards, while the port still exists; the destructor closes and frees
 * it.
 */
#include "enginesession.h"

#include "calltrace.h"
#include "clicommon.h"

#include "common/folders.h"
#include "faxengine/faxcodes.h"
#include "faxengine/faxenginethread.h"
#include "faxengine/portmap.h"
#include "faxengine/portwords.h"
#include "faxengine/vfcomport.h"

#include <QCommandLineParser>
#include <QDir>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <iostream>

namespace {

// Bytes the serial trace of a call keeps (its last ones), as many as VN's.
constexpr int kTraceEntries = 32000;

// ---- Ctrl+C: the first one asks the session to stop, a second one ends the program.

std::atomic<int> g_interrupts{ 0 };

// fetch_add returns the count before this signal. The first Ctrl+C sees 0 and is only counted,
// while the second sees 1, puts the default action back and raises the signal again, which ends
// the program. A signal handler may do very little, so nothing is printed or cancelled here.
extern "C" void OnInterrupt(int)
{
    if (g_interrupts.fetch_add(1) >= 1) {
        std::signal(SIGINT, SIG_DFL);
        std::raise(SIGINT);
    }
}

// Takes over Ctrl+C for as long as the object lives and puts the previous handler back afterwards.
// It cannot be copied, because a copy would restore the handler too early.
class InterruptGuard
{
public:
    InterruptGuard()
    {
        // Cleared before the handler is installed, so a Ctrl+C from an earlier session does not
        // cancel this one.
        g_interrupts = 0;
        m_previous = std::signal(SIGINT, OnInterrupt);
    }
    ~InterruptGuard() { std::signal(SIGINT, m_previous); }
    InterruptGuard(const InterruptGuard &) = delete;
    InterruptGuard &operator=(const InterruptGuard &) = delete;
    bool interrupted() const { return g_interrupts.load() > 0; }

private:
    void (*m_previous)(int) = SIG_DFL;
};

// Prints the progress of a session: a line whenever the status text changes, and the errors.
class ProgressPrinter
{
public:
    void status(const TVfCustomAbstractFax &fax)
    {
        QString text = fax.ProgressText();
        if (text.isEmpty())
            return;
        // Adds the detail that belongs to the current state. Page 0 of a fax being sent is the
        // cover; page 2 of 5 gives " (page 2 of 5)".
        if (fax.ProgressCode() == FaxStatus::SendingPageData && fax.IsSender()) {
            text += fax.CurrentPage() == 0 ? QStringLiteral(" (cover page)")
                                           : QStringLiteral(" (page %1 of %2)")
                                                     .arg(fax.CurrentPage())
                                                     .arg(fax.TotalPages());
        } else if (fax.ProgressCode() == FaxStatus::GettingPageData) {
            text += QStringLiteral(" (page %1)").arg(fax.CurrentPage());
        } else if (fax.ProgressCode() == FaxStatus::GotCalledStationId
                   && !fax.RemoteID().trimmed().isEmpty()) {
            text += QStringLiteral(": ") + fax.RemoteID().trimmed();
        } else if (fax.ProgressCode() == FaxStatus::GettingConnectionParams
                   && fax.SessionBPS() > 0) {
            text += QStringLiteral(": %1 bps, %2")
                            .arg(fax.SessionBPS())
                            .arg(fax.SessionResolution() ? QStringLiteral("fine")
                                                         : QStringLiteral("standard"));
        }
        // The text is compared with its added detail, so a repeated status prints nothing, but the
        // next page prints a new line although the state is the same.
        if (text != m_last) {
            std::cerr << "vnfax: " << text.toStdString() << std::endl;
            m_last = text;
        }
    }

    void error(const TVfCustomAbstractFax &fax, int code)
    {
        // The cancel request may be reported more than once but is printed only the first time.
        // Other errors are printed each time.
        if (code != FaxError::CancelRequested || !m_cancelShown)
            std::cerr << "vnfax: error " << code << ": " << errorLine(code, fax) << std::endl;
        if (code == FaxError::CancelRequested)
            m_cancelShown = true;
    }

private:
    QString m_last;
    bool m_cancelShown = false;
};

// Com1..Com6 in any letter case, or a device path.
bool parsePort(const QString &value, PortChoice &port)
{
    // Static, so that the pattern is compiled once. "COM3" matches and gives 3.
    static const QRegularExpression com(QStringLiteral("^com([1-6])$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const auto match = com.match(value);
    if (match.hasMatch()) {
        port.comNumber = match.captured(1).toInt();
        return true;
    }
    if (value.isEmpty())
        return false;
    // Other text is taken as a device path as it stands; whether such a device exists shows only
    // when the port is opened.
    port.device = value;
    return true;
}

// auto (or nothing), 1, 2 or 2.0.
bool parseClass(const QString &value, TFaxClass &faxClass)
{
    // An option that was not given has an empty value, so leaving out --class means detection.
    if (value.isEmpty() || value == QLatin1String("auto"))
        faxClass = fcDetect;
    else if (value == QLatin1String("1"))
        faxClass = fcClass1;
    else if (value == QLatin1String("2"))
        faxClass = fcClass2;
    else if (value == QLatin1String("2.0"))
        faxClass = fcClass2_0;
    else
        return false;
    return true;
}

} // namespace

// `sessionOptions` has to be the same here as in readEngineOptions, since Qt expects an option to
// be added to the parser before its value is asked for.
void addEngineOptions(QCommandLineParser &parser, bool sessionOptions)
{
    parser.addOption({ QStringLiteral("port"), QString(), QStringLiteral("port") });
    if (sessionOptions) {
        parser.addOption({ QStringLiteral("class"), QString(), QStringLiteral("class") });
        parser.addOption({ QStringLiteral("station"), QString(), QStringLiteral("id") });
        parser.addOption({ QStringLiteral("init"), QString(), QStringLiteral("at") });
        parser.addOption({ QStringLiteral("trace"), QString(), QStringLiteral("dir") });
    }
}

// An empty result means that the reason has already been printed, so the caller has only to end
// the command.
std::optional<EngineOptions> readEngineOptions(const QCommandLineParser &parser,
                                               bool sessionOptions, const std::string &command)
{
    EngineOptions options;
    if (parser.isSet(QStringLiteral("port"))
        && !parsePort(parser.value(QStringLiteral("port")), options.port)) {
        usageError(command, "--port takes Com1..Com6 or a device path");
        return std::nullopt;
    }
    if (!sessionOptions)
        return options;
    if (!parseClass(parser.value(QStringLiteral("class")), options.faxClass)) {
        usageError(command, "--class takes auto, 1, 2 or 2.0");
        return std::nullopt;
    }
    options.station = parser.value(QStringLiteral("station"));
    options.modemInit = parser.value(QStringLiteral("init"));
    if (parser.isSet(QStringLiteral("trace"))) {
        options.traceFolder = parser.value(QStringLiteral("trace"));
        // The folder is made now, so that a bad path is told before a call is placed and not after
        // it, when the recording would be lost.
        if (options.traceFolder.isEmpty() || !QDir().mkpath(options.traceFolder)) {
            fail(command, "cannot make the trace folder " + options.traceFolder.toStdString(),
                 ExitUsage);
            return std::nullopt;
        }
    }
    return options;
}

std::string errorLine(int code, const TVfCustomAbstractFax &fax)
{
    // A code without a text of its own gives just its number. For the others the port's error and
    // the hang-up report go into the wording.
    if (ErrorText(code).empty())
        return "error " + std::to_string(code);
    return SessionErrorText(code, fax.PortError(), fax.HangUpReportText()).toStdString();
}

EngineSession::EngineSession(std::string command)
    : m_command(std::move(command)), m_port(new TVfComPort)
{ }

EngineSession::~EngineSession()
{
    // The port lives in the engine thread once opened; it is closed and freed there.
    TVfComPort *port = m_port;
    // The function works on a copy of the pointer, so it does not touch this object while it is
    // being destroyed.
    FaxEngineThread::RunInThreadOf(port, [port] {
        port->close();
        delete port;
    });
}

bool EngineSession::open(const EngineOptions &options)
{
    TVfCustomAbstractFax &fax = component();
    fax.SetFaxClass(options.faxClass);
    fax.SetStationID(options.station);
    fax.SetModemInit(options.modemInit);
    fax.SetComPort(m_port);
    const PortChoice &choice = options.port;
    // A device path is used as given. Otherwise the number from 1 to 6 is looked up through the
    // settings in the ini file, so the resolver is needed only here.
    if (!choice.device.isEmpty()) {
        m_port->setDeviceName(choice.device);
    } else {
        m_port->setPortResolver(IniPortResolver(IniFilePath()));
        m_port->setComNumber(choice.comNumber);
    }
    // The whole call is recorded, from the opening of the port on; saveTrace writes it out.
    m_traceFolder = options.traceFolder;
    // The start time becomes the base name of the trace files, so it is taken at the opening of
    // the port and not when the files are written.
    m_start = QDateTime::currentDateTime();
    m_port->setTraceSize(kTraceEntries);
    m_port->startTrace();
    m_port->startLog();
    // The settings and the recording are in place before the port is handed to the engine thread,
    // so no byte of the session goes unrecorded.
    FaxEngineThread::adopt(*m_port);
    if (const int code = m_port->open(); code != 0) {
        std::cerr << "vnfax: cannot open " << devicePath().toStdString() << ": "
                  << m_port->errorString().toStdString() << std::endl;
        QString advice = PortOpenAdvice(code, devicePath(), m_port->lockHolder());
        // The advice separates its lines with carriage returns, which a terminal would show by
        // writing one line over another, so they become line feeds. Some failures have no advice.
        if (!advice.isEmpty())
            std::cerr << "vnfax: "
                      << advice.replace(QLatin1Char('\r'), QLatin1Char('\n')).toStdString()
                      << std::endl;
        return false;
    }
    return true;
}

QString EngineSession::devicePath() const
{
    return m_port->devicePath();
}

void EngineSession::saveTrace(bool failed)
{
    // Without a trace folder from the user, only a failed call is worth keeping. With one, each
    // call is saved.
    const bool flightRecorder = m_traceFolder.isEmpty();
    if (flightRecorder && !failed)
        return;
    const QString folder = flightRecorder ? CallTraceCacheFolder() : m_traceFolder;
    QDir().mkpath(folder);
    const QString base = CallTraceBase(folder, m_start, QString::fromStdString(m_command));
    TVfComPort *port = m_port;
    QString error;
    // The files are written in the port's own thread. `error` is captured by reference, so this
    // needs RunInThreadOf to return only after the function has run.
    FaxEngineThread::RunInThreadOf(port, [port, base, &error] {
        port->setTraceName(base + QLatin1String(".TRC"));
        port->setLogName(base + QLatin1String(".LOG"));
        const bool traceWritten = port->writeTrace();
        const bool logWritten = port->writeLog();
        // Tested after both writes, so a trace that cannot be written does not stop the log from
        // being tried.
        if (!traceWritten || !logWritten)
            error = port->errorString();
    });
    // Leaves before the pruning, so older calls are not deleted when the new one could not be
    // saved whole.
    if (!error.isEmpty()) {
        std::cerr << "vnfax: " << error.toStdString() << std::endl;
        return;
    }
    // Only the cache folder is kept to a fixed number of calls; files in a folder the user named
    // are left alone.
    if (flightRecorder)
        PruneCallTraces(folder, KeptCallTraces);
    std::cerr << "vnfax: the serial trace and log of this call are in " << base.toStdString()
              << ".TRC and .LOG" << (failed ? " (attach both to a bug report)" : "") << std::endl;
}

// `begin` starts the session and `onLog` gets each log code. The result holds the finish code and
// whether Ctrl+C was pressed; it is empty when `begin` failed and there was no session at all.
std::optional<SessionEnd> EngineSession::run(const std::function<void()> &begin,
                                             const std::function<void(int logCode)> &onLog)
{
    TVfCustomAbstractFax &fax = component();
    ProgressPrinter printer;
    QEventLoop loop;
    SessionEnd end;
    bool finished = false;
    // Connected with the loop as their context: the handlers refer to this call's locals and go
    // with the loop when the call returns.
    QObject::connect(&fax, &TVfCustomAbstractFax::OnFaxStatus, &loop,
                     [&printer](TVfCustomAbstractFax *cp) { printer.status(*cp); });
    QObject::connect(&fax, &TVfCustomAbstractFax::OnFaxError, &loop,
                     [&printer](TVfCustomAbstractFax *cp, int code) { printer.error(*cp, code); });
    QObject::connect(&fax, &TVfCustomAbstractFax::OnFaxLog, &loop,
                     [&onLog](TVfCustomAbstractFax *, int code) { onLog(code); });
    QObject::connect(&fax, &TVfCustomAbstractFax::OnFaxFinish, &loop,
                     [&](TVfCustomAbstractFax *, int code) {
                         end.finishCode = code;
                         finished = true;
                         loop.quit();
                     });

    // Installed before the start, so a Ctrl+C during begin() is counted and acted on at the first
    // tick of the timer.
    InterruptGuard interrupts;
    try {
        begin();
    } catch (const EFaxComponentError &e) {
        // The message is printed here, so the caller must not report this failure a second time.
        fail(m_command, e.what(), ExitPort);
        return std::nullopt;
    }
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The handler cannot call the component itself, so the counter is looked at ten times a
        // second. `cancelled` makes sure that the request is sent once. The loop keeps running
        // after it, because the session still has to wind up and report its finish.
        if (interrupts.interrupted() && !end.cancelled) {
            end.cancelled = true;
            fax.RequestCancel();
        }
    });
    poll.start(100);
    // The session can finish inside begin(). quit() does nothing to a loop that is not running
    // yet, so without this test exec() would wait for a finish that has already been reported.
    if (!finished)
        loop.exec();
    return end;
}
