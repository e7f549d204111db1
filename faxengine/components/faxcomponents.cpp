/*
 * Connects the send and receive components, which live in the application's thread, with fax
 * sessions run in the thread of the port. BeginSession copies the properties into the FaxSession
 * and starts it there. From then on FaxComponentBridge carries reports and questions back, each
 * with a snapshot of the session, so that the component's getters read the copy and not the live
 * record. DoFinish marks the component idle again. A component destroyed during a session detaches
 * its bridge and leaves the session, with shared ownership of its records, to wind down in the
 * engine thread.
 */
#include "faxengine/components/faxcomponents.h"

#include "faxengine/faxcodes.h"
#include "faxengine/faxenginethread.h"
#include "faxengine/faxsession.h"
#include "faxengine/modemlayer.h"
#include "faxengine/components/faxlog.h"
#include "faxengine/components/faxstatusdisplay.h"
#include "faxengine/protocol/receivemachine.h"
#include "faxengine/protocol/transmitmachine.h"
#include "faxengine/vfcomport.h"

#include <QChildEvent>
#include <QElapsedTimer>
#include <QMetaMethod>
#include <QThread>
#include <QTimer>

#include <mutex>

namespace {

// Serves both as the size ApplyPortSettings gives the port and as the least output size CheckPort
// accepts, so the two cannot drift apart.
constexpr int PortBufferSize = 8192;

// Called by the bridge in the engine thread, where the session's fields change, so the values in
// one snapshot belong to the same moment.
FaxSessionSnapshot TakeSessionSnapshot(const FaxSession &s)
{
    FaxSessionSnapshot snap;
    snap.remoteId = s.remoteId;
    snap.faxFile = s.faxFile;
    snap.phoneNumber = s.phoneNumber;
    snap.coverFile = s.coverFile;
    snap.progress = s.progress;
    snap.error = s.error;
    snap.bps = s.modem.modemBps;
    snap.fine = s.modem.fine;
    snap.wide = s.modem.wide;
    snap.ecm = s.modem.ecm;
    snap.twoDim = s.modem.twoDim;
    snap.hangupCode = s.modem.hangupCode;
    snap.currentPage = s.currentPage;
    snap.documentPages = s.documentPages;
    snap.coverPages = s.coverPages;
    snap.coverNow = s.coverNow;
    snap.pageBytesDone = s.pageBytesDone;
    snap.pageLength = s.pageLength;
    // A missing or closed port counts as having nothing queued.
    snap.outputQueued = s.port && s.port->isOpen() ? s.port->outBuffUsed() : 0;
    snap.attemptCount = s.attemptCount;
    snap.faxClass = s.faxClass;
    snap.busy = s.busy;
    if (s.port && s.port->lineLost())
        snap.portError = s.port->errorString();
    return snap;
}

} // namespace

// The engine's side of a component: runs in the engine thread, copies the session's fields into
// every report and hands the reports to the component in its own thread.
class FaxComponentBridge : public FaxSessionEvents
{
public:
    explicit FaxComponentBridge(TVfCustomAbstractFax *component) : m_component(component) { }

    // From now on nothing reaches the component (it is going); returns once no call to it can
    // be under way.
    void detach()
    {
        std::lock_guard lock(m_mutex);
        m_component = nullptr;
    }

    // Runs work with the component in its thread: at once when that is this thread, else as a
    // queued call (dropped when the component goes before it runs). False when detached.
    bool toComponent(const std::function<void(TVfCustomAbstractFax *)> &work)
    {
        // The lock is held while a call is posted, so detach cannot slip in between the test of
        // m_component and the posting.
        std::unique_lock lock(m_mutex);
        TVfCustomAbstractFax *c = m_component;
        if (!c)
            return false;
        if (QThread::currentThread() == c->thread()) {
            // Released before the work runs: it may call application handlers that lead back into
            // this bridge, and locking a std::mutex twice in one thread would deadlock.
            lock.unlock();
            work(c);
            return true;
        }
        QMetaObject::invokeMethod(
                c, [c, work] { work(c); }, Qt::QueuedConnection);
        return true;
    }

