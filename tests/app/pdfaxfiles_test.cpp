// Faxes printed by a fax printer driver become outgoing faxes: the pair NAME.APF + NAME.VFD in
// the SEND folder, taken over at the window's first activation and at every return to it.
#include "app/listpane.h"
#include "app/mainscreen.h"
#include "app/printspoolwatch.h"
#include "common/driverhandover.h"
#include "common/folders.h"
#include "common/recordtable.h"
#include "common/settings.h"
#include "common/uihelpers.h"
#include "platform/inifile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QAction>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// One row of the outgoing list, reduced to the four columns a descriptor determines. The defaulted
// comparison lets the tests search for whole rows and compare whole lists.
struct Fax
{
    QString faxDoc, phone, recipient, subject;
    bool operator==(const Fax &) const = default;
};

// Lets a failed check print a fax in readable form. QString cannot be written to a std::ostream
// directly, hence the conversions.
std::ostream &operator<<(std::ostream &out, const Fax &fax)
{
    return out << '[' << fax.faxDoc.toStdString() << '|' << fax.phone.toStdString() << '|'
               << fax.recipient.toStdString() << '|' << fax.subject.toStdString() << ']';
}

// Runs the real main window on temporary home, configuration and data folders. Tests that need
// files present at program start write them first and then call open(); later files are picked up
// through leaveAndReturn() or wakeUp().
class PrintedFaxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid() && config.isValid() && data.isValid());
        // Both variables are set before the window is created, so the driver settings in VNPD.INI
        // are read and written below the test's folder and not in the user's own configuration.
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
        // The driver stand-in notes the arguments it was started with, one start a line.
        const QString driver = data.filePath("driver.sh");
        QFile script(driver);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(
                ("#!/bin/sh\necho \"$@\" >> '" + data.filePath("opened") + "'\n").toLocal8Bit());
        // The script has to be closed before it is started: its text must be on disk, and Linux
        // refuses to execute a file that is still open for writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        PrintSpoolWatch::SetDriverProgram(driver);
        // IniFilePath() depends on the home folder, so the override comes before the first write
        // to the settings file.
        SetHomeFolderOverride(home.path());
        IniFile ini(IniFilePath());
        ini.writeString("Modem", "ComPort", "0");
        ASSERT_TRUE(ini.save());
        ArchiveFilter = ".not. archived";
        // Several tests put files into the SEND folder before the window exists, so the folder has
        // to be there already.
        CreateWorkFolders();
    }
    void TearDown() override
    {
        // The window is destroyed while its home folder and settings are still in place; only then
        // are they reset for the next test.
        window.reset();
        SetMainForm(nullptr);
        SetHomeFolderOverride(QString());
        ProgramSettings = TProgramSettings();
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_DATA_HOME");
        PrintSpoolWatch::SetDriverProgram(QString());
    }

    // Returns once the window reports that it has started. The wait keeps processing events, which
    // the start-up work needs in order to run.
    void open()
    {
        window = std::make_unique<TMainScreen>();
        SetMainForm(window.get());
        window->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->isStarted(); }));
    }
    // What the platform reports when the user leaves the program and comes back to the window.
    void leaveAndReturn()
    {
        // The signals are emitted by hand, so no real window switch is needed. Inactive goes
        // first, so that the window sees a change to Active, and processEvents then delivers
        // whatever the handlers queued.
        emit qApp->applicationStateChanged(Qt::ApplicationInactive);
        emit qApp->applicationStateChanged(Qt::ApplicationActive);
        QCoreApplication::processEvents();
    }

    // The file closes when the function returns, so its bytes are complete before the window can
    // look at it.
    static void writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile file(SendFolder() + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static bool inSend(const QString &name) { return QFile::exists(SendFolder() + name); }

    // Reads the rows in table order. Tests with several faxes search the result instead of relying
    // on that order.
    std::vector<Fax> faxes() const
    {
        std::vector<Fax> result;
        RecordTable *table = window->outgoingList()->table();
        for (int row = 0; row < table->rowCount(); ++row)
            result.push_back({ table->value(row, "FAXDOC").toString(),
                               table->value(row, "PHONE").toString(),
                               table->value(row, "RECIPIENT").toString(),
                               table->value(row, "SUBJECT").toString() });
        return result;
    }

    QTemporaryDir home;
    QTemporaryDir config;
    QTemporaryDir data;
    // Declared after the folders, so it is also destroyed before them.
    std::unique_ptr<TMainScreen> window;
};

