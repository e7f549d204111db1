// Class 2 and Class 2.0 transmit and receive against a scripted modem: the command sequences,
// the page data on the line, the received files, and the edge cases of the post-page exchange.
#include "faxengine/faxcodes.h"
#include "t4decoder.h"
#include "t4encoder.h"
#include "t4mr.h"
#include "transferfixture.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

// Each result is framed by its own CR LF on both sides, so replies can be strung together with +
// and still read as separate lines. Being a QByteArray, it also lets a plain literal be joined to
// it.
const QByteArray Ok = "\r\nOK\r\n";

// The scan lines coded T.4 data decodes to.
std::vector<std::vector<std::uint8_t>> DecodedLines(const QByteArray &code)
{
    return DecodeT4Lines(reinterpret_cast<const std::uint8_t *>(code.constData()),
                         static_cast<std::size_t>(code.size()));
}

// Makes repeatable filler rather than real T.4 code, so these pages can be compared byte for byte
// but not decoded. The step of 7 is odd, so any 256 bytes in a row take every value before the two
// fixed ones are set. With seed 1 the bytes begin 1, 8, 15, and the 8 is then replaced. The size
// must be at least 2, since index 1 is written.
QByteArray PageBytes(int size, int seed)
{
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes += char((i * 7 + seed) & 0xFF);
    bytes[1] = 0x10; // a DLE that must go out doubled
    // The last byte is set after the DLE, and is never a DLE itself, so the end of the page cannot
    // be mistaken for part of the DLE ETX that follows it on the line.
    bytes[bytes.size() - 1] = 0x01;
    return bytes;
}

// A two-page document queued for one number, with helpers that script the modem in the order the
// engine talks to it: set-up, dial, then one call per page. The script has to be complete before
// startTransmit, because the whole session may run inside that call.
struct Class2Transmit : TransferFixture
{
    QString document;
    QByteArray page1 = PageBytes(3000, 1);
    QByteArray page2 = PageBytes(700, 5);

    Class2Transmit()
    {
        document = path(QStringLiteral("doc.apf"));
        EXPECT_TRUE(WriteApf(document, { { page1, false, false }, { page2, false, true } }));
        session.faxClass = fcClass2;
        // With the modem marked as initialised, the scripts can begin at AT+FCLASS=2.
        session.modem.initialised = true;
        session.stationId = QStringLiteral("station");
        // The busy test counts on this number: three attempts mean three scripted dials.
        session.dialAttempts = 3;
        // A header line that isn't empty puts drawn rows in front of each page, so tests that need
        // the exact lines of a page clear it.
        transmit.headerLine = QStringLiteral("$S page $P of $N");
        session.headerTitle = QStringLiteral("TEST");
        events.nextFaxes = { { QStringLiteral("5550100"), document, QString() } };
    }

    // The identifier goes out in capitals although the session holds "station". In AT+FDIS the
    // first value is the resolution, 0 here because the first page is standard, and the fifth is
    // the data format, where 1 offers 2-D coding.
    void scriptSetUp()
    {
        modem->expect("AT+FCLASS=2").reply(Ok);
        modem->expect("AT+FLID=\"STATION\"").reply(Ok);
        modem->expect("AT+FLO=2").reply(Ok);
        modem->expect("AT+FDIS=0,3,0,2,1,0,0,0").reply(Ok);
    }
    // The far end's +FCSI is what session.remoteId is later checked against. OK closes the dial
    // reply, and only then is the first AT+FDT expected.
    void scriptDial()
    {
        modem->expect("ATDT5550100")
                .reply("\r\n+FCON\r\n\r\n+FCSI: \"REMOTE 1\"\r\n\r\n+FDIS:0,3,0,2,0,0,0,0\r\n"
                       + Ok);
    }
    // One page is AT+FDT, the data, then the post-page command in `fet`, whose reply carries
    // `status` as +FPTS: 1 accepts the page and 2 asks for it again. `last` only adds the modem's
    // normal hang-up report, +FHNG:0, before the OK, so it belongs with AT+FET=2.
    void scriptPage(const QByteArray &status, const QByteArray &fet, bool last)
    {
        // The DC1 (0x11) after CONNECT is the modem's go-ahead for page data, so it has to stay in
        // each reply after which data is expected.
        modem->expect("AT+FDT").reply("\r\n+FDCS:0,3,0,2,0,0,0,0\r\n\r\nCONNECT\r\n\x11");
        modem->expectData().reply(Ok);
        modem->expect(fet).reply("\r\n+FPTS:" + status + "\r\n"
                                 + (last ? QByteArray("\r\n+FHNG:0\r\n") : QByteArray()) + Ok);
    }
};