    // Runs `question` in the component's thread and waits for its answer at most limitMs, the
    // port reading on meanwhile. A question not yet taken up by the component when the wait ends
    // is withdrawn (it never runs); one taken up too late has its answer dropped. Either way the
    // answer counts as missing, and no late answer can reach a later question. A detached
    // component answers nothing.
    template <typename T>
    FaxAnswer ask(FaxSession &s, int limitMs, std::function<T(TVfCustomAbstractFax *)> question,
                  T &answer)
    {
        // Shared by the asking thread and the queued call, because the call may run after ask has
        // given up and returned. The stage goes from Asked to TakenUp to Answered, or to Withdrawn
        // when the wait ends first.
        struct Pending
        {
            enum Stage { Asked, TakenUp, Answered, Withdrawn };
            std::mutex mutex;
            Stage stage = Asked;
            T value{};
        };
        auto pending = std::make_shared<Pending>();
        if (!toComponent([pending, question](TVfCustomAbstractFax *c) {
                {
                    std::lock_guard lock(pending->mutex);
                    if (pending->stage == Pending::Withdrawn)
                        return;
                    pending->stage = Pending::TakenUp;
                }
                // Runs without the mutex, so that the engine thread can go on testing the stage
                // while a handler takes its time.
                T value = question(c);
                std::lock_guard lock(pending->mutex);
                if (pending->stage == Pending::TakenUp) {
                    pending->value = value;
                    pending->stage = Pending::Answered;
                }
            }))
            return FaxAnswer::Missing;
        const auto answered = [&pending] {
            std::lock_guard lock(pending->mutex);
            return pending->stage == Pending::Answered;
        };
        // When the component lives in this thread the question has already been answered by now,
        // and there is nothing to wait for.
        if (!answered())
            WaitForAnswer(s, limitMs, answered);
        // One last look under the lock settles the race with an answer arriving just as the wait
        // ends: it is either used or withdrawn, never half of each.
        std::lock_guard lock(pending->mutex);
        if (pending->stage != Pending::Answered) {
            pending->stage = Pending::Withdrawn;
            return FaxAnswer::Missing;
        }
        answer = pending->value;
        return FaxAnswer::Yes;
    }

    // The snapshot is taken now and not on delivery, so a handler that runs late still sees the
    // session as it was when the report was made.
    void post(FaxSession &s, std::function<void(TVfCustomAbstractFax *)> deliver)
    {
        const FaxSessionSnapshot snap = TakeSessionSnapshot(s);
        toComponent([snap, deliver](TVfCustomAbstractFax *c) {
            c->setSnapshot(snap);
            deliver(c);
        });
    }

    // The casts to the send component require that only a sending session asks this. The three
    // strings are written only on Yes; on No or Missing they keep their old contents.
    FaxAnswer nextFax(FaxSession &s, QString &phoneNumber, QString &faxFile,
                      QString &coverFile) override
    {
        const FaxSessionSnapshot snap = TakeSessionSnapshot(s);
        struct Answer
        {
            bool more = false;
            QString phone, fax, cover;
        };
        Answer answer;
        const FaxAnswer answered = ask<Answer>(
                s, FaxQuestionWait::BetweenFaxesMs,
                [snap](TVfCustomAbstractFax *c) {
                    auto *send = static_cast<TVfCustomSendFax *>(c);
                    send->setSnapshot(snap);
                    Answer a;
                    a.more = send->DoNextFax(a.phone, a.fax, a.cover);
                    return a;
                },
                answer);
        if (answered != FaxAnswer::Yes)
            return answered;
        if (!answer.more)
            return FaxAnswer::No;
        phoneNumber = answer.phone;
        faxFile = answer.fax;
        coverFile = answer.cover;
        return FaxAnswer::Yes;
    }

    void status(FaxSession &s, int report) override
    {
        // Report 1 is the first status of a session and 2 the last; another value gives an update
        // with both flags false.
        post(s, [report](TVfCustomAbstractFax *c) { c->DoStatus(report == 1, report == 2); });
    }

    void log(FaxSession &s, int code) override
    {
        post(s, [code](TVfCustomAbstractFax *c) { c->DoLog(code); });
    }

    void error(FaxSession &s, int code) override
    {
        post(s, [code](TVfCustomAbstractFax *c) { c->DoError(code); });
    }

    void finished(FaxSession &s, int code) override
    {
        post(s, [code](TVfCustomAbstractFax *c) { c->DoFinish(code); });
    }

    FaxAnswer faxName(FaxSession &s, QString &name) override
    {
        // The proposal is worked out in the engine thread before asking, so the component's thread
        // only has to accept or replace it.
        const QString proposed = NextReceiveName(s, m_namingMode);
        const FaxSessionSnapshot snap = TakeSessionSnapshot(s);
        return ask<QString>(
                s, FaxQuestionWait::DuringCallMs,
                [snap, proposed](TVfCustomAbstractFax *c) {
                    auto *receive = static_cast<TVfCustomReceiveFax *>(c);
                    receive->setSnapshot(snap);
                    QString n = proposed;
                    receive->DoName(n);
                    return n;
                },
                name);
    }

