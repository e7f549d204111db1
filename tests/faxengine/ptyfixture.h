#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QThread>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>

// A Qt application object for tests that run event loops.
inline void EnsureApplication()
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "faxengine-tests";
        static char *argv[] = { name, nullptr };
        new QCoreApplication(argc, argv);
    }
}

// Runs the event loop until the condition holds or the limit passes; returns the condition.
inline bool WaitFor(const std::function<bool()> &condition, int limitMs = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Runs the event loop for a while.
inline void Pump(int ms)
{
    WaitFor([] { return false; }, ms);
}

// A pseudo-terminal: the test plays the modem on the master side, the port opens the slave.
class Pty
{
public:
    Pty()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0) {
            m_slave = QString::fromLocal8Bit(::ptsname(m_master));
            ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        }
    }
    ~Pty()
    {
        if (m_master >= 0)
            ::close(m_master);
    }
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    bool valid() const { return m_master >= 0 && !m_slave.isEmpty(); }
    // The modem goes away: the slave side sees a hang-up.
    void closeMaster()
    {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }
    int masterFd() const { return m_master; }
    QString slavePath() const { return m_slave; }
    void write(const QByteArray &bytes)
    {
        [[maybe_unused]] auto n = ::write(m_master, bytes.constData(), bytes.size());
    }
    QByteArray readAvailable()
    {
        QByteArray all;
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::read(m_master, chunk, sizeof chunk);
            if (n <= 0)
                break;
            all.append(chunk, n);
        }
        return all;
    }
    // Reads until the bytes seen contain `expected` or the limit passes.
    QByteArray readUntil(const QByteArray &expected, int limitMs = 3000)
    {
        QByteArray seen;
        WaitFor(
                [&] {
                    seen += readAvailable();
                    return seen.contains(expected);
                },
                limitMs);
        return seen;
    }

private:
    int m_master = -1;
    QString m_slave;
};
