// vnfax send and receive against independent fax stacks in real time: spandsp's T.30 terminal
// behind the virtual Class 1 modem, and efax on a second virtual modem.
#include "interopfixture.h"

#include <csignal>

namespace {

using namespace interop;

#ifdef VNVMODEM_PATH

TEST_F(Interop, Class1SendWithTextCoverToSpandspAt14400Fine)
{
    const Rows rows = TestRows(300);
    const QString document = dir.filePath(QStringLiteral("doc.apf"));
    ASSERT_TRUE(WriteRowsApf(document, rows, true));
    const QString cover = dir.filePath(QStringLiteral("cover.txt"));
    {
        QFile file(cover);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Cover page for $R\nTwo pages in all\n");
    }
    const QString inbox = dir.filePath(QStringLiteral("in"));
    QDir().mkpath(inbox);
    ASSERT_TRUE(startModem(QStringLiteral(VNVMODEM_PATH),
                           {QStringLiteral("answer"), QStringLiteral("--dir"), inbox, QStringLiteral("--calls"), QStringLiteral("1"),
                            QStringLiteral("--answer-after"), QStringLiteral("1")}));
    const int rc = runVnfax({QStringLiteral("send"), QStringLiteral("--port"), port, QStringLiteral("--class"), QStringLiteral("1"),
                             QStringLiteral("--bps"), QStringLiteral("14400"), QStringLiteral("--header"), QStringLiteral("Page $P of $N"),
                             QStringLiteral("--cover"), cover, QStringLiteral("5550100"), document});
    EXPECT_EQ(rc, 0) << log();
    modem.finish(20000);
    const std::vector<Rows> pages = ReadTiffPages(QDir(inbox).filePath(QStringLiteral("fax-001.tif")));
    ASSERT_EQ(pages.size(), 2u) << log();
    // The document page arrives as sent, below 8 blank lines and the header line (16 rows fine).
    const Rows &page = pages[1];
    ASSERT_EQ(page.size(), 8 + 16 + rows.size()) << log();
    for (std::size_t r = 0; r < rows.size(); ++r)
        ASSERT_EQ(page[8 + 16 + r], rows[r]) << "row " << r;
    for (int r = 0; r < 8; ++r)
        EXPECT_EQ(page[r], QByteArray(RowBytes, '\0'));
    EXPECT_NE(page[8 + 8], QByteArray(RowBytes, '\0')) << "the header line is drawn";
}

TEST_F(Interop, Class1ReceiveFromSpandspTwoCallsTwoFiles)
{
    const Rows rows = TestRows(240);
    const QString pbm = dir.filePath(QStringLiteral("src.pbm"));
    const QString tif = dir.filePath(QStringLiteral("src.tif"));
    ASSERT_TRUE(WritePbm(pbm, rows));
    QProcess toTiff;
    toTiff.setStandardOutputFile(tif);
    toTiff.start(QStringLiteral("pamtotiff"), {QStringLiteral("-g3"), QStringLiteral("-fill"), pbm});
    ASSERT_TRUE(toTiff.waitForFinished(30000));
    const QString inbox = dir.filePath(QStringLiteral("rx"));
    QDir().mkpath(inbox);
    ASSERT_TRUE(startModem(QStringLiteral(VNVMODEM_PATH),
                           {QStringLiteral("call"), QStringLiteral("--file"), tif, QStringLiteral("--after"), QStringLiteral("2"),
                            QStringLiteral("--calls"), QStringLiteral("2"), QStringLiteral("--max-bps"), QStringLiteral("9600")}));
    for (int call = 1; call <= 2; ++call) {
        const int rc = runVnfax({QStringLiteral("receive"), QStringLiteral("--port"), port, QStringLiteral("--class"), QStringLiteral("1"),
                                 QStringLiteral("--dir"), inbox, QStringLiteral("--one")});
        ASSERT_EQ(rc, 0) << log();
        const QString file = QDir(inbox).filePath(QStringLiteral("FAX000%1.APF").arg(call));
        ASSERT_TRUE(QFileInfo::exists(file)) << log();
        EXPECT_EQ(ReadApfPage(file, 1), rows) << "call " << call;
    }
}

TEST_F(Interop, BusyNumberIsDialledAttemptsTimesThenGivenUp)
{
    const QString document = dir.filePath(QStringLiteral("doc.apf"));
    ASSERT_TRUE(WriteRowsApf(document, TestRows(20), false));
    ASSERT_TRUE(startModem(QStringLiteral(VNVMODEM_PATH),
                           {QStringLiteral("answer"), QStringLiteral("--dir"), dir.path(), QStringLiteral("--busy"), QStringLiteral("5")}));
    const int rc = runVnfax({QStringLiteral("send"), QStringLiteral("--port"), port, QStringLiteral("--class"), QStringLiteral("1"),
                             QStringLiteral("--attempts"), QStringLiteral("2"), QStringLiteral("--retry-wait"), QStringLiteral("1"),
                             QStringLiteral("5550100"), document});
    EXPECT_EQ(rc, 1) << log();
    EXPECT_TRUE(vnfax.output.contains(QStringLiteral("Busy, waiting until redial..."))) << log();
    EXPECT_TRUE(vnfax.output.contains(QStringLiteral("Called fax number was busy"))) << log();
    modem.process.terminate();
    modem.finish(10000);
    EXPECT_EQ(modem.output.count(QStringLiteral("<- ATDT5550100")), 2) << log();
}

TEST_F(Interop, FarEndHangsUpInTheMiddleOfAPage)
{
    const QString document = dir.filePath(QStringLiteral("long.apf"));
    ASSERT_TRUE(WriteRowsApf(document, TestRows(1800), true));
    ASSERT_TRUE(startModem(QStringLiteral(VNVMODEM_PATH),
                           {QStringLiteral("answer"), QStringLiteral("--dir"), dir.path(), QStringLiteral("--calls"), QStringLiteral("1"),
                            QStringLiteral("--answer-after"), QStringLiteral("1"), QStringLiteral("--drop-in-page"), QStringLiteral("1")}));
    const int rc = runVnfax({QStringLiteral("send"), QStringLiteral("--port"), port, QStringLiteral("--class"), QStringLiteral("1"),
                             QStringLiteral("--bps"), QStringLiteral("9600"), QStringLiteral("5550100"), document});
    EXPECT_EQ(rc, 1) << log();
    // The modem either reports the lost carrier or stops taking data.
    EXPECT_TRUE(vnfax.output.contains(QStringLiteral("Fax failed in mid-session")) || vnfax.output.contains(QStringLiteral("Fatal time out")))
        << log();
}

TEST_F(Interop, FaxSurvivesABusyUserInterface)
{
    EnsureApplication();
    const Rows rows = TestRows(1200);
    const QString document = dir.filePath(QStringLiteral("doc.apf"));
    ASSERT_TRUE(WriteRowsApf(document, rows, true));
    const QString inbox = dir.filePath(QStringLiteral("in"));
    QDir().mkpath(inbox);
    ASSERT_TRUE(startModem(QStringLiteral(VNVMODEM_PATH),
                           {QStringLiteral("answer"), QStringLiteral("--dir"), inbox, QStringLiteral("--calls"), QStringLiteral("1"),
                            QStringLiteral("--answer-after"), QStringLiteral("1")}));
    auto *port = new TVfComPort;
    port->setDeviceName(this->port);
    TVfSendFax fax;
    fax.SetComPort(port);
    FaxEngineThread::adopt(*port);
    ASSERT_EQ(port->open(), 0) << port->errorString().toStdString();
    fax.SetFaxClass(fcClass1);
    fax.SetPhoneNumber(QStringLiteral("5550100"));
    fax.SetFaxFile(document);
    bool blocked = false;
    int finish = -1;
    QList<int> logs;
    fax.OnFaxStatus = [&](TVfCustomAbstractFax *cp, bool, bool) {
        if (!blocked && cp->ProgressCode() == FaxStatus::SendingPageData && cp->BytesTransferred() > 0) {
            blocked = true;
            QThread::sleep(2); // the user interface is busy in the middle of the page
        }
    };
    fax.OnFaxLog = [&](TVfCustomAbstractFax *, int code) { logs.append(code); };
    fax.OnFaxFinish = [&](TVfCustomAbstractFax *, int code) { finish = code; };
    fax.BeginTransmit();
    ASSERT_TRUE(WaitFor([&] { return finish != -1; }, 120000));
    EXPECT_TRUE(blocked);
    EXPECT_EQ(finish, 0);
    EXPECT_EQ(logs, (QList<int> {FaxLog::TransmitStarted, FaxLog::TransmitFinished}));
    FaxEngineThread::RunInThreadOf(port, [port] {
        port->close();
        delete port;
    });
    modem.finish(20000);
    const std::vector<Rows> pages = ReadTiffPages(QDir(inbox).filePath(QStringLiteral("fax-001.tif")));
    ASSERT_EQ(pages.size(), 1u) << log();
    ASSERT_EQ(pages[0].size(), 8 + rows.size()) << log();
    for (std::size_t r = 0; r < rows.size(); ++r)
        ASSERT_EQ(pages[0][8 + r], rows[r]) << "row " << r;
}

TEST_F(Interop, CtrlCInTheMiddleOfAPageHangsUpAndFreesThePort)
{
    const QString document = dir.filePath(QStringLiteral("long.apf"));
    ASSERT_TRUE(WriteRowsApf(document, TestRows(1800), true));
    ASSERT_TRUE(startModem(QStringLiteral(VNVMODEM_PATH),
                           {QStringLiteral("answer"), QStringLiteral("--dir"), dir.path(), QStringLiteral("--answer-after"), QStringLiteral("1")}));
    vnfax.start(QStringLiteral(VNFAXTOOL_PATH), {QStringLiteral("send"), QStringLiteral("--port"), port, QStringLiteral("--class"),
                                                 QStringLiteral("1"), QStringLiteral("--bps"), QStringLiteral("9600"),
                                                 QStringLiteral("5550100"), document});
    QElapsedTimer clock;
    clock.start();
    while (!vnfax.output.contains(QStringLiteral("Sending page data")) && clock.elapsed() < 60000) {
        vnfax.process.waitForReadyRead(200);
        vnfax.output += QString::fromLocal8Bit(vnfax.process.readAll());
    }
    ASSERT_TRUE(vnfax.output.contains(QStringLiteral("Sending page data"))) << log();
    QThread::msleep(1500);
    ::kill(static_cast<pid_t>(vnfax.process.processId()), SIGINT);
    ASSERT_TRUE(vnfax.finish(30000)) << log();
    EXPECT_EQ(vnfax.process.exitCode(), 130) << log();
    EXPECT_TRUE(vnfax.output.contains(QStringLiteral("cancelled"))) << log();
    // The port is free for the next program at once.
    Tool again;
    again.start(QStringLiteral(VNFAXTOOL_PATH), {QStringLiteral("modem"), QStringLiteral("--port"), port});
    ASSERT_TRUE(again.finish(30000));
    EXPECT_EQ(again.process.exitCode(), 0) << again.output.toStdString();
    EXPECT_TRUE(again.output.contains(QStringLiteral("Class 1"))) << again.output.toStdString();
}

// efax and vnfax fax each other through two virtual modems wired back to back.
struct EfaxPair : Interop {
    QString portB = dir.filePath(QStringLiteral("portB"));
    bool startPair()
    {
        modem.start(QStringLiteral(VNVMODEM_PATH), {QStringLiteral("pair"), QStringLiteral("--calls"), QStringLiteral("1"),
                                                    QStringLiteral("--link"), port, QStringLiteral("--link-b"), portB});
        for (int i = 0; i < 100 && !(QFileInfo::exists(port) && QFileInfo::exists(portB)); ++i)
            QThread::msleep(50);
        return QFileInfo::exists(port) && QFileInfo::exists(portB);
    }
};

TEST_F(EfaxPair, VnfaxSendsToEfax)
{
    const Rows rows = TestRows(400);
    const QString document = dir.filePath(QStringLiteral("doc.apf"));
    ASSERT_TRUE(WriteRowsApf(document, rows, true));
    ASSERT_TRUE(startPair());
    Tool efax;
    efax.start(QStringLiteral("efax"), {QStringLiteral("-d"), portB, QStringLiteral("-w"), QStringLiteral("-iS0=1"), QStringLiteral("-r"),
                                        dir.filePath(QStringLiteral("fax"))});
    QThread::msleep(1500);
    const int rc = runVnfax({QStringLiteral("send"), QStringLiteral("--port"), port, QStringLiteral("--class"), QStringLiteral("1"),
                             QStringLiteral("--station"), QStringLiteral("+1 555 0100"), QStringLiteral("5550199"), document});
    EXPECT_EQ(rc, 0) << log();
    ASSERT_TRUE(efax.finish(60000));
    EXPECT_EQ(efax.process.exitCode(), 0) << efax.output.toStdString();
    const std::vector<Rows> pages = ReadTiffPages(dir.filePath(QStringLiteral("fax.001")));
    ASSERT_EQ(pages.size(), 1u) << efax.output.toStdString();
    ASSERT_EQ(pages[0].size(), 8 + rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r)
        ASSERT_EQ(pages[0][8 + r], rows[r]) << "row " << r;
}

TEST_F(EfaxPair, EfaxSendsToVnfax)
{
    const Rows rows = TestRows(400);
    const QString pbm = dir.filePath(QStringLiteral("page.pbm"));
    const QString g3 = dir.filePath(QStringLiteral("page.g3"));
    ASSERT_TRUE(WritePbm(pbm, rows));
    QProcess toG3;
    toG3.setStandardOutputFile(g3);
    toG3.start(QStringLiteral("pbmtog3"), {pbm});
    ASSERT_TRUE(toG3.waitForFinished(30000));
    ASSERT_TRUE(startPair());
    const QString inbox = dir.filePath(QStringLiteral("rx"));
    QDir().mkpath(inbox);
    vnfax.start(QStringLiteral(VNFAXTOOL_PATH), {QStringLiteral("receive"), QStringLiteral("--port"), portB, QStringLiteral("--class"),
                                                 QStringLiteral("1"), QStringLiteral("--dir"), inbox, QStringLiteral("--one")});
    QElapsedTimer clock;
    clock.start();
    while (!vnfax.output.contains(QStringLiteral("Waiting for incoming call")) && clock.elapsed() < 30000) {
        vnfax.process.waitForReadyRead(200);
        vnfax.output += QString::fromLocal8Bit(vnfax.process.readAll());
    }
    Tool efax;
    efax.start(QStringLiteral("efax"), {QStringLiteral("-d"), port, QStringLiteral("-l"), QStringLiteral("EFAX"), QStringLiteral("-h"),
                                        QStringLiteral(" "), QStringLiteral("-t"), QStringLiteral("5550100"), g3});
    ASSERT_TRUE(efax.finish(90000));
    EXPECT_EQ(efax.process.exitCode(), 0) << efax.output.toStdString();
    ASSERT_TRUE(vnfax.finish(30000)) << log();
    EXPECT_EQ(vnfax.process.exitCode(), 0) << log();
    const QString file = QDir(inbox).filePath(QStringLiteral("FAX0001.APF"));
    const Rows received = ReadApfPage(file, 1);
    // efax puts no header line of its own with -h " "; the page may end in blank fill rows.
    ASSERT_GE(received.size(), rows.size()) << log();
    const std::size_t offset = received.size() - rows.size();
    for (std::size_t r = 0; r < rows.size(); ++r)
        ASSERT_EQ(received[r + (received[0] == rows[0] ? 0 : offset)], rows[r]) << "row " << r;
}

#endif

} // namespace
