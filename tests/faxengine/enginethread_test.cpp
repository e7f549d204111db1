/*
 * Runs ports that live in the engine thread from a test thread that calls in from outside or
 * sleeps. One test takes a whole session over a scripted in-memory modem, from opening the port to
 * cancelling; the other opens, reads and deletes a port on a pseudo-terminal.
 * FaxEngineThread::adopt comes first, and after it RunInThreadOf carries the work on the port's
 * handlers and the scripted line into that thread. Results come back through atomics, which the
 * test thread polls or reads after a sleep.
 */
#include "faxengine/faxcodes.h"
#include "faxengine/faxenginethread.h"
#include "faxengine/faxsession.h"
#include "faxengine/modemlayer.h"
#include "faxengine/porthelpers.h"
#include "support/enginefixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace {

class ThreadEvents : public FaxSessionEvents
{
public:
    void finished(FaxSession &, int error) override
    {
        finishedIn = QThread::currentThread();
        finishError = error;
        // Set last: the test thread waits for done, so finishedIn and finishError already hold
        // their values when it sees true.
        done = true;
    }
    std::atomic<bool> done{ false };
    std::atomic<int> finishError{ 0 };
    std::atomic<QThread *> finishedIn{ nullptr };
};

TEST(FaxEngineThread, SessionRunsWhileTheCallerIsBusy)
{
    EnsureApplication();
    TVfComPort port;
    auto device = std::make_unique<MemorySerialDevice>();
    // Taken before the move, because the port owns the device afterwards and the script still
    // needs to reach it.
    MemorySerialDevice *line = device.get();
    port.setDevice(std::move(device));
    port.setComNumber(4);
    port.setDeviceName(QStringLiteral("memory-thread"));
    ScriptedModem modem(line);
    modem.expect("ATz").reply("\r\nOK\r\n");
    modem.expect("AT+FCLASS=?").reply("\r\n0,1\r\n\r\nOK\r\n");
    // No reply is queued, so the line stays quiet after ATA until the test sends RING itself.
    modem.expect("ATA");
    FaxEngineThread::adopt(port);
    QThread *engine = FaxEngineThread::thread();
    ASSERT_EQ(port.thread(), engine);

    // The helpers of the user interface reach the port in its thread.
    QString message;
    ASSERT_TRUE(OpenPortWithMessage(port, message)) << message.toStdString();
    QString reset = QStringLiteral("z");
    EXPECT_TRUE(SendCommandWaitOk(port, reset));
    EXPECT_EQ(reset, QStringLiteral("ATz"));

    FaxSession session;
    ThreadEvents events;
    session.port = &port;
    session.events = &events;
    // The handler below never sets state 9 itself; the finish at the end depends on the engine
    // moving the session there after the cancel request.
    session.errorState = 9;
    std::atomic<int> dataEvents{ 0 };
    std::atomic<QThread *> machineThread{ nullptr };
    std::atomic<bool> classesDetected{ false };
    int started = -1;
    // started is a plain int read right after this call, so the call must not return before the
    // lambda has run.
    FaxEngineThread::RunInThreadOf(&port, [&] {
        started = StartFaxSession(
                session,
                [&](FaxSession &s) {
                    FaxClasses classes;
                    classesDetected = DetectFaxClasses(s, false, classes) && classes.class1;
                },
                [&](FaxSession &s, int message, int handle) {
                    machineThread = QThread::currentThread();
                    if (!EnterFaxEvent(s, message, handle))
                        return;
                    // The first event sends ATA and moves to state 1; data is counted from then
                    // on.
                    if (s.state == 0) {
                        SendModemCommand(s, "ATA");
                        s.state = 1;
                    } else if (s.state == 1 && handle == s.dataTrigger) {
                        ++dataEvents;
                        // Takes all 8 bytes of the RING message in one event, as the count of
                        // exactly 1 below expects.
                        while (s.port->charReady())
                            s.port->getChar();
                    } else if (s.state == s.errorState) {
                        FinishFaxSession(s);
                        // State 10 matches no branch here, so later events cannot finish the
                        // session a second time.
                        s.state = 10;
                    }
                });
    });
    ASSERT_EQ(started, 0);
    EXPECT_TRUE(classesDetected);
    // Read without waiting: the first event must have reached the handler by the time the start
    // call returned.
    EXPECT_EQ(machineThread.load(), engine);

    // This thread runs no events for a while; the engine still takes the modem's data.
    QThread::msleep(300);
    FaxEngineThread::RunInThreadOf(&port, [&] { modem.send("\r\nRING\r\n"); });
    QThread::msleep(300);
    EXPECT_EQ(dataEvents.load(), 1);

    RequestCancel(session);
    // Waits at most 500 * 10 ms = 5 s and leaves as soon as the session has finished.
    for (int i = 0; i < 500 && !events.done; ++i)
        QThread::msleep(10);
    ASSERT_TRUE(events.done);
    EXPECT_EQ(events.finishError.load(), FaxError::CancelRequested);
    EXPECT_EQ(events.finishedIn.load(), engine);
    EXPECT_EQ(session.progress, FaxStatus::UserAbort);
    EXPECT_TRUE(modem.failures().isEmpty())
            << modem.failures().join(QLatin1Char('\n')).toStdString();

    // Closed explicitly because session, events and the counters are declared after port and are
    // therefore destroyed before it, while its handler still refers to them.
    FaxEngineThread::RunInThreadOf(&port, [&] { port.close(); });
}

TEST(FaxEngineThread, PortOpenedClosedAndDeletedFromAnotherThread)
{
    EnsureApplication();
    Pty pty;
    ASSERT_TRUE(pty.valid());
    QTemporaryDir locks;
    auto *port = new TVfComPort;
    port->setDeviceName(pty.slavePath());
    port->setLockFolder(locks.path());
    FaxEngineThread::adopt(*port);
    std::atomic<int> dataEvents{ 0 };
    ASSERT_EQ(port->open(), 0); // carried out in the engine thread
    FaxEngineThread::RunInThreadOf(port, [&] {
        port->registerTriggerHandler([&](int message, int) {
            if (message == TVfComPort::TriggerAvail) {
                ++dataEvents;
                while (port->charReady())
                    port->getChar();
            }
        });
    });
    pty.write("OK\r\n");
    for (int i = 0; i < 300 && dataEvents == 0; ++i)
        QThread::msleep(10);
    // At least one, not exactly one, since a pseudo-terminal may deliver the four bytes in several
    // pieces.
    EXPECT_GE(dataEvents.load(), 1);
    const QString lock = locks.filePath(
            QString::fromStdString(UucpLock::lockFileName(pty.slavePath().toStdString())));
    EXPECT_TRUE(QFile::exists(lock));
    delete port; // closes in the engine thread while that thread runs
    // Checked without a wait, so the delete must not return before the close has removed the lock
    // file.
    EXPECT_FALSE(QFile::exists(lock));
}

} // namespace
