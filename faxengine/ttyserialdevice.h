#pragma once

#include "faxengine/serialdevice.h"

#include <memory>

class QSocketNotifier;

// A serial line on a Linux tty (a real port, a USB modem, a pseudo-terminal), opened
// non-blocking and exclusive (TIOCEXCL), raw 8N1.
class TtySerialDevice : public SerialDevice
{
public:
    TtySerialDevice();
    ~TtySerialDevice() override;

    int open(const QString &path) override;
    void close() override;
    bool isOpen() const override { return m_fd >= 0; }
    int configure(int baud, Flow flow) override;
    qint64 read(char *data, qint64 max) override;
    qint64 write(const char *data, qint64 size) override;
    void setDtr(bool on) override;
    void setRts(bool on) override;
    bool carrierDetect() const override;
    int outputQueued() const override;
    void flushInput() override;
    void flushOutput() override;
    void setReadNotification(bool enabled) override;
    void setWriteNotification(bool enabled) override;

    int fd() const { return m_fd; }

private:
    void setModemLine(int line, bool on);

    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
};
