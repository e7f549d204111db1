// vnfax against spandsp's fax machine over a line with faults (lost and garbled frames, a modem
// that answers ERROR, bit errors in the page data), in real time through vnvmodem: the fax gets
// through, or fails with the reason T.30 gives up for, and a failure is never reported as a
// success. Each case is its own call on its own pty, so that ctest may run cases side by side.
#include "interopfixture.h"

#include <algorithm>
#include <csignal>

namespace {

using namespace interop;

#ifdef VNVMODEM_PATH

enum class Direction { VnfaxSends, VnfaxReceives };
enum class Outcome {
    Exact, // the fax gets through and every page arrives as it was sent
    Delivered, // the fax gets through; bit errors may have changed the pages
    Failed, // vnfax reports the fax failed
};

struct LineFault
{
    const char *name;
    Direction direction;
    QStringList faults; // vnvmodem's options for the line
    Outcome outcome;
    const char *vnfaxSays = nullptr; // when it fails: the error vnfax reports
};

void PrintTo(const LineFault &fault, std::ostream *out)
{
    *out << fault.name;
}

// Two short pages, so that a call has an MPS and an EOP and stays short.
const Rows &FirstPage()
{
    static const Rows rows = TestRows(60);
    return rows;
}
const Rows &SecondPage()
{
    static const Rows rows = [] {
        Rows r = TestRows(50);
        std::reverse(r.begin(), r.end());
        return r;
    }();
    return rows;
}

// The same two pages as a G3 TIFF file, for spandsp to send.
bool WriteTwoPageTiff(const QString &tif)
{
    const QString pbm = tif + QStringLiteral(".pbm");
    if (!WritePbm(pbm, FirstPage()))
        return false;
    {
        QFile second(pbm + QStringLiteral("2"));
        if (!WritePbm(second.fileName(), SecondPage()) || !second.open(QIODevice::ReadOnly))
            return false;
        QFile both(pbm);
        if (!both.open(QIODevice::Append))
            return false;
        both.write(second.readAll());
    }
    QProcess toTiff;
    toTiff.setStandardOutputFile(tif);
    // With the resolution in every page, spandsp sees the pages as one document (MPS, not EOM).
    toTiff.start(QStringLiteral("pamtotiff"),
                 { QStringLiteral("-g3"), QStringLiteral("-fill"), QStringLiteral("-xresolution"),
                   QStringLiteral("204"), QStringLiteral("-yresolution"), QStringLiteral("98"),
                   QStringLiteral("-resolutionunit"), QStringLiteral("inch"), pbm });
    return toTiff.waitForFinished(30000) && toTiff.exitCode() == 0;
}

struct FaultyLine : Interop, ::testing::WithParamInterface<LineFault>
{
    // The pages that arrived, whole rows as sent: below the 8 blank rows on top of what we send,
    // or as spandsp sent them.
    std::vector<Rows> received;
    int exitCode = -1;

    void sendThroughTheLine()
    {
        const QString document = dir.filePath(QStringLiteral("doc.apf"));
        ASSERT_TRUE(WritePagesApf(document, { FirstPage(), SecondPage() }));
        const QString inbox = dir.filePath(QStringLiteral("in"));
        QDir().mkpath(inbox);
        ASSERT_TRUE(startModem(QStringLiteral(VNVMODEM_PATH),
                               QStringList{ QStringLiteral("answer"), QStringLiteral("--dir"),
                                            inbox, QStringLiteral("--calls"), QStringLiteral("1"),
                                            QStringLiteral("--answer-after"), QStringLiteral("0"),
                                            QStringLiteral("--max-bps"), QStringLiteral("9600") }
                                       + GetParam().faults));
        exitCode = runVnfax({ QStringLiteral("send"), QStringLiteral("--port"), port,
                              QStringLiteral("--class"), QStringLiteral("1"),
                              QStringLiteral("--attempts"), QStringLiteral("1"),
                              QStringLiteral("5550100"), document },
                            240000);
        modem.finish(30000);
        for (Rows page : ReadTiffPages(QDir(inbox).filePath(QStringLiteral("fax-001.tif")))) {
            page.erase(page.begin(), page.begin() + std::min<std::size_t>(8, page.size()));
            received.push_back(page);
        }
    }