TEST_F(Class2Transmit, TwoPagesWithHeaderLine)
{
    scriptSetUp();
    scriptDial();
    scriptPage("1", "AT+FET=0", false);
    scriptPage("1", "AT+FET=2", true);
    startTransmit(); // a quick modem may carry the whole session within the start
    ASSERT_TRUE(finished());
    EXPECT_TRUE(modem->failures().isEmpty())
            << modem->failures().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(modem->scriptDone());
    EXPECT_EQ(events.finishes, QList<int>{ 0 });
    EXPECT_TRUE(events.errors.isEmpty());
    EXPECT_EQ(events.logs, (QList<int>{ FaxLog::TransmitStarted, FaxLog::TransmitFinished }));
    EXPECT_EQ(session.remoteId, QStringLiteral("REMOTE 1"));
    ASSERT_EQ(modem->dataBlocks().size(), 2);
    for (int page = 0; page < 2; ++page) {
        const QByteArray block = modem->dataBlocks()[page];
        // 8 blank lines, then the header line, then the page as stored, then DLE ETX.
        const QByteArray stored = page == 0 ? page1 : page2;
        // Doubled DLEs become single again, after which the block can be compared with the stored
        // bytes plus the closing DLE ETX.
        const QByteArray data = Undouble(block);
        ASSERT_TRUE(data.endsWith(stored + "\x10\x03")) << "page " << page;
        if (page == 0) {
            // This has to look at the raw block, since the doubling is gone from `data`. Page 1 is
            // sure to hold a DLE at index 1.
            EXPECT_TRUE(block.contains(QByteArray("\x10\x10", 2)))
                    << "DLE in page data goes out doubled";
        }
        // Cutting off the stored page and the two bytes of DLE ETX leaves just what the engine put
        // in front: the blank lines and the header line. The stored filler could not be decoded
        // anyway.
        const auto lines = DecodedLines(data.left(data.size() - stored.size() - 2));
        // A zero byte is eight white pixels, so a line is blank when all its bytes are zero.
        // std::ssize gives a signed size to match the signed result of std::count.
        const auto blank = [](const std::vector<std::uint8_t> &line) {
            return std::count(line.begin(), line.end(), 0) == std::ssize(line);
        };
        // Must stop the test on failure, because the iterators below step eight lines in. It also
        // ensures there is at least one line left to hold the header.
        ASSERT_GT(lines.size(), 8u);
        EXPECT_TRUE(std::all_of(lines.begin(), lines.begin() + 8, blank)) << "page " << page;
        EXPECT_FALSE(std::all_of(lines.begin() + 8, lines.end(), blank))
                << "the header line is drawn on page " << page;
    }
    EXPECT_EQ(session.progress, FaxStatus::Finished);
}

// The first page is sent once and then twice more, each time answered with +FPTS:2. After the
// third refusal the engine ends the session with AT+FKS and ATH0, and page 2 never goes out.
TEST_F(Class2Transmit, RejectedPageIsSentAgainAtMostTwice)
{
    scriptSetUp();
    scriptDial();
    scriptPage("2", "AT+FET=0", false);
    modem->expect("AT+FDT").reply("\r\nCONNECT\r\n\x11");
    modem->expectData().reply(Ok);
    // The post-page command stays AT+FET=0 on each repeat, since a second page is still to follow
    // the rejected one.
    modem->expect("AT+FET=0").reply("\r\n+FPTS:2\r\n" + Ok);
    modem->expect("AT+FDT").reply("\r\nCONNECT\r\n\x11");
    modem->expectData().reply(Ok);
    modem->expect("AT+FET=0").reply("\r\n+FPTS:2\r\n" + Ok);
    // No reply is scripted, so the engine has to move on to ATH0 without an OK. The wait below has
    // a longer limit to leave room for that.
    modem->expect("AT+FKS");
    modem->expect("ATH0").reply(Ok);
    startTransmit(); // a quick modem may carry the whole session within the start
    ASSERT_TRUE(finished(30000));
    EXPECT_TRUE(modem->failures().isEmpty())
            << modem->failures().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(modem->dataBlocks().size(), 3);
    for (const QByteArray &block : modem->dataBlocks())
        EXPECT_TRUE(Undouble(block).endsWith(page1 + "\x10\x03")) << "the same page each time";
    EXPECT_EQ(events.errors, QList<int>{ FaxError::MidSessionFailure });
    EXPECT_EQ(events.logs, (QList<int>{ FaxLog::TransmitStarted, FaxLog::TransmitFailed }));
    EXPECT_EQ(events.finishes, QList<int>{ FaxError::MidSessionFailure });
}