// Each case is one pair lying in the SEND folder before the start. Afterwards the descriptor must
// be gone, while the fax file stays, because the new record refers to it by name.
TEST_F(PrintedFaxTest, PairsPresentAtStartBecomeOutgoingFaxes)
{
    const QByteArray fax = "not looked at: the fax file is only named";
    struct Case
    {
        const char *what;
        QString apf, vfd;
        QByteArray descriptor;
        Fax expected;
    };
    // Sixty characters exceed every field: the phone number is cut to 25, the recipient to 35 and
    // the subject to 50.
    const QString longText = QString(60, QLatin1Char('x'));
    // Pairing ignores case in the whole name, so doc3.apf belongs to Doc3.Vfd, and the record
    // keeps the spelling of the fax file. Missing lines give empty fields. The byte FC in the ISO
    // 8859-1 case is not valid UTF-8, so both encodings must end up as the same name.
    const Case cases[] = {
        { "three lines",
          "DOC1.APF",
          "DOC1.VFD",
          "555 0100\r\nSmith\r\nOffer\r\n",
          { "DOC1.APF", "555 0100", "Smith", "Offer" } },
        { "one line, no line end",
          "DOC2.APF",
          "DOC2.VFD",
          "555 0200",
          { "DOC2.APF", "555 0200", "", "" } },
        { "extensions in lower and mixed case, lines after the third",
          "doc3.apf",
          "Doc3.Vfd",
          "1\nJones\nQuote\nignored\n",
          { "doc3.apf", "1", "Jones", "Quote" } },
        { "lines longer than the fields",
          "DOC4.APF",
          "DOC4.VFD",
          (longText + "\n" + longText + "\n" + longText + "\n").toLatin1(),
          { "DOC4.APF", longText.left(25), longText.left(35), longText.left(50) } },
        { "empty lines", "DOC5.APF", "DOC5.VFD", "\n\n\n", { "DOC5.APF", "", "", "" } },
        { "ISO 8859-1 text",
          "DOC6.APF",
          "DOC6.VFD",
          "7\nM\xfcller\n\xc4nderung\n",
          { "DOC6.APF", "7", QString::fromLatin1("M\xfcller"),
            QString::fromLatin1("\xc4nderung") } },
        { "UTF-8 text",
          "DOC7.APF",
          "DOC7.VFD",
          "8\nM\xc3\xbcller\n\n",
          { "DOC7.APF", "8", QString::fromLatin1("M\xfcller"), "" } },
    };
    for (const Case &c : cases) {
        writeFile(c.apf, fax);
        writeFile(c.vfd, c.descriptor);
    }
    writeFile("ALONE.VFD", "555 0300\nNo fax file yet\n");

    open();
    std::vector<Fax> found = faxes();
    for (const Case &c : cases) {
        EXPECT_NE(std::find(found.begin(), found.end(), c.expected), found.end())
                << c.what << ": " << c.expected;
        EXPECT_FALSE(inSend(c.vfd)) << c.what;
        EXPECT_TRUE(inSend(c.apf)) << c.what;
    }
    // Seven pairs give exactly seven rows, so the lone descriptor has not produced a fax.
    EXPECT_EQ(found.size(), std::size(cases));
    EXPECT_TRUE(inSend("ALONE.VFD")) << "a descriptor without its fax file stays";

    // The fax file arrives later: taken at the next return, and only once.
    writeFile("ALONE.APF", fax);
    // The first return takes the pair over; the second must find nothing left to take, which is
    // why the count below is exactly 1.
    leaveAndReturn();
    leaveAndReturn();
    found = faxes();
    EXPECT_EQ(std::count(found.begin(), found.end(),
                         Fax{ "ALONE.APF", "555 0300", "No fax file yet", "" }),
              1);
    EXPECT_FALSE(inSend("ALONE.VFD"));
}

// Follows a pair that arrives while the window is open. It must stay untouched until the program
// is activated again, either by the user returning or by wakeUp().
TEST_F(PrintedFaxTest, APairPrintedWhileRunningWaitsForTheNextActivation)
{
    open();
    ASSERT_TRUE(faxes().empty());
    writeFile("PRN00000.APF", "fax");
    writeFile("PRN00000.VFD", "555 0100\nSmith\nOffer\n");
    // Leaves time for a timer or folder watcher to act, so that the empty list below means
    // something.
    QTest::qWait(50);
    QCoreApplication::processEvents();
    EXPECT_TRUE(faxes().empty()) << "no polling: nothing happens before the user comes back";
    EXPECT_TRUE(inSend("PRN00000.VFD"));

    leaveAndReturn();
    EXPECT_EQ(faxes(), (std::vector<Fax>{ { "PRN00000.APF", "555 0100", "Smith", "Offer" } }));
    EXPECT_FALSE(inSend("PRN00000.VFD"));

    // A later start of the program wakes this one: the same take-over.
    writeFile("PRN00001.APF", "fax");
    writeFile("PRN00001.VFD", "555 0101\n");
    // Only Inactive is reported this time, so the take-over has to come from wakeUp() itself.
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    window->wakeUp();
    QCoreApplication::processEvents();
    EXPECT_EQ(faxes().size(), 2u);
    EXPECT_FALSE(inSend("PRN00001.VFD"));
    // The fax taken over is the current one, with its commands.
    EXPECT_EQ(window->outgoingList()->currentValue("PHONE").toString(), "555 0101");
    EXPECT_TRUE(window->findChild<QAction *>("mnuSend")->isEnabled());
}