    // The receive component's naming mode, set at each start.
    int m_namingMode = 1;

    FaxAnswer acceptFax(FaxSession &s) override
    {
        const FaxSessionSnapshot snap = TakeSessionSnapshot(s);
        bool accept = false;
        const FaxAnswer answered = ask<bool>(
                s, FaxQuestionWait::DuringCallMs,
                [snap](TVfCustomAbstractFax *c) {
                    auto *receive = static_cast<TVfCustomReceiveFax *>(c);
                    receive->setSnapshot(snap);
                    // Starts as true, so a component without an OnFaxAccept handler takes the fax.
                    // A missing answer is passed on as Missing and not as a refusal.
                    bool a = true;
                    receive->DoAccept(a);
                    return a;
                },
                accept);
        if (answered != FaxAnswer::Yes)
            return answered;
        return accept ? FaxAnswer::Yes : FaxAnswer::No;
    }

private:
    // Guards m_component, which the engine thread reads and the component's thread clears.
    std::mutex m_mutex;
    TVfCustomAbstractFax *m_component;
};

// ---- TVfCustomAbstractFax

TVfCustomAbstractFax::TVfCustomAbstractFax(Direction direction, QObject *owner)
    : QObject(owner),
      m_direction(direction),
      m_session(std::make_shared<FaxSession>()),
      m_bridge(std::make_shared<FaxComponentBridge>(this))
{
    Q_ASSERT(direction == dirSend || direction == dirReceive);
    // The session holds a plain pointer to the bridge, so the bridge has to outlive the session's
    // use of it; StopSession passes on shared ownership for that reason.
    m_session->events = m_bridge.get();
    m_session->sending = direction == dirSend;
    if (owner) {
        // The filter catches children added to the owner later, and LinkFromOwner takes those
        // already there.
        owner->installEventFilter(this);
        LinkFromOwner();
    }
}

TVfCustomAbstractFax::~TVfCustomAbstractFax()
{
    // A query still running in the engine thread uses the session record: it ends first.
    if (m_queriesPending > 0 && m_comPort)
        RunInEngineThread([] {});
    // The display may have been given to another component in the meantime, so it is released only
    // if it still points here.
    if (m_statusDisplay && m_statusDisplay->Fax() == this)
        m_statusDisplay->SetFax(nullptr);
    if (m_faxLog && m_faxLog->Fax() == this)
        m_faxLog->SetFax(nullptr);
}

// Ends a running session without waiting for it: the session is cancelled as by RequestCancel
// and runs its error state (files closed, modem hung up) in the engine thread, where its records
// stay until it has stopped; nothing it reports reaches the component any more.
static void WindDownSession(std::shared_ptr<FaxSession> session, std::shared_ptr<void> keep,
                            std::shared_ptr<std::atomic<bool>> ended)
{
    session->events = nullptr;
    if (session->running && !session->cancelPending)
        ::RequestCancel(*session);
    // A timer polls for the end instead of a loop, because the session needs this same thread to
    // go through its error state. After 30 s it is finished by force. The captured pointers keep
    // the records alive until the timer is deleted.
    auto *poll = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, session, keep, clock, ended] {
        if (session->running && clock->elapsed() < 30000)
            return;
        FinishFaxSession(*session);
        // Stored only after the session is finished, as WaitForStoppedSession lets the destructor
        // go on when it sees the flag.
        ended->store(true);
        poll->stop();
        poll->deleteLater();
    });
    poll->start(20);
}

// Must be called from the destructors of the derived classes: DirectionRecord is virtual, and in
// the base destructor the derived version could no longer be reached. It does nothing when no
// session is running.
void TVfCustomAbstractFax::StopSession()
{
    if (!m_busy || !m_comPort)
        return;
    m_busy = false;
    m_bridge->detach();
    // Bundles the transmit or receive record with the bridge in one untyped pointer, as the
    // wind-down only has to keep them alive and never looks inside.
    std::shared_ptr<void> keep =
            std::make_shared<std::pair<std::shared_ptr<void>, std::shared_ptr<FaxComponentBridge>>>(
                    DirectionRecord(), m_bridge);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    m_stoppedSessionEnded = ended;
    QMetaObject::invokeMethod(
            m_comPort.data(),
            [session = m_session, keep, ended] { WindDownSession(session, keep, ended); },
            Qt::QueuedConnection);
}

