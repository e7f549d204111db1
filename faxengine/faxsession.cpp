/*
 * Runs the life of a fax session on its port: start, event dispatch, cancel, reports and finish.
 * StartFaxSession allocates triggers, runs the start-up routine and the machine's first step, then
 * hooks the machine to the port's trigger events. The machine passes events through EnterFaxEvent,
 * which handles cancel, line loss and status ticks for both directions. Questions and reports go
 * to the session's events object, with defaults when there is none. FinishFaxSession undoes the
 * port setup and posts the final report.
 */
#include "faxengine/faxsession.h"

#include "faxengine/faxcodes.h"
#include "faxengine/vfcomport.h"

#include <QMetaObject>
#include <QPointer>

namespace {

constexpr int SessionSlot = 2;

FaxSession *SessionOf(TVfComPort *port)
{
    return static_cast<FaxSession *>(port->userData(SessionSlot));
}

void ArmStatusTimer(FaxSession &s)
{
    s.port->setTimerTrigger(s.statusTimer, FaxTicks::FromSeconds(s.statusInterval), true);
}

} // namespace

int StartFaxSession(FaxSession &s, const FaxStartup &startup, const FaxStateMachine &machine)
{
    s.handler = machine;
    s.error = 0;
    // Set before the triggers are allocated, because FinishFaxSession returns at once for a
    // session that is not running and could not clean up a failed start.
    s.running = true;
    // A cancel requested before this point is dropped; one that comes during start-up counts.
    s.cancelPending = false;
    TVfComPort &port = *s.port;
    port.setDataThreshold(1);
    s.timeoutTimer = port.addTimerTrigger();
    s.statusTimer = port.addTimerTrigger();
    s.outputFreeTrigger = port.addStatusTrigger(TVfComPort::StatusKind::OutputFree);
    s.outputUsedTrigger = port.addStatusTrigger(TVfComPort::StatusKind::OutputUsed);
    s.modemStatusTrigger = port.addStatusTrigger(TVfComPort::StatusKind::ModemStatus);
    for (const int handle : { s.timeoutTimer, s.statusTimer, s.outputFreeTrigger,
                              s.outputUsedTrigger, s.modemStatusTrigger }) {
        if (handle < 0) {
            ReportError(s, FaxError::NoTriggerSlots);
            FinishFaxSession(s);
            return s.error;
        }
    }
    port.setUserData(SessionSlot, &s);
    port.setInUse(true);

    if (startup)
        startup(s);
    // The start-up routine signals failure only through s.error; the machine then never runs, and
    // a last status report precedes the finish.
    if (s.error != 0) {
        ReportStatus(s, false, true);
        FinishFaxSession(s);
        return s.error;
    }

    // Called directly with message 0, so that the first state acts without waiting for an event
    // from the line.
    machine(s, 0, s.dataTrigger);
    if (!s.running) // the machine finished the session in its first state
        return s.error;

    port.registerTriggerHandler([portPointer = &port](int message, int handle) {
        FaxSession *session = SessionOf(portPointer);
        if (session && session->running && session->handler) {
            // A copy: the machine may finish the session, which drops the handler.
            FaxStateMachine handler = session->handler;
            handler(*session, message, handle);
        }
    });
    ArmStatusTimer(s);
    return 0;
}

void FinishFaxSession(FaxSession &s)
{
    if (!s.running)
        return;
    s.running = false;
    TVfComPort &port = *s.port;
    port.setInUse(false);
    for (int *handle : { &s.timeoutTimer, &s.statusTimer, &s.outputFreeTrigger,
                         &s.outputUsedTrigger, &s.modemStatusTrigger }) {
        // Handle 0 is the data trigger and -1 means not allocated, so only positive handles are
        // removed. This also covers a start that ran out of trigger slots halfway.
        if (*handle > 0)
            port.removeTrigger(*handle);
        *handle = -1;
    }
    port.deregisterTriggerHandler();
    port.setUserData(SessionSlot, nullptr);
    s.busy = false;
    s.cancelPending = false;
    // The finish report is posted: it arrives after the call that ended the session returns.
    const int error = s.error;
    FaxSession *session = &s;
    // The error travels by value, since a new start on the same record resets s.error before the
    // report may run. The record itself is captured by pointer and must live until then.
    QMetaObject::invokeMethod(
            &port,
            [session, error] {
                if (session->events)
                    session->events->finished(*session, error);
            },
            Qt::QueuedConnection);
}

void SetSessionState(FaxSession &s, int state)
{
    if (state != s.state && s.stateName && s.port && s.port->logging())
        s.port->addLogEntry(QStringLiteral("state %1 -> %2")
                                    .arg(QLatin1String(s.stateName(s.state)),
                                         QLatin1String(s.stateName(state))));
    s.state = state;
}

