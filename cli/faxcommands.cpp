/*
 * Runs the send, receive and modem commands, each from its argument list to an exit code. A
 * command first checks its options and files, then opens the serial port in the engine thread,
 * sets up a fax component on it and, for send and receive, waits in a local event loop until the
 * session finishes. The component reports through signals, which become progress lines and the
 * flags or counters that decide the exit code. Ctrl+C reaches the session through a global counter
 * that the loop polls. The port is declared before the component in each command, so that it
 * outlives it.
 */
#include "cli/faxcommands.h"

#include "faxengine/faxcodes.h"
#include "faxengine/faxenginethread.h"
#include "faxengine/components/faxcomponents.h"
#include "faxengine/vfcomport.h"

#include <QCommandLineParser>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <memory>

namespace {

// ExitUsage is returned before a port is opened, ExitPort when the port does not open or the
// component throws EFaxComponentError, and ExitFailed when the modem or the session gave no good
// result. 130 follows the shell convention of 128 plus the signal number, SIGINT being 2.
enum ExitCode { ExitOk = 0, ExitFailed = 1, ExitUsage = 2, ExitPort = 3, ExitCancelled = 130 };

// ---- Ctrl+C: the first one asks the session to stop, a second one ends the program.

std::atomic<int> g_interrupts {0};

// A signal handler may do very little, so the first Ctrl+C only raises the counter, which
// RunSession polls. fetch_add returns the value before the addition: 0 for the first press, 1 for
// the second, which takes the branch.
extern "C" void OnInterrupt(int)
{
    if (g_interrupts.fetch_add(1) >= 1) {
        // The default action has to be back before the signal is raised again; otherwise raise
        // would only call this handler once more and the program would go on.
        std::signal(SIGINT, SIG_DFL);
        std::raise(SIGINT);
    }
}

// Holds the Ctrl+C handler for the length of one session. Outside its lifetime SIGINT has whatever
// action it had before, so one guard at a time is assumed: the counter is shared by the whole
// program.
class InterruptGuard
{
public:
    InterruptGuard()
    {
        // Cleared before the handler goes in, so that presses counted in an earlier session
        // neither cancel this one nor turn its first Ctrl+C into a second.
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

// Gives every code a printable text: one that ErrorText has no words for, say 999, becomes "error
// 999" instead of an empty message.
QString ErrorLine(int code)
{
    const std::string text = ErrorText(code);
    return text.empty() ? QStringLiteral("error %1").arg(code) : QString::fromStdString(text);
}

// Returns a reference to the one resolver of the program, which SetVnfaxPortResolver assigns and
// EnginePort::open reads. Being a static inside the function, it is made on first use and does not
// depend on the start-up order of other globals.
TVfComPort::PortResolver &PortResolver()
{
    static TVfComPort::PortResolver resolver;
    return resolver;
}

// The port named by --port: Com1..Com6 or a device path (default Com1).
struct PortChoice {
    // A device that is not empty takes precedence; comNumber counts only while device is empty.
    QString device;
    int comNumber = 1;
};

// Sorts the value by form alone: "COM3" in any case gives number 3, and any other text that is not
// empty is taken as a device path, "com7" included. Whether the device exists shows only when the
// port is opened. An empty value is refused, so callers ask isSet first to keep the default.
bool ParsePort(const QString &value, PortChoice &port)
{
    static const QRegularExpression com(QStringLiteral("^com([1-6])$"), QRegularExpression::CaseInsensitiveOption);
    const auto match = com.match(value);
    if (match.hasMatch()) {
        port.comNumber = match.captured(1).toInt();
        return true;
    }
    if (value.isEmpty())
        return false;
    port.device = value;
    return true;
}

// An empty value means auto, so callers can pass the option's value without asking whether it was
// given. The match is exact: "2.0" and "2" are different classes, and "2.00" is refused.
bool ParseClass(const QString &value, TFaxClass &faxClass)
{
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

// Accepts low and high themselves. On text that is no number, on a value too large for int or on
// one outside the range, `number` keeps what it held, which lets callers preset it with the
// default.
bool ParseNumber(const QString &value, int low, int high, int &number)
{
    bool ok = false;
    const int n = value.toInt(&ok);
    if (!ok || n < low || n > high)
        return false;
    number = n;
    return true;
}

// A serial port in the engine thread, closed and given back when the command ends.
class EnginePort
{
public:
    EnginePort() : m_port(new TVfComPort) {}
    // Closing and deleting are handed to the thread the port lives in, since after open() that is
    // the engine thread and not the caller's. The lambda copies the pointer and so needs nothing
    // of this object. It also runs when open() failed.
    ~EnginePort()
    {
        TVfComPort *port = m_port;
        FaxEngineThread::RunInThreadOf(port, [port] {
            port->close();
            delete port;
        });
    }
    EnginePort(const EnginePort &) = delete;
    EnginePort &operator=(const EnginePort &) = delete;

    TVfComPort *get() const { return m_port; }

    // Names the device, moves the port to the engine thread and opens it.
    bool open(const PortChoice &choice, QTextStream &err)
    {
        // A device path bypasses the Com mapping altogether. For a Com number the resolver is
        // passed on only if one was set; otherwise the port keeps the mapping it has.
        if (!choice.device.isEmpty()) {
            m_port->setDeviceName(choice.device);
        } else {
            if (PortResolver())
                m_port->setPortResolver(PortResolver());
            m_port->setComNumber(choice.comNumber);
        }
        // The port changes threads before it is opened, so that it is not opened in one thread and
        // then used from another.
        FaxEngineThread::adopt(*m_port);
        const int rc = m_port->open();
        if (rc != 0) {
            err << "vnfax: cannot open " << m_port->devicePath() << ": " << m_port->errorString() << Qt::endl;
            return false;
        }
        return true;
    }

private:
    TVfComPort *m_port;
};

// Prints the progress of a session: a line whenever the status text changes, and the errors.
class ProgressPrinter
{
public:
    explicit ProgressPrinter(QTextStream &err) : m_err(err) {}

    // Builds the whole line first and compares it afterwards, so a detail that changes counts as
    // news: "(page 2 of 5)" and then "(page 3 of 5)" print two lines, while the same status
    // reported again prints none. A status without text is passed over and leaves m_last as it
    // was.
    void status(TVfCustomAbstractFax *fax)
    {
        QString text = TVfCustomAbstractFax::StatusText(fax->ProgressCode());
        if (text.isEmpty())
            return;
        if (fax->ProgressCode() == FaxStatus::SendingPageData && fax->IsSender()) {
            // When sending, page 0 is the cover page, so the numbered pages start at 1.
            text += fax->CurrentPage() == 0 ? QStringLiteral(" (cover page)")
                                            : QStringLiteral(" (page %1 of %2)").arg(fax->CurrentPage()).arg(fax->TotalPages());
        } else if (fax->ProgressCode() == FaxStatus::GettingPageData) {
            text += QStringLiteral(" (page %1)").arg(fax->CurrentPage());
        } else if (fax->ProgressCode() == FaxStatus::GotCalledStationId && !fax->RemoteID().trimmed().isEmpty()) {
            text += QStringLiteral(": ") + fax->RemoteID().trimmed();
        } else if (fax->ProgressCode() == FaxStatus::GettingConnectionParams && fax->SessionBPS() > 0) {
            text += QStringLiteral(": %1 bps, %2").arg(fax->SessionBPS()).arg(fax->SessionResolution() ? QStringLiteral("fine") : QStringLiteral("standard"));
        }
        // Only the line just before is remembered; a status that returns after a different one is
        // printed again.
        if (text != m_last) {
            m_err << "vnfax: " << text << Qt::endl;
            m_last = text;
        }
    }

    void error(int code)
    {
        // A cancel may be reported more than once while the session winds down, so it is printed
        // the first time only. Other errors are printed each time, since a repeat can belong to
        // another attempt or call.
        if (code != FaxError::CancelRequested || !m_cancelShown)
            m_err << "vnfax: error " << code << ": " << ErrorLine(code) << Qt::endl;
        if (code == FaxError::CancelRequested)
            m_cancelShown = true;
    }

private:
    QTextStream &m_err;
    QString m_last;
    bool m_cancelShown = false;
};

// Runs the event loop until the component's session finishes; Ctrl+C asks it to stop.
int RunSession(TVfCustomAbstractFax &fax, InterruptGuard &interrupts, bool &cancelled)
{
    QEventLoop loop;
    int finishCode = 0;
    bool done = false;
    // The loop is the context object of this connection: the lambda runs in the loop's thread, and
    // the connection goes when the loop does, so the local variables it captures are not touched
    // after the return.
    QObject::connect(&fax, &TVfCustomAbstractFax::OnFaxFinish, &loop, [&](TVfCustomAbstractFax *, int code) {
        finishCode = code;
        done = true;
        loop.quit();
    });
    // The signal handler cannot call the component, so a timer looks at the counter ten times a
    // second. `cancelled` makes the request go out once. The loop is not left here: it runs on
    // until the component reports its finish, which gives it time to end the call.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (interrupts.interrupted() && !cancelled) {
            cancelled = true;
            fax.RequestCancel();
        }
    });
    poll.start(100);
    if (!done)
        loop.exec();
    // The code comes from OnFaxFinish, 0 meaning no error. A cancel is told to the caller through
    // `cancelled`, whatever the code is.
    return finishCode;
}

QCommandLineOption PortOption()
{
    return QCommandLineOption(QStringLiteral("port"), QStringLiteral("Com1..Com6 (as [Ports] of VN.INI maps them) or a device path (default Com1)."), QStringLiteral("port"));
}

QCommandLineOption ClassOption()
{
    return QCommandLineOption(QStringLiteral("class"), QStringLiteral("auto (default), 1, 2 or 2.0."), QStringLiteral("class"));
}

QCommandLineOption StationOption()
{
    return QCommandLineOption(QStringLiteral("station"), QStringLiteral("Our station identifier (at most 20 characters)."), QStringLiteral("id"));
}

// Parses `args` (without the program and command names); false with a message on `err`.
bool ParseArguments(QCommandLineParser &parser, const QString &command, const QStringList &args, QTextStream &err)
{
    // With this mode "-port" is read as the long option --port; by default Qt would take it as the
    // single letters p, o, r and t.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList {QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("This text."));
    parser.addOption(help);
    // parse() skips the first entry of the list as the program name, so one is put in front;
    // without it the first real argument would be lost.
    if (!parser.parse(QStringList {QStringLiteral("vnfax ") + command} + args)) {
        err << "vnfax " << command << ": " << parser.errorText() << Qt::endl;
        return false;
    }
    if (parser.isSet(help)) {
        err << parser.helpText();
        return false;
    }
    return true;
}

} // namespace