// Does not wait when the port lives in the calling thread, since sleeping here would stop the very
// timer that sets the flag. The limit of 35 s lies above the 30 s of WindDownSession, which leaves
// that time to finish first.
void TVfCustomAbstractFax::WaitForStoppedSession()
{
    if (!m_stoppedSessionEnded || !m_comPort || m_comPort->thread() == QThread::currentThread())
        return;
    QElapsedTimer clock;
    clock.start();
    while (!m_stoppedSessionEnded->load() && clock.elapsed() < 35000)
        QThread::msleep(5);
}

void TVfCustomAbstractFax::RunInEngineThread(const std::function<void()> &work)
{
    if (!m_comPort) {
        work();
        return;
    }
    FaxEngineThread::RunInThreadOf(m_comPort.data(), work);
}

// The rate is stored in any case, but the modem is switched at once only when the port is open and
// no session runs; otherwise ApplySettings hands it to the next session.
void TVfCustomAbstractFax::SetInitBaud(int baud)
{
    m_initBaud = baud;
    if (!m_comPort || !m_comPort->isOpen() || m_busy)
        return;
    // The engine thread may be busy with the modem for seconds: the switch is queued there and
    // reported back, so the window never waits for it.
    auto normal = std::make_shared<int>(0);
    // Copied here so that the work in the engine thread does not read the component's member.
    const int knownNormal = m_normalBaud;
    ++m_queriesPending;
    FaxEngineThread::RunInThreadOfThen(
            m_comPort.data(),
            [this, baud, knownNormal, normal] {
                m_session->port = m_comPort;
                m_session->modem.normalBaud = knownNormal;
                ::SetInitBaud(*m_session, baud);
                *normal = m_session->modem.normalBaud;
            },
            this,
            [this, normal] {
                --m_queriesPending;
                m_normalBaud = *normal;
                emit InitBaudSet(this, *normal);
            });
}

// Runs the text through the engine's own setter on a scratch record and keeps the outcome, so the
// property shows the string a session will really use.
void TVfCustomAbstractFax::SetModemInit(const QString &text)
{
    ModemData scratch;
    ::SetModemInit(scratch, text.toStdString());
    m_modemInit = QString::fromStdString(scratch.modemInit);
}

// An open port is left as its user set it up, which is why CheckPort still has to test the buffer
// size before a start.
void TVfCustomAbstractFax::ApplyPortSettings()
{
    if (!m_comPort || m_comPort->isOpen())
        return;
    m_comPort->setBaud(19200);
    m_comPort->setFlow(TVfComPort::Flow::Hardware);
    m_comPort->setInSize(PortBufferSize);
    m_comPort->setOutSize(PortBufferSize);
}

void TVfCustomAbstractFax::SetComPort(TVfComPort *port)
{
    m_comPort = port;
    ApplyPortSettings();
}

TVfAbstractFaxStatus *TVfCustomAbstractFax::StatusDisplay() const
{
    return m_statusDisplay;
}

TVfFaxLog *TVfCustomAbstractFax::FaxLog() const
{
    return m_faxLog;
}

// The link is kept on both sides. The member is changed before either SetFax call, so a call back
// into this function with the same display returns at the first test and the recursion ends.
void TVfCustomAbstractFax::SetStatusDisplay(TVfAbstractFaxStatus *display)
{
    if (m_statusDisplay == display)
        return;
    TVfAbstractFaxStatus *old = m_statusDisplay;
    m_statusDisplay = display;
    if (old && old->Fax() == this)
        old->SetFax(nullptr);
    if (display && display->Fax() != this)
        display->SetFax(this);
    Q_ASSERT(!display || display->Fax() == this);
}

// Keeps the two-way link in the same order as SetStatusDisplay, for the same reason.
void TVfCustomAbstractFax::SetFaxLog(TVfFaxLog *log)
{
    if (m_faxLog == log)
        return;
    TVfFaxLog *old = m_faxLog;
    m_faxLog = log;
    if (old && old->Fax() == this)
        old->SetFax(nullptr);
    if (log && log->Fax() != this)
        log->SetFax(this);
    Q_ASSERT(!log || log->Fax() == this);
}

