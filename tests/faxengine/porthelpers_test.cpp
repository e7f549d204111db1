/*
 * Tests the helpers that open a port with a message for the user and that send one command and
 * wait for OK. Messages are compared whole, so spacing and the \r line breaks count as much as the
 * words. In-memory devices supply chosen open errors and answers; a pseudo-terminal takes over
 * where bytes have to wait in a real tty driver, outside the port's own buffer.
 */
#include "faxengine/faxcodes.h"
#include "faxengine/memoryserialdevice.h"
#include "faxengine/porthelpers.h"
#include "faxengine/vfcomport.h"
#include "ptyfixture.h"

#include "faxengine/ttyserialdevice.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/ioctl.h>

#include <stdexcept>
#include <thread>

namespace {

// Fails by exception instead of an error code; OpenPortWithMessage must turn that into false and
// put the exception's text in the message.
class ThrowingDevice : public MemorySerialDevice
{
public:
    int open(const QString &) override { throw std::runtime_error("device driver crashed"); }
};

// A port with an in-memory device already in place. The port owns the device; line is a plain
// pointer to it, fetched before the move and valid while the port keeps that device.
struct MemoryPort
{
    MemoryPort(int comNumber = 3)
    {
        EnsureApplication();
        auto owned = std::make_unique<MemorySerialDevice>();
        line = owned.get();
        port.setDevice(std::move(owned));
        port.setComNumber(comNumber);
        // Yields "memory-com3" for the default number, the name that the advice texts below quote.
        port.setPortResolver([](int n) { return QStringLiteral("memory-com%1").arg(n); });
    }
    TVfComPort port;
    MemorySerialDevice *line = nullptr;
};

TEST(OpenPortWithMessage, MessagesByFailure)
{
    const QString inUse = QStringLiteral("The communications port is in use ( Com 3 )\r\r"
                                         "Please make sure that all communication programs "
                                         "(internet, AOL, etc) are closed, and then try again.");
    // This wording has no blank between Com and the number, unlike the one above, and the
    // exception text further down also lacks the one before the bracket.
    const QString cannot =
            QStringLiteral("Unable to open the specified communications port ( Com3 )");
    const struct
    {
        // The code the device's open returns. PortAlreadyOpen gets no advice after the message,
        // NoSuchPort gets advice but no "Error message" part, and an unknown code such as -2999
        // gets "Unknown error" alone.
        int code;
        QString message;
    } cases[] = {
        { FaxError::PortInUse,
          inUse
                  + QStringLiteral("\r\rAnother program has memory-com3 open. Close it, or wait "
                                   "until its call ends, and try again.") },
        { FaxError::PortAlreadyOpen, inUse },
        { FaxError::NoSuchPort,
          cannot
                  + QStringLiteral("\r\rmemory-com3 is not there (no such device, or no serial "
                                   "port behind it). Is the modem plugged in and switched on? A "
                                   "USB modem appears as /dev/ttyACM0 or /dev/ttyUSB0; section "
                                   "[Ports] of VN.INI maps a port to it (Com1=/dev/ttyACM0).") },
        { FaxError::PortAccessDenied,
          cannot + QStringLiteral("\rError message: Access to the communications port denied")
                  + QStringLiteral("\r\rYour user may not use memory-com3: only members of the "
                                   "group \"dialout\" may. Join the group with\r\r    sudo "
                                   "usermod -aG dialout $USER\r\rthen log out and log in again (a "
                                   "new group counts from the next login).") },
        { -2999, cannot + QStringLiteral("\rError message: Unknown error") },
    };
    for (const auto &c : cases) {
        MemoryPort m;
        m.line->setOpenError(c.code);
        // Old text in the caller's string must be replaced on failure and, as the check after the
        // loop shows, emptied on success.
        QString message = QStringLiteral("stale");
        EXPECT_FALSE(OpenPortWithMessage(m.port, message));
        EXPECT_EQ(message, c.message) << c.code;
    }

    MemoryPort ok;
    QString message = QStringLiteral("stale");
    EXPECT_TRUE(OpenPortWithMessage(ok.port, message));
    EXPECT_TRUE(message.isEmpty());

    TVfComPort throwing;
    throwing.setDevice(std::make_unique<ThrowingDevice>());
    throwing.setComNumber(2);
    throwing.setDeviceName(QStringLiteral("memory"));
    EXPECT_FALSE(OpenPortWithMessage(throwing, message));
    EXPECT_EQ(message,
              QStringLiteral("Unable to open the specified communications port( Com2 )\rError "
                             "message: device driver crashed"));
}

TEST(SendCommandWaitOk, PrefixesAtAndWaitsForOk)
{
    const struct
    {
        QString command;
        // The caller's string is changed in place: AT goes in front when missing, and a lower-case
        // "atz" is left as it is. A lower-case "ok" also counts as the answer.
        QString stored;
        QByteArray answer;
        bool ok;
    } cases[] = {
        { QStringLiteral("z"), QStringLiteral("ATz"), "\r\nOK\r\n", true },
        { QStringLiteral("atz"), QStringLiteral("atz"), "\r\nok\r\n", true },
        { QStringLiteral("&F"), QStringLiteral("AT&F"), "\r\nERROR\r\n", false },
    };
    for (const auto &c : cases) {
        MemoryPort m;
        ASSERT_EQ(m.port.open(), 0);
        QByteArray sent;
        // The command may come in several writes, so the bytes are gathered and the answer waits
        // for the carriage return.
        m.line->onHostWrite = [&](const QByteArray &bytes) {
            sent += bytes;
            if (sent.endsWith('\r'))
                m.line->feed(c.answer);
        };
        QString command = c.command;
        EXPECT_EQ(SendCommandWaitOk(m.port, command), c.ok) << c.command.toStdString();
        EXPECT_EQ(command, c.stored);
        // Exactly one carriage return ends the command, with no line feed.
        EXPECT_EQ(sent, c.stored.toLatin1() + '\r');
    }
}

TEST(SendCommandWaitOk, StaleOkDoesNotAnswerTheCommand)
{
    EnsureApplication();
    Pty pty;
    ASSERT_TRUE(pty.valid());
    QTemporaryDir lockDir;
    TVfComPort port;
    port.setDeviceName(pty.slavePath());
    port.setLockFolder(lockDir.path());
    ASSERT_EQ(port.open(), 0);
    // The port must be open by now, as the descriptor is used to look at the tty behind the port's
    // back.
    const int fd = dynamic_cast<TtySerialDevice *>(port.device())->fd();
    // FIONREAD counts the bytes waiting in the driver without taking them out.
    auto driverHolds = [fd] {
        int bytes = 0;
        ::ioctl(fd, FIONREAD, &bytes);
        return bytes;
    };

    // An earlier "OK" already in the port's buffer, or still in the tty driver.
    const struct
    {
        const char *where;
        bool inPortBuffer;
    } cases[] = { { "port buffer", true }, { "tty driver", false } };
    for (const auto &c : cases) {
        pty.write("\r\nOK\r\n");
        if (c.inPortBuffer)
            ASSERT_TRUE(WaitFor([&] { return port.inBuffUsed() == 6; })) << c.where;
        else {
            // Without the event loop the port does not read it.
            pollfd look{ fd, POLLIN, 0 };
            ASSERT_EQ(::poll(&look, 1, 3000), 1) << c.where;
            // All 6 bytes of the old answer must still be in the driver, otherwise this case would
            // repeat the port buffer one.
            ASSERT_EQ(driverHolds(), 6) << c.where;
        }

        // The modem refuses this command.
        std::thread modem([&pty] {
            // The modem's side has its own thread because SendCommandWaitOk blocks this one. ERROR
            // follows only after the command's carriage return, so a result of true could come
            // from nothing but the old OK.
            QByteArray seen;
            pollfd look{ pty.masterFd(), POLLIN, 0 };
            // A poll that sees nothing for 3 s ends the loop, so the join below returns even if no
            // command arrives.
            while (!seen.endsWith('\r') && ::poll(&look, 1, 3000) > 0)
                seen += pty.readAvailable();
            pty.write("\r\nERROR\r\n");
        });
        QString command = QStringLiteral("AT&F");
        EXPECT_FALSE(SendCommandWaitOk(port, command)) << c.where;
        modem.join();
        // Leftovers would spoil the count of 6 bytes in the next case.
        port.flushInBuffer();
    }
}

TEST(SendCommandWaitOk, SilentModemTimesOutAfterAboutTwoSeconds)
{
    MemoryPort m;
    ASSERT_EQ(m.port.open(), 0);
    QString command = QStringLiteral("ATZ");
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(SendCommandWaitOk(m.port, command));
    // The wait is 36 steps of 55 ms, 1980 ms in all; one step is allowed for rounding, so 1925 ms
    // is enough.
    EXPECT_GE(clock.elapsed(), 36 * 55 - 55);

    // A port that was never opened gives the same false as a refusal or a timeout, so the result
    // alone does not tell them apart.
    TVfComPort closed;
    EXPECT_FALSE(SendCommandWaitOk(closed, command));
}

} // namespace