// Takes effect for ports opened afterwards, so it has to be called before the command runs.
// Passing an empty resolver goes back to the port's own mapping.
void SetVnfaxPortResolver(TVfComPort::PortResolver resolver)
{
    PortResolver() = std::move(resolver);
}

// Sends one file to one number and returns when the session is over, dial retries included.
// Everything the user can get wrong on the command line is checked before the modem is touched.
int RunVnfaxSend(const QStringList &args, QTextStream &err)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Sends a fax file (APF) to a fax number."));
    const QCommandLineOption port = PortOption(), faxClass = ClassOption(), station = StationOption();
    const QCommandLineOption bps(QStringLiteral("bps"), QStringLiteral("Highest speed: 2400, 4800, 7200, 9600 (default), 12000 or 14400."), QStringLiteral("n"));
    const QCommandLineOption header(QStringLiteral("header"), QStringLiteral("Header line on every page ($D date, $T time, $I station, $P page, $N pages)."), QStringLiteral("text"));
    const QCommandLineOption cover(QStringLiteral("cover"), QStringLiteral("Cover page sent first: an APF file or a text file."), QStringLiteral("file"));
    const QCommandLineOption attempts(QStringLiteral("attempts"), QStringLiteral("Dial attempts when the number is busy (default 3; 0 = no limit)."), QStringLiteral("n"));
    const QCommandLineOption retryWait(QStringLiteral("retry-wait"), QStringLiteral("Seconds between dial attempts (default 60)."), QStringLiteral("s"));
    parser.addOptions({port, faxClass, bps, station, header, cover, attempts, retryWait});
    parser.addPositionalArgument(QStringLiteral("NUMBER"), QStringLiteral("The fax number to dial."));
    parser.addPositionalArgument(QStringLiteral("FILE.APF"), QStringLiteral("The fax file to send."));
    if (!ParseArguments(parser, QStringLiteral("send"), args, err))
        return ExitUsage;

    const QStringList positional = parser.positionalArguments();
    PortChoice portChoice;
    TFaxClass chosenClass = fcDetect;
    // These are the defaults of the help text. They stand unless the option is given, because
    // ParseNumber is called only then.
    int desiredBps = 9600, dialAttempts = 3, retrySeconds = 60;
    QString problem;
    // The chain stops at the first fault, so one message is shown at a time. For --bps the range
    // test and the division together leave the six speeds: 9600 is 4 x 2400 and passes, 10000
    // leaves a remainder of 400 and is refused.
    if (positional.size() != 2)
        problem = QStringLiteral("give the fax number and the fax file");
    else if (parser.isSet(port) && !ParsePort(parser.value(port), portChoice))
        problem = QStringLiteral("--port takes Com1..Com6 or a device path");
    else if (!ParseClass(parser.value(faxClass), chosenClass))
        problem = QStringLiteral("--class takes auto, 1, 2 or 2.0");
    else if (parser.isSet(bps) && (!ParseNumber(parser.value(bps), 2400, 14400, desiredBps) || desiredBps % 2400 != 0))
        problem = QStringLiteral("--bps takes 2400, 4800, 7200, 9600, 12000 or 14400");
    else if (parser.isSet(attempts) && !ParseNumber(parser.value(attempts), 0, 65535, dialAttempts))
        problem = QStringLiteral("--attempts takes a number from 0 to 65535");
    else if (parser.isSet(retryWait) && !ParseNumber(parser.value(retryWait), 0, 65535, retrySeconds))
        problem = QStringLiteral("--retry-wait takes a number of seconds from 0 to 65535");
    if (!problem.isEmpty()) {
        err << "vnfax send: " << problem << " ('vnfax send --help' tells more)" << Qt::endl;
        return ExitUsage;
    }
    const QString number = positional.at(0);
    const QString file = positional.at(1);
    // isFile() is false for a folder as well as for a missing path, so both end here and not in
    // the middle of a call.
    if (!QFileInfo(file).isFile()) {
        err << "vnfax send: no such fax file: " << file << Qt::endl;
        return ExitUsage;
    }
    const QString coverFile = parser.value(cover);
    if (!coverFile.isEmpty() && !QFileInfo(coverFile).isFile()) {
        err << "vnfax send: no such cover file: " << coverFile << Qt::endl;
        return ExitUsage;
    }

    // Locals are destroyed in reverse order: the component goes first and the port is closed after
    // it. Swapping these two lines would leave the component with a deleted port.
    EnginePort enginePort;
    TVfSendFax fax;
    fax.SetComPort(enginePort.get());
    if (!enginePort.open(portChoice, err))
        return ExitPort;
    fax.SetFaxClass(chosenClass);
    fax.SetDesiredBPS(desiredBps);
    fax.SetStationID(parser.value(station));
    fax.SetHeaderLine(parser.value(header));
    fax.SetDialAttempts(dialAttempts);
    fax.SetDialRetryWait(retrySeconds);
    fax.SetPhoneNumber(number);
    // The component gets full paths, which do not depend on the current folder. An empty cover
    // name stays empty, meaning no cover page.
    fax.SetFaxFile(QFileInfo(file).absoluteFilePath());
    fax.SetCoverFile(coverFile.isEmpty() ? QString() : QFileInfo(coverFile).absoluteFilePath());

    ProgressPrinter printer(err);
    // Set from the log entries, not from the finish code, because they say what became of the fax
    // itself. Both flags only go from false to true, so a later entry cannot hide an earlier one.
    bool sent = false;
    bool failed = false;
    QObject::connect(&fax, &TVfSendFax::OnFaxStatus, [&](TVfCustomAbstractFax *cp) { printer.status(cp); });
    QObject::connect(&fax, &TVfSendFax::OnFaxError, [&](TVfCustomAbstractFax *, int code) { printer.error(code); });
    QObject::connect(&fax, &TVfSendFax::OnFaxLog, [&](TVfCustomAbstractFax *, int code) {
        sent |= code == FaxLog::TransmitFinished;
        failed |= code == FaxLog::TransmitFailed;
    });

    // Installed once the port is open; until then Ctrl+C keeps its earlier action and is not
    // counted as a cancel.
    InterruptGuard interrupts;
    bool cancelled = false;
    try {
        fax.BeginTransmit();
    } catch (const EFaxComponentError &e) {
        // The session did not start, so no finish signal is to be expected and the event loop must
        // not be entered.
        err << "vnfax send: " << e.what() << Qt::endl;
        return ExitPort;
    }
    const int finishCode = RunSession(fax, interrupts, cancelled);
    // Success is tested before the cancel: if Ctrl+C came when the fax had already gone through,
    // the user is told that it was sent and gets ExitOk.
    if (sent && !failed) {
        err << "vnfax: fax sent to " << number;
        if (!fax.RemoteID().trimmed().isEmpty())
            err << " (" << fax.RemoteID().trimmed() << ")";
        err << Qt::endl;
        return ExitOk;
    }
    if (cancelled) {
        err << "vnfax: cancelled, the fax was not sent" << Qt::endl;
        return ExitCancelled;
    }
    // A session can end unsent with finish code 0; the general mid-session failure then stands in,
    // so that the message does not give "no error" as the reason.
    err << "vnfax: the fax was not sent: " << ErrorLine(finishCode != 0 ? finishCode : FaxError::MidSessionFailure) << Qt::endl;
    return ExitFailed;
}

