// Receive mode of the main window against spandsp's fax terminal calling through the virtual
// modem (vnvmodem call), mapped as Com1 in [Ports] of VN.INI, in real time.
#include "app/arrivalnotice.h"
#include "faxengine/faxcodes.h"
#include "tests/app/receivefixture.h"
#include "tests/app/tablehelper.h"
#include "apf.h"

// The shared pieces of the real-time tests; their vnfax runs are not used here.
#define VNFAX_PATH "vnfax"
#include "tests/transfer/interopfixture.h"

#include <QDir>
#include <QFileInfo>
#include <QSoundEffect>
#include <QTabBar>

#include <csignal>

namespace {

using namespace interop;

// A TIFF/F (G3) file at standard resolution with one page for each set of rows, for the caller to
// send. Pages that state their resolution follow one another with MPS; without it spandsp starts
// a new document for every page (EOM).
bool WriteG3Tiff(const QString &tif, const std::vector<Rows> &pages)
{
    const QString pbm = tif + QStringLiteral(".pbm");
    {
        QFile stream(pbm);
        if (!stream.open(QIODevice::WriteOnly))
            return false;
        for (const Rows &rows : pages) {
            stream.write(QStringLiteral("P4\n1728 %1\n").arg(rows.size()).toLatin1());
            for (const QByteArray &row : rows)
                stream.write(row);
        }
    }
    QProcess toTiff;
    toTiff.setStandardOutputFile(tif);
    toTiff.start(QStringLiteral("pamtotiff"),
                 { QStringLiteral("-g3"), QStringLiteral("-fill"), QStringLiteral("-xresolution"),
                   QStringLiteral("204"), QStringLiteral("-yresolution"), QStringLiteral("98"),
                   pbm });
    return toTiff.waitForFinished(30000) && toTiff.exitCode() == 0;
}

class ReceiveCalls : public ReceiveWindowTest
{
protected:
    void SetUp() override
    {
        ReceiveWindowTest::SetUp();
        setIni("Modem", "FaxClass", "1");
        setIni("Ports", "Com1", modemPort);
        m_statusWatch.setInterval(5);
        QObject::connect(&m_statusWatch, &QTimer::timeout, [this] {
            if (!window)
                return;
            const QString text = status()->isVisibleTo(window.get()) ? status()->text() : QString();
            if (statusLines.isEmpty() || statusLines.last() != text)
                statusLines.append(text);
        });
        m_statusWatch.start();
    }

    // The far end calls with these pages after two seconds; extra options for vnvmodem call.
    void startCaller(const std::vector<Rows> &pages, const QStringList &options)
    {
        const QString tif = home.filePath(QStringLiteral("caller.tif"));
        ASSERT_TRUE(WriteG3Tiff(tif, pages));
        modem.start(QStringLiteral(VNVMODEM_PATH),
                    QStringList{ QStringLiteral("call"), QStringLiteral("--file"), tif,
                                 QStringLiteral("--after"), QStringLiteral("2"),
                                 QStringLiteral("--max-bps"), QStringLiteral("9600"),
                                 QStringLiteral("--link"), modemPort }
                            + options);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(modemPort); }, 10000));
    }

    // Switches receive mode on and waits for it to run.
    void receive()
    {
        receiveCommand()->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return receiveButton()->text() == "STOP"; }, 10000))
                << log();
        expectCaptions(true, "on");
    }
    // Switches receive mode off and waits until it has ended.
    void stopReceiving()
    {
        receiveCommand()->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !mode()->isOn(); }, 30000)) << log();
    }

    bool waitForRecords(int count, int ms)
    {
        return QTest::qWaitFor([&] { return recTable() && recTable()->rowCount() >= count; }, ms);
    }
    QVariant field(int recordNumber, const char *name)
    {
        return recTable()->value(recTable()->rowOfRecord(recordNumber), QLatin1String(name));
    }
    QStringList receivedFiles() const
    {
        return QDir(receiveFolder()).entryList(QDir::Files, QDir::Name);
    }
    bool statusShowed(const QString &text) const
    {
        return std::any_of(statusLines.begin(), statusLines.end(),
                           [&](const QString &line) { return line.contains(text); });
    }
    std::string log()
    {
        modem.output += QString::fromLocal8Bit(modem.process.readAll());
        return (statusLines.join(QLatin1Char('\n')) + QStringLiteral("\n--- modem ---\n")
                + modem.output)
                .toStdString();
    }

    QString modemPort = home.filePath(QStringLiteral("modem"));
    Tool modem;
    QStringList statusLines;

private:
    QTimer m_statusWatch;
};