// A modem that hangs up ends the fax at once with the hang-up code kept: while dialling the
// call never came about, during page data the session failed in its middle.
TEST_F(Class2Transmit, HangUpReportsEndTheFaxAtOnce)
{
    const struct
    {
        const char *when;
        QByteArray dialReply;
        QByteArray pageReply; // to AT+FDT; empty when the dial fails
        int error;
    } cases[] = {
        { "dialling", "\r\n+FHNG:11\r\n", {}, FaxError::NoConnection },
        { "page data", "\r\n+FCON\r\n\r\n+FDIS:0,3,0,2,0,0,0,0\r\n" + Ok,
          "\r\nCONNECT\r\n\x11\r\n+FHNG:50\r\n", FaxError::MidSessionFailure },
    };
    // gtest leaves TestBody pure virtual, so a fixture can only be created by hand through a
    // subclass that defines it. Each case gets its own modem, session and event record, so nothing
    // carries over. gtest does not drive these objects: only their constructors and destructors
    // run.
    struct Call : Class2Transmit
    {
        void TestBody() override { }
    };
    for (const auto &c : cases) {
        Call f;
        f.scriptSetUp();
        f.modem->expect("ATDT5550100").reply(c.dialReply);
        // When the dial itself fails, no AT+FDT may follow. In the other case the reply reports
        // the hang-up right after the go-ahead, so no block of page data is expected.
        if (!c.pageReply.isEmpty())
            f.modem->expect("AT+FDT").reply(c.pageReply);
        f.modem->expect("ATH*").reply(Ok);
        f.startTransmit();
        ASSERT_TRUE(f.finished(20000)) << c.when << ": not at the data time-out";
        EXPECT_EQ(f.events.errors, QList<int>{ c.error }) << c.when;
        EXPECT_EQ(f.events.logs, (QList<int>{ FaxLog::TransmitStarted, FaxLog::TransmitFailed }));
        // The code must be the modem's own number from +FHNG, 11 or 50, and not the engine's error
        // value.
        EXPECT_EQ(f.session.modem.hangupCode, c.pageReply.isEmpty() ? 11 : 50) << c.when;
    }
}

// The page goes two-dimensionally coded (MR) when the modem reports DF 1 for the session, and
// MH as stored otherwise; we offer DF 1 unless 2-D coding is turned off.
TEST_F(Class2Transmit, PageCodingFollowsTheNegotiatedDataFormat)
{
    const struct
    {
        const char *name;
        bool allowTwoDim;
        const char *offered; // AT+FDIS
        const char *session; // +FDCS
        // Whether the data on the line should be MR; if not, it must be the stored MH bytes
        // unchanged.
        bool mr;
    } cases[] = {
        { "2-D allowed, taken", true, "AT+FDIS=0,3,0,2,1,0,0,0", "0,3,0,2,1,0,0,0", true },
        { "2-D allowed, far end has only 1-D", true, "AT+FDIS=0,3,0,2,1,0,0,0", "0,3,0,2,0,0,0,0",
          false },
        { "2-D off", false, "AT+FDIS=0,3,0,2,0,0,0,0", "0,3,0,2,0,0,0,0", false },
    };
    // Rows with shapes, stored MH as line records of one scan line each.
    std::vector<std::vector<std::uint8_t>> rows;
    QByteArray stored;
    std::vector<std::uint8_t> coded(kMaxCodedLine);
    // Row r is black from pixel r * 13 for 40 + r pixels: row 0 covers 0 to 39 and row 2 covers 26
    // to 67. The last row ends before pixel 866, well within 1728. As the shapes shift and grow,
    // each row differs from the one above, which gives the 2-D coding real changes to carry.
    for (int r = 0; r < 60; ++r) {
        std::vector<std::uint8_t> row(216, 0);
        // The leftmost pixel is the high bit of its byte: pixel 26 sets 0x20 in byte 3.
        for (int x = (r * 13) % 900; x < (r * 13) % 900 + 40 + r; ++x)
            row[std::size_t(x / 8)] |= std::uint8_t(0x80 >> (x % 8));
        rows.push_back(row);
        // `coded` is reused for every row, so only the n bytes just written are taken.
        const std::size_t n = CompressRasterLine(row.data(), 1728, 0, false, coded.data());
        stored.append(reinterpret_cast<const char *>(coded.data()), qsizetype(n));
    }
    std::uint8_t end[kEndOfPageLength];
    MakeEndOfPage(end);
    // The stored page carries its own end-of-page code, so in the MH cases it must come out at the
    // very end of the data, just before DLE ETX.
    stored.append(reinterpret_cast<const char *>(end), qsizetype(kEndOfPageLength));

    struct Call : Class2Transmit
    {
        void TestBody() override { }
    };
    for (const auto &c : cases) {
        Call f;
        // Replaces the two-page document the constructor wrote. The queued fax names the same
        // path, so it picks up this one.
        ASSERT_TRUE(WriteApf(f.document, { { stored, false, true } }, 1 << 20));
        // Without a header line, the expected picture is exactly eight blank lines and the rows.
        f.transmit.headerLine.clear();
        f.session.modem.allowTwoDim = c.allowTwoDim;
        f.modem->expect("AT+FCLASS=2").reply(Ok);
        f.modem->expect("AT+FLID=\"STATION\"").reply(Ok);
        f.modem->expect("AT+FLO=2").reply(Ok);
        f.modem->expect(c.offered).reply(Ok);
        // The far end reports data format 1 in every case, so the first two cases differ only in
        // +FDCS. An engine that chose its coding from +FDIS would fail the second.
        f.modem->expect("ATDT5550100").reply("\r\n+FCON\r\n\r\n+FDIS:0,3,0,2,1,0,0,0\r\n" + Ok);
        f.modem->expect("AT+FDT").reply("\r\n+FDCS:" + QByteArray(c.session)
                                        + "\r\n\r\nCONNECT\r\n\x11");
        f.modem->expectData().reply(Ok);
        f.modem->expect("AT+FET=2").reply("\r\n+FPTS:1\r\n\r\n+FHNG:0\r\n" + Ok);
        f.startTransmit();
        ASSERT_TRUE(f.finished()) << c.name;
        EXPECT_TRUE(f.modem->failures().isEmpty())
                << c.name << ": " << f.modem->failures().join(QLatin1Char('\n')).toStdString();
        ASSERT_EQ(f.modem->dataBlocks().size(), 1) << c.name;
        QByteArray data = Undouble(f.modem->dataBlocks()[0]);
        ASSERT_TRUE(data.endsWith("\x10\x03")) << c.name;
        // DLE ETX belongs to the line and not to the page, so it is removed before decoding.
        data.chop(2);
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(data.constData());
        // 8 blank lines, then the rows.
        std::vector<std::vector<std::uint8_t>> expected(8, std::vector<std::uint8_t>(216, 0));
        expected.insert(expected.end(), rows.begin(), rows.end());
        // MR bytes cannot be compared with the stored MH ones, so the decoded pixels are compared
        // instead. Any damaged line or missing end of page counts as a failure.
        if (c.mr) {
            const T4MrPage page = DecodeT4MrPage(bytes, std::size_t(data.size()), 1728);
            EXPECT_TRUE(page.endOfPage) << c.name;
            EXPECT_EQ(page.damagedLines, 0u) << c.name;
            EXPECT_EQ(page.lines, expected) << c.name;
        } else {
            EXPECT_TRUE(data.endsWith(stored)) << c.name << ": the page goes as stored";
            EXPECT_EQ(DecodedLines(data), expected) << c.name;
        }
    }
}

