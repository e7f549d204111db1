#pragma once

#include "faxengine/faxclass.h"
#include "faxengine/modemdata.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <functional>

class TVfComPort;
struct FaxSession;

// The answer to a question the engine asks its component. Missing means no answer came within
// the time the call allows (or the session was cancelled meanwhile); it is never taken as "no".
enum class FaxAnswer { Yes, No, Missing };

// How long a question may hold the engine. During a call the far end waits at most T.30's T2
// (6 s) for our next command or response; between faxes no call is up and the engine waits
// for the user interface (or a cancel) much longer.
namespace FaxQuestionWait {
constexpr int DuringCallMs = 6000;
constexpr int BetweenFaxesMs = 5 * 60 * 1000;
} // namespace FaxQuestionWait

// What the engine tells and asks the fax component. The engine calls these in its own thread;
// the component side decides how to reach its users (see FaxEngineThread for the bridge to the
// user-interface thread). finished() comes through the event loop, after the call that ended the
// session has returned.
class FaxSessionEvents
{
public:
    virtual ~FaxSessionEvents() = default;
    // Next-fax question: Yes with the number and files of the next fax to send.
    virtual FaxAnswer nextFax(FaxSession &, QString &phoneNumber, QString &faxFile,
                              QString &coverFile)
    {
        Q_UNUSED(phoneNumber);
        Q_UNUSED(faxFile);
        Q_UNUSED(coverFile);
        return FaxAnswer::No;
    }
    // Status report; report is 1 for the first, 2 for the last, 0 for others.
    virtual void status(FaxSession &, int report) { Q_UNUSED(report); }
    virtual void log(FaxSession &, int code) { Q_UNUSED(code); }
    // File-name question of a receive session; an empty name leaves the engine's own naming.
    virtual FaxAnswer faxName(FaxSession &, QString &name)
    {
        name.clear();
        return FaxAnswer::Yes;
    }
    // Accept question (RemoteID is known).
    virtual FaxAnswer acceptFax(FaxSession &) { return FaxAnswer::Yes; }
    virtual void error(FaxSession &, int code) { Q_UNUSED(code); }
    virtual void finished(FaxSession &, int error) { Q_UNUSED(error); }
};

// Engine messages, kept as named numbers for code and traces that refer to them.
namespace FaxMessage {
enum : int {
    Cancel = 0x7EA0,
    NextFax = 0x7EA1,
    Status = 0x7EA2,
    Log = 0x7EA3,
    FaxName = 0x7EA4,
    Accept = 0x7EA5,
    Error = 0x7EA6,
    Finished = 0x7EA7,
};
}

namespace FaxOption {
enum : int { AbortNoConnect = 1, ExitOnError = 2, SoftwareFlow = 8 };
}

// The state machine of a direction: called with (message, trigger handle).
using FaxStateMachine = std::function<void(FaxSession &, int message, int handle)>;
using FaxStartup = std::function<void(FaxSession &)>;

// One session record per fax component, reused by every start.
struct FaxSession
{
    // Trigger handles (the data trigger is always handle 0).
    int dataTrigger = 0;
    int statusTimer = -1;
    int timeoutTimer = -1;
    int outputFreeTrigger = -1;
    int outputUsedTrigger = -1;
    int modemStatusTrigger = -1;
    int statusInterval = 1; // seconds
    FaxSessionEvents *events = nullptr;
    TVfComPort *port = nullptr;
    FaxStateMachine handler;
    bool sending = false;
    bool coverNow = false;
    bool busy = false;
    int dialAttempts = 1; // 0 = no limit
    int attemptCount = 0;
    int dialRetryWait = 0; // ticks
    int options = 0; // FaxOption bits
    int progress = 0; // FaxStatus code
    int error = 0;
    int currentPage = 0;
    int documentPages = 0;
    int coverPages = 0;
    qint64 pageBytesDone = 0;
    qint64 pageLength = 0;
    TFaxClass faxClass = fcUnknown;
    QString stationId; // at most 20 characters
    QString remoteId;
    QString destinationDir;
    QString faxFileExt = QStringLiteral("APF");
    QString faxFile;
    QString coverFile;
    QString phoneNumber;
    QString headerTitle;
    QString headerRecipient;
    QString headerSender;
    ModemData modem;

    // The state machine's current state and its error state (46 transmit, 36 receive), by number;
    // the machines keep their own typed view. stateName names a number for the dispatch log.
    int state = 0;
    int errorState = -1;
    const char *(*stateName)(int) = nullptr;
    // Set from any thread by RequestCancel; the engine's waits give up when they see it.
    std::atomic<bool> cancelPending{ false };
    bool running = false; // between StartFaxSession and FinishFaxSession
};

// Starts a session on session.port: allocates the triggers, runs the start-up routine, runs the
// machine once and hooks it to the port. Returns 0 or an error (also in session.error).
int StartFaxSession(FaxSession &session, const FaxStartup &startup, const FaxStateMachine &machine);
void FinishFaxSession(FaxSession &session);

// Moves the machine to another state and, when the port keeps its dispatch log, writes the
// change there by name ("state Dial -> Class1Answer"), so that the log of a failed call tells
// what the machine went through.
void SetSessionState(FaxSession &session, int state);

// The common event entry of both machines. Returns false when the event ends here (ignored,
// or a status-timer tick that only sent a report); a cancel switches to the error state.
bool EnterFaxEvent(FaxSession &session, int message, int &handle);
// Asks the session, from any thread, to stop: delivered to the machine as a cancel event as
// soon as it is not waiting synchronously for the modem.
void RequestCancel(FaxSession &session);
// After a synchronous wait: a cancel that came meanwhile is delivered to the machine.
void RedeliverPendingCancel(FaxSession &session);

void ReportStatus(FaxSession &session, bool first, bool last);
void ReportLog(FaxSession &session, int code);
void ReportError(FaxSession &session, int code);
FaxAnswer AskNextFax(FaxSession &session);
FaxAnswer AskAcceptFax(FaxSession &session);
// False when the name question went unanswered (FaxFile is then left alone).
bool AskFaxName(FaxSession &session);
// A start-up routine that could not get the modem ready: a cancel that came meanwhile is reported
// as the cancel (progress "User abort"), anything else as `code`.
void ReportStartupFailure(FaxSession &session, int code);
// The error a missing answer ends the call with: the cancel when one came, else the time-out.
int MissingAnswerError(const FaxSession &session);

// Arms the session's time-out timer for a number of ticks.
void ArmTimeout(FaxSession &session, int ticks);
// Status text of the session's progress code.
QString SessionStatusText(const FaxSession &session);

// Replaces the $ tokens of a header line ($D date, $T time, $I station, $F sender, $R recipient,
// $S title, $N pages, $P page; others vanish).
QString ExpandHeaderLine(const FaxSession &session, const QString &text,
                         const QDateTime &now = QDateTime::currentDateTime());

// Received-file naming: mode 1 counter names FAX0001.APF.., mode 2 month-day names MMDD0001.APF..
enum ReceiveNaming { CounterNames = 1, MonthDayNames = 2 };
QString NextReceiveName(const FaxSession &session, int mode,
                        const QDate &today = QDate::currentDate());
