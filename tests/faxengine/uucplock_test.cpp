/*
 * Checks the lock files that keep two programs off one serial line: the name made from the device
 * path, the process number read from a file, and the refusal of a second locker. The files live in
 * a temporary folder.
 */
#include "faxengine/uucplock.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(UucpLock, LockFileNames)
{
    EXPECT_EQ(UucpLock::lockFileName("/dev/ttyS0"), "LCK..ttyS0");
    EXPECT_EQ(UucpLock::lockFileName("/dev/ttyACM0"), "LCK..ttyACM0");
    // A slash after /dev/ becomes an underscore, since a file name cannot hold one.
    EXPECT_EQ(UucpLock::lockFileName("/dev/pts/3"), "LCK..pts_3");
}

TEST(UucpLock, ReadsAsciiAndBinaryPids)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("LCK..x"));
    // 0 means no usable number. The binary form has its low byte first: d2 04 is 4 * 256 + 210 =
    // 1234.
    const struct
    {
        QByteArray content;
        int pid;
    } cases[] = {
        { "      1234\n", 1234 },
        { "1234", 1234 }, // four bytes: taken as binary only when not digits...
        { QByteArray("\xd2\x04\x00\x00", 4), 1234 }, // ...the old binary form
        { "12x4\n", 0 },
        { "99999999999999\n", 0 },
        { "", 0 },
    };
    for (const auto &c : cases) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.content);
        file.close();
        EXPECT_EQ(UucpLock::readPid(path.toStdString()), c.pid) << c.content.toHex().toStdString();
    }
}

TEST(UucpLock, SecondLockerIsRefusedUntilRelease)
{
    QTemporaryDir dir;
    UucpLock first;
    UucpLock second;
    ASSERT_EQ(first.acquire(dir.path().toStdString(), "/dev/ttyS3"), UucpLock::Result::Locked);
    // Both lockers are in this process, so a lock belongs to its object, not to the process.
    EXPECT_EQ(second.acquire(dir.path().toStdString(), "/dev/ttyS3"),
              UucpLock::Result::HeldByOther);
    first.release();
    EXPECT_EQ(second.acquire(dir.path().toStdString(), "/dev/ttyS3"), UucpLock::Result::Locked);
    EXPECT_EQ(second.acquire((dir.path() + QStringLiteral("/none")).toStdString(), "/dev/ttyS3"),
              UucpLock::Result::NoLockFolder);
}
