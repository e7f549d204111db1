#include "faxengine/faxcodes.h"
#include "faxengine/porthelpers.h"
#include "faxengine/portwords.h"
#include "faxengine/uucplock.h"
#include "faxengine/vfcomport.h"
#include "ptyfixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <grp.h>
#include <unistd.h>

namespace {

const char JoinCommand[] = "sudo usermod -aG %1 $USER";

// Serial devices belong to a group (dialout on Debian, uucp elsewhere); the advice names the
// group of the device itself, and dialout when the device has none a user could join.
TEST(PortOpenAdvice, AccessDeniedNamesTheDevicesGroupAndTheCommandThatJoinsIt)
{
    QTemporaryDir dir;
    struct Case
    {
        const char *name;
        const char *group; // the device file's group; nullptr: no such file
        const char *expected;
    };
    const Case cases[] = {
        { "no such device", nullptr, "dialout" },
        { "root's device", "root", "dialout" },
        { "dialout device", "dialout", "dialout" },
        { "uucp device", "uucp", "uucp" },
    };
    for (const Case &c : cases) {
        const QString device = dir.filePath(QString::fromLatin1(c.name));
        if (c.group) {
            const group *entry = ::getgrnam(c.group);
            if (!entry)
                continue; // a group this system does not have
            QFile file(device);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.close();
            if (::chown(QFile::encodeName(device).constData(), ::getuid(), entry->gr_gid) != 0)
                continue; // only root (as in CI) gives a file to any group
        }
        const QString advice = PortOpenAdvice(FaxError::PortAccessDenied, device);
        const QString group = QString::fromLatin1(c.expected);
        EXPECT_TRUE(advice.contains(QStringLiteral("\"%1\"").arg(group))) << c.name;
        EXPECT_TRUE(advice.contains(QString::fromLatin1(JoinCommand).arg(group))) << c.name;
        EXPECT_TRUE(advice.contains(QStringLiteral("log out and log in again"))) << c.name;
        EXPECT_TRUE(advice.contains(device)) << c.name;
    }
}

// Another program holds the modem: its lock names it, and so does the message.
TEST(OpenPortWithMessage, APortLockedByAnotherProgramNamesThatProgram)
{
    EnsureApplication();
    Pty pty;
    ASSERT_TRUE(pty.valid());
    QTemporaryDir locks;
    QProcess holder;
    holder.start(QStringLiteral("sleep"), { QStringLiteral("60") });
    ASSERT_TRUE(holder.waitForStarted());
    const qint64 pid = holder.processId();
    QFile lock(QDir(locks.path())
                       .filePath(QString::fromStdString(
                               UucpLock::lockFileName(pty.slavePath().toStdString()))));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(QStringLiteral("%1\n").arg(pid, 10).toLatin1());
    lock.close();

    TVfComPort port;
    port.setDeviceName(pty.slavePath());
    port.setComNumber(2);
    port.setLockFolder(locks.path());
    QString message;
    EXPECT_FALSE(OpenPortWithMessage(port, message));
    EXPECT_EQ(message,
              QStringLiteral("The communications port is in use ( Com 2 )\r\rPlease make sure "
                             "that all communication programs (internet, AOL, etc) are closed, "
                             "and then try again.\r\r%1 is held by sleep (process %2). Close that "
                             "program, or wait until its call ends, and try again.")
                      .arg(pty.slavePath())
                      .arg(pid));
    holder.kill();
    holder.waitForFinished();

    // Once the holder is gone its lock is stale, and the port opens.
    EXPECT_TRUE(OpenPortWithMessage(port, message)) << message.toStdString();
    port.close();
}

// Errors during a call: a lost line is told in the port's own words, everything else by its code.
TEST(SessionErrorText, ALostLineInThePortsWordsOtherErrorsByTheirCode)
{
    const QString gone = LineLostText(QStringLiteral("/dev/ttyACM0"));
    EXPECT_EQ(gone, QStringLiteral("The modem on /dev/ttyACM0 went away"));
    const struct
    {
        int code;
        QString portError;
        QString text;
    } cases[] = {
        { FaxError::PortIoError, gone, gone },
        { FaxError::PortIoError, {}, QStringLiteral("Communications port input/output error") },
        { FaxError::FatalTimeout, gone, QStringLiteral("Fatal time out") },
        { -2999, {}, QStringLiteral("Error -2999") },
    };
    for (const auto &c : cases)
        EXPECT_EQ(SessionErrorText(c.code, c.portError), c.text) << c.code;
}

} // namespace