// All three attempts belong to one fax: the error is reported once, after the last attempt, and
// there is one started and one failed entry in the log.
TEST_F(Class2Transmit, BusyNumberIsRedialledThenDropped)
{
    // Sets the pause before each redial, which the test has to sit through twice.
    session.dialRetryWait = 2;
    scriptSetUp();
    for (int attempt = 0; attempt < 3; ++attempt)
        modem->expect("ATDT5550100").reply("\r\nBUSY\r\n");
    startTransmit(); // a quick modem may carry the whole session within the start
    ASSERT_TRUE(finished());
    EXPECT_TRUE(modem->failures().isEmpty())
            << modem->failures().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(modem->scriptDone());
    EXPECT_EQ(events.errors, QList<int>{ FaxError::Busy });
    EXPECT_EQ(events.logs, (QList<int>{ FaxLog::TransmitStarted, FaxLog::TransmitFailed }));
    EXPECT_EQ(events.finishes, QList<int>{ FaxError::Busy }) << "the last error of the session";
    // The wait is one status among many, so it is enough that it turns up once.
    bool sawRedialWait = false;
    for (const auto &[progress, kind] : events.statuses)
        sawRedialWait |= progress == FaxStatus::BusyWaitingRedial;
    EXPECT_TRUE(sawRedialWait);
}

// NO ANSWER is reported with the same error as BUSY. With a single attempt allowed, the option
// then ends the whole session: progress shows UserAbort, while the finish code keeps the Busy
// error.
TEST_F(Class2Transmit, BusyWithAbortNoConnectEndsTheSession)
{
    session.dialAttempts = 1;
    session.options = FaxOption::AbortNoConnect;
    events.nextFaxes.append({ QStringLiteral("5550199"), document, QString() });
    scriptSetUp();
    modem->expect("ATDT5550100").reply("\r\nNO ANSWER\r\n");
    modem->expect("ATH0").reply(Ok);
    startTransmit(); // a quick modem may carry the whole session within the start
    ASSERT_TRUE(finished());
    EXPECT_TRUE(modem->failures().isEmpty())
            << modem->failures().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(events.finishes, QList<int>{ FaxError::Busy });
    EXPECT_EQ(session.progress, FaxStatus::UserAbort);
    // Two faxes were queued and the first was taken, so one entry must remain.
    EXPECT_EQ(events.nextFaxes.size(), 1) << "the second fax is not asked for";
}

TEST_F(Class2Transmit, MissingDocumentFailsTheFaxAndTheSessionGoesOn)
{
    events.nextFaxes = { { QStringLiteral("5550100"), path(QStringLiteral("missing.apf")),
                           QString() } };
    // Neither set-up nor dial is scripted, only the hang-up.
    modem->expect("ATH0").reply(Ok);
    startTransmit(); // a quick modem may carry the whole session within the start
    ASSERT_TRUE(finished());
    ASSERT_EQ(events.errors.size(), 1);
    // Any error code will do; the test does not tie itself to a particular one.
    EXPECT_NE(events.errors.first(), 0);
    EXPECT_EQ(events.logs, (QList<int>{ FaxLog::TransmitStarted, FaxLog::TransmitFailed }));
}