// Fills only links that are still empty, so it can run again for each child added. Displays and
// logs already serving another component are passed over, but the first port found is taken
// without such a test.
void TVfCustomAbstractFax::LinkFromOwner()
{
    QObject *owner = parent();
    if (!owner)
        return;
    if (!m_comPort) {
        const auto ports = owner->findChildren<TVfComPort *>();
        if (!ports.isEmpty())
            SetComPort(ports.first());
    }
    if (!m_statusDisplay) {
        for (TVfAbstractFaxStatus *display : owner->findChildren<TVfAbstractFaxStatus *>()) {
            if (!display->Fax()) {
                SetStatusDisplay(display);
                break;
            }
        }
    }
    if (!m_faxLog) {
        for (TVfFaxLog *log : owner->findChildren<TVfFaxLog *>()) {
            if (!log->Fax()) {
                SetFaxLog(log);
                break;
            }
        }
    }
}

bool TVfCustomAbstractFax::eventFilter(QObject *watched, QEvent *event)
{
    // A port, display or log placed on the owner later is linked once it is fully made.
    if (watched == parent() && event->type() == QEvent::ChildAdded)
        QMetaObject::invokeMethod(
                this, [this] { LinkFromOwner(); }, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

// Page 0 stands for the cover page of a fax being sent.
int TVfCustomAbstractFax::CurrentPage() const
{
    if (IsSender() && m_snapshot.coverNow)
        return 0;
    return m_snapshot.currentPage;
}

// A receiver reports 0 here and in PageLength, as these totals are given only for sending.
int TVfCustomAbstractFax::TotalPages() const
{
    return IsSender() ? m_snapshot.documentPages : 0;
}

// With 5000 bytes done and 1200 queued the result is 3800. The queue can be larger than the count
// for the page, as with 100 done and 300 queued, so the result is held at 0.
qint64 TVfCustomAbstractFax::BytesTransferred() const
{
    if (!IsSender())
        return m_snapshot.pageBytesDone;
    // Bytes still in the port's output buffer have not gone out yet; a single queued byte is
    // left alone.
    qint64 bytes = m_snapshot.pageBytesDone;
    if (m_snapshot.outputQueued > 1)
        bytes -= m_snapshot.outputQueued;
    return std::max<qint64>(0, bytes);
}

qint64 TVfCustomAbstractFax::PageLength() const
{
    return IsSender() ? m_snapshot.pageLength : 0;
}

// Only the Class 2 and 2.0 modems have such reports, each with its own set of texts; code 0 means
// none was received.
QString TVfCustomAbstractFax::HangUpReportText() const
{
    const int code = m_snapshot.hangupCode;
    if (code == 0 || (m_snapshot.faxClass != fcClass2 && m_snapshot.faxClass != fcClass2_0))
        return {};
    return QString::fromStdString(HangupReportText(code, m_snapshot.faxClass == fcClass2_0));
}

QString TVfCustomAbstractFax::StatusText(int code)
{
    return QString::fromStdString(::StatusText(code));
}

QString TVfCustomAbstractFax::ProgressText() const
{
    QString text = StatusText(m_snapshot.progress);
    const QString hangup = HangUpReportText();
    if (m_snapshot.progress == FaxStatus::GotHangupCode && !hangup.isEmpty())
        text += QStringLiteral(": ") + hangup;
    return text;
}

// Throws instead of returning a code, so callers run it before they change their own state.
void TVfCustomAbstractFax::CheckPort() const
{
    if (!m_comPort)
        throw EFaxComponentError(FaxError::NoComPort);
    if (m_comPort->outSize() < PortBufferSize)
        throw EFaxComponentError(FaxError::OutputBufferTooSmall);
}

static TFaxClassSet ClassSet(const FaxClasses &classes)
{
    TFaxClassSet set;
    if (classes.class1)
        set |= fcfClass1;
    if (classes.class2)
        set |= fcfClass2;
    if (classes.class20)
        set |= fcfClass2_0;
    return set;
}

// Blocks the caller until the modem has answered. During a session the port is taken, so the set
// found last is returned; a failed detection gives an empty set.
TFaxClassSet TVfCustomAbstractFax::OfferedFaxClasses()
{
    if (m_busy)
        return m_offeredClasses;
    CheckPort();
    m_session->port = m_comPort;
    FaxClasses classes;
    // The local is captured by reference, which requires RunInEngineThread to return only after
    // the work has run.
    RunInEngineThread([this, &classes] {
        if (!DetectFaxClasses(*m_session, false, classes))
            classes = FaxClasses{};
    });
    m_offeredClasses = ClassSet(classes);
    return m_offeredClasses;
}

// The version that does not block: the result comes with OfferedFaxClassesFound. During a session
// the last known set is sent through the event queue, so the signal arrives after this call has
// returned and not inside it.
void TVfCustomAbstractFax::RequestOfferedFaxClasses()
{
    if (m_busy) {
        QMetaObject::invokeMethod(
                this, [this, set = m_offeredClasses] { emit OfferedFaxClassesFound(this, set); },
                Qt::QueuedConnection);
        return;
    }
    CheckPort();
    // Shared rather than local, because this function returns before the engine thread fills it.
    auto classes = std::make_shared<FaxClasses>();
    ++m_queriesPending;
    FaxEngineThread::RunInThreadOfThen(
            m_comPort.data(),
            [this, classes] {
                // The session record is idle (no session runs), so the engine thread may use it.
                m_session->port = m_comPort;
                if (!DetectFaxClasses(*m_session, false, *classes))
                    *classes = FaxClasses{};
            },
            this,
            [this, classes] {
                --m_queriesPending;
                m_offeredClasses = ClassSet(*classes);
                emit OfferedFaxClassesFound(this, m_offeredClasses);
            });
}

void TVfCustomAbstractFax::RequestCancel()
{
    if (m_busy)
        ::RequestCancel(*m_session);
}

// Copies the properties into the session record, so a property changed during a session takes
// effect at the next start. The derived versions call this one first and then add their own
// fields.
void TVfCustomAbstractFax::ApplySettings(FaxSession &s)
{
    ModemData &m = s.modem;
    m.initBaud = m_initBaud;
    m.normalBaud = m_normalBaud;
    s.faxClass = m_faxClass;
    m.modemInit = m_modemInit.toStdString();
    s.stationId = m_stationId;
    s.faxFile = m_faxFile;
    s.options = (m_abortNoConnect ? FaxOption::AbortNoConnect : 0)
            | (m_exitOnError ? FaxOption::ExitOnError : 0)
            | (m_softwareFlow ? FaxOption::SoftwareFlow : 0);
    s.statusInterval = m_statusInterval;
    m.desiredBps = m_desiredBps;
    m.desiredEcm = m_desiredEcm;
    m.allowTwoDim = m_twoDimCoding;
    s.faxFileExt = m_faxFileExt;
}

// Returns 0 when the start has been handed over, which does not mean that a call was made; what
// happens later comes through the signals. A second start during a session is refused, and an
// unsuitable port makes CheckPort throw.
int TVfCustomAbstractFax::BeginSession()
{
    CheckPort();
    if (m_busy)
        return FaxError::PortAlreadyOpen;
    FaxSession &s = *m_session;
    // Reports of the session reach this component, and an idle session is not running.
    Q_ASSERT(s.events == m_bridge.get());
    // Written before the session starts, as faxName reads it in the engine thread.
    if (!IsSender())
        m_bridge->m_namingMode = static_cast<TVfCustomReceiveFax *>(this)->NamingMode();
    Q_ASSERT(!s.running);
    s.port = m_comPort;
    // The engine does not touch an idle session, so the settings go in from this thread.
    ApplySettings(s);
    ResetDirectionRecord();
    // Clears the last session's figures, so the getters do not show them until the first report
    // arrives.
    m_snapshot = FaxSessionSnapshot{};
    // Set before the start: with the port in this thread the session may report at once, and
    // DoFinish asserts that the component is busy.
    m_busy = true;
    auto start = [this] { StartFaxSession(*m_session, SessionStartup(), SessionMachine()); };
    if (m_comPort->thread() == QThread::currentThread())
        start();
    else
        QMetaObject::invokeMethod(m_comPort.data(), start, Qt::QueuedConnection);
    return 0;
}

// The display is updated before the signal goes out, so a handler finds it already current.
void TVfCustomAbstractFax::DoStatus(bool first, bool last)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (m_statusDisplay)
        m_statusDisplay->UpdateDisplay(first, last);
    emit OnFaxStatus(this, first, last);
}

void TVfCustomAbstractFax::DoLog(TFaxLogCode code)
{
    Q_ASSERT(QThread::currentThread() == thread());
    Q_ASSERT(code >= FaxLog::TransmitStarted && code <= FaxLog::ReceiveFailed);
    if (m_faxLog) {
        const int result = m_faxLog->WriteLogEntry(code);
        // A log that cannot be written is reported as an error, but the entry is still announced
        // below and the session is not stopped.
        if (result != 0)
            emit OnFaxError(this, result);
    }
    emit OnFaxLog(this, code);
}

void TVfCustomAbstractFax::DoError(int code)
{
    Q_ASSERT(QThread::currentThread() == thread());
    emit OnFaxError(this, code);
}

void TVfCustomAbstractFax::DoFinish(int code)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // One finish per start: a session that was stopped from here sends none.
    Q_ASSERT(m_busy);
    // Cleared before the signal, so an OnFaxFinish handler finds the component idle.
    m_busy = false;
    // Detection settles the class; later starts use the class found.
    if (m_snapshot.faxClass >= fcClass1 && m_snapshot.faxClass <= fcClass2_0)
        m_faxClass = static_cast<TFaxClass>(m_snapshot.faxClass);
    emit OnFaxFinish(this, code);
}

