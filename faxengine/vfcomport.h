#pragma once

#include "faxengine/serialdevice.h"
#include "faxengine/serialtrace.h"
#include "faxengine/uucplock.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class QThread;

#include <functional>
#include <map>
#include <memory>

// The serial port component: a buffered serial line with the numeric open errors the program
// relies on, triggers that drive the fax engine, modem lines, and a trace and a dispatch log.
//
// A port is named either by its number (Com1..Com6; the device path comes from the resolver, by
// default /dev/ttyS0..5) or by a device path. Opening takes the UUCP lock of the device and opens
// it exclusively; the open errors are FaxError::NoSuchPort (-2001), PortInUse (-2005: another
// program holds the lock or the device), PortAlreadyOpen (-2008: open in this program), and
// others with their texts (ErrorText) and errorString().
//
// Triggers: the data trigger (handle 0) fires with TriggerAvail when input arrives and at least
// the threshold is waiting (input its handler leaves unread is reported again only when more
// arrives, so a handler reads all it can); timer triggers fire once with TriggerTimer when armed
// for a number of 55 ms ticks; status triggers fire once with TriggerStatus when the output buffer
// has at least N bytes free (OutputFree) or holds at most N bytes (OutputUsed), counting what the
// tty driver still holds. Dispatch can be suspended while a caller waits synchronously; what became
// due meanwhile is delivered on resume.
//
// When the line goes away (USB modem unplugged, tty hung up) the port delivers TriggerLineLost
// once, with the data trigger's handle and after the input that came before; it stops watching the
// device, output fails with FaxError::PortIoError, and errorString() names the device.
//
// A port lives in one thread (the engine's); calls come from that thread, except open() and
// close() (and destruction), which are carried out in the port's thread when called elsewhere.
class TVfComPort : public QObject
{
    Q_OBJECT
public:
    enum TriggerMessage {
        TriggerAvail = 0x7E01,
        TriggerTimer = 0x7E02,
        TriggerStatus = 0x7E03,
        TriggerLineLost = 0x7E04
    };
    enum class StatusKind { OutputFree, OutputUsed, ModemStatus };
    using Flow = SerialDevice::Flow;
    using TriggerHandler = std::function<void(int message, int handle)>;
    using PortResolver = std::function<QString(int comNumber)>;
    static constexpr int DataTriggerHandle = 0;
    static constexpr int UserDataSlots = 4;

    explicit TVfComPort(QObject *parent = nullptr);
    ~TVfComPort() override;

    // Moves the port (and its device's notifications) to another thread; only while closed and
    // only from the port's current thread. See FaxEngineThread.
    void moveToEngineThread(QThread *thread);

    // The device under the port; the default is a tty. Only while closed.
    void setDevice(std::unique_ptr<SerialDevice> device);
    SerialDevice *device() const { return m_device.get(); }

    // Port number 1..6 (Com1..Com6), mapped to a path by the resolver.
    void setComNumber(int number) { m_comNumber = number; }
    int comNumber() const { return m_comNumber; }
    // A device path; when set it is used instead of the port number.
    void setDeviceName(const QString &path) { m_deviceName = path; }
    QString deviceName() const { return m_deviceName; }
    void setPortResolver(PortResolver resolver) { m_resolver = std::move(resolver); }
    // The device path the port opens (or has open).
    QString devicePath() const;
    // /dev/ttyS0 .. /dev/ttyS5 for Com1..Com6; empty outside.
    static QString defaultDevicePath(int comNumber);

    void setBaud(int baud);
    int baud() const { return m_baud; }
    void setFlow(Flow flow);
    Flow flow() const { return m_flow; }
    void setInSize(int bytes);
    int inSize() const { return m_inSize; }
    void setOutSize(int bytes);
    int outSize() const { return m_outSize; }
    // Folder of the UUCP lock files (default /var/lock).
    void setLockFolder(const QString &folder) { m_lockFolder = folder; }
    QString lockFolder() const { return m_lockFolder; }

    // Returns 0 or a negative error code.
    int open();
    void close();
    bool isOpen() const { return m_open; }
    // The device went away while open; lineError() is the code (FaxError::PortIoError).
    bool lineLost() const { return m_lineLost; }
    int lineError() const { return m_lineError; }
    QString errorString() const { return m_errorString; }
    // After an open failed with FaxError::PortInUse: the process holding the device's lock, or 0.
    int lockHolder() const { return m_lock.ownerPid(); }

    // Output: all or nothing into the port's buffer; 0 or FaxError::OutputBufferFull /
    // PortNotOpen / PortIoError (line lost).
    int putChar(char c);
    int putString(const QByteArray &text);
    int putBlock(const char *data, int size);
    // Output not yet on the wire: the port's buffer and the driver's queue.
    int outBuffUsed() const;
    int outBuffFree() const;
    void flushOutBuffer();