// A fax whose pages mix standard and fine goes out in the resolution the modem negotiated for
// the first page: a standard page on a fine line sends each scan line twice, a fine page on a
// standard line every other one, so that each page keeps its proportions at the far end. The
// header line is drawn in the line's resolution on every page.
TEST_F(Class2Transmit, PagesOfTheOtherResolutionAreScaledToTheOneInForce)
{
    // Returns one MH record per row, kept apart so that they can be written to the file singly.
    // Row r starts at pixel r * 37 + seed and is 20 + r % 9 wide, so with seed 1 row 0 covers
    // pixels 1 to 20. Neighbouring rows differ, which makes a line wrongly dropped, repeated or
    // swapped show up.
    const auto codedRows = [](int count, int seed) {
        std::vector<QByteArray> records;
        for (int r = 0; r < count; ++r) {
            std::vector<std::uint8_t> row(1728 / 8, 0);
            for (int x = (r * 37 + seed) % 1500, end = x + 20 + r % 9; x < end; ++x)
                row[x / 8] |= std::uint8_t(0x80 >> (x % 8));
            std::vector<std::uint8_t> coded(kMaxCodedLine);
            const std::size_t n = CompressRasterLine(row.data(), 1728, 0, false, coded.data());
            records.emplace_back(reinterpret_cast<const char *>(coded.data()), qsizetype(n));
        }
        return records;
    };
    // Joins the records and adds an end of page, so the reference goes through the same decoder as
    // the data from the line.
    const auto decoded = [](const std::vector<QByteArray> &records) {
        std::uint8_t endOfPage[kEndOfPageLength];
        const QByteArray end(reinterpret_cast<const char *>(endOfPage),
                             qsizetype(MakeEndOfPage(endOfPage)));
        return DecodedLines(std::accumulate(records.begin(), records.end(), QByteArray()) + end);
    };
    // Each round swaps which page is fine, so both doubling and halving are covered, always on the
    // second page.
    for (const bool firstFine : { true, false }) {
        struct Call : Class2Transmit
        {
            void TestBody() override { }
        } f;
        const std::vector<QByteArray> pages[2] = { codedRows(30, 1), codedRows(30, 7) };
        // The calls have a fixed order: create, then for each page beginPage, its lines and
        // writeEndOfPage, and last finish. One writeLine holds one scan line, as apfLineRecords
        // promises.
        ApfWriter writer;
        ASSERT_EQ(writer.create(QFile::encodeName(f.document).toStdString()), 0);
        for (int p = 0; p < 2; ++p) {
            const bool fine = p == 0 ? firstFine : !firstFine;
            ASSERT_EQ(writer.beginPage(std::uint16_t((fine ? apfFine : 0) | apfLineRecords)), 0);
            for (const QByteArray &record : pages[p])
                writer.writeLine(reinterpret_cast<const std::uint8_t *>(record.constData()),
                                 std::size_t(record.size()));
            ASSERT_EQ(writer.writeEndOfPage(), 0); // RTC, which goes out once
        }
        ASSERT_EQ(writer.finish("TEST", DosDateTimeNow()), 0);
        // The first page alone decides the resolution, 1 for fine and 0 for standard. The same
        // value is expected in AT+FDIS and confirmed in +FDCS for both pages, so the second page
        // has to adapt.
        const QByteArray vr = firstFine ? "1" : "0";
        f.modem->expect("AT+FCLASS=2").reply(Ok);
        f.modem->expect("AT+FLID=\"STATION\"").reply(Ok);
        f.modem->expect("AT+FLO=2").reply(Ok);
        f.modem->expect("AT+FDIS=" + vr + ",3,0,2,1,0,0,0").reply(Ok);
        f.modem->expect("ATDT5550100").reply("\r\n+FCON\r\n\r\n+FDIS:1,3,0,2,0,0,0,0\r\n" + Ok);
        for (int p = 0; p < 2; ++p) {
            f.modem->expect("AT+FDT").reply("\r\n+FDCS:" + vr
                                            + ",3,0,2,0,0,0,0\r\n\r\nCONNECT\r\n\x11");
            f.modem->expectData().reply(Ok);
            f.modem->expect(p == 0 ? "AT+FET=0" : "AT+FET=2")
                    .reply("\r\n+FPTS:1\r\n"
                           + (p == 1 ? QByteArray("\r\n+FHNG:0\r\n") : QByteArray()) + Ok);
        }
        f.startTransmit();
        ASSERT_TRUE(f.finished());
        EXPECT_TRUE(f.modem->failures().isEmpty())
                << f.modem->failures().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(f.events.finishes, QList<int>{ 0 }) << "first page fine: " << firstFine;
        EXPECT_FALSE(f.events.errors.contains(FaxError::MixedResolutions));
        ASSERT_EQ(f.modem->dataBlocks().size(), 2);
        const auto original = decoded(pages[1]);
        std::vector<std::vector<std::uint8_t>> expected;
        // The 30 rows become 60 on a fine line, or 15 on a standard one, where rows 0, 2 and so on
        // up to 28 are kept.
        for (std::size_t i = 0; i < original.size(); ++i) {
            if (firstFine) { // a standard page on a fine line: every line twice
                expected.push_back(original[i]);
                expected.push_back(original[i]);
            } else if (i % 2 == 0) { // a fine page on a standard line: every other line
                expected.push_back(original[i]);
            }
        }
        // The first page goes as it is: 8 blank lines, the header line's rows, the page.
        const std::size_t firstLines =
                DecodedLines(Undouble(f.modem->dataBlocks()[0]).chopped(2)).size();
        ASSERT_GT(firstLines, 8 + pages[0].size());
        // The header's height is measured from the first page rather than written as a number,
        // since it depends on the resolution in force.
        const std::size_t headerRows = firstLines - 8 - pages[0].size();
        // The second page's header line is drawn for the line too, so it is as tall.
        const QByteArray data = Undouble(f.modem->dataBlocks()[1]);
        auto lines = DecodedLines(data.left(data.size() - 2));
        // An end-of-page code that was doubled or scaled along with the rows would upset this
        // count. It also keeps the erase below within range.
        ASSERT_EQ(lines.size(), 8 + headerRows + expected.size())
                << "first page fine: " << firstFine;
        lines.erase(lines.begin(), lines.begin() + long(8 + headerRows));
        ASSERT_EQ(original.size(), pages[1].size());
        EXPECT_EQ(lines, expected) << "first page fine: " << firstFine;
    }
}