TEST_F(ReceiveCalls, TwoCallsGiveTwoRecordsWithTheirFilesTheSoundAndANoticeOutOfSight)
{
    const QString sound = home.filePath(QStringLiteral("arrived.wav"));
    {
        QFile wave(sound);
        ASSERT_TRUE(wave.open(QIODevice::WriteOnly));
        wave.write(QByteArray::fromHex("524946464400000057415645666d74201000000001000100401f0000"
                                       "401f0000010008006461746120000000")
                   + QByteArray(32, char(0x80)));
    }
    setIni("Receive", "Wav", sound);
    Rows second = TestRows(160);
    std::reverse(second.begin(), second.end());
    const std::vector<Rows> pages{ TestRows(200), second };
    startCaller(pages,
                { QStringLiteral("--calls"), QStringLiteral("2"), QStringLiteral("--interval"),
                  QStringLiteral("3"), QStringLiteral("--station"),
                  QStringLiteral("+1 555 0100") });
    TMainScreen *w = open();
    QStringList notices;
    mode()->notice()->setPresenter([&](const QString &, const QString &text) {
        notices.append(text);
        return true;
    });
    receive();

    // The first fax arrives while the window is in front: a record, the sound, no notice.
    ASSERT_TRUE(waitForRecords(1, 120000)) << log();
    EXPECT_TRUE(QTest::qWaitFor([] {
        const auto *effect = qApp->findChild<QSoundEffect *>();
        return effect && effect->source().isLocalFile();
    })) << "the sound of a received fax";
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_EQ(w->receivedList()->currentRecord(), 1);

    // The second one while the window is minimised: a notice, and its click shows the fax.
    w->showMinimized();
    ASSERT_TRUE(waitForRecords(2, 120000)) << log();
    EXPECT_EQ(notices, QStringList{ "Fax received from +1 555 0100, 2 pages" });
    mode()->notice()->clicked();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->isMinimized(); }));
    EXPECT_EQ(w->findChild<QTabBar *>("TabSet1")->currentIndex(), 1);
    EXPECT_EQ(w->receivedList()->currentRecord(), 2);

    for (int record = 1; record <= 2; ++record) {
        const QString name = QStringLiteral("FAX000%1.APF").arg(record);
        EXPECT_EQ(field(record, "FROM").toString(), "+1 555 0100") << record;
        EXPECT_EQ(field(record, "PAGES").toInt(), 2) << record;
        EXPECT_EQ(field(record, "FAXFILE").toString(), name) << record;
        EXPECT_EQ(field(record, "DATEREC").toDate(), QDate::currentDate()) << record;
        EXPECT_EQ(field(record, "TIMEREC").toString().size(), 5) << record;
        EXPECT_EQ(field(record, "ARCHIVED").toBool(), false) << record;
        const QString file = QDir(receiveFolder()).filePath(name);
        EXPECT_EQ(ReadApfPage(file, 1), pages[0]) << name.toStdString();
        EXPECT_EQ(ReadApfPage(file, 2), pages[1]) << name.toStdString();
    }
    EXPECT_EQ(receivedFiles(), (QStringList{ "FAX0001.APF", "FAX0002.APF" }));
    EXPECT_TRUE(statusShowed(QStringLiteral("Getting page data [ from +1 555 0100 page 2]")))
            << log();
    EXPECT_TRUE(statusShowed(QStringLiteral("Waiting for incoming call"))) << log();

    stopReceiving();
    expectCaptions(false, "off");
    EXPECT_FALSE(status()->isVisibleTo(w));
    EXPECT_TRUE(QFileInfo(home.filePath(QStringLiteral("VNRECV.TRC"))).size() > 0);
    EXPECT_TRUE(QFileInfo(home.filePath(QStringLiteral("VNRECV.LOG"))).size() > 0);
}

TEST_F(ReceiveCalls, AStationWithoutIdentificationGivesAnEmptyFrom)
{
    startCaller({ TestRows(120) }, { QStringLiteral("--station"), QString() });
    open();
    receive();
    ASSERT_TRUE(waitForRecords(1, 120000)) << log();
    EXPECT_EQ(field(1, "FROM").toString(), QString());
    EXPECT_EQ(field(1, "PAGES").toInt(), 1);
    EXPECT_FALSE(statusShowed(QStringLiteral(" [ from "))) << log();
    EXPECT_TRUE(statusShowed(QStringLiteral("Getting page data"))) << log();
    stopReceiving();
}

TEST_F(ReceiveCalls, ACallThatFailsMidwayIsReportedItsFileRemovedAndReceiveModeGoesOn)
{
    startCaller({ TestRows(1500) }, { QStringLiteral("--drop-in-page"), QStringLiteral("1") });
    BoxWatch boxes;
    open();
    receive();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.texts.isEmpty(); }, 120000)) << log();
    // The far end hung up in the page: the page's end never comes.
    EXPECT_EQ(boxes.texts, QStringList{ "Failed to receive incoming fax:\r\rFatal time out" })
            << log();
    EXPECT_TRUE(receivedFiles().isEmpty()) << receivedFiles().join(' ').toStdString();
    EXPECT_EQ(recTable()->rowCount(), 0);
    EXPECT_FALSE(mode()->faxIncoming());
    // Receive mode goes on waiting for the next call.
    EXPECT_TRUE(mode()->isOn());
    expectCaptions(true, "after the failed call");
    EXPECT_TRUE(QTest::qWaitFor(
            [&] { return status()->text() == QStringLiteral("Waiting for incoming call"); }, 30000))
            << log();
    stopReceiving();
}