// ---- TVfCustomSendFax

TVfCustomSendFax::TVfCustomSendFax(QObject *owner)
    : TVfCustomAbstractFax(dirSend, owner),
      m_transmit(std::make_shared<TransmitData>()),
      m_dialWaitTicks(FaxTicks::FromSeconds(60)),
      m_dialRetryWaitTicks(FaxTicks::FromSeconds(60))
{
    // A new send component detects the class at its first start.
    SetFaxClass(fcUnknown);
}

// Both steps belong here and not in the base class, since StopSession needs this class's
// DirectionRecord.
TVfCustomSendFax::~TVfCustomSendFax()
{
    StopSession();
    WaitForStoppedSession();
}

int TVfCustomSendFax::DialWait() const
{
    return FaxTicks::ToSeconds(m_dialWaitTicks);
}

void TVfCustomSendFax::SetDialWait(int seconds)
{
    // Negative values become 0 and larger ones 65535 before the conversion to ticks.
    m_dialWaitTicks = FaxTicks::FromSeconds(qBound(0, seconds, 65535));
}

int TVfCustomSendFax::DialRetryWait() const
{
    return FaxTicks::ToSeconds(m_dialRetryWaitTicks);
}

void TVfCustomSendFax::SetDialRetryWait(int seconds)
{
    m_dialRetryWaitTicks = FaxTicks::FromSeconds(qBound(0, seconds, 65535));
}