// ---- Receive

QByteArray Reversed(const QByteArray &bytes)
{
    QByteArray out;
    for (const char c : bytes) {
        unsigned char b = static_cast<unsigned char>(c), r = 0;
        for (int i = 0; i < 8; ++i)
            r = static_cast<unsigned char>(r | (((b >> i) & 1) << (7 - i)));
        out += char(r);
    }
    return out;
}

// Repeats each DLE, so that the receiver can tell it from the DLE that starts the closing DLE ETX.
QByteArray Doubled(const QByteArray &bytes)
{
    QByteArray out;
    for (const char c : bytes) {
        out += c;
        if (c == 0x10)
            out += c;
    }
    return out;
}

// What the receive tests compare from a finished file. `pages` is the count the header claims and
// `pageData` is what was really found, so tests check both.
struct ApfContent
{
    QByteArray senderId;
    int pages = 0;
    QList<QByteArray> pageData;
};

// Reads the file by its raw layout, without the engine's own reader. The header takes 64 bytes,
// with the sender's length at 10, the sender from 11 and the page count, low byte first, at 32. A
// file that is missing or shorter than the header gives an empty result with no pages.
ApfContent ReadApf(const QString &path)
{
    ApfContent content;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return content;
    const QByteArray all = file.readAll();
    if (all.size() < 64)
        return content;
    content.senderId = all.mid(11, static_cast<unsigned char>(all[10]));
    content.pages = static_cast<unsigned char>(all[32]) | static_cast<unsigned char>(all[33]) << 8;
    qsizetype at = 64;
    for (int p = 0; p < content.pages && at + 16 <= all.size(); ++p) {
        // The page's length is the first four bytes of its 16-byte header, low byte first: 88 13
        // 00 00 is 5000. The next page starts 16 + 5000 bytes further on.
        const quint32 length = quint32(static_cast<unsigned char>(all[at]))
                | quint32(static_cast<unsigned char>(all[at + 1])) << 8
                | quint32(static_cast<unsigned char>(all[at + 2])) << 16
                | quint32(static_cast<unsigned char>(all[at + 3])) << 24;
        content.pageData.append(all.mid(at + 16, length));
        at += 16 + length;
    }
    // The pages must end exactly at the end of the file. If bytes are left over, or a length runs
    // past the end, an extra entry is added so that the tests' checks on the number of pages fail.
    if (at != all.size())
        content.pageData.append("trailing bytes");
    return content;
}

