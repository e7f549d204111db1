/*
 * Moves bytes between a serial device and two memory buffers, and turns what happens on the line
 * into trigger events. Device notifications, timers and the callers' own calls first mark things
 * as due; dispatchPending() then delivers them one at a time to the handler and the signal. open()
 * registers a device path in a program-wide set, takes the lock file, opens and configures the
 * device, and only then connects the callbacks. close() undoes this and also drops the triggers
 * and the handler, so both must be set up again afterwards.
 */
#include "faxengine/vfcomport.h"

#include "faxengine/faxcodes.h"
#include "faxengine/faxenginethread.h"
#include "faxengine/portwords.h"
#include "faxengine/ttyserialdevice.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <mutex>
#include <set>

namespace {

// Devices open in this program, so that a second open says "already open" rather than "in use
// by another program".
std::mutex g_openMutex;
std::set<QString> g_openDevices;

// Resolves symbolic links so that two names of one device share a key: with a link /dev/modem to
// /dev/ttyS0, both give "/dev/ttyS0". A path that does not exist has no canonical form and is used
// as it stands.
QString DeviceKey(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

const char *FlowName(SerialDevice::Flow flow)
{
    switch (flow) {
    case SerialDevice::Flow::Hardware:
        return "RTS/CTS";
    case SerialDevice::Flow::SoftwareTransmit:
        return "XON/XOFF on output";
    case SerialDevice::Flow::SoftwareReceive:
        return "XON/XOFF on input";
    case SerialDevice::Flow::None:
        break;
    }
    return "none";
}

} // namespace

// Both timers only look for what has become due and then deliver it: m_timer serves the timer
// triggers, m_drainTimer looks again at the driver's output queue for the status triggers.
TVfComPort::TVfComPort(QObject *parent)
    : QObject(parent), m_device(std::make_unique<TtySerialDevice>())
{
    m_timer.setSingleShot(true);
    // Qt's default coarse timers may be off by up to 5 percent of the interval.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        checkTimers();
        dispatchPending();
    });
    m_drainTimer.setSingleShot(true);
    connect(&m_drainTimer, &QTimer::timeout, this, [this] {
        checkStatusTriggers();
        dispatchPending();
    });
}

TVfComPort::~TVfComPort()
{
    // A port living in the engine thread is closed there, so that its notifiers and timer are
    // never touched from two threads at once.
    FaxEngineThread::RunInThreadOf(this, [this] {
        close();
        m_timer.stop();
    });
}

void TVfComPort::moveToEngineThread(QThread *thread)
{
    if (m_open || !thread)
        return;
    // The device is held by its own pointer and does not travel as a child of the port, so it is
    // moved separately to keep both in one thread.
    if (m_device)
        m_device->moveToThread(thread);
    moveToThread(thread);
}

void TVfComPort::setDevice(std::unique_ptr<SerialDevice> device)
{
    if (m_open || !device)
        return;
    m_device = std::move(device);
    // Qt lets an object be moved only from the thread it lives in, so the caller must be in the
    // new device's current thread.
    m_device->moveToThread(thread());
}

QString TVfComPort::defaultDevicePath(int comNumber)
{
    if (comNumber < 1 || comNumber > 6)
        return {};
    return QStringLiteral("/dev/ttyS%1").arg(comNumber - 1);
}

// While open this is the path actually opened, even if the name or number has been changed since.
// Otherwise an explicit name wins over the resolver, and an empty answer from the resolver falls
// back to the default path.
QString TVfComPort::devicePath() const
{
    if (m_open)
        return m_openPath;
    if (!m_deviceName.isEmpty())
        return m_deviceName;
    if (m_resolver) {
        const QString path = m_resolver(m_comNumber);
        if (!path.isEmpty())
            return path;
    }
    return defaultDevicePath(m_comNumber);
}

