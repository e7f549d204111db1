/*
 * Checks how a COM number becomes a device path: an entry in the ini file's ports section wins,
 * otherwise number n becomes /dev/ttyS(n-1).
 */
#include "faxengine/portmap.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(PortMap, IniPortsSectionMapsComNumbers)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("VN.INI"));
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Section and key names match in any case and blanks around the value are dropped; the empty
    // Com3 counts as no entry and gives ttyS2.
    file.write("[Modem]\r\nComPort=0\r\n[ports]\r\ncom1=/dev/ttyACM0\r\nCom2 = /dev/ttyUSB1 "
               "\r\nCom3=\r\n");
    file.close();

    EXPECT_EQ(ComPortDevicePath(ini, 1), QStringLiteral("/dev/ttyACM0"));
    EXPECT_EQ(ComPortDevicePath(ini, 2), QStringLiteral("/dev/ttyUSB1"));
    EXPECT_EQ(ComPortDevicePath(ini, 3), QStringLiteral("/dev/ttyS2"));
    EXPECT_EQ(ComPortDevicePath(ini, 6), QStringLiteral("/dev/ttyS5"));
    EXPECT_EQ(ComPortDevicePath(dir.filePath(QStringLiteral("none.ini")), 1),
              QStringLiteral("/dev/ttyS0"));

    TVfComPort port;
    port.setPortResolver(IniPortResolver(ini));
    port.setComNumber(1);
    EXPECT_EQ(port.devicePath(), QStringLiteral("/dev/ttyACM0"));
    port.setComNumber(4);
    EXPECT_EQ(port.devicePath(), QStringLiteral("/dev/ttyS3"));
}