// Receive mode with a ring and an answered call already scripted by the constructor, so a test
// only adds what follows ATA. A test that needs a different answer has to replace the modem first.
struct Class2Receive : TransferFixture
{
    Class2Receive()
    {
        session.faxClass = fcClass2;
        session.modem.initialised = true;
        session.stationId = QStringLiteral("ME");
        session.destinationDir = dir.path();
        // Lets the session end by itself after one received fax, which is what finished() waits
        // for.
        receive.oneFax = true;
        events.name = path(QStringLiteral("IN.APF"));
        scriptAnswer("\r\n+FCON\r\n\r\n+FTSI: \"SENDER 9\"\r\n\r\n+FDCS:0,3,0,2,0,0,0,0\r\n" + Ok);
    }
    // Receive mode set up, a ring, and the call answered with `answerReply`.
    void scriptAnswer(const QByteArray &answerReply)
    {
        modem->expect("AT+FCLASS=2").reply(Ok);
        modem->expect("AT+FCR=1").reply(Ok);
        modem->expect("AT+FLID=\"ME\"").reply(Ok);
        modem->expect("AT+FAA=0").reply(Ok);
        modem->expect("AT+FCLASS=2").reply(Ok);
        modem->expect("AT+FDCC=1,3,0,2,1,0,0,0").reply(Ok);
        // The ring follows the OK in the same reply, since no command from the engine would bring
        // it on.
        modem->expect("AT+FLO=2").reply(Ok + "\r\nRING\r\n");
        modem->expect("ATA").reply(answerReply);
    }
    // A page as the modem passes it: bit order reversed for Class 2, DLE doubled, DLE ETX.
    static QByteArray PageOnLine(const QByteArray &page)
    {
        // The order matters, because DLE has its meaning on the line only. A 0x08 in the page
        // turns into 0x10 when reversed and must then be doubled, while a 0x10 in the page turns
        // into 0x08 and goes singly. The closing DLE ETX is added last, so it is neither reversed
        // nor doubled.
        return Doubled(Reversed(page)) + "\x10\x03";
    }
};

TEST_F(Class2Receive, TwoPagesIntoOneFile)
{
    const QByteArray page1 = PageBytes(5000, 3);
    const QByteArray page2 = PageBytes(300, 9);
    // +FPTS reports the page's quality and +FET what comes next: 0 for another page, 2 for the end
    // of the document. Even after 2 the engine sends one more AT+FDR, which brings the hang-up
    // report.
    modem->expect("AT+FDR").reply("\r\nCONNECT\r\n" + PageOnLine(page1)
                                  + "\r\n+FPTS:1\r\n\r\n+FET:0\r\n" + Ok);
    // A DC2 (0x12) goes before the first command after page data, so the very first AT+FDR has
    // none. The literal is split because a hex escape takes in every hex digit that follows, and
    // the A of AT is one.
    modem->expect("\x12"
                  "AT+FDR")
            .reply("\r\nCONNECT\r\n" + PageOnLine(page2) + "\r\n+FPTS:1\r\n\r\n+FET:2\r\n" + Ok);
    modem->expect("\x12"
                  "AT+FDR")
            .reply("\r\n+FHNG:0\r\n" + Ok);
    startReceive();
    ASSERT_TRUE(finished());
    EXPECT_TRUE(modem->failures().isEmpty())
            << modem->failures().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(events.errors.isEmpty());
    EXPECT_EQ(events.finishes, QList<int>{ 0 });
    EXPECT_EQ(events.logs, (QList<int>{ FaxLog::ReceiveStarted, FaxLog::ReceiveFinished }));
    const ApfContent apf = ReadApf(path(QStringLiteral("IN.APF")));
    // The sender is stored padded with blanks, and the length byte counts them, so they are part
    // of the comparison.
    EXPECT_EQ(apf.senderId, QByteArray("SENDER 9            "));
    EXPECT_EQ(apf.pages, 2);
    ASSERT_EQ(apf.pageData.size(), 2);
    EXPECT_EQ(apf.pageData[0], page1);
    EXPECT_EQ(apf.pageData[1], page2);
}

// The bad page in the middle (+FET:0), and as the last page (+FET:2), where its end-of-document
// report must not end the fax before the page comes again.
struct Class2ReceiveAgain : Class2Receive, ::testing::WithParamInterface<const char *>
{ };

// The rejected page is longer than its replacement, 900 bytes against 850. If the file were only
// wound back and written over, the leftover bytes would show up in ReadApf as an extra entry.
TEST_P(Class2ReceiveAgain, RejectedPageIsReceivedAgainInItsPlace)
{
    const QByteArray page1 = PageBytes(800, 3);
    const QByteArray bad = PageBytes(900, 4);
    const QByteArray good = PageBytes(850, 6);
    modem->expect("AT+FDR").reply("\r\nCONNECT\r\n" + PageOnLine(page1)
                                  + "\r\n+FPTS:1\r\n\r\n+FET:0\r\n" + Ok);
    modem->expect("\x12"
                  "AT+FDR")
            .reply("\r\nCONNECT\r\n" + PageOnLine(bad) + "\r\n+FPTS:2\r\n\r\n" + GetParam() + "\r\n"
                   + Ok);
    modem->expect("\x12"
                  "AT+FDR")
            .reply("\r\nCONNECT\r\n" + PageOnLine(good) + "\r\n+FPTS:1\r\n\r\n+FET:2\r\n" + Ok);
    modem->expect("\x12"
                  "AT+FDR")
            .reply("\r\n+FHNG:0\r\n" + Ok);
    startReceive();
    ASSERT_TRUE(finished());
    EXPECT_TRUE(modem->failures().isEmpty())
            << modem->failures().join(QLatin1Char('\n')).toStdString();
    const ApfContent apf = ReadApf(path(QStringLiteral("IN.APF")));
    EXPECT_EQ(apf.pages, 2);
    ASSERT_EQ(apf.pageData.size(), 2);
    EXPECT_EQ(apf.pageData[0], page1);
    EXPECT_EQ(apf.pageData[1], good);
    // With +FET:2 on the rejected page, the end of the document is reported twice, yet the fax may
    // be logged as finished only once.
    EXPECT_EQ(events.logs.count(FaxLog::ReceiveFinished), 1);
}