void TVfComPort::setBaud(int baud)
{
    // On a closed port the value is only stored; open() passes it to configure().
    m_baud = baud;
    if (m_open) {
        const int result = m_device->configure(m_baud, m_flow);
        addLogEntry(QStringLiteral("baud %1%2")
                            .arg(baud)
                            .arg(result ? QStringLiteral(" failed") : QString()));
    }
}

void TVfComPort::setFlow(Flow flow)
{
    m_flow = flow;
    if (m_open) {
        m_device->configure(m_baud, m_flow);
        addLogEntry(QStringLiteral("flow %1").arg(QLatin1String(FlowName(flow))));
    }
}

void TVfComPort::setInSize(int bytes)
{
    // The size is fixed while the port is open, since the full-buffer test in readFromDevice() and
    // the restart in getChar() must work with the same limit.
    if (!m_open)
        m_inSize = std::max(16, bytes);
}

void TVfComPort::setOutSize(int bytes)
{
    if (!m_open)
        m_outSize = std::max(16, bytes);
}

// Hands the code back so that a caller can record the error and return it in one statement.
int TVfComPort::failOpen(int code, const QString &detail)
{
    m_errorString = QString::fromStdString(ErrorText(code));
    if (!detail.isEmpty())
        m_errorString += QStringLiteral(" (%1)").arg(detail);
    addLogEntry(QStringLiteral("open failed: %1").arg(m_errorString));
    return code;
}

int TVfComPort::open()
{
    if (QThread::currentThread() != thread() && thread()->isRunning()) {
        int result = 0;
        // The lambda writes to a local variable by reference, so this relies on the call returning
        // only after open() has run in the port's thread.
        FaxEngineThread::RunInThreadOf(this, [&] { result = open(); });
        return result;
    }
    m_errorString.clear();
    if (m_open)
        return failOpen(FaxError::PortAlreadyOpen, m_openPath);
    const QString path = devicePath();
    if (path.isEmpty())
        return failOpen(FaxError::NoSuchPort, QStringLiteral("Com%1").arg(m_comNumber));
    // Device paths are shared by the whole program; other names (lines in memory) are not.
    const bool devicePathName = path.startsWith(QLatin1Char('/'));
    const QString key = DeviceKey(path);
    // Checked before the lock file: a lock taken by another port object here holds our own living
    // pid, so acquire() would report HeldByOther and the error would be PortInUse instead of
    // PortAlreadyOpen.
    if (devicePathName) {
        std::lock_guard guard(g_openMutex);
        if (g_openDevices.count(key))
            return failOpen(FaxError::PortAlreadyOpen, path);
        g_openDevices.insert(key);
    }
    // Each failure after the key has been inserted must run this, or later opens of the device
    // would keep reporting PortAlreadyOpen.
    auto unregister = [&] {
        std::lock_guard guard(g_openMutex);
        if (devicePathName)
            g_openDevices.erase(key);
    };

    if (devicePathName) {
        if (!QFileInfo::exists(path)) {
            unregister();
            return failOpen(FaxError::NoSuchPort, path);
        }
        switch (m_lock.acquire(m_lockFolder.toStdString(), path.toStdString())) {
        case UucpLock::Result::Locked:
        // Without a lock folder the open goes ahead with no lock file.
        case UucpLock::Result::NoLockFolder:
            break;
        case UucpLock::Result::HeldByOther:
            unregister();
            return failOpen(
                    FaxError::PortInUse,
                    QStringLiteral("%1 is locked by process %2").arg(path).arg(m_lock.ownerPid()));
        case UucpLock::Result::Failed:
            unregister();
            return failOpen(FaxError::LockFileFailed, QString::fromStdString(m_lock.errorText()));
        }
    }

    int result = m_device->open(path);
    if (result == 0) {
        result = m_device->configure(m_baud, m_flow);
        if (result != 0)
            m_device->close();
    }
    if (result != 0) {
        // The device's error text is read here for the message, before the lock and the
        // registration are given back.
        const QString detail = m_device->errorText().isEmpty()
                ? path
                : path + QStringLiteral(": ") + m_device->errorText();
        m_lock.release();
        unregister();
        return failOpen(result, detail);
    }

    // Set before the DTR and RTS calls below, because those reach the device only on an open port.
    m_open = true;
    m_openPath = path;
    m_in.clear();
    m_inHead = 0;
    m_out.clear();
    m_dataDue = false;
    m_lineLost = false;
    m_lineLostDue = false;
    m_lineError = 0;
    // Restarts the time base: trigger expiry, trace and log times count in milliseconds from here.
    m_clock.start();
    // The callbacks are in place before notification is switched on, so that the first input finds
    // a reader.
    m_device->onReadyRead = [this] {
        readFromDevice();
        dispatchPending();
    };
    m_device->onReadyWrite = [this] {
        writeToDevice();
        dispatchPending();
    };
    m_device->setReadNotification(true);
    setDTR(true);
    setRTS(true);
    addLogEntry(QStringLiteral("open %1 at %2 baud, 8N1, flow %3")
                        .arg(path)
                        .arg(m_baud)
                        .arg(QLatin1String(FlowName(m_flow))));
    return 0;
}