    // Input.
    bool charReady();
    // The next input byte; 0 when none is waiting.
    char getChar();
    int inBuffUsed();
    void flushInBuffer();

    void setDTR(bool on);
    void setRTS(bool on);
    bool dtr() const { return m_dtr; }
    bool rts() const { return m_rts; }
    // False on lines without carrier detect (pseudo-terminals).
    bool carrierDetect() const;

    // Triggers.
    void setDataThreshold(int bytes);
    int addTimerTrigger();
    int addStatusTrigger(StatusKind kind);
    int setTimerTrigger(int handle, int ticks, bool activate);
    int setStatusTrigger(int handle, int bytes, bool activate);
    int removeTrigger(int handle);
    bool timerActive(int handle) const;
    void setMaxTriggers(int count) { m_maxTriggers = count; }
    void registerTriggerHandler(TriggerHandler handler) { m_handler = std::move(handler); }
    void deregisterTriggerHandler() { m_handler = nullptr; }
    void suspendDispatch();
    void resumeDispatch();
    bool dispatchSuspended() const { return m_suspendCount > 0; }
    // Reads the line, writes out, checks timers and dispatches what is due (once).
    void processPortEvents();

    // Per-port slots for the owner's data (slot 2 holds the fax session).
    void setUserData(int slot, void *data);
    void *userData(int slot) const;
    void setInUse(bool inUse) { m_inUse = inUse; }
    bool inUse() const { return m_inUse; }

    // Trace and dispatch log. Starting clears the ring and records; writing out saves the ring
    // to the file named and stops recording. Returns false with errorString() when the file
    // cannot be written.
    void setTraceName(const QString &path) { m_traceName = path; }
    QString traceName() const { return m_traceName; }
    void setTraceSize(int entries) { m_trace.setCapacity(entries); }
    int traceSize() const { return m_trace.capacity(); }
    void startTrace();
    bool writeTrace();
    bool tracing() const { return m_tracing; }
    const SerialTrace &trace() const { return m_trace; }
    void setLogName(const QString &path) { m_logName = path; }
    QString logName() const { return m_logName; }
    void setLogSize(int entries) { m_log.setCapacity(entries); }
    void startLog();
    bool writeLog();
    bool logging() const { return m_logging; }
    void addLogEntry(const QString &text);

signals:
    // The same events the trigger handler gets, for users that prefer signals.
    void triggerEvent(int message, int handle);

private:
    struct Trigger
    {
        enum Kind { Timer, Status } kind;
        StatusKind statusKind = StatusKind::OutputFree;
        bool active = false;
        bool due = false;
        qint64 expiryMs = 0;
        int bytes = 0;
    };

    void readFromDevice();
    void loseLine(int code);
    void writeToDevice();
    void checkStatusTriggers();
    void checkTimers();
    void scheduleTimer();
    void dispatchPending();
    void queueDispatch();
    void dispatch(int message, int handle);
    int inputWaiting() const { return static_cast<int>(m_in.size() - m_inHead); }
    int failOpen(int code, const QString &detail);
    qint64 elapsedMs() const { return m_clock.isValid() ? m_clock.elapsed() : 0; }
    bool writeRing(const QString &path, const QByteArray &content);

    std::unique_ptr<SerialDevice> m_device;
    PortResolver m_resolver;
    QString m_deviceName;
    QString m_openPath;
    QString m_lockFolder = QStringLiteral("/var/lock");
    QString m_errorString;
    int m_comNumber = 1;
    int m_baud = 19200;
    Flow m_flow = Flow::None;
    int m_inSize = 4096;
    int m_outSize = 4096;
    bool m_open = false;
    bool m_dtr = false;
    bool m_rts = false;
    bool m_inUse = false;
    bool m_lineLost = false;
    bool m_lineLostDue = false;
    int m_lineError = 0;
    UucpLock m_lock;

    QByteArray m_in;
    qsizetype m_inHead = 0;
    QByteArray m_out;

    int m_dataThreshold = 1;
    bool m_dataDue = false;
    std::map<int, Trigger> m_triggers;
    int m_nextHandle = 1;
    int m_maxTriggers = 32;
    int m_suspendCount = 0;
    bool m_dispatching = false;
    bool m_dispatchQueued = false;
    TriggerHandler m_handler;
    QTimer m_timer{ this }; // a child, so that it moves with the port
    static constexpr int DrainPollMs = 10;
    QTimer m_drainTimer{ this };
    void *m_userData[UserDataSlots] = {};

    QElapsedTimer m_clock;
    SerialTrace m_trace;
    DispatchLog m_log;
    QString m_traceName;
    QString m_logName;
    bool m_tracing = false;
    bool m_logging = false;
};