// Runs the test once for each report that can come with the bad page.
INSTANTIATE_TEST_SUITE_P(BadPageEnd, Class2ReceiveAgain, ::testing::Values("+FET:0", "+FET:2"));

// The modem finds a page good that is full of lines cut short: we have it answered with RTN and
// keep only the page sent again.
TEST_F(Class2Receive, PageFullOfDamagedLinesIsAskedForAgain)
{
    QByteArray damaged;
    // The length is given because the data starts with a zero byte, at which a plain literal would
    // end.
    for (int line = 0; line < 40; ++line)
        damaged += QByteArray("\x00\x80\xFF\xFF\xFF", 5); // 42 pixels, then the next EOL
    damaged += QByteArray("\x00\x80\x00\x08\x80\x00\x08\x80", 8);
    const QByteArray good = PageBytes(850, 6);
    modem->expect("AT+FDR").reply("\r\nCONNECT\r\n" + PageOnLine(damaged)
                                  + "\r\n+FPTS:1\r\n\r\n+FET:2\r\n" + Ok);
    // The DC2 goes before the first command after the page, which is now AT+FPTS=2. The AT+FDR
    // that follows therefore has none.
    modem->expect("\x12"
                  "AT+FPTS=2")
            .reply(Ok);
    modem->expect("AT+FDR").reply("\r\nCONNECT\r\n" + PageOnLine(good)
                                  + "\r\n+FPTS:1\r\n\r\n+FET:2\r\n" + Ok);
    modem->expect("\x12"
                  "AT+FDR")
            .reply("\r\n+FHNG:0\r\n" + Ok);
    startReceive();
    ASSERT_TRUE(finished());
    EXPECT_TRUE(modem->failures().isEmpty())
            << modem->failures().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(events.finishes, QList<int>{ 0 });
    const ApfContent apf = ReadApf(path(QStringLiteral("IN.APF")));
    // The damaged page must leave no trace, neither in the count nor in the data.
    EXPECT_EQ(apf.pages, 1);
    ASSERT_EQ(apf.pageData.size(), 1);
    EXPECT_EQ(apf.pageData[0], good);
}

// The refusal comes before any page, so no file is made and the log holds only the skipped entry,
// without a started one.
TEST_F(Class2Receive, RejectedCallIsHungUpAndLogged)
{
    events.accept = FaxAnswer::No;
    // Neither AT+FKS nor +++ is answered here, so the engine must go on to ATH without an OK.
    modem->expect("AT+FKS");
    modem->expect("+++");
    modem->expect("ATH").reply(Ok);
    startReceive();
    // Waits for the log entry and not for the end of the session, which goes on after a refused
    // call even with oneFax set.
    ASSERT_TRUE(WaitFor([&] { return events.logs.contains(FaxLog::ReceiveSkipped); }, 20000));
    EXPECT_EQ(events.errors, QList<int>{ FaxError::FileRejected });
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("IN.APF"))));
    EXPECT_EQ(events.logs, QList<int>{ FaxLog::ReceiveSkipped });
    // Has to come after the checks above, so that they see the result of the refusal and not of
    // the cancelling.
    RequestCancel(session);
    ASSERT_TRUE(finished(20000));
}

// The caller is put up for acceptance once its identifier arrives. Without one there is no such
// step, so the fax is received in full although the answer would have been No.
TEST_F(Class2Receive, CallerWithoutIdentifierIsNotAskedAbout)
{
    // No transmitter identifier: the file is made at the first page start.
    modem = std::make_unique<ScriptedModem>(line);
    // Leaves out +FTSI, and +FDCS now reports fine resolution.
    scriptAnswer("\r\n+FCON\r\n\r\n+FDCS:1,3,0,2,0,0,0,0\r\n" + Ok);
    const QByteArray page = PageBytes(400, 2);
    modem->expect("AT+FDR").reply("\r\nCONNECT\r\n" + PageOnLine(page)
                                  + "\r\n+FPTS:1\r\n\r\n+FET:2\r\n" + Ok);
    modem->expect("\x12"
                  "AT+FDR")
            .reply("\r\n+FHNG:0\r\n" + Ok);
    events.accept = FaxAnswer::No; // must not be asked
    startReceive();
    ASSERT_TRUE(finished());
    EXPECT_TRUE(modem->failures().isEmpty())
            << modem->failures().join(QLatin1Char('\n')).toStdString();
    const ApfContent apf = ReadApf(path(QStringLiteral("IN.APF")));
    ASSERT_EQ(apf.pageData.size(), 1);
    EXPECT_EQ(apf.pageData[0], page);
    EXPECT_EQ(events.logs, (QList<int>{ FaxLog::ReceiveStarted, FaxLog::ReceiveFinished }));
}

} // namespace