void TVfComPort::close()
{
    if (QThread::currentThread() != thread() && thread()->isRunning()) {
        FaxEngineThread::RunInThreadOf(this, [this] { close(); });
        return;
    }
    if (!m_open)
        return;
    // Must come before m_open is cleared, as writeToDevice() does nothing on a closed port. It
    // does not wait: bytes the device refuses now are dropped with m_out below.
    writeToDevice(); // whatever the line still takes
    addLogEntry(QStringLiteral("close"));
    m_device->onReadyRead = nullptr;
    m_device->onReadyWrite = nullptr;
    m_device->close();
    m_lock.release();
    if (m_openPath.startsWith(QLatin1Char('/'))) {
        std::lock_guard guard(g_openMutex);
        g_openDevices.erase(DeviceKey(m_openPath));
    }
    m_open = false;
    m_inUse = false;
    m_lineLost = false;
    m_lineLostDue = false;
    m_timer.stop();
    m_drainTimer.stop();
    m_triggers.clear();
    // Numbering starts again at 1, so handles from before the close must not be used after the
    // next open.
    m_nextHandle = 1;
    m_in.clear();
    m_inHead = 0;
    m_out.clear();
    m_dataDue = false;
    m_suspendCount = 0;
    m_handler = nullptr;
}

// ---- Output

int TVfComPort::putBlock(const char *data, int size)
{
    if (!m_open)
        return FaxError::PortNotOpen;
    if (m_lineLost)
        return FaxError::PortIoError;
    if (size <= 0)
        return 0;
    // Only the port's own buffer counts here, not the driver's queue. With a size of 4096 and 1000
    // bytes in m_out, a block of 3096 fits and one of 3097 is refused whole.
    if (size > m_outSize - static_cast<int>(m_out.size()))
        return FaxError::OutputBufferFull;
    m_out.append(data, size);
    writeToDevice();
    // Delivery is queued so that the handler does not run inside the caller's putBlock(). During a
    // dispatch the running loop finds new events itself, and during a suspension resumeDispatch()
    // queues the look.
    if (!m_dispatching && m_suspendCount == 0)
        queueDispatch();
    return 0;
}

int TVfComPort::putChar(char c)
{
    return putBlock(&c, 1);
}

int TVfComPort::putString(const QByteArray &text)
{
    return putBlock(text.constData(), static_cast<int>(text.size()));
}

void TVfComPort::flushOutBuffer()
{
    m_out.clear();
    if (m_open)
        m_device->flushOutput();
    checkStatusTriggers();
}