bool EnterFaxEvent(FaxSession &s, int message, int &handle)
{
    if (message == TVfComPort::TriggerAvail)
        handle = s.dataTrigger;
    // Once in the error state, later events end here, so a cancel or lost line cannot overwrite
    // the error already recorded.
    if (s.state == s.errorState)
        return false;
    if (message == TVfComPort::TriggerLineLost) {
        // The modem went away (unplugged, tty hung up): nothing more can come from it, so the
        // session ends now instead of at its next time-out.
        s.error = s.port->lineError();
        SetSessionState(s, s.errorState);
        return true;
    }
    if (message == FaxMessage::Cancel) {
        s.progress = FaxStatus::UserAbort;
        s.error = FaxError::CancelRequested;
        SetSessionState(s, s.errorState);
        return true;
    }
    // The modem-status trigger is not in this list, so its events stop here.
    if (handle != s.dataTrigger && handle != s.statusTimer && handle != s.timeoutTimer
        && handle != s.outputFreeTrigger && handle != s.outputUsedTrigger)
        return false;
    // A due report goes out with whichever event comes next. A data event then still reaches the
    // machine, while a status-timer tick ends here after re-arming the timer.
    if (handle == s.statusTimer || s.modem.statusDue) {
        s.modem.statusDue = false;
        ReportStatus(s, false, false);
        ArmStatusTimer(s);
        if (handle == s.statusTimer)
            return false;
    }
    return true;
}

static void DeliverCancel(FaxSession *s)
{
    // Checked again on arrival: the session may have ended, or an earlier delivery may have used
    // up the flag, so two quick requests give one cancel event.
    if (!s->running || !s->cancelPending)
        return;
    // While a synchronous wait runs, the wait sees the flag and gives up; the cancel is
    // delivered again when dispatch resumes (see ResumeAfterWait).
    if (s->port->dispatchSuspended())
        return;
    s->cancelPending = false;
    FaxStateMachine handler = s->handler;
    if (handler)
        handler(*s, FaxMessage::Cancel, s->dataTrigger);
}

void RequestCancel(FaxSession &s)
{
    // The flag is set before the call is queued, so that a synchronous wait can see it while the
    // port's thread is not yet back in its event loop.
    s.cancelPending = true;
    FaxSession *session = &s;
    QMetaObject::invokeMethod(
            s.port, [session] { DeliverCancel(session); }, Qt::QueuedConnection);
}

void RedeliverPendingCancel(FaxSession &s)
{
    if (s.cancelPending) {
        FaxSession *session = &s;
        // Queued rather than called directly, so that the machine step that was waiting returns
        // before the cancel enters the machine.
        QMetaObject::invokeMethod(
                s.port, [session] { DeliverCancel(session); }, Qt::QueuedConnection);
    }
}

void ReportStatus(FaxSession &s, bool first, bool last)
{
    // First wins when both flags are set: the report is then 1, not 2.
    if (s.events)
        s.events->status(s, first ? 1 : last ? 2 : 0);
}

void ReportLog(FaxSession &s, int code)
{
    if (s.events)
        s.events->log(s, code);
}

void ReportError(FaxSession &s, int code)
{
    s.error = code;
    if (s.events)
        s.events->error(s, code);
}

FaxAnswer AskNextFax(FaxSession &s)
{
    if (!s.events)
        return FaxAnswer::No;
    // The current number is offered as the default, but the file names start empty, so a Yes
    // without a cover clears the previous cover file. Any other answer leaves the session's fields
    // unchanged.
    QString phone = s.phoneNumber;
    QString fax;
    QString cover;
    const FaxAnswer answer = s.events->nextFax(s, phone, fax, cover);
    if (answer != FaxAnswer::Yes)
        return answer;
    s.phoneNumber = phone.left(40);
    s.faxFile = fax.toUpper().left(255);
    s.coverFile = cover.toUpper().left(255);
    return answer;
}

FaxAnswer AskAcceptFax(FaxSession &s)
{
    return s.events ? s.events->acceptFax(s) : FaxAnswer::Yes;
}

bool AskFaxName(FaxSession &s)
{
    if (!s.events)
        return true;
    QString name;
    // Only a missing answer fails. Yes and No both store the name, even an empty one, and unlike
    // in AskNextFax its case is kept.
    if (s.events->faxName(s, name) == FaxAnswer::Missing)
        return false;
    s.faxFile = name.left(255);
    return true;
}

void ReportStartupFailure(FaxSession &s, int code)
{
    // Clearing the flag here makes an already queued delivery do nothing, so the cancel is
    // reported once.
    if (s.cancelPending) {
        s.cancelPending = false;
        s.progress = FaxStatus::UserAbort;
        code = FaxError::CancelRequested;
    }
    ReportError(s, code);
}

int MissingAnswerError(const FaxSession &s)
{
    // Only reads the flag; the pending cancel stays set for whoever handles it.
    return s.cancelPending ? FaxError::CancelRequested : FaxError::FatalTimeout;
}

void ArmTimeout(FaxSession &s, int ticks)
{
    s.port->setTimerTrigger(s.timeoutTimer, ticks, true);
}

QString SessionStatusText(const FaxSession &s)
{
    return QString::fromStdString(StatusText(s.progress));
}