int TVfCustomSendFax::BeginTransmit()
{
    CheckPort();
    // Lets DoNextFax hand out the component's own fax once more in the new session.
    m_nextFaxGiven = false;
    return BeginSession();
}

// With a handler connected, the handler supplies each fax and its values become the component's
// properties. Without one, the component's own fax is given once and the next question gets empty
// strings. An empty phone number means there is nothing more to send.
bool TVfCustomSendFax::DoNextFax(QString &phoneNumber, QString &faxFile, QString &coverFile)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (isSignalConnected(QMetaMethod::fromSignal(&TVfCustomSendFax::OnFaxNext))) {
        // Cleared first, so a handler that leaves the number alone ends the session instead of
        // repeating the last fax.
        phoneNumber.clear();
        faxFile.clear();
        coverFile.clear();
        emit OnFaxNext(this, phoneNumber, faxFile, coverFile);
        SetPhoneNumber(phoneNumber);
        SetFaxFile(faxFile);
        SetCoverFile(coverFile);
    } else if (!m_nextFaxGiven) {
        phoneNumber = PhoneNumber();
        faxFile = FaxFile();
        coverFile = CoverFile();
        m_nextFaxGiven = true;
    } else {
        phoneNumber.clear();
        faxFile.clear();
        coverFile.clear();
    }
    return !phoneNumber.isEmpty();
}

// Fills two records: dialling and header settings go into the session, and what only the transmit
// machine uses goes into m_transmit. The phone number is cut to 40 characters.
void TVfCustomSendFax::ApplySettings(FaxSession &s)
{
    TVfCustomAbstractFax::ApplySettings(s);
    ModemData &m = s.modem;
    ::SetBlindDial(m, m_blindDial);
    ::SetDetectBusy(m, m_detectBusy);
    m.toneDial = m_toneDial;
    m.dialPrefix = m_dialPrefix.toStdString();
    m.dialWait = m_dialWaitTicks;
    s.dialAttempts = m_dialAttempts;
    s.dialRetryWait = m_dialRetryWaitTicks;
    s.headerSender = m_headerSender;
    s.headerRecipient = m_headerRecipient;
    s.headerTitle = m_headerTitle;
    s.coverFile = m_coverFile;
    s.phoneNumber = m_phoneNumber.left(40);
    m_transmit->maxSendCount = m_maxSendCount;
    m_transmit->bufferMinimum = m_bufferMinimum;
    m_transmit->safeMode = m_safeMode;
    m_transmit->headerLine = m_headerLine;
}