// A lost line is no longer asked for its queue; only the port's own buffer is counted then.
int TVfComPort::outBuffUsed() const
{
    const int driverQueue = m_open && !m_lineLost ? m_device->outputQueued() : 0;
    return static_cast<int>(m_out.size()) + driverQueue;
}

int TVfComPort::outBuffFree() const
{
    // Can be less than putBlock() would accept, because the driver's bytes count too: size 4096
    // with 1000 in m_out and 500 in the driver gives 2596. The floor of 0 covers a driver queue
    // larger than what is left.
    return std::max(0, m_outSize - outBuffUsed());
}

// Writes until the buffer is empty or the device takes no more. A negative result is an error code
// and ends the line; zero leaves the rest for the next write notification.
void TVfComPort::writeToDevice()
{
    if (!m_open || m_lineLost)
        return;
    while (!m_out.isEmpty()) {
        const qint64 n = m_device->write(m_out.constData(), m_out.size());
        if (n < 0) {
            addLogEntry(QStringLiteral("write error, %1 bytes dropped").arg(m_out.size()));
            m_out.clear();
            loseLine(static_cast<int>(n));
            return;
        }
        if (n == 0)
            break;
        if (m_tracing)
            m_trace.add(elapsedMs(), SerialTrace::Sent, m_out.constData(), n);
        m_out.remove(0, n);
    }
    // Watched only while bytes remain, since a descriptor that can take output would otherwise
    // keep notifying with nothing to send.
    m_device->setWriteNotification(!m_out.isEmpty());
    checkStatusTriggers();
}

// ---- Input

void TVfComPort::readFromDevice()
{
    if (!m_open || m_lineLost)
        return;
    // getChar() only advances m_inHead; the consumed front is cut off here once it passes 4096
    // bytes or is all there is, which saves shifting the buffer for each byte read.
    if (m_inHead > 0 && (m_inHead > 4096 || m_inHead == m_in.size())) {
        m_in.remove(0, m_inHead);
        m_inHead = 0;
    }
    bool got = false;
    char chunk[1024];
    for (;;) {
        const int room = m_inSize - inputWaiting();
        if (room <= 0) {
            // Full: stop listening until the reader makes room (flow control holds the modem).
            m_device->setReadNotification(false);
            break;
        }
        // The read never exceeds the room left: with a size of 4096 and 4000 bytes waiting, at
        // most 96 are asked for.
        const qint64 n = m_device->read(chunk, std::min<qint64>(room, sizeof chunk));
        if (n < 0) {
            loseLine(static_cast<int>(n));
            break;
        }
        if (n == 0)
            break;
        if (m_tracing)
            m_trace.add(elapsedMs(), SerialTrace::Received, chunk, n);
        m_in.append(chunk, n);
        got = true;
    }
    // Also reached after a read error, so bytes received before the loss still raise the data
    // trigger ahead of TriggerLineLost.
    if (got && inputWaiting() >= m_dataThreshold)
        m_dataDue = true;
}

// Runs once per open; later errors return at the top and keep the first code. It only marks the
// loss as due, and dispatchPending() reports it.
void TVfComPort::loseLine(int code)
{
    if (m_lineLost)
        return;
    // Stop watching the descriptor: a hung-up tty stays readable for ever.
    m_lineLost = true;
    m_lineLostDue = true;
    m_lineError = code;
    m_device->setReadNotification(false);
    m_device->setWriteNotification(false);
    m_out.clear();
    m_errorString = LineLostText(m_openPath);
    const QString detail = m_device->errorText();
    addLogEntry(detail.isEmpty() ? m_errorString
                                 : m_errorString + QStringLiteral(" (%1)").arg(detail));
}

bool TVfComPort::charReady()
{
    // Asks the device directly when the buffer is empty, so a caller polling in a loop gets input
    // without the event loop running.
    if (inputWaiting() == 0)
        readFromDevice();
    return inputWaiting() > 0;
}