// The far end breaks off in page 2: page 1 was confirmed to it, so the fax stays with its record,
// marked as a broken call, and the lines of page 2 that arrived with it, marked as cut off.
TEST_F(ReceiveCalls, ACallBrokenOffAfterAPageKeepsThatPageWithItsRecord)
{
    startCaller({ TestRows(200), TestRows(1500) },
                { QStringLiteral("--drop-in-page"), QStringLiteral("2") });
    BoxWatch boxes;
    open();
    receive();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.texts.isEmpty(); }, 120000)) << log();
    EXPECT_EQ(boxes.texts,
              QStringList{ "Failed to receive incoming fax:\r\rFatal time out\r\rThe 1 page "
                           "received before it broke off are kept in the received list." })
            << log();
    ASSERT_EQ(recTable()->rowCount(), 1);
    EXPECT_EQ(field(1, "PAGES").toInt(), 2);
    EXPECT_EQ(field(1, "NOTES").toString().trimmed(), QStringLiteral("Call broken off after 1 page"));
    const QString file = receiveFolder() + QLatin1Char('/') + field(1, "FAXFILE").toString().trimmed();
    // Page 2 holds the lines that arrived, and says it was cut off.
    ApfReader reader;
    ASSERT_EQ(reader.open(QFile::encodeName(file).toStdString()), 0) << file.toStdString();
    ASSERT_EQ(reader.header().pageCount(), 2u);
    ApfPageHeader page;
    ASSERT_EQ(reader.seekPage(1, page), 0);
    EXPECT_FALSE(page.cutOff());
    ASSERT_EQ(reader.seekPage(2, page), 0);
    EXPECT_TRUE(page.cutOff());
    EXPECT_TRUE(mode()->isOn());
    stopReceiving();
}

TEST_F(ReceiveCalls, StoppingWhileACallIsAnsweredCancelsItAndRestoresTheCaptions)
{
    startCaller({ TestRows(300) }, {});
    BoxWatch boxes;
    open();
    receive();
    ASSERT_TRUE(QTest::qWaitFor(
            [&] { return statusShowed(QStringLiteral("Answering incoming call")); }, 60000))
            << log();
    receiveCommand()->trigger();
    // The window goes on while the engine hangs up; the command waits meanwhile.
    EXPECT_FALSE(receiveCommand()->isEnabled());
    EXPECT_TRUE(status()->text() == QStringLiteral("Ending fax receive mode...")
                || !mode()->isOn());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !mode()->isOn(); }, 30000)) << log();
    expectCaptions(false, "stopped");
    EXPECT_TRUE(receiveCommand()->isEnabled());
    EXPECT_FALSE(status()->isVisibleTo(window.get()));
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
    EXPECT_TRUE(receivedFiles().isEmpty());
    EXPECT_EQ(recTable()->rowCount(), 0);
    EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral("VNRECV.LOG"))));
}

// Closing the window in a call ends receive mode first, without holding the window up, and then
// closes it.
TEST_F(ReceiveCalls, ClosingTheWindowInACallEndsReceiveModeThenCloses)
{
    startCaller({ TestRows(300) }, {});
    BoxWatch boxes;
    TMainScreen *w = open();
    receive();
    ASSERT_TRUE(QTest::qWaitFor(
            [&] { return statusShowed(QStringLiteral("Answering incoming call")); }, 60000))
            << log();
    EXPECT_FALSE(w->close()); // not yet: the engine hangs up first
    EXPECT_TRUE(w->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, 30000)) << log();
    EXPECT_FALSE(mode()->isOn());
    expectCaptions(false, "closed");
    EXPECT_EQ(recTable(), nullptr);
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
    EXPECT_TRUE(receivedFiles().isEmpty());
}

// A modem that goes away in a call (a USB modem unplugged; here the virtual modem ends) ends the
// call and receive mode with the port's own words.
TEST_F(ReceiveCalls, AModemThatGoesAwayEndsReceiveModeWithThePortsWords)
{
    startCaller({ TestRows(1500) }, {});
    BoxWatch boxes;
    open();
    receive();
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusShowed(QStringLiteral("Getting page data")); },
                                60000))
            << log();
    ::kill(static_cast<pid_t>(modem.process.processId()), SIGKILL);
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.texts.size() >= 2; }, 30000))
            << boxes.texts.join('|').toStdString() << log();
    const QString gone = QStringLiteral("The modem on %1 went away").arg(modemPort);
    EXPECT_EQ(boxes.texts,
              (QStringList{ QStringLiteral("Failed to receive incoming fax:\r\r") + gone,
                            QStringLiteral("Receive mode has ended:\r\r") + gone
                                    + QStringLiteral("\r\rCheck the modem and its cable, then "
                                                     "choose Receive again.") }));
    EXPECT_FALSE(mode()->isOn());
    expectCaptions(false, "ended");
    EXPECT_TRUE(receivedFiles().isEmpty());
}

} // namespace