void TVfCustomSendFax::ResetDirectionRecord()
{
    m_transmit->retransmissionLimit = 2;
}

void TVfCustomSendFax::StartupRoutine(FaxSession &s)
{
    TransmitStartup(s, *m_transmit);
}

void TVfCustomSendFax::StateMachine(FaxSession &s, int message, int handle)
{
    TransmitMachine(s, *m_transmit, message, handle);
}

// Captures the shared record and not this component, so the function stays usable while a session
// winds down after the component is gone.
std::function<void(FaxSession &)> TVfCustomSendFax::SessionStartup()
{
    return [t = m_transmit](FaxSession &s) { TransmitStartup(s, *t); };
}

std::function<void(FaxSession &, int, int)> TVfCustomSendFax::SessionMachine()
{
    return [t = m_transmit](FaxSession &s, int message, int handle) {
        TransmitMachine(s, *t, message, handle);
    };
}

// Gives StopSession a share in the record without the base class knowing its type.
std::shared_ptr<void> TVfCustomSendFax::DirectionRecord()
{
    return m_transmit;
}

// ---- TVfCustomReceiveFax

TVfCustomReceiveFax::TVfCustomReceiveFax(QObject *owner)
    : TVfCustomAbstractFax(dirReceive, owner), m_receive(std::make_shared<ReceiveData>())
{ }

// Ends the session while this class's DirectionRecord can still be reached, as in the send
// component.
TVfCustomReceiveFax::~TVfCustomReceiveFax()
{
    StopSession();
    WaitForStoppedSession();
}

int TVfCustomReceiveFax::BeginReceive()
{
    return BeginSession();
}

void TVfCustomReceiveFax::DoAccept(bool &accept)
{
    Q_ASSERT(QThread::currentThread() == thread());
    emit OnFaxAccept(this, accept);
}

// The name left by the handler, or the proposal if it was not changed, becomes the FaxFile
// property as well as the answer to the engine.
void TVfCustomReceiveFax::DoName(QString &name)
{
    Q_ASSERT(QThread::currentThread() == thread());
    emit OnFaxName(this, name);
    SetFaxFile(name);
}

void TVfCustomReceiveFax::DoLog(TFaxLogCode code)
{
    TVfCustomAbstractFax::DoLog(code);
    // The name is cleared only after the base class has written the entry and sent the signal, as
    // both may still need it. The other log codes leave it in place.
    if (code == FaxLog::ReceiveFinished || code == FaxLog::ReceiveSkipped
        || code == FaxLog::ReceiveFailed)
        SetFaxFile(QString());
}

void TVfCustomReceiveFax::ApplySettings(FaxSession &s)
{
    TVfCustomAbstractFax::ApplySettings(s);
    s.modem.answerOnRing = m_answerOnRing;
    s.modem.faxAndData = m_faxAndData;
    s.destinationDir = m_destinationDir;
    m_receive->oneFax = m_oneFax;
    m_receive->constantStatus = m_constantStatus;
    m_receive->namingMode = m_namingMode;
}

// Puts the receive machine back to its first state, so nothing is carried over from an earlier
// session.
void TVfCustomReceiveFax::ResetDirectionRecord()
{
    m_receive->startState = 1;
    m_receive->firstReported = false;
}

void TVfCustomReceiveFax::StartupRoutine(FaxSession &s)
{
    ReceiveStartup(s, *m_receive);
}

void TVfCustomReceiveFax::StateMachine(FaxSession &s, int message, int handle)
{
    ReceiveMachine(s, *m_receive, message, handle);
}

std::function<void(FaxSession &)> TVfCustomReceiveFax::SessionStartup()
{
    return [r = m_receive](FaxSession &s) { ReceiveStartup(s, *r); };
}

// Holds the record by shared pointer for the same reason as the send component: the machine keeps
// running during the wind-down.
std::function<void(FaxSession &, int, int)> TVfCustomReceiveFax::SessionMachine()
{
    return [r = m_receive](FaxSession &s, int message, int handle) {
        ReceiveMachine(s, *r, message, handle);
    };
}

std::shared_ptr<void> TVfCustomReceiveFax::DirectionRecord()
{
    return m_receive;
}