// Stays in receive mode over any number of calls until the session finishes, by itself or through
// Ctrl+C, and with --one asks the component to stop after a fax. Results are counted per call, as
// one session can hold good and failed faxes.
int RunVnfaxReceive(const QStringList &args, QTextStream &err)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Answers incoming fax calls and stores each fax as an APF file."));
    const QCommandLineOption port = PortOption(), faxClass = ClassOption(), station = StationOption();
    const QCommandLineOption dir(QStringLiteral("dir"), QStringLiteral("Folder for the received faxes (default: the current folder)."), QStringLiteral("dir"));
    const QCommandLineOption rings(QStringLiteral("rings"), QStringLiteral("Rings before answering (default 1)."), QStringLiteral("n"));
    const QCommandLineOption one(QStringLiteral("one"), QStringLiteral("Stop after the first fax received."));
    parser.addOptions({port, faxClass, station, dir, rings, one});
    if (!ParseArguments(parser, QStringLiteral("receive"), args, err))
        return ExitUsage;

    PortChoice portChoice;
    TFaxClass chosenClass = fcDetect;
    int answerOnRing = 1;
    QString problem;
    if (!parser.positionalArguments().isEmpty())
        problem = QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first());
    else if (parser.isSet(port) && !ParsePort(parser.value(port), portChoice))
        problem = QStringLiteral("--port takes Com1..Com6 or a device path");
    else if (!ParseClass(parser.value(faxClass), chosenClass))
        problem = QStringLiteral("--class takes auto, 1, 2 or 2.0");
    else if (parser.isSet(rings) && !ParseNumber(parser.value(rings), 1, 255, answerOnRing))
        problem = QStringLiteral("--rings takes a number from 1 to 255");
    if (!problem.isEmpty()) {
        err << "vnfax receive: " << problem << " ('vnfax receive --help' tells more)" << Qt::endl;
        return ExitUsage;
    }
    const QString folder = parser.value(dir);
    // An empty name is let through as "no folder given"; a name that was given must be an existing
    // folder, as none is created here.
    if (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        err << "vnfax receive: no such folder: " << folder << Qt::endl;
        return ExitUsage;
    }

    EnginePort enginePort;
    TVfReceiveFax fax;
    fax.SetComPort(enginePort.get());
    if (!enginePort.open(portChoice, err))
        return ExitPort;
    fax.SetFaxClass(chosenClass);
    fax.SetStationID(parser.value(station));
    fax.SetAnswerOnRing(answerOnRing);
    fax.SetOneFax(parser.isSet(one));
    fax.SetDestinationDir(folder.isEmpty() ? QString() : QDir(folder).absolutePath());

    ProgressPrinter printer(err);
    int received = 0;
    int failures = 0;
    QObject::connect(&fax, &TVfReceiveFax::OnFaxStatus, [&](TVfCustomAbstractFax *cp) { printer.status(cp); });
    QObject::connect(&fax, &TVfReceiveFax::OnFaxError, [&](TVfCustomAbstractFax *, int code) { printer.error(code); });
    // Runs for each history entry while the session goes on, so a fax is announced when it is
    // stored and not at the end. A failed call always counts, but is mentioned here only if it
    // left a file. A rejected call is reported without counting as a failure.
    QObject::connect(&fax, &TVfReceiveFax::OnFaxLog, [&](TVfCustomAbstractFax *cp, int code) {
        const QString from = cp->RemoteID().trimmed().isEmpty() ? QString() : QStringLiteral(" from ") + cp->RemoteID().trimmed();
        if (code == FaxLog::ReceiveFinished) {
            ++received;
            err << "vnfax: received " << cp->FaxFile() << from << " (" << cp->CurrentPage() << " pages)" << Qt::endl;
        } else if (code == FaxLog::ReceiveFailed) {
            ++failures;
            if (!cp->FaxFile().isEmpty())
                err << "vnfax: reception failed; the pages received are kept in " << cp->FaxFile() << Qt::endl;
        } else if (code == FaxLog::ReceiveSkipped) {
            err << "vnfax: call" << from << " rejected" << Qt::endl;
        }
    });

    InterruptGuard interrupts;
    bool cancelled = false;
    try {
        fax.BeginReceive();
    } catch (const EFaxComponentError &e) {
        err << "vnfax receive: " << e.what() << Qt::endl;
        return ExitPort;
    }
    const int finishCode = RunSession(fax, interrupts, cancelled);
    // The total is printed before the cancel is looked at, so a user who ends receive mode with
    // Ctrl+C still learns how many faxes came in.
    err << "vnfax: " << received << (received == 1 ? " fax" : " faxes") << " received" << Qt::endl;
    if (cancelled) {
        // Between calls or in the middle of a fax, Ctrl+C ends receive mode with the exit code
        // of a cancel, as it ends every other command.
        err << "vnfax: cancelled" << Qt::endl;
        return ExitCancelled;
    }
    // With --one the result depends on the fax alone: one received and none failed. A session that
    // ended with nothing received is a failure even if its finish code is 0.
    if (parser.isSet(one))
        return received > 0 && failures == 0 ? ExitOk : ExitFailed;
    if (finishCode != 0)
        err << "vnfax: receive mode ended: " << ErrorLine(finishCode) << Qt::endl;
    // One failed call is enough for ExitFailed, even if four others were received and the session
    // itself ended without error.
    return finishCode == 0 && failures == 0 ? ExitOk : ExitFailed;
}