char TVfComPort::getChar()
{
    if (!charReady())
        return 0;
    const char c = m_in.at(m_inHead++);
    // True just after a byte was taken from a full buffer, for example 4095 left of 4096. That is
    // the point where readFromDevice() had stopped listening, so listening starts again.
    if (inputWaiting() == m_inSize - 1 && m_open && !m_lineLost)
        m_device->setReadNotification(true);
    return c;
}

int TVfComPort::inBuffUsed()
{
    readFromDevice();
    return inputWaiting();
}

void TVfComPort::flushInBuffer()
{
    if (m_open && !m_lineLost) {
        m_device->flushInput();
        // Drop what the line had already delivered to the driver, too.
        char chunk[1024];
        while (m_device->read(chunk, sizeof chunk) > 0) { }
        // The buffer may have been full with notification off, so it is switched on again now that
        // there is room.
        m_device->setReadNotification(true);
    }
    m_in.clear();
    m_inHead = 0;
    m_dataDue = false;
}

// ---- Modem lines

void TVfComPort::setDTR(bool on)
{
    m_dtr = on;
    if (m_open) {
        m_device->setDtr(on);
        addLogEntry(on ? QStringLiteral("DTR on") : QStringLiteral("DTR off"));
    }
}

void TVfComPort::setRTS(bool on)
{
    m_rts = on;
    if (m_open)
        m_device->setRts(on);
}

bool TVfComPort::carrierDetect() const
{
    return m_open && m_device->carrierDetect();
}

// ---- Triggers

void TVfComPort::setDataThreshold(int bytes)
{
    // At least 1, so that an empty buffer never meets the threshold.
    m_dataThreshold = std::max(1, bytes);
}

// The new trigger is idle until setTimerTrigger() arms it. The data trigger takes no slot from
// m_maxTriggers, as it is not kept in the map.
int TVfComPort::addTimerTrigger()
{
    if (static_cast<int>(m_triggers.size()) >= m_maxTriggers)
        return FaxError::NoTriggerSlots;
    const int handle = m_nextHandle++;
    m_triggers[handle] = Trigger{ Trigger::Timer };
    return handle;
}

int TVfComPort::addStatusTrigger(StatusKind kind)
{
    if (static_cast<int>(m_triggers.size()) >= m_maxTriggers)
        return FaxError::NoTriggerSlots;
    const int handle = m_nextHandle++;
    Trigger trigger{ Trigger::Status };
    trigger.statusKind = kind;
    m_triggers[handle] = trigger;
    return handle;
}

int TVfComPort::setTimerTrigger(int handle, int ticks, bool activate)
{
    const auto it = m_triggers.find(handle);
    if (it == m_triggers.end() || it->second.kind != Trigger::Timer)
        return FaxError::BadTriggerHandle;
    Trigger &trigger = it->second;
    trigger.active = activate;
    // Setting the trigger again withdraws an expiry that was marked but not yet delivered.
    trigger.due = false;
    // One tick is 55 ms, so 18 ticks expire after 990 ms. Negative counts act as 0, and the 64-bit
    // factor keeps large counts from overflowing.
    trigger.expiryMs = elapsedMs() + std::max(0, ticks) * qint64(55);
    scheduleTimer();
    return 0;
}

int TVfComPort::setStatusTrigger(int handle, int bytes, bool activate)
{
    const auto it = m_triggers.find(handle);
    if (it == m_triggers.end() || it->second.kind != Trigger::Status)
        return FaxError::BadTriggerHandle;
    it->second.active = activate;
    it->second.due = false;
    it->second.bytes = bytes;
    // The condition may hold already. The trigger is then marked due at once and delivered through
    // the queue, not inside this call.
    checkStatusTriggers();
    if (it->second.due && !m_dispatching)
        queueDispatch();
    return 0;
}

int TVfComPort::removeTrigger(int handle)
{
    // The data trigger is built in and cannot be removed; the request succeeds without effect.
    if (handle == DataTriggerHandle)
        return 0;
    if (m_triggers.erase(handle) == 0)
        return FaxError::BadTriggerHandle;
    scheduleTimer();
    return 0;
}

