#pragma once

#include "faxengine/serialdevice.h"

#include <QByteArray>
#include <QList>
#include <QObject>

// A serial line in memory: what the port writes goes to onHostWrite (the far end, e.g. a
// scripted modem in tests or a virtual modem in tools); what the far end feed()s arrives as the
// port's input. Notifications to the port are queued, never re-entrant.
class MemorySerialDevice : public SerialDevice
{
public:
    MemorySerialDevice();
    ~MemorySerialDevice() override;

    int open(const QString &path) override;
    void close() override;
    bool isOpen() const override { return m_open; }
    int configure(int baud, Flow flow) override;
    qint64 read(char *data, qint64 max) override;
    qint64 write(const char *data, qint64 size) override;
    void setDtr(bool on) override;
    void setRts(bool on) override;
    bool carrierDetect() const override { return m_carrier; }
    void flushInput() override { m_input.clear(); }
    void flushOutput() override { m_driverQueued = 0; }
    int outputQueued() const override { return m_driverQueued; }
    void setReadNotification(bool enabled) override;
    void setWriteNotification(bool enabled) override;
    void moveToThread(QThread *thread) override { m_context.moveToThread(thread); }

    // Far end side.
    void feed(const QByteArray &bytes);
    void setCarrier(bool on) { m_carrier = on; }
    // While stalled the line takes no output (to exercise output buffering and triggers).
    void setStalled(bool stalled);
    // Bytes the line pretends to hold in its driver queue, not yet sent (a slow modem).
    void setDriverQueued(int bytes) { m_driverQueued = bytes; }
    // Makes the next open() fail with this code (0 = succeed).
    void setOpenError(int code) { m_openError = code; }
    // The line goes away (a modem unplugged): once the waiting input is read, reads fail.
    void hangUp();

    std::function<void(const QByteArray &)> onHostWrite;
    // Called on every DTR change with the new level.
    std::function<void(bool)> onDtr;

    bool dtr() const { return m_dtr; }
    bool rts() const { return m_rts; }
    int baud() const { return m_baud; }
    Flow flow() const { return m_flow; }
    QString openedPath() const { return m_path; }
    QByteArray pendingInput() const { return m_input; }
    QObject *context() { return &m_context; }

private:
    void notifyRead();
    void notifyWrite();

    QObject m_context;
    QByteArray m_input;
    QString m_path;
    bool m_open = false;
    bool m_dtr = false;
    bool m_rts = false;
    bool m_carrier = false;
    bool m_stalled = false;
    bool m_hungUp = false;
    bool m_readNotify = true;
    bool m_writeNotify = false;
    bool m_readQueued = false;
    int m_openError = 0;
    int m_driverQueued = 0;
    int m_baud = 0;
    Flow m_flow = Flow::None;
};
