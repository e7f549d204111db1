#pragma once

#include <QString>

class QThread;
#include <functional>

// The raw line under a TVfComPort: a Linux tty, or a device in memory for tests and tools.
// All calls are non-blocking. The device tells its port through the callbacks when input
// arrived or output room became free.
class SerialDevice
{
public:
    // XON/XOFF (17/19) works one way at a time. SoftwareTransmit: our output obeys the modem's
    // XOFF; the line then takes 17 and 19 out of the input, so use it only while we send.
    // SoftwareReceive: we send XOFF when our input is full; the input is left whole, so page
    // data with 11h and 13h in it arrives unchanged.
    enum class Flow { None, Hardware, SoftwareTransmit, SoftwareReceive };

    virtual ~SerialDevice() = default;

    // Opens the device path; returns 0 or a negative port error code (FaxError), with a text
    // for errors that have no fixed text in errorText().
    virtual int open(const QString &path) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // 8 data bits, no parity, 1 stop bit at the baud rate; returns 0 or an error code.
    virtual int configure(int baud, Flow flow) = 0;

    // Up to max bytes of waiting input; 0 when none. Negative when the line is gone (a USB
    // modem unplugged, a tty hung up, the far side of a pseudo-terminal closed), once the input
    // that came before is read.
    virtual qint64 read(char *data, qint64 max) = 0;
    // Writes what the line takes now; returns the count taken (possibly 0), negative on error.
    virtual qint64 write(const char *data, qint64 size) = 0;

    // Modem lines; devices without them ignore the calls and report no carrier.
    virtual void setDtr(bool on) = 0;
    virtual void setRts(bool on) = 0;
    virtual bool carrierDetect() const = 0;

    // Output the driver has taken but not yet put on the wire.
    virtual int outputQueued() const { return 0; }

    virtual void flushInput() = 0;
    virtual void flushOutput() = 0;

    // Whether the port wants to hear about input / output room.
    virtual void setReadNotification(bool enabled) = 0;
    virtual void setWriteNotification(bool enabled) = 0;

    QString errorText() const { return m_errorText; }

    // The thread in which the device's notifications are to arrive (the port's thread).
    virtual void moveToThread(QThread *thread) { Q_UNUSED(thread); }

    std::function<void()> onReadyRead;
    std::function<void()> onReadyWrite;

protected:
    QString m_errorText;
};
