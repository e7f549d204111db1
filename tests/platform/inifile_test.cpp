/*
 * Checks IniFile through real files: each test writes bytes to a temporary VN.INI or names a path
 * that does not exist, then reads, changes or saves values. Saved results are checked as raw
 * bytes, by loading them into a second IniFile, or both, so that values still held in memory
 * cannot hide a bad save.
 */
#include "platform/inifile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Replaces VN.INI in dir and returns its path. The QFile closes on return, so the content is on
// disk before an IniFile reads it.
QString writeFile(const QTemporaryDir &dir, const QByteArray &content)
{
    const QString path = dir.filePath(QStringLiteral("VN.INI"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
}

// Returns the bytes unconverted, so a comparison also covers line ends, blank lines and order.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

} // namespace

TEST(IniFile, FindsSectionsAndKeysWithoutRegardToCaseFirstOneWins)
{
    QTemporaryDir dir;
    IniFile ini(writeFile(dir, "[modem]\r\ncomport = 2 \r\nCOMPORT=4\r\n[Modem]\nComPort=5\n"));
    // Three entries match without regard to case: 2, then 4 in the same section, then 5 in a
    // repeated section. The first wins, with the spaces around it trimmed.
    EXPECT_EQ(ini.readInteger("Modem", "ComPort", -1), 2);
    EXPECT_EQ(ini.readString("MODEM", "comPORT"), "2");
    EXPECT_FALSE(ini.contains("Modem", "Missing"));
    EXPECT_EQ(ini.readString("Nowhere", "Key", "dflt"), "dflt");
}

TEST(IniFile, ParsesIntegersTheProfileWay)
{
    struct Case
    {
        const char *text;
        int expected;
    };
    // The default 7 is the result of no valid case, so a 7 shows that the text was rejected. 0x
    // and $ both mark hexadecimal: 0X1f is 31 and $20 is 32. 12abc is rejected whole, not read as
    // 12, and 99999999999 does not fit an int.
    const Case cases[] = {
        { "42", 42 }, { "-1", -1 }, { "0x10", 16 }, { "0X1f", 31 }, { "$20", 32 },
        { "abc", 7 }, { "", 7 },    { "12abc", 7 }, { "0x", 7 },    { "99999999999", 7 },
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        IniFile ini(writeFile(dir, QByteArray("[S]\nK=") + c.text + "\n"));
        EXPECT_EQ(ini.readInteger("S", "K", 7), c.expected) << c.text;
    }
}

TEST(IniFile, BooleansAreNonZeroIntegers)
{
    QTemporaryDir dir;
    IniFile ini(writeFile(dir, "[S]\nA=1\nB=0\nC=5\nD=yes\n"));
    // For A, B and C the default is the opposite of the expected result, so falling back to it
    // would fail.
    EXPECT_TRUE(ini.readBool("S", "A", false));
    EXPECT_FALSE(ini.readBool("S", "B", true));
    EXPECT_TRUE(ini.readBool("S", "C", false));
    EXPECT_TRUE(ini.readBool("S", "D", true)); // not a number: the default
    EXPECT_FALSE(ini.readBool("S", "D", false));
}

TEST(IniFile, ValuesAreTrimmedUnquotedAndReadUpTo1023Characters)
{
    QTemporaryDir dir;
    const QByteArray longValue(5000, 'x');
    IniFile ini(writeFile(dir, "[S]\nQ=\"  spaced  \"\nLong=" + longValue + "\nEq=a=b\n"));
    EXPECT_EQ(ini.readString("S", "Q"), "  spaced  ");
    EXPECT_EQ(ini.readString("S", "Long").size(), IniFile::MaxValueLength);
    // Only the first equals sign separates key from value.
    EXPECT_EQ(ini.readString("S", "Eq"), "a=b");
}

TEST(IniFile, WritingKeepsForeignSectionsCommentsAndOddLines)
{
    QTemporaryDir dir;
    const QByteArray original =
            "; written by hand\n[Ports]\nCom1=/dev/ttyACM0\n\n[User]\nName=Old\nthis line has no "
            "equals\n\n[Other]\nX=1\n";
    const QString path = writeFile(dir, original);
    IniFile ini(path);
    ini.writeString("user", "name", "New");
    ini.writeString("User", "Fax", "+49 30 1234");
    ini.writeInteger("Modem", "ComPort", 3);
    ASSERT_TRUE(ini.save()) << ini.errorString().toStdString();

    // A changed key stays in its place but takes the caller's spelling, name for Name, while the
    // section header keeps its own. A new key goes after the last filled line of its section,
    // before the blank line, and a new section goes to the end.
    EXPECT_EQ(readFile(path),
              "; written by hand\n[Ports]\nCom1=/dev/ttyACM0\n\n[User]\nname=New\nthis line has no "
              "equals\n"
              "Fax=+49 30 1234\n\n[Other]\nX=1\n\n[Modem]\nComPort=3\n");
    IniFile again(path);
    EXPECT_EQ(again.readString("User", "Name"), "New");
    EXPECT_EQ(again.readString("Ports", "Com1"), "/dev/ttyACM0");
}

TEST(IniFile, LineBreaksInAValueCannotInjectKeys)
{
    QTemporaryDir dir;
    IniFile ini(writeFile(dir, ""));
    // Written out as it stands, this value would put a real [Modem] section with ComPort=5 into
    // the file.
    ini.writeString("User", "Name", "Eve\n[Modem]\nComPort=5");
    ASSERT_TRUE(ini.save());
    IniFile again(ini.path());
    EXPECT_FALSE(again.contains("Modem", "ComPort"));
}

TEST(IniFile, BinaryGarbageReadsWhatItCanAndNeverCrashes)
{
    QTemporaryDir dir;
    QByteArray garbage;
    // 7919 is odd, so the low byte runs through all 256 values every 256 steps, including NUL,
    // line breaks and brackets.
    for (int i = 0; i < 70000; ++i)
        garbage += char((i * 7919) & 0xff);
    // The leading line break ends the last garbage line, so the section header starts a line of
    // its own.
    garbage += "\n[Dialing]\nDialAttempts=9\n";
    IniFile ini(writeFile(dir, garbage));
    EXPECT_EQ(ini.readInteger("Dialing", "DialAttempts", 3), 9);
    ini.writeInteger("Dialing", "RetryWait", 10);
    EXPECT_TRUE(ini.save());
}

TEST(IniFile, FailedSaveReportsAndKeepsValuesInMemory)
{
    QTemporaryDir dir;
    // The parent folders do not exist, and save() is expected to fail, not to create them.
    IniFile ini(dir.filePath("no/such/folder/VN.INI"));
    ini.writeString("User", "Name", "Kept");
    EXPECT_FALSE(ini.save());
    EXPECT_FALSE(ini.errorString().isEmpty());
    EXPECT_EQ(ini.readString("User", "Name"), "Kept");
}

TEST(IniFile, MissingFileGivesDefaults)
{
    QTemporaryDir dir;
    IniFile ini;
    EXPECT_FALSE(ini.load(dir.filePath("absent.ini")));
    EXPECT_EQ(ini.readInteger("Modem", "ComPort", -1), -1);
}
