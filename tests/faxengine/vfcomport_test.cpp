/*
 * Exercises the serial port object from open to close: locks, open errors, data, flow control, a
 * lost line, triggers, buffers, trace files and the path for a port number. PortTest supplies a
 * pseudo-terminal, a lock folder and a port, and the test plays the modem on the master side; a
 * line in memory serves where it must stall or hold a driver queue. Handlers write to local lists,
 * which are checked after the event loop has run, since triggers arrive through it. Status and
 * timer triggers are added first, then armed, and fire once per arming.
 */
#include "faxengine/faxcodes.h"
#include "faxengine/memoryserialdevice.h"
#include "faxengine/ttyserialdevice.h"
#include "faxengine/vfcomport.h"
#include "ptyfixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <termios.h>
#include <unistd.h>

namespace {

class PortTest : public ::testing::Test
{
protected:
    // The port is set up but not opened, so that a test can still change its buffer sizes, device
    // or lock folder.
    void SetUp() override
    {
        EnsureApplication();
        ASSERT_TRUE(pty.valid());
        ASSERT_TRUE(lockDir.isValid());
        port.setDeviceName(pty.slavePath());
        port.setLockFolder(lockDir.path());
    }

    QString lockPath() const
    {
        return lockDir.path() + QStringLiteral("/")
                + QString::fromStdString(UucpLock::lockFileName(pty.slavePath().toStdString()));
    }
    void writeLock(qint64 pid)
    {
        QFile file(lockPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The number is padded to ten columns and ends in a newline: 1234 becomes six blanks, the
        // digits and the newline.
        file.write(QByteArray::number(pid).rightJustified(10, ' ') + '\n');
    }
    QByteArray readLock() const
    {
        QFile file(lockPath());
        // A missing lock file reads as empty, the same as a file without content.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Members are destroyed in reverse order: the port goes first, while its lock folder and the
    // master side still exist.
    Pty pty;
    QTemporaryDir lockDir;
    TVfComPort port;
};

// A port over a line in memory, for what a pseudo-terminal cannot show (a stalled line, a
// driver queue).
struct MemoryLinePort
{
    explicit MemoryLinePort(int outSize)
    {
        auto device = std::make_unique<MemorySerialDevice>();
        // The pointer is kept before the port takes ownership; it is good for as long as the port
        // keeps this device.
        line = device.get();
        port.setDevice(std::move(device));
        port.setDeviceName(QStringLiteral("memory"));
        port.setOutSize(outSize);
    }
    TVfComPort port;
    MemorySerialDevice *line = nullptr;
};

TEST_F(PortTest, OpenTakesLockAndCloseRemovesIt)
{
    ASSERT_EQ(port.open(), 0) << port.errorString().toStdString();
    EXPECT_TRUE(port.isOpen());
    // The lock holds this process's number in the ten-column form.
    EXPECT_EQ(readLock(), QByteArray::number(::getpid()).rightJustified(10, ' ') + '\n');
    port.close();
    EXPECT_FALSE(QFile::exists(lockPath()));
}

TEST_F(PortTest, OpenErrors)
{
    // No such device, and a port number outside Com1..Com6.
    TVfComPort missing;
    missing.setLockFolder(lockDir.path());
    missing.setDeviceName(lockDir.path() + QStringLiteral("/ttyNothing"));
    EXPECT_EQ(missing.open(), FaxError::NoSuchPort);
    TVfComPort com7;
    com7.setComNumber(7);
    EXPECT_EQ(com7.open(), FaxError::NoSuchPort);

    // A file that is not a tty.
    QFile plain(lockDir.path() + QStringLiteral("/plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    TVfComPort notTty;
    notTty.setLockFolder(lockDir.path());
    notTty.setDeviceName(plain.fileName());
    EXPECT_EQ(notTty.open(), FaxError::NotSerialPort);
    EXPECT_FALSE(notTty.errorString().isEmpty());

    // Already open in this program: through the same object and through another one.
    ASSERT_EQ(port.open(), 0);
    EXPECT_EQ(port.open(), FaxError::PortAlreadyOpen);
    TVfComPort second;
    // Both ports share the lock folder, yet the result is PortAlreadyOpen and not PortInUse, the
    // code for a lock held by another program.
    second.setLockFolder(lockDir.path());
    second.setDeviceName(pty.slavePath());
    EXPECT_EQ(second.open(), FaxError::PortAlreadyOpen);
    port.close();
    EXPECT_EQ(second.open(), 0);
}

TEST_F(PortTest, LockOfLivingProcessMeansInUse)
{
    // A real child process provides a number that is alive and not our own. Its 30 seconds outlast
    // the checks, and it is killed below.
    QProcess other;
    other.start(QStringLiteral("sleep"), { QStringLiteral("30") });
    ASSERT_TRUE(other.waitForStarted());
    writeLock(other.processId());
    const QByteArray before = readLock();

    EXPECT_EQ(port.open(), FaxError::PortInUse);
    EXPECT_TRUE(port.errorString().contains(QString::number(other.processId())));
    EXPECT_EQ(readLock(), before); // the other program's lock is left alone

    other.kill();
    // The wait also reaps the child. Until then a killed process keeps its number and would still
    // look alive.
    other.waitForFinished();
    // Its owner is gone now: the lock is stale and is taken over.
    ASSERT_EQ(port.open(), 0) << port.errorString().toStdString();
    EXPECT_EQ(readLock().trimmed(), QByteArray::number(::getpid()));
}

TEST_F(PortTest, StaleAndGarbledLocksAreRemoved)
{
    // The first number is far above those Linux gives to processes, so no living owner can match
    // it; the other two contents hold no number at all.
    for (const QByteArray &content :
         { QByteArray("2147480000\n"), QByteArray("garbage"), QByteArray() }) {
        QFile file(lockPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        ASSERT_EQ(port.open(), 0) << content.toStdString();
        port.close();
        // The file is gone after the close, so the port had replaced the old lock with its own.
        EXPECT_FALSE(QFile::exists(lockPath()));
    }
}

TEST_F(PortTest, MissingLockFolderStillOpens)
{
    port.setLockFolder(lockDir.path() + QStringLiteral("/absent"));
    // Without a folder there is no place for a lock, and the port opens all the same.
    EXPECT_EQ(port.open(), 0);
}

TEST_F(PortTest, DataTriggerAndOutput)
{
    QList<std::pair<int, int>> events;
    ASSERT_EQ(port.open(), 0);
    port.registerTriggerHandler([&](int message, int handle) {
        events.append({ message, handle });
    });

    // A pseudo-terminal has no modem lines: setting them neither fails nor closes the port.
    port.setDTR(false);
    port.setDTR(true);
    EXPECT_FALSE(port.carrierDetect());
    EXPECT_TRUE(port.isOpen());

    ASSERT_EQ(port.putString("AT+FCLASS=?\r"), 0);
    EXPECT_TRUE(pty.readUntil("AT+FCLASS=?\r").contains("AT+FCLASS=?\r"));

    pty.write("0,1,2\r\nOK\r\n");
    ASSERT_TRUE(WaitFor([&] { return !events.isEmpty(); }));
    EXPECT_EQ(events.first(),
              std::make_pair(int(TVfComPort::TriggerAvail), TVfComPort::DataTriggerHandle));
    QByteArray got;
    // The bytes may arrive in pieces, so the loop collects until there are 7 + 4 = 11, the length
    // of both lines with their line ends.
    WaitFor([&] {
        while (port.charReady())
            got += port.getChar();
        return got.size() >= 11;
    });
    EXPECT_EQ(got, QByteArray("0,1,2\r\nOK\r\n"));
    EXPECT_FALSE(port.charReady());
    // An empty buffer gives 0, which is also a valid data byte; charReady is what tells the two
    // apart.
    EXPECT_EQ(port.getChar(), 0);
}

TEST_F(PortTest, FlowControlSettingsReachTheTty)
{
    ASSERT_EQ(port.open(), 0);
    // The port holds the tty exclusively: look at the settings through its own descriptor.
    const auto *tty = dynamic_cast<TtySerialDevice *>(port.device());
    ASSERT_NE(tty, nullptr);
    const int fd = tty->fd();
    // IXON makes the tty obey an XOFF that it receives, IXOFF makes it send one when its input
    // fills up, and CRTSCTS uses the hardware lines.
    const struct
    {
        TVfComPort::Flow flow;
        bool ixon, ixoff, crtscts;
    } cases[] = {
        { TVfComPort::Flow::None, false, false, false },
        { TVfComPort::Flow::Hardware, false, false, true },
        { TVfComPort::Flow::SoftwareTransmit, true, false, false },
        { TVfComPort::Flow::SoftwareReceive, false, true, false },
    };
    // The modes are set one after another on the open port, so each must also clear the flags of
    // the one before: CRTSCTS from the second case has to be gone in the third. Eight data bits,
    // no parity and one stop bit stay throughout.
    for (const auto &c : cases) {
        port.setFlow(c.flow);
        termios tio{};
        ASSERT_EQ(::tcgetattr(fd, &tio), 0);
        EXPECT_EQ((tio.c_iflag & IXON) != 0, c.ixon) << int(c.flow);
        EXPECT_EQ((tio.c_iflag & IXOFF) != 0, c.ixoff) << int(c.flow);
        EXPECT_EQ((tio.c_cflag & CRTSCTS) != 0, c.crtscts) << int(c.flow);
        EXPECT_EQ(tio.c_cflag & CSIZE, tcflag_t(CS8));
        EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB), tcflag_t(0));
    }
    port.setBaud(2400);
    termios tio{};
    ASSERT_EQ(::tcgetattr(fd, &tio), 0);
    EXPECT_EQ(::cfgetospeed(&tio), speed_t(B2400));
}

TEST_F(PortTest, SoftwareFlowWorksOneWayAndKeepsReceivedDataWhole)
{
    ASSERT_EQ(port.open(), 0);
    QByteArray got;
    // Reads until the buffer is empty, because one trigger can stand for many bytes.
    port.registerTriggerHandler([&](int, int) {
        while (port.charReady())
            got += port.getChar();
    });
    // Page data as a modem sends it, with XON and XOFF bytes among it.
    const QByteArray page("\x00\x11\x42\x13\x43\x11", 6);
    const struct
    {
        TVfComPort::Flow flow;
        QByteArray received;
    } cases[] = {
        { TVfComPort::Flow::None, page },
        { TVfComPort::Flow::Hardware, page },
        { TVfComPort::Flow::SoftwareReceive, page },
        // Honouring the modem's XOFF takes 11h and 13h out of the input: only while we send.
        { TVfComPort::Flow::SoftwareTransmit, QByteArray("\x00\x42\x43", 3) },
    };
    for (const auto &c : cases) {
        port.setFlow(c.flow);
        got.clear();
        // The marker shows that the whole page has passed, even where bytes were taken out of it;
        // it is cut off again before the comparison.
        pty.write(page + "end");
        ASSERT_TRUE(WaitFor([&] { return got.endsWith("end"); })) << int(c.flow);
        EXPECT_EQ(got.chopped(3).toHex(' '), c.received.toHex(' ')) << int(c.flow);
    }

    // While we send, the modem's XOFF holds our output and its XON lets it go.
    port.setFlow(TVfComPort::Flow::SoftwareTransmit);
    got.clear();
    pty.write("\x13M");
    ASSERT_TRUE(WaitFor([&] { return got == "M"; })); // the XOFF before it has been seen
    ASSERT_EQ(port.putString("page"), 0);
    Pump(50);
    EXPECT_EQ(pty.readAvailable(), QByteArray());
    // The port accepted the text, but its four bytes still count as unsent while the XOFF holds.
    EXPECT_EQ(port.outBuffUsed(), 4);
    pty.write("\x11");
    EXPECT_EQ(pty.readUntil("page"), QByteArray("page"));
}

TEST_F(PortTest, UnpluggedModemIsReportedOnceAndNotWatchedAgain)
{
    // Counts how often the port looks at the line.
    struct CountingTty : TtySerialDevice
    {
        qint64 read(char *data, qint64 max) override
        {
            ++reads;
            return TtySerialDevice::read(data, max);
        }
        int reads = 0;
    };
    auto owned = std::make_unique<CountingTty>();
    CountingTty *tty = owned.get();
    // The counting device replaces the default one before the open, so each read of the line
    // passes through it.
    port.setDevice(std::move(owned));
    ASSERT_EQ(port.open(), 0);
    port.startLog();
    QList<int> messages;
    QByteArray got;
    port.registerTriggerHandler([&](int message, int handle) {
        EXPECT_EQ(handle, TVfComPort::DataTriggerHandle);
        messages.append(message);
        while (port.charReady())
            got += port.getChar();
    });

    pty.write("RING\r\n");
    ASSERT_TRUE(WaitFor([&] { return got == "RING\r\n"; }));
    pty.closeMaster();
    ASSERT_TRUE(WaitFor([&] { return port.lineLost(); }));
    // Taken after the loss was noticed; a further 100 ms of event loop must not add a single read.
    const int readsWhenLost = tty->reads;
    Pump(100);
    EXPECT_EQ(tty->reads, readsWhenLost); // a hung-up tty stays readable: no spinning on it

    // Data and loss share the data trigger's handle, so a handler has to tell them apart by the
    // message.
    EXPECT_EQ(messages, (QList<int>{ TVfComPort::TriggerAvail, TVfComPort::TriggerLineLost }));
    EXPECT_EQ(port.lineError(), FaxError::PortIoError);
    EXPECT_EQ(port.errorString(), QStringLiteral("The modem on %1 went away").arg(pty.slavePath()));
    // Writing to the lost line gives the same code as lineError, though the port still counts as
    // open.
    EXPECT_EQ(port.putString("ATH\r"), FaxError::PortIoError);
    EXPECT_FALSE(port.charReady());
    EXPECT_TRUE(port.isOpen()); // the owner closes it
    port.close();
    // Closing clears the lost state.
    EXPECT_FALSE(port.lineLost());
}

TEST_F(PortTest, OutputCountIncludesWhatTheDriverStillHolds)
{
    MemoryLinePort memory(4096);
    TVfComPort &memoryPort = memory.port;
    MemorySerialDevice *line = memory.line;
    ASSERT_EQ(memoryPort.open(), 0);
    QList<int> fired;
    memoryPort.registerTriggerHandler([&](int message, int handle) {
        if (message == TVfComPort::TriggerStatus)
            fired.append(handle);
    });

    // A slow modem: the port's own buffer is empty, the driver still holds 3000 bytes.
    line->setDriverQueued(3000);
    // These 100 bytes leave the port's buffer at once, so the count shows the driver's 3000 alone
    // and 4096 - 3000 = 1096 are free.
    ASSERT_EQ(memoryPort.putString(QByteArray(100, 'p')), 0);
    EXPECT_EQ(memoryPort.outBuffUsed(), 3000);
    EXPECT_EQ(memoryPort.outBuffFree(), 1096);
    const int drained = memoryPort.addStatusTrigger(TVfComPort::StatusKind::OutputUsed);
    const int room = memoryPort.addStatusTrigger(TVfComPort::StatusKind::OutputFree);
    // The first trigger waits until nothing is left to send, the second until at least 2048 bytes
    // are free. With 1096 free neither is due yet.
    memoryPort.setStatusTrigger(drained, 0, true);
    memoryPort.setStatusTrigger(room, 2048, true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(fired.isEmpty());

    // The driver's queue drains without a word to the port; the triggers still notice.
    line->setDriverQueued(1500);
    ASSERT_TRUE(WaitFor([&] { return fired == QList<int>{ room }; }));
    line->setDriverQueued(0);
    ASSERT_TRUE(WaitFor([&] { return fired == (QList<int>{ room, drained }); }));
}

TEST_F(PortTest, InputBufferNeverGrowsPastItsSize)
{
    port.setInSize(64);
    ASSERT_EQ(port.open(), 0);
    // Far more than the 64 bytes of the input buffer; what does not fit has to wait in the tty.
    pty.write(QByteArray(1000, 'x'));
    Pump(100);
    EXPECT_LE(port.inBuffUsed(), 64);
    int total = 0;
    // Each round of reading makes room, and the event loop between the rounds fetches more, until
    // all 1000 bytes have come through without a loss.
    WaitFor([&] {
        while (port.charReady()) {
            port.getChar();
            ++total;
        }
        return total == 1000;
    });
    EXPECT_EQ(total, 1000);
}

TEST_F(PortTest, OutputStatusTriggers)
{
    ASSERT_EQ(port.open(), 0);
    QList<int> fired;
    port.registerTriggerHandler([&](int message, int handle) {
        if (message == TVfComPort::TriggerStatus)
            fired.append(handle);
    });
    const int used = port.addStatusTrigger(TVfComPort::StatusKind::OutputUsed);
    const int free = port.addStatusTrigger(TVfComPort::StatusKind::OutputFree);
    ASSERT_GT(used, 0);
    ASSERT_GT(free, 0);
    ASSERT_EQ(port.putString(QByteArray(1000, 'a')), 0);
    // Both conditions mean an empty output buffer, nothing used and the full size free, so the two
    // triggers may fire in either order.
    port.setStatusTrigger(used, 0, true);
    port.setStatusTrigger(free, port.outSize(), true);
    ASSERT_TRUE(WaitFor([&] { return fired.size() == 2; }));
    EXPECT_TRUE(fired.contains(used));
    EXPECT_TRUE(fired.contains(free));
    // Status triggers fire once per arming.
    Pump(50);
    EXPECT_EQ(fired.size(), 2);
    // No trigger was given handle 99, so arming it is refused.
    EXPECT_EQ(port.setStatusTrigger(99, 0, true), FaxError::BadTriggerHandle);
}

TEST_F(PortTest, OutputBufferIsAllOrNothing)
{
    MemoryLinePort memory(100);
    TVfComPort &memoryPort = memory.port;
    MemorySerialDevice *line = memory.line;
    ASSERT_EQ(memoryPort.open(), 0);
    // A stalled line takes nothing, so whatever is put stays in the port's buffer of 100 bytes.
    line->setStalled(true);
    EXPECT_EQ(memoryPort.putBlock(QByteArray(80, 'a').constData(), 80), 0);
    // 20 bytes are free and 30 are offered: the block is refused whole, and the count stays at 80
    // instead of filling up to 100.
    EXPECT_EQ(memoryPort.putBlock(QByteArray(30, 'b').constData(), 30), FaxError::OutputBufferFull);
    EXPECT_EQ(memoryPort.outBuffUsed(), 80);

    QList<int> fired;
    memoryPort.registerTriggerHandler([&](int message, int handle) {
        if (message == TVfComPort::TriggerStatus)
            fired.append(handle);
    });
    const int free = memoryPort.addStatusTrigger(TVfComPort::StatusKind::OutputFree);
    // Needs 50 free bytes while there are 20, so it stays quiet until the line moves again.
    memoryPort.setStatusTrigger(free, 50, true);
    Pump(30);
    EXPECT_TRUE(fired.isEmpty());
    QByteArray sent;
    line->onHostWrite = [&](const QByteArray &bytes) { sent += bytes; };
    line->setStalled(false);
    ASSERT_TRUE(WaitFor([&] { return fired.size() == 1; }));
    // Just the 80 accepted bytes arrive; nothing of the refused block was kept.
    EXPECT_EQ(sent, QByteArray(80, 'a'));
}

TEST_F(PortTest, TimerTriggersCountTicks)
{
    ASSERT_EQ(port.open(), 0);
    QList<int> fired;
    QElapsedTimer clock;
    qint64 firedAfter = -1;
    port.registerTriggerHandler([&](int message, int handle) {
        if (message == TVfComPort::TriggerTimer) {
            fired.append(handle);
            firedAfter = clock.elapsed();
        }
    });
    const int a = port.addTimerTrigger();
    const int b = port.addTimerTrigger();
    // Started before the timers are armed, so the measured time cannot come out shorter than the
    // timer's own.
    clock.start();
    port.setTimerTrigger(a, 3, true);
    port.setTimerTrigger(b, 2, true);
    port.setTimerTrigger(b, 2, false); // disarmed: never fires
    ASSERT_TRUE(WaitFor([&] { return !fired.isEmpty(); }));
    EXPECT_EQ(fired, QList<int>{ a });
    // A tick lasts about 55 ms, so 3 ticks take at least 165 ms.
    EXPECT_GE(firedAfter, 3 * 55);
    // Firing disarms the timer; it has to be set again for another run.
    EXPECT_FALSE(port.timerActive(a));
    // Longer than both delays, 165 and 110 ms, so a repeat of the first timer or a late shot of
    // the disarmed one would show up.
    Pump(200);
    EXPECT_EQ(fired, QList<int>{ a });

    // Due while dispatch is suspended: delivered on resume, not before.
    port.suspendDispatch();
    // With 0 ticks it is due at once, so nothing but the suspension holds it back.
    port.setTimerTrigger(a, 0, true);
    Pump(50);
    EXPECT_EQ(fired.size(), 1);
    port.resumeDispatch();
    ASSERT_TRUE(WaitFor([&] { return fired.size() == 2; }));

    EXPECT_EQ(port.removeTrigger(a), 0);
    // A removed trigger's handle is no longer accepted.
    EXPECT_EQ(port.setTimerTrigger(a, 1, true), FaxError::BadTriggerHandle);
}

TEST_F(PortTest, TriggerSlotsRunOut)
{
    // Timer and status triggers draw on the same slots, and they can be added before the port is
    // open: one of each fills the two.
    port.setMaxTriggers(2);
    EXPECT_GT(port.addTimerTrigger(), 0);
    EXPECT_GT(port.addStatusTrigger(TVfComPort::StatusKind::ModemStatus), 0);
    EXPECT_EQ(port.addTimerTrigger(), FaxError::NoTriggerSlots);
}

TEST_F(PortTest, TraceAndLogFiles)
{
    QTemporaryDir dir;
    port.setTraceName(dir.filePath(QStringLiteral("VNTEST.TRC")));
    port.setLogName(dir.filePath(QStringLiteral("VNTEST.LOG")));
    port.setTraceSize(100);
    ASSERT_EQ(port.open(), 0);
    port.startTrace();
    port.startLog();
    // The handler empties the input, so the data trigger has something to do and leaves its line
    // in the log.
    port.registerTriggerHandler([&](int, int) {
        while (port.charReady())
            port.getChar();
    });
    port.putString("ATZ\r");
    // The command has fully left before the answer is written, which keeps sent and received bytes
    // in two separate runs.
    pty.readUntil("ATZ\r");
    pty.write(QByteArray("OK\r\n\x10\x03", 6));
    // The trace has one entry per byte: 4 sent and 6 received make 10.
    ASSERT_TRUE(WaitFor([&] { return port.trace().size() == 10; }));
    EXPECT_TRUE(port.writeTrace());
    EXPECT_TRUE(port.writeLog());
    // Tracing is off after the files are written, without a separate call to stop it.
    EXPECT_FALSE(port.tracing());

    QFile trace(port.traceName());
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    const QByteArray traceText = trace.readAll();
    EXPECT_TRUE(traceText.startsWith("Varnelion serial trace\nPort: " + pty.slavePath().toUtf8()))
            << traceText.toStdString();
    // A run of bytes in one direction forms one line, T for sent and R for received, with control
    // bytes written as escapes.
    EXPECT_TRUE(traceText.contains(" T ATZ\\r\n")) << traceText.toStdString();
    EXPECT_TRUE(traceText.contains(" R OK\\r\\n\\x10\\x03\n")) << traceText.toStdString();
    EXPECT_TRUE(traceText.contains("Entries: 10 of 100")) << traceText.toStdString();

    QFile log(port.logName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray logText = log.readAll();
    EXPECT_TRUE(logText.contains("data trigger 0: ")) << logText.toStdString();

    // The ring keeps the newest entries only.
    port.setTraceSize(4);
    port.startTrace();
    port.putString("ABCDEFGH");
    pty.readUntil("H");
    EXPECT_EQ(port.trace().size(), 4);
    EXPECT_TRUE(port.trace().format(QString()).contains(" T EFGH\n"));
}

TEST(PortMapping, ComNumbersAndResolver)
{
    TVfComPort port;
    // A new port stands for Com1. The built-in rule takes one off the number, so Com1 is ttyS0 and
    // Com6 is ttyS5.
    EXPECT_EQ(port.devicePath(), QStringLiteral("/dev/ttyS0"));
    port.setComNumber(6);
    EXPECT_EQ(port.devicePath(), QStringLiteral("/dev/ttyS5"));
    // The resolver is asked first; when it returns an empty string, as for 2 here, the built-in
    // rule applies.
    port.setPortResolver(
            [](int number) { return number == 6 ? QStringLiteral("/dev/ttyACM0") : QString(); });
    EXPECT_EQ(port.devicePath(), QStringLiteral("/dev/ttyACM0"));
    port.setComNumber(2);
    EXPECT_EQ(port.devicePath(), QStringLiteral("/dev/ttyS1"));
    // A device name set directly goes before both the resolver and the port number.
    port.setDeviceName(QStringLiteral("/dev/pts/9"));
    EXPECT_EQ(port.devicePath(), QStringLiteral("/dev/pts/9"));
}

} // namespace