// LONGDOCUMENT.APF has 16 characters and the record holds at most 12. The new name is not fixed
// here; what counts is that the record and the file on disk agree on it and that both old names
// are gone.
TEST_F(PrintedFaxTest, AFaxFileNameTooLongForTheRecordIsRenamedFirst)
{
    writeFile("LONGDOCUMENT.APF", "fax");
    writeFile("LONGDOCUMENT.VFD", "555\nLong\n");
    open();
    const std::vector<Fax> found = faxes();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_LE(found[0].faxDoc.size(), 12);
    EXPECT_TRUE(inSend(found[0].faxDoc)) << found[0].faxDoc.toStdString();
    EXPECT_FALSE(inSend("LONGDOCUMENT.APF"));
    EXPECT_FALSE(inSend("LONGDOCUMENT.VFD"));
}

TEST_F(PrintedFaxTest, TheDriverSettingsNameTheSendFolderAndTheRunningProgram)
{
    // Starts from an existing file with an outdated output path and an unrelated key. Opening the
    // window must replace the path, add the program's own location and leave the other key as it
    // was.
    IniFile old(config.filePath("VNPD.INI"));
    old.writeString("Other", "Kept", "yes");
    old.writeString("Location", "VNOutPath", "/somewhere/else/");
    ASSERT_TRUE(old.save());

    open();
    const IniFile ini(config.filePath("VNPD.INI"));
    // The expected path is absolute and ends with a slash.
    const QString send = QDir(home.path()).absolutePath() + "/SEND/";
    EXPECT_EQ(ini.readString("Location", "VNOutPath"), send);
    EXPECT_EQ(ini.readString("Location", "VNExecutable"), QCoreApplication::applicationFilePath());
    EXPECT_EQ(ini.readString("Other", "Kept"), "yes");
    EXPECT_EQ(ReadDriverLocation().outPath, send);
}

// A job moves from .part to .job to .taken. Only .job files are picked up, and the driver gets the
// .taken name, so a later look at the folder no longer finds the job.
TEST_F(PrintedFaxTest, PrintJobsOpenTheDriverOnceEach)
{
    const QString spool = PrintSpoolWatch::SpoolFolder();
    ASSERT_TRUE(QDir().mkpath(spool));
    const auto put = [&](const QString &name) {
        QFile job(spool + name);
        ASSERT_TRUE(job.open(QIODevice::WriteOnly));
        job.write("%PDF-1.4");
    };
    // Until the driver script has run for the first time its log does not exist, which reads as an
    // empty string.
    const auto opened = [&] {
        QFile file(data.filePath("opened"));
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    };
    put("job-7-100.job"); // left while VN was not running
    put("job-8-101.part"); // still being written by the backend
    open();
    // The driver is a separate process, so its log line appears some time after the window has
    // started.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened().isEmpty(); }));
    EXPECT_EQ(opened(), "--remove-input " + spool + "job-7-100.taken\n");
    EXPECT_TRUE(QFile::exists(spool + "job-7-100.taken"));

    // The backend finishes the next job while VN runs.
    ASSERT_TRUE(QFile::rename(spool + "job-8-101.part", spool + "job-8-101.job"));
    // The script writes one line per start, so two line ends mean two starts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened().count('\n') == 2; }));
    // Section 1 is the second line without its line end: "a\nb\n" gives "b".
    EXPECT_EQ(opened().section('\n', 1, 1), "--remove-input " + spool + "job-8-101.taken");
    leaveAndReturn();
    QTest::qWait(100);
    EXPECT_EQ(opened().count('\n'), 2) << "each job is opened once";
    // Group and others may neither read nor write the spool folder; the mask leaves their execute
    // bits out of the check.
    EXPECT_EQ(
            QFileInfo(spool).permissions()
                    & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
            0);
}

} // namespace