bool TVfComPort::timerActive(int handle) const
{
    const auto it = m_triggers.find(handle);
    return it != m_triggers.end() && it->second.kind == Trigger::Timer && it->second.active;
}

// Marks and disarms active triggers whose condition holds; it calls no handler, so the map cannot
// change under the loop. With OutputUsed and 0 bytes, a trigger is met once both the port's buffer
// and the driver's queue are empty.
void TVfComPort::checkStatusTriggers()
{
    bool waiting = false;
    for (auto &[handle, trigger] : m_triggers) {
        if (trigger.kind != Trigger::Status || !trigger.active)
            continue;
        bool met = false;
        if (trigger.statusKind == StatusKind::OutputFree)
            met = outBuffFree() >= trigger.bytes;
        else if (trigger.statusKind == StatusKind::OutputUsed)
            met = outBuffUsed() <= trigger.bytes;
        if (met) {
            trigger.active = false;
            trigger.due = true;
        } else if (trigger.statusKind != StatusKind::ModemStatus) {
            waiting = true;
        }
    }
    // The driver drains its queue without telling us: look again while a trigger waits on it.
    if (waiting && m_open && !m_lineLost && m_out.isEmpty() && m_device->outputQueued() > 0) {
        if (!m_drainTimer.isActive())
            m_drainTimer.start(DrainPollMs);
    }
}

// Marks expired timers and leaves delivery to dispatchPending(). The single-shot timer is then set
// again for the nearest one left.
void TVfComPort::checkTimers()
{
    const qint64 now = elapsedMs();
    for (auto &[handle, trigger] : m_triggers) {
        if (trigger.kind == Trigger::Timer && trigger.active && now >= trigger.expiryMs) {
            trigger.active = false;
            trigger.due = true;
        }
    }
    scheduleTimer();
}

void TVfComPort::scheduleTimer()
{
    qint64 next = -1;
    for (const auto &[handle, trigger] : m_triggers)
        if (trigger.kind == Trigger::Timer && trigger.active
            && (next < 0 || trigger.expiryMs < next))
            next = trigger.expiryMs;
    if (next < 0 || !m_open) {
        m_timer.stop();
        return;
    }
    // An expiry already past gives an interval of 0, meaning the next turn of the event loop. One
    // beyond the upper limit wakes early, finds nothing due and is scheduled again.
    m_timer.start(static_cast<int>(std::clamp<qint64>(next - elapsedMs(), 0, 1 << 30)));
}

void TVfComPort::suspendDispatch()
{
    // Suspensions nest: after two calls, only the second resumeDispatch() lets events through
    // again.
    ++m_suspendCount;
}

void TVfComPort::resumeDispatch()
{
    // A resume without a matching suspend is ignored, so the count cannot go below 0.
    if (m_suspendCount > 0 && --m_suspendCount == 0)
        queueDispatch();
}

void TVfComPort::queueDispatch()
{
    // One queued look is enough however many writes asked for it.
    if (m_dispatchQueued)
        return;
    m_dispatchQueued = true;
    QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before delivery, so that a request made by a handler can queue another
                // look.
                m_dispatchQueued = false;
                dispatchPending();
            },
            Qt::QueuedConnection);
}

// Does by hand what the notifications and the timer do, for callers that do not return to the
// event loop.
void TVfComPort::processPortEvents()
{
    readFromDevice();
    writeToDevice();
    checkTimers();
    dispatchPending();
}