    void receiveFromTheLine()
    {
        const QString tif = dir.filePath(QStringLiteral("src.tif"));
        ASSERT_TRUE(WriteTwoPageTiff(tif));
        ASSERT_TRUE(startModem(QStringLiteral(VNVMODEM_PATH),
                               QStringList{ QStringLiteral("call"), QStringLiteral("--file"), tif,
                                            QStringLiteral("--after"), QStringLiteral("1"),
                                            QStringLiteral("--max-bps"), QStringLiteral("9600") }
                                       + GetParam().faults));
        const QString inbox = dir.filePath(QStringLiteral("rx"));
        QDir().mkpath(inbox);
        startVnfax({ QStringLiteral("receive"), QStringLiteral("--port"), port,
                     QStringLiteral("--class"), QStringLiteral("1"), QStringLiteral("--dir"), inbox,
                     QStringLiteral("--one") });
        // --one ends after a whole fax; after a failed call it waits for the next, which the
        // modem never places: the far end's verdict ends the wait.
        QElapsedTimer clock;
        clock.start();
        while (vnfax.process.state() != QProcess::NotRunning && clock.elapsed() < 240000
               && !modem.output.contains(QStringLiteral("RESULT:"))) {
            vnfax.process.waitForReadyRead(200);
            vnfax.output += QString::fromLocal8Bit(vnfax.process.readAll());
            modem.process.waitForReadyRead(10);
            modem.output += QString::fromLocal8Bit(modem.process.readAll());
        }
        // Ctrl+C ends a receive mode that waits on; the pid is checked, as kill(0) would reach
        // the whole process group.
        if (!vnfax.process.waitForFinished(20000) && vnfax.process.processId() > 0)
            ::kill(static_cast<pid_t>(vnfax.process.processId()), SIGINT);
        vnfax.finish(20000);
        exitCode = vnfax.process.exitCode();
        modem.finish(30000);
        const QString file = QDir(inbox).filePath(QStringLiteral("FAX0001.APF"));
        ApfReader reader;
        if (reader.open(QFile::encodeName(file).toStdString()) != 0)
            return;
        const int pages = reader.header().pageCount();
        reader.close();
        for (int page = 1; page <= pages; ++page)
            received.push_back(ReadApfPage(file, unsigned(page)));
    }
};

TEST_P(FaultyLine, FaxGetsThroughOrFailsForTheRightReason)
{
    const LineFault &fault = GetParam();
    if (fault.direction == Direction::VnfaxSends)
        sendThroughTheLine();
    else
        receiveFromTheLine();
    if (HasFatalFailure())
        return;
    // The line did what the case asks of it.
    EXPECT_TRUE(modem.output.contains(QStringLiteral("line: FAULT: "))) << log();
    // The far end's verdict and ours agree: no failure passes for a success.
    const bool farEndHappy = modem.output.contains(fault.direction == Direction::VnfaxSends
                                                           ? QStringLiteral("RESULT: fax received")
                                                           : QStringLiteral("RESULT: fax sent"));
    if (fault.outcome == Outcome::Failed) {
        EXPECT_NE(exitCode, 0) << log();
        EXPECT_FALSE(farEndHappy) << log();
        if (fault.vnfaxSays) {
            EXPECT_TRUE(vnfax.output.contains(QString::fromLatin1(fault.vnfaxSays))) << log();
        }
        return;
    }
    EXPECT_EQ(exitCode, 0) << log();
    // spandsp keeps the status of a timer that ran out for the rest of a call it recovered, so
    // its verdict may say failed where both pages got through; the pages themselves tell.
    EXPECT_TRUE(modem.output.contains(QStringLiteral("2 page(s)"))) << log();
    ASSERT_EQ(received.size(), 2u) << log();
    const Rows *sent[] = { &FirstPage(), &SecondPage() };
    for (std::size_t page = 0; page < 2; ++page) {
        if (fault.outcome == Outcome::Exact) {
            ASSERT_GE(received[page].size(), sent[page]->size()) << "page " << page + 1 << log();
            for (std::size_t r = 0; r < sent[page]->size(); ++r)
                ASSERT_EQ(received[page][r], (*sent[page])[r])
                        << "page " << page + 1 << " row " << r << "\n"
                        << log();
        } else {
            // The line did flip bits in the pages; they damage rows, but a page is still a page
            // of about its length.
            EXPECT_GT(modem.output.count(QStringLiteral("FAULT: bit error")), 0) << log();
            EXPECT_GT(received[page].size(), sent[page]->size() / 2) << "page " << page + 1;
        }
    }
}

QStringList Options(std::initializer_list<const char *> options)
{
    QStringList list;
    for (const char *option : options)
        list.append(QString::fromLatin1(option));
    return list;
}

constexpr Direction Sends = Direction::VnfaxSends;
constexpr Direction Receives = Direction::VnfaxReceives;

INSTANTIATE_TEST_SUITE_P(
        LineFaults, FaultyLine,
        ::testing::Values(
                // vnfax sends; spandsp receives.
                LineFault{ "SendLostDcs", Sends, Options({ "--drop", "DCS:1" }), Outcome::Exact },
                LineFault{ "SendLostCfr", Sends, Options({ "--drop", "CFR:1" }), Outcome::Exact },
                LineFault{ "SendLostMps", Sends, Options({ "--drop", "MPS:1" }), Outcome::Exact },
                LineFault{ "SendLostMcf", Sends, Options({ "--drop", "MCF:1" }), Outcome::Exact },
                LineFault{ "SendGarbledMcf", Sends, Options({ "--garble", "MCF:1" }),
                           Outcome::Exact },
                LineFault{ "SendErrorToFrameCommand", Sends, Options({ "--error-to", "AT+FTH:2" }),
                           Outcome::Exact },
                LineFault{ "SendErrorToPageCommand", Sends, Options({ "--error-to", "AT+FTM:2" }),
                           Outcome::Exact },
                // DCS and the training are sent four times in all, then T.30 gives up.
                LineFault{ "SendDcsLostEveryTime", Sends, Options({ "--drop", "DCS:all" }),
                           Outcome::Failed, "error -6006: Fatal time out" },
                LineFault{ "SendWithBitErrors", Sends,
                           Options({ "--bit-errors", "1e-4", "--seed", "7" }), Outcome::Delivered },
                // spandsp sends; vnfax receives.
                LineFault{ "ReceiveLostDcs", Receives, Options({ "--drop", "DCS:1" }),
                           Outcome::Exact },
                LineFault{ "ReceiveLostCfr", Receives, Options({ "--drop", "CFR:1" }),
                           Outcome::Exact },
                LineFault{ "ReceiveLostMps", Receives, Options({ "--drop", "MPS:1" }),
                           Outcome::Exact },
                LineFault{ "ReceiveLostMcf", Receives, Options({ "--drop", "MCF:1" }),
                           Outcome::Exact },
                LineFault{ "ReceiveGarbledDcs", Receives, Options({ "--garble", "DCS:1" }),
                           Outcome::Exact },
                LineFault{ "ReceiveGarbledMps", Receives, Options({ "--garble", "MPS:1" }),
                           Outcome::Exact },
                LineFault{ "ReceiveErrorToTrainingCheck", Receives,
                           Options({ "--error-to", "AT+FRM:1" }), Outcome::Exact },
                // The sender gives up when no MCF ever arrives: the pages it could not confirm
                // do not make a received fax.
                LineFault{ "ReceiveMcfLostEveryTime", Receives, Options({ "--drop", "MCF:all" }),
                           Outcome::Failed, "vnfax: reception failed" },
                // Today's receiver takes a page with bad rows (MCF); bad-line counting will
                // answer RTN to a page this damaged.
                LineFault{ "ReceiveWithBitErrors", Receives,
                           Options({ "--bit-errors", "1e-4", "--seed", "7" }),
                           Outcome::Delivered }),
        [](const ::testing::TestParamInfo<LineFault> &info) {
            return std::string(info.param.name);
        });

#endif

} // namespace