// Asks the modem a single question and prints the answer on `out`, with messages on `err`, so the
// class list can be piped. There is no session here, hence no event loop and no interrupt guard:
// Ctrl+C keeps its usual action.
int RunVnfaxModem(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Asks the modem which fax classes it offers."));
    const QCommandLineOption port = PortOption();
    parser.addOption(port);
    if (!ParseArguments(parser, QStringLiteral("modem"), args, err))
        return ExitUsage;
    PortChoice portChoice;
    if (!parser.positionalArguments().isEmpty() || (parser.isSet(port) && !ParsePort(parser.value(port), portChoice))) {
        err << "vnfax modem: usage: vnfax modem [--port ComN|DEVICE]" << Qt::endl;
        return ExitUsage;
    }
    EnginePort enginePort;
    // A receive component serves for the query; it is never started, so no call is answered.
    TVfReceiveFax fax;
    fax.SetComPort(enginePort.get());
    if (!enginePort.open(portChoice, err))
        return ExitPort;
    TFaxClassSet classes;
    try {
        classes = fax.OfferedFaxClasses();
    } catch (const EFaxComponentError &e) {
        err << "vnfax modem: " << e.what() << Qt::endl;
        return ExitPort;
    }
    // An empty set is a result and not an exception: the port worked, but no class was found,
    // which is why this gives ExitFailed and the catch above ExitPort.
    if (!classes) {
        err << "vnfax modem: the modem on " << enginePort.get()->devicePath()
            << " offers no fax class (it did not answer AT+FCLASS=? or is not a fax modem)" << Qt::endl;
        return ExitFailed;
    }
    // The classes are independent flags, so a modem that offers several gets one line for each.
    if (classes.testFlag(fcfClass1))
        out << "Class 1" << Qt::endl;
    if (classes.testFlag(fcfClass2))
        out << "Class 2" << Qt::endl;
    if (classes.testFlag(fcfClass2_0))
        out << "Class 2.0" << Qt::endl;
    return ExitOk;
}