void TVfComPort::dispatchPending()
{
    // A handler that calls back into the port must not start a second delivery loop; the outer one
    // picks up whatever became due.
    if (!m_open || m_dispatching || m_suspendCount > 0)
        return;
    m_dispatching = true;
    // Deliver one event at a time and look again: a handler may arm, remove or fire triggers,
    // suspend dispatch or close the port.
    for (;;) {
        if (!m_open || m_suspendCount > 0)
            break;
        if (m_dataDue) {
            m_dataDue = false;
            // Checked again because the input may have been read or flushed since it was marked;
            // the event is then dropped silently.
            if (inputWaiting() >= m_dataThreshold) {
                dispatch(TriggerAvail, DataTriggerHandle);
                continue;
            }
        }
        // After the input that came before it.
        if (m_lineLostDue) {
            m_lineLostDue = false;
            dispatch(TriggerLineLost, DataTriggerHandle);
            continue;
        }
        int dueHandle = -1;
        int message = 0;
        // The map is ordered, so of two due triggers with handles 2 and 5, 2 goes first. The loop
        // is left before dispatching because the handler may erase entries, and due is cleared
        // first so that the handler can arm the same trigger again.
        for (auto &[handle, trigger] : m_triggers) {
            if (trigger.due) {
                trigger.due = false;
                dueHandle = handle;
                message = trigger.kind == Trigger::Timer ? TriggerTimer : TriggerStatus;
                break;
            }
        }
        if (dueHandle < 0)
            break;
        dispatch(message, dueHandle);
    }
    m_dispatching = false;
}

void TVfComPort::dispatch(int message, int handle)
{
    // The test spares building the texts, and asking the driver for its queue, when no log is
    // kept.
    if (m_logging) {
        switch (message) {
        case TriggerAvail:
            addLogEntry(QStringLiteral("data trigger %1: %2 bytes waiting")
                                .arg(handle)
                                .arg(inputWaiting()));
            break;
        case TriggerTimer:
            addLogEntry(QStringLiteral("timer trigger %1 fired").arg(handle));
            break;
        case TriggerLineLost:
            addLogEntry(QStringLiteral("line lost reported"));
            break;
        default:
            addLogEntry(QStringLiteral("status trigger %1 fired, output %2 used %3 free")
                                .arg(handle)
                                .arg(outBuffUsed())
                                .arg(outBuffFree()));
            break;
        }
    }
    if (m_handler) {
        // A copy: the handler may deregister itself.
        TriggerHandler handler = m_handler;
        handler(message, handle);
    }
    // Sent after the handler has returned, even if the handler closed the port.
    emit triggerEvent(message, handle);
}

// ---- User data

void TVfComPort::setUserData(int slot, void *data)
{
    if (slot >= 0 && slot < UserDataSlots)
        m_userData[slot] = data;
}

void *TVfComPort::userData(int slot) const
{
    return slot >= 0 && slot < UserDataSlots ? m_userData[slot] : nullptr;
}

// ---- Trace and log

void TVfComPort::startTrace()
{
    // A ring without capacity gets 10000 entries; a size set earlier through setTraceSize() is
    // kept.
    if (m_trace.capacity() == 0)
        m_trace.setCapacity(10000);
    m_trace.clear();
    m_tracing = true;
}

bool TVfComPort::writeRing(const QString &path, const QByteArray &content)
{
    // Without a file name nothing is written and the call counts as a success.
    if (path.isEmpty())
        return true;
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
    // leaves an earlier file intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()
        || !file.commit()) {
        m_errorString = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool TVfComPort::writeTrace()
{
    if (!m_tracing)
        return true;
    // Recording stops even if the file cannot be written. The entries stay in the ring until the
    // next startTrace().
    m_tracing = false;
    return writeRing(m_traceName, m_trace.format(devicePath()));
}

void TVfComPort::startLog()
{
    m_log.clear();
    m_logging = true;
}

bool TVfComPort::writeLog()
{
    if (!m_logging)
        return true;
    m_logging = false;
    return writeRing(m_logName, m_log.format(devicePath()));
}

void TVfComPort::addLogEntry(const QString &text)
{
    if (m_logging)
        m_log.add(elapsedMs(), text);
}
