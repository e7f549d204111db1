// vnfax send and receive against independent fax stacks on the virtual modems, in real time:
// spandsp's T.30 terminal behind the virtual Class 1 modem, and the Class 2/2.0 simulator.
#include "faxengine/faxcodes.h"
#include "faxengine/faxenginethread.h"
#include "faxengine/transfer/faxcomponents.h"
#include "faxengine/transfer/faxpagetext.h"
#include "t4encoder.h"
#include "transferfixture.h"
#include "unpacker.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using Rows = std::vector<QByteArray>; // 216 bytes a row at 1728 pixels, 1 = black

constexpr int RowBytes = 1728 / 8;

Rows TestRows(int count)
{
    Rows rows;
    for (int r = 0; r < count; ++r) {
        QByteArray row(RowBytes, '\0');
        for (int x = (r * 37) % 1400; x < (r * 37) % 1400 + 90 + r % 50; ++x)
            row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        for (int bar = 0; bar < RowBytes; bar += 27)
            row[bar] = char(0x81);
        rows.push_back(row);
    }
    return rows;
}

bool WriteRowsApf(const QString &path, const Rows &rows, bool fine)
{
    ApfWriter writer;
    if (writer.create(QFile::encodeName(path).toStdString()) != 0 || writer.beginPage(fine ? apfFine | apfLineRecords : apfLineRecords) != 0)
        return false;
    std::vector<std::uint8_t> coded(kMaxCodedLine);
    for (const QByteArray &row : rows) {
        const std::size_t n = CompressRasterLine(reinterpret_cast<const std::uint8_t *>(row.constData()), 1728, 0, false, coded.data());
        if (writer.writeLine(coded.data(), n) != 0)
            return false;
    }
    return writer.writeEndOfPage() == 0 && writer.finish("INTEROP", DosDateTimeNow()) == 0;
}

bool WritePbm(const QString &path, const Rows &rows)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QStringLiteral("P4\n1728 %1\n").arg(rows.size()).toLatin1());
    for (const QByteArray &row : rows)
        file.write(row);
    return true;
}

// All pages of a TIFF file, through netpbm.
std::vector<Rows> ReadTiffPages(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("tifftopnm"), {QStringLiteral("-byrow"), path});
    process.waitForFinished(30000);
    const QByteArray all = process.readAllStandardOutput();
    std::vector<Rows> pages;
    qsizetype at = 0;
    while (at < all.size()) {
        // "P4\n<width> <height>\n" then the rows.
        QList<QByteArray> fields;
        while (fields.size() < 3 && at < all.size()) {
            while (at < all.size() && QChar(all[at]).isSpace())
                ++at;
            qsizetype end = at;
            while (end < all.size() && !QChar(all[end]).isSpace())
                ++end;
            fields.append(all.mid(at, end - at));
            at = end;
        }
        ++at;
        if (fields.size() < 3 || fields[0] != "P4" || fields[1].toInt() != 1728)
            break;
        Rows rows;
        for (int r = 0; r < fields[2].toInt() && at + RowBytes <= all.size(); ++r, at += RowBytes)
            rows.push_back(all.mid(at, RowBytes));
        pages.push_back(rows);
    }
    return pages;
}

Rows ReadApfPage(const QString &path, unsigned page)
{
    std::unique_ptr<UnpackerState> state;
    Rows rows;
    InitUnpacker(state, [&](UnpackerState &, int kind, const std::uint8_t *data, std::size_t length) {
        if (kind != 0)
            return;
        QByteArray row(reinterpret_cast<const char *>(data), static_cast<qsizetype>(std::min<std::size_t>(length, RowBytes)));
        row.append(QByteArray(RowBytes - row.size(), '\0'));
        rows.push_back(row);
    });
    ClearUnpackFlags(*state, ufYield | ufDoubleHeight);
    SetWhitespace(*state, 0, 0);
    UnpackPage(*state, QFile::encodeName(path).toStdString(), page);
    DoneUnpacker(state);
    return rows;
}

struct Tool {
    QProcess process;
    QString output;

    void start(const QString &program, const QStringList &args)
    {
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, args);
    }
    // Waits for the end; the output is kept for messages.
    bool finish(int ms)
    {
        const bool done = process.waitForFinished(ms);
        output += QString::fromLocal8Bit(process.readAll());
        if (!done) {
            process.kill();
            process.waitForFinished(5000);
        }
        return done;
    }
    ~Tool()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000))
                process.kill();
            process.waitForFinished(5000);
        }
    }
};

struct Interop : ::testing::Test {
    QTemporaryDir dir;
    QString port = dir.filePath(QStringLiteral("port"));
    Tool modem;
    Tool vnfax;

    bool startModem(const QString &program, const QStringList &args)
    {
        modem.start(program, args + QStringList {QStringLiteral("--link"), port});
        for (int i = 0; i < 100 && !QFileInfo::exists(port); ++i)
            QThread::msleep(50);
        return QFileInfo::exists(port);
    }
    int runVnfax(const QStringList &args, int ms = 120000)
    {
        vnfax.start(QStringLiteral(VNFAXTOOL_PATH), args);
        if (!vnfax.finish(ms))
            return -1;
        return vnfax.process.exitCode();
    }
    std::string log() { return (vnfax.output + QStringLiteral("\n--- modem ---\n") + modem.output).toStdString(); }
};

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

#ifdef VNC2SIM_PATH

TEST_F(Interop, Class2PageRejectedThreeTimesFailsTheFax)
{
    const QString document = dir.filePath(QStringLiteral("doc.apf"));
    ASSERT_TRUE(WriteRowsApf(document, TestRows(50), false));
    ASSERT_TRUE(startModem(QStringLiteral(VNC2SIM_PATH), {QStringLiteral("--page-codes"), QStringLiteral("2,2,2"), QStringLiteral("--calls"), QStringLiteral("1")}));
    const int rc = runVnfax({QStringLiteral("send"), QStringLiteral("--port"), port, QStringLiteral("--class"), QStringLiteral("2"),
                             QStringLiteral("5550100"), document});
    EXPECT_EQ(rc, 1) << log();
    EXPECT_TRUE(vnfax.output.contains(QStringLiteral("Fax failed in mid-session"))) << log();
    modem.finish(10000);
    EXPECT_TRUE(modem.output.contains(QStringLiteral("AT+FKS"))) << log();
}

TEST_F(Interop, Class20Send)
{
    const Rows rows = TestRows(60);
    const QString document = dir.filePath(QStringLiteral("doc.apf"));
    ASSERT_TRUE(WriteRowsApf(document, rows, false));
    const QString saved = dir.filePath(QStringLiteral("saved"));
    QDir().mkpath(saved);
    ASSERT_TRUE(startModem(QStringLiteral(VNC2SIM_PATH), {QStringLiteral("--calls"), QStringLiteral("1"), QStringLiteral("--save"), saved}));
    const int rc = runVnfax({QStringLiteral("send"), QStringLiteral("--port"), port, QStringLiteral("--class"), QStringLiteral("2.0"),
                             QStringLiteral("--station"), QStringLiteral("VN TEST"), QStringLiteral("5550100"), document});
    EXPECT_EQ(rc, 0) << log();
    modem.finish(10000);
    EXPECT_TRUE(QFileInfo::exists(QDir(saved).filePath(QStringLiteral("page-001.g3")))) << log();
}

#endif

} // namespace
