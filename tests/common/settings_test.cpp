/*
 * Reads and writes the settings through a real VN.INI in a temporary home folder, then checks the
 * transfer rate table and the trimming of blanks. ReadSettings fills the global ProgramSettings
 * and WriteSettings stores it, so the tests set up either the file or the global and look at the
 * other side. The fixture has to set the home folder first, because the path of the file follows
 * from it.
 */
#include "common/folders.h"
#include "common/settings.h"
#include "platform/inifile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetHomeFolderOverride(home.path());
        // The settings are global and keep what the test before left in them, so each test begins
        // from a default object.
        ProgramSettings = TProgramSettings();
    }
    void TearDown() override { SetHomeFolderOverride(QString()); }

    // Writes raw bytes, replacing the whole file, so a test controls spacing, line ends and odd
    // values exactly.
    void writeIni(const QByteArray &content)
    {
        QFile file(IniFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QByteArray readIni()
    {
        QFile file(IniFilePath());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

    QTemporaryDir home;
};

} // namespace

TEST_F(SettingsTest, MissingFileGivesTheDefaults)
{
    ReadSettings();
    const TProgramSettings &s = ProgramSettings;
    EXPECT_EQ(s.DialAttempts, 3);
    EXPECT_EQ(s.RetryWait, 60);
    EXPECT_EQ(s.ComPort, -1);
    EXPECT_EQ(s.MaximumBps, 9600);
    EXPECT_EQ(s.DialTimeout, 60);
    EXPECT_EQ(s.AnswerOnRing, 1);
    EXPECT_TRUE(s.ShowHints);
    EXPECT_FALSE(s.BlindDial);
    EXPECT_TRUE(s.TwoDimCoding);
    EXPECT_TRUE(s.StationId.isEmpty());
    // This filter is a global of its own, outside ProgramSettings, so resetting the settings
    // object does not touch it.
    EXPECT_EQ(ArchiveFilter, ".not. archived");
}

TEST_F(SettingsTest, ReadsNumbersHexAndNonNumbersAsTheFileHasThem)
{
    // Hexadecimal is accepted in two forms: 0x10 gives 16 and $1E gives 30. "abc" is no number and
    // gives the default of 60, a switch of 7 counts as on, and the blanks around the name are
    // dropped.
    writeIni("[Dialing]\nDialAttempts=0x10\nRetryWait=abc\nTimeout=$1E\nBlindDial=7\n"
             "[Modem]\nComPort=-1\nMaximumBPS=9601\nFaxClass=9\nTwoDimCoding=0\n[Hints]\nOn=0\n"
             "[User]\nName=  Anna Müller  \n");
    ReadSettings();
    const TProgramSettings &s = ProgramSettings;
    EXPECT_EQ(s.DialAttempts, 16);
    EXPECT_EQ(s.RetryWait, 60);
    EXPECT_EQ(s.DialTimeout, 30);
    EXPECT_TRUE(s.BlindDial);
    EXPECT_EQ(s.ComPort, -1);
    EXPECT_EQ(s.MaximumBps, 9601); // taken as read; the dialogs map it to 9600
    EXPECT_EQ(s.FaxClass, 9); // no range checks here
    EXPECT_FALSE(s.ShowHints);
    EXPECT_FALSE(s.TwoDimCoding);
    EXPECT_EQ(s.UserName, QString::fromUtf8("Anna Müller"));
    EXPECT_EQ(IndexFromBps(s.MaximumBps), 3);

    // The value in memory is 16 at this point. Expecting 3 shows that an unreadable number falls
    // back to the default and not to what was read earlier.
    writeIni("[Dialing]\nDialAttempts=abc\n");
    ReadSettings();
    EXPECT_EQ(ProgramSettings.DialAttempts, 3);
}

TEST_F(SettingsTest, WritesEveryFieldInOrderAndKeepsForeignLines)
{
    // These sections do not belong to the settings object. They must stay at the start of the file
    // byte for byte, comment and blank line included, with the program's own sections after them.
    writeIni("; my modem\n[Ports]\nCom1=/dev/ttyUSB0\n\n[TMainScreen_Placement]\nLeft=10\n");
    ProgramSettings.StationId = "+1 555 0100";
    ProgramSettings.ComPort = 0;
    ProgramSettings.MaximumBps = 14400;
    ProgramSettings.ResetString = "ATZ";
    ASSERT_TRUE(WriteSettings());

    const QByteArray written = readIni();
    EXPECT_TRUE(written.startsWith(
            "; my modem\n[Ports]\nCom1=/dev/ttyUSB0\n\n[TMainScreen_Placement]\nLeft=10\n"));
    // Matching several lines as one string also fixes the order of the keys and shows that nothing
    // is written between them. Empty values are written as well.
    EXPECT_TRUE(written.contains("[User]\nFax=+1 555 0100\nName=\nVoice=\nCompany=\n"));
    EXPECT_TRUE(written.contains(
            "[Dialing]\nDialPrefix=\nDialAttempts=3\nRetryWait=60\nBlindDial=0\nIgnoreBusy=0\n"
            "ToneOrPulse=0\nTimeout=60\n"));
    EXPECT_TRUE(
            written.contains("[Modem]\nInitString=\nComPort=0\nFaxClass=0\nMaximumBPS=14400\n"));
    EXPECT_TRUE(written.contains("[Resetting]\nString=ATZ\nAfterString=\n"));
    EXPECT_TRUE(written.contains("[Receive]\nWav=\nAnswerOnRing=1\n"));
    EXPECT_TRUE(written.contains("[Hints]\nOn=1\n"));

    const TProgramSettings saved = ProgramSettings;
    // Clears the memory before reading, so the values compared next can have come only from the
    // file.
    ProgramSettings = TProgramSettings();
    ReadSettings();
    EXPECT_EQ(ProgramSettings.StationId, saved.StationId);
    EXPECT_EQ(ProgramSettings.ComPort, 0);
    EXPECT_EQ(ProgramSettings.MaximumBps, 14400);
}

TEST_F(SettingsTest, FailedWriteNamesTheFileAndKeepsMemory)
{
    // The parent folder does not exist either, so the file cannot be created and the write has to
    // fail.
    SetHomeFolderOverride(home.filePath("missing/folder"));
    ProgramSettings.UserName = "Kept";
    QString error;
    EXPECT_FALSE(WriteSettings(&error));
    EXPECT_TRUE(error.contains("VN.INI"));
    EXPECT_EQ(ProgramSettings.UserName, "Kept");
}

TEST(TransferRates, IndexAndRateMapBothWays)
{
    const int rates[] = { 2400, 4800, 7200, 9600, 12000, 14400 };
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(BpsFromIndex(i), rates[i]);
        EXPECT_EQ(IndexFromBps(rates[i]), i);
    }
    // An index outside 0 to 5 gives 9600, and an unknown rate gives index 3, which is 9600 too. So
    // 19200 does not go to the highest rate, 14400.
    EXPECT_EQ(BpsFromIndex(-1), 9600);
    EXPECT_EQ(BpsFromIndex(6), 9600);
    EXPECT_EQ(IndexFromBps(9601), 3);
    EXPECT_EQ(IndexFromBps(19200), 3);
}

TEST(TrimSpaces, RemovesOnlyBlanksAtBothEnds)
{
    EXPECT_EQ(TrimSpaces("  a b  "), "a b");
    EXPECT_EQ(TrimSpaces("     "), "");
    EXPECT_EQ(TrimSpaces(""), "");
    // Tabs stay, so this is narrower than QString::trimmed(), which removes any white space at the
    // ends.
    EXPECT_EQ(TrimSpaces("\ta\t"), "\ta\t");
}
