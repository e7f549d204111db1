// vnfax send and receive against independent fax stacks in real time: spandsp's T.30 terminal
// behind the virtual Class 1 modem, and efax on a second virtual modem.
#include "interopfixture.h"
#include "t4decoder.h"

#include <QRegularExpression>

#include "cli/calltrace.h"

#include <algorithm>
#include <csignal>

namespace {

using namespace interop;

#ifdef VNVMODEM_PATH

// A one-page TIFF/F file (G3) with these rows, for the far end to send, at standard or fine
// resolution.
bool WriteG3Tiff(const QString &tif, const Rows &rows, bool fine = false)
{
    // The intermediate PBM file sits beside the TIFF under the same name with .pbm added, so files
    // for different TIFF names do not collide.
    const QString pbm = tif + QStringLiteral(".pbm");
    if (!WritePbm(pbm, rows))
        return false;
    // The converter writes the TIFF to its standard output, which has to be redirected before the
    // start. The resolution is 204 pixels per inch across and 98 or 196 down; the rows themselves
    // are the same either way.
    QProcess toTiff;
    toTiff.setStandardOutputFile(tif);
    toTiff.start(QStringLiteral("pamtotiff"),
                 { QStringLiteral("-g3"), QStringLiteral("-fill"), QStringLiteral("-xresolution"),
                   QStringLiteral("204"), QStringLiteral("-yresolution"),
                   fine ? QStringLiteral("196") : QStringLiteral("98"),
                   QStringLiteral("-resolutionunit"), QStringLiteral("inch"), pbm });
    // A converter that cannot be started makes waitForFinished return false, so the caller's
    // assertion stops the test before any call is made.
    return toTiff.waitForFinished(30000) && toTiff.exitCode() == 0;
}

// spandsp calls through the virtual modem, at 9600 bps at the most, with a one-page fax of `rows`.
bool StartCaller(Interop &test, const Rows &rows, const QStringList &options, bool fine = false)
{
    const QString tif = test.dir.filePath(QStringLiteral("src.tif"));
    // These options are common to the receive tests. The delay of 2 gives vnfax time to open the
    // port and set up the modem, and each test appends its own options, such as the number of
    // calls or a hang-up in the middle of a page.
    const QStringList call{
        QStringLiteral("call"),    QStringLiteral("--file"), tif,
        QStringLiteral("--after"), QStringLiteral("2"),      QStringLiteral("--max-bps"),
        QStringLiteral("9600")
    };
    // The TIFF is made first, and the modem is not started if that fails, since it would have
    // nothing to send.
    return WriteG3Tiff(tif, rows, fine)
            && test.startModem(QStringLiteral(VNVMODEM_PATH), call + options);
}

// vnfax receive in Class 1 into `inbox`, made here.
QStringList ReceiveInto(const QString &port, const QString &inbox)
{
    // The folder is created as a side effect, and making it again does no harm, so a test may call
    // this once for each run. The list returned is complete for receive mode, and callers append
    // --one or --coding to it.
    QDir().mkpath(inbox);
    return { QStringLiteral("receive"), QStringLiteral("--port"), port, QStringLiteral("--class"),
             QStringLiteral("1"),       QStringLiteral("--dir"),  inbox };
}

TEST_F(Interop, Class1SendWithTextCoverToSpandspAt14400Fine)
{
    const Rows rows = TestRows(300);
    const QString document = dir.filePath(QStringLiteral("doc.apf"));
    ASSERT_TRUE(WriteRowsApf(document, rows, true));
    const QString cover = dir.filePath(QStringLiteral("cover.txt"));
    {
        QFile file(cover);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A text cover is drawn by vnfax as a page of its own, so one cover and one document page
        // must give two pages at the far end.
        file.write("Cover page for $R\nTwo pages in all\n");
    }
    const QString inbox = dir.filePath(QStringLiteral("in"));
    QDir().mkpath(inbox);
    ASSERT_TRUE(startModem(QStringLiteral(VNVMODEM_PATH),
                           { QStringLiteral("answer"), QStringLiteral("--dir"), inbox,
                             QStringLiteral("--calls"), QStringLiteral("1"),
                             QStringLiteral("--answer-after"), QStringLiteral("1") }));
    // The speed, the fine resolution and the 2-D coding asked for or allowed here come back in the
    // DCS line checked below, which is the far end's account of what was agreed.
    const int rc = runVnfax(
            { QStringLiteral("send"), QStringLiteral("--port"), port, QStringLiteral("--class"),
              QStringLiteral("1"), QStringLiteral("--bps"), QStringLiteral("14400"),
              QStringLiteral("--header"), QStringLiteral("Page $P of $N"),
              QStringLiteral("--cover"), cover, QStringLiteral("5550100"), document });
    EXPECT_EQ(rc, 0) << log();
    // The modem has to end before its TIFF is read, because the last page may still be being
    // written when vnfax exits.
    modem.finish(20000);
    EXPECT_TRUE(modem.output.contains(
            QStringLiteral("DCS: 14400 bps V.17, fine resolution, 2-D coding")))
            << log();
    const std::vector<Rows> pages =
            ReadTiffPages(QDir(inbox).filePath(QStringLiteral("fax-001.tif")));
    // The cover comes first, so the document is pages[1]. The assertion stops the test before that
    // index is used on a fax that arrived without it.
    ASSERT_EQ(pages.size(), 2u) << log();
    // The document page arrives as sent, below 8 blank lines and the header line (16 rows fine).
    const Rows &page = pages[1];
    ASSERT_EQ(page.size(), 8 + 16 + rows.size()) << log();
    for (std::size_t r = 0; r < rows.size(); ++r)
        ASSERT_EQ(page[8 + 16 + r], rows[r]) << "row " << r;
    for (int r = 0; r < 8; ++r)
        EXPECT_EQ(page[r], QByteArray(RowBytes, '\0'));
    // One row in the middle of the header line's 16 is enough to show that something was drawn.
    // Row 16 of the page is the ninth row of the line.
    EXPECT_NE(page[8 + 8], QByteArray(RowBytes, '\0')) << "the header line is drawn";
}

// Rows that sit below the 8 blank lines and the header line at the top of every page we send.
void ExpectRowsBelowHeader(const Rows &page, const Rows &rows, std::size_t headerRows,
                           const char *what)
{
    // For a 240-row document with an 8-row header line the page must have 8 + 8 + 240 = 256 rows.
    // A failed assertion leaves this helper but not the test that called it, so the other page is
    // still checked.
    ASSERT_EQ(page.size(), 8 + headerRows + rows.size()) << what;
    for (std::size_t r = 0; r < 8; ++r)
        EXPECT_EQ(page[r], QByteArray(RowBytes, '\0')) << what << " row " << r;
    // The results are joined with "or" because some rows of a line of text may be blank, such as
    // those above or below the letters. One row with a black pixel is enough.
    bool drawn = false;
    for (std::size_t r = 8; r < 8 + headerRows; ++r)
        drawn |= page[r] != QByteArray(RowBytes, '\0');
    EXPECT_TRUE(drawn) << what << ": the header line is drawn";
    for (std::size_t r = 0; r < rows.size(); ++r)
        ASSERT_EQ(page[8 + headerRows + r], rows[r]) << what << " row " << r;
}

TEST_F(Interop, Class1SendWithApfCoverToSpandspAt9600Standard)
{
    const Rows rows = TestRows(240);
    const QString document = dir.filePath(QStringLiteral("doc.apf"));
    ASSERT_TRUE(WriteRowsApf(document, rows, false));
    Rows coverRows = TestRows(120);
    // Reversing the rows, together with the different length, sets the cover apart from the
    // document, so that pages in the wrong order are noticed.
    std::reverse(coverRows.begin(), coverRows.end());
    const QString cover = dir.filePath(QStringLiteral("cover.apf"));
    ASSERT_TRUE(WriteRowsApf(cover, coverRows, false));
    const QString inbox = dir.filePath(QStringLiteral("in"));
    QDir().mkpath(inbox);
    // We offer 14400; the far end goes no higher than V.29 at 9600.
    ASSERT_TRUE(startModem(QStringLiteral(VNVMODEM_PATH),
                           { QStringLiteral("answer"), QStringLiteral("--dir"), inbox,
                             QStringLiteral("--calls"), QStringLiteral("1"),
                             QStringLiteral("--answer-after"), QStringLiteral("1"),
                             QStringLiteral("--max-bps"), QStringLiteral("9600") }));
    const int rc = runVnfax(
            { QStringLiteral("send"), QStringLiteral("--port"), port, QStringLiteral("--class"),
              QStringLiteral("1"), QStringLiteral("--bps"), QStringLiteral("14400"),
              QStringLiteral("--header"), QStringLiteral("Page $P of $N"),
              QStringLiteral("--cover"), cover, QStringLiteral("5550100"), document });
    EXPECT_EQ(rc, 0) << log();
    modem.finish(20000);
    // V.29 at 9600 in this line shows that the offer of 14400 was brought down to the far end's
    // limit and the call did not fail over it.
    EXPECT_TRUE(modem.output.contains(
            QStringLiteral("DCS: 9600 bps V.29, standard resolution, 2-D coding")))
            << log();
    const std::vector<Rows> pages =
            ReadTiffPages(QDir(inbox).filePath(QStringLiteral("fax-001.tif")));
    ASSERT_EQ(pages.size(), 2u) << log();
    // The cover page gets the header line too; the small font is 8 rows high at standard
    // resolution.
    ExpectRowsBelowHeader(pages[0], coverRows, 8, "cover");
    ExpectRowsBelowHeader(pages[1], rows, 8, "document");
}

// spandsp offers 2-D coding: the pages go MR at both modulations and resolutions unless vnfax is
// told --coding mh, and arrive pixel-exact either way (libtiff reads what spandsp stored).
TEST_F(Interop, Class1CodingToSpandsp)
{
    // The far end's limit selects the modulation (V.17 at 14400, V.29 at 9600), and the document
    // selects the resolution. The expected DCS line has 1-D coding just in the case that asks for
    // mh.
    const struct
    {
        const char *coding;
        bool fine;
        const char *maxBps; // the far end's highest speed
        const char *dcs;
    } cases[] = {
        { "auto", false, "14400", "DCS: 14400 bps V.17, standard resolution, 2-D coding" },
        { "mr", true, "9600", "DCS: 9600 bps V.29, fine resolution, 2-D coding" },
        { "mh", true, "14400", "DCS: 14400 bps V.17, fine resolution, 1-D coding" },
    };
    const Rows rows = TestRows(500);
    for (const auto &c : cases) {
        // The subclass provides a fresh fixture for each case, so that the folder, port and
        // processes of one call do not reach into the next.
        struct Call : Interop
        {
            void TestBody() override { }
        } call;
        const std::string name =
                std::string("--coding ") + c.coding + (c.fine ? " fine" : "") + " at " + c.maxBps;
        const QString document = call.dir.filePath(QStringLiteral("doc.apf"));
        ASSERT_TRUE(WriteRowsApf(document, rows, c.fine));
        const QString inbox = call.dir.filePath(QStringLiteral("in"));
        QDir().mkpath(inbox);
        ASSERT_TRUE(
                call.startModem(QStringLiteral(VNVMODEM_PATH),
                                { QStringLiteral("answer"), QStringLiteral("--dir"), inbox,
                                  QStringLiteral("--calls"), QStringLiteral("1"),
                                  QStringLiteral("--answer-after"), QStringLiteral("1"),
                                  QStringLiteral("--max-bps"), QString::fromLatin1(c.maxBps) }));
        const int rc = call.runVnfax({ QStringLiteral("send"), QStringLiteral("--port"), call.port,
                                       QStringLiteral("--class"), QStringLiteral("1"),
                                       QStringLiteral("--bps"), QStringLiteral("14400"),
                                       QStringLiteral("--coding"), QString::fromLatin1(c.coding),
                                       QStringLiteral("5550100"), document });
        EXPECT_EQ(rc, 0) << name << "\n" << call.log();
        call.modem.finish(20000);
        EXPECT_TRUE(call.modem.output.contains(QString::fromLatin1(c.dcs))) << name << "\n"
                                                                            << call.log();
        // The notice belongs to a request for MR that the far end could not meet. Here the far end
        // takes MR, so no case may show it, the one that asked for MH included.
        EXPECT_FALSE(call.vnfax.output.contains(QStringLiteral("the pages went MH"))) << name;
        const std::vector<Rows> pages =
                ReadTiffPages(QDir(inbox).filePath(QStringLiteral("fax-001.tif")));
        ASSERT_EQ(pages.size(), 1u) << name << "\n" << call.log();
        // No --header is given, so the page has no header line: 8 blank lines and 500 rows make
        // 508.
        ASSERT_EQ(pages[0].size(), 8 + rows.size()) << name;
        for (std::size_t r = 0; r < rows.size(); ++r)
            ASSERT_EQ(pages[0][8 + r], rows[r]) << name << ", row " << r;
    }
}

// `rows` of a page as they arrive on a line of the other resolution or the same.
Rows ScaledRows(const Rows &rows, bool pageFine, bool lineFine)
{
    Rows scaled;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // A standard page on a fine line has each row twice, and a fine page on a standard line
        // keeps the rows with even numbers. Sixty rows become 120 in the first case and 30 in the
        // second; five fine rows would become three, from rows 0, 2 and 4. With zero copies insert
        // adds nothing.
        const int copies = pageFine == lineFine ? 1 : lineFine ? 2 : r % 2 == 0 ? 1 : 0;
        scaled.insert(scaled.end(), copies, rows[r]);
    }
    return scaled;
}

// A fax whose pages mix standard and fine (a fine cover and a standard document, and the other
// way round) reaches spandsp with every page in its proportions: the call goes in the document's
// resolution, and the cover's scan lines are doubled or halved to it.
TEST_F(Interop, Class1MixedResolutionsKeepTheirProportions)
{
    for (const bool coverFine : { true, false }) {
        const bool documentFine = !coverFine;
        // Each round has its own folder, port and inbox. The inbox matters most: both rounds read
        // fax-001.tif, and a file left from the first round could hide a failure of the second.
        const QString sub = dir.filePath(coverFine ? QStringLiteral("fine-cover")
                                                   : QStringLiteral("standard-cover"));
        QDir().mkpath(sub);
        const Rows coverRows = TestRows(60);
        Rows rows = TestRows(100);
        std::reverse(rows.begin(), rows.end());
        const QString cover = sub + QStringLiteral("/cover.apf");
        const QString document = sub + QStringLiteral("/doc.apf");
        ASSERT_TRUE(WriteRowsApf(cover, coverRows, coverFine));
        ASSERT_TRUE(WriteRowsApf(document, rows, documentFine));
        const QString inbox = sub + QStringLiteral("/in");
        QDir().mkpath(inbox);
        // This replaces the fixture's own port, which startModem takes no argument for, so it has
        // to be set before the modem starts.
        port = sub + QStringLiteral("/port");
        ASSERT_TRUE(startModem(QStringLiteral(VNVMODEM_PATH),
                               { QStringLiteral("answer"), QStringLiteral("--dir"), inbox,
                                 QStringLiteral("--calls"), QStringLiteral("1"),
                                 QStringLiteral("--answer-after"), QStringLiteral("1") }));
        const int rc =
                runVnfax({ QStringLiteral("send"), QStringLiteral("--port"), port,
                           QStringLiteral("--class"), QStringLiteral("1"),
                           QStringLiteral("--cover"), cover, QStringLiteral("5550100"), document });
        EXPECT_EQ(rc, 0) << log();
        modem.finish(20000);
        EXPECT_TRUE(modem.output.contains(documentFine ? QStringLiteral("fine resolution")
                                                       : QStringLiteral("standard resolution")))
                << log();
        // The resolutions are brought together by scaling, so the user must not be told of a mix.
        EXPECT_FALSE(vnfax.output.contains(QStringLiteral("Multiple resolutions"))) << log();
        const std::vector<Rows> pages =
                ReadTiffPages(QDir(inbox).filePath(QStringLiteral("fax-001.tif")));
        ASSERT_EQ(pages.size(), 2u) << log();
        // The document's rows are expected unchanged, since the call goes in its resolution. The
        // fine cover of 60 rows arrives as 30 on the standard line, and the standard cover of 60
        // as 120 on the fine one.
        const Rows expected[2] = { ScaledRows(coverRows, coverFine, documentFine),
                                   ScaledRows(rows, documentFine, documentFine) };
        for (int p = 0; p < 2; ++p) {
            // The sizes must match before std::equal runs, as it takes the length from the
            // expected rows alone and would read past the end of a shorter page.
            ASSERT_EQ(pages[p].size(), 8 + expected[p].size())
                    << "cover fine " << coverFine << ", page " << p;
            EXPECT_TRUE(std::equal(expected[p].begin(), expected[p].end(), pages[p].begin() + 8))
                    << "cover fine " << coverFine << ", page " << p;
        }
    }
}

TEST_F(Interop, Class1ReceiveFromSpandspTwoCallsTwoFiles)
{
    const Rows rows = TestRows(240);
    const QString inbox = dir.filePath(QStringLiteral("rx"));
    ASSERT_TRUE(StartCaller(*this, rows, { QStringLiteral("--calls"), QStringLiteral("2") }));
    // The modem stays up for both calls while vnfax runs anew for each. The second run finds
    // FAX0001.APF in the folder and has to go on to FAX0002.APF without touching it.
    for (int call = 1; call <= 2; ++call) {
        const int rc = runVnfax(ReceiveInto(port, inbox) + QStringList{ QStringLiteral("--one") });
        ASSERT_EQ(rc, 0) << log();
        const QString file = QDir(inbox).filePath(QStringLiteral("FAX000%1.APF").arg(call));
        ASSERT_TRUE(QFileInfo::exists(file)) << log();
        EXPECT_EQ(ReadApfPage(file, 1), rows) << "call " << call;
    }
}

// spandsp codes its pages two-dimensionally when our DIS offers it: they are stored MH and
// decode to exactly the rows sent, at both resolutions, and vnfax info tells how they came. With
// 2-D turned off the pages come MH.
struct CodingCase
{
    // The name becomes the last part of the test's name, so it may hold letters, digits and
    // underscores but no spaces or dashes.
    const char *name;
    bool fine;
    bool offerTwoD;
};

// Failure messages then show the case's name in place of the bytes of the struct.
void PrintTo(const CodingCase &c, std::ostream *os)
{
    *os << c.name;
}

struct ReceiveCoding : Interop, ::testing::WithParamInterface<CodingCase>
{ };

TEST_P(ReceiveCoding, PagesAreStoredMhAsSent)
{
    const CodingCase &c = GetParam();
    // Fine resolution has twice as many rows to the inch, so 480 fine rows and 240 standard ones
    // make a page of the same height.
    const Rows rows = TestRows(c.fine ? 480 : 240);
    const QString inbox = dir.filePath(QStringLiteral("rx"));
    ASSERT_TRUE(
            StartCaller(*this, rows, { QStringLiteral("--calls"), QStringLiteral("1") }, c.fine));
    const QStringList coding{ QStringLiteral("--coding"),
                              c.offerTwoD ? QStringLiteral("mr") : QStringLiteral("mh") };
    ASSERT_EQ(runVnfax(ReceiveInto(port, inbox) + coding + QStringList{ QStringLiteral("--one") }),
              0)
            << log();
    modem.finish(5000);
    // The pattern may not cross a line break, so the coding has to stand on the DCS line itself
    // and not on some later line of the log.
    const QRegularExpression dcs(QStringLiteral("DCS[^\\n]*%1-D coding").arg(c.offerTwoD ? 2 : 1));
    EXPECT_TRUE(modem.output.contains(dcs)) << log();
    const QString file = QDir(inbox).filePath(QStringLiteral("FAX0001.APF"));
    EXPECT_EQ(ReadApfPage(file, 1), rows) << log();

    // Stored MH: the page decodes line for line without 2-D tag bits.
    QFile apf(file);
    ASSERT_TRUE(apf.open(QIODevice::ReadOnly));
    const QByteArray all = apf.readAll();
    // The first 80 bytes are the file header of 64 and the page header of 16. The check makes sure
    // that some page data follows, since mid would otherwise return an empty array.
    ASSERT_GT(all.size(), 80);
    const QByteArray code = all.mid(80);
    // The count is that of the rows sent, with no 8 extra lines: those are put on by vnfax when it
    // sends, and this page comes from spandsp.
    EXPECT_EQ(DecodeT4Lines(reinterpret_cast<const std::uint8_t *>(code.constData()),
                            static_cast<std::size_t>(code.size()))
                      .size(),
              rows.size());

    Tool info;
    // The stored page is MH in all cases, so the coding on the line can be told only from what the
    // file records about it. A separate vnfax process reads that back from the finished file.
    info.start(QStringLiteral(VNFAX_PATH), { QStringLiteral("info"), file });
    ASSERT_TRUE(info.finish(30000));
    EXPECT_TRUE(info.output.contains(
            QStringLiteral("Page 1: %1, 1728 pixels")
                    .arg(c.fine ? QStringLiteral("fine") : QStringLiteral("standard"))))
            << info.output.toStdString();
    EXPECT_TRUE(info.output.contains(c.offerTwoD ? QStringLiteral("received MR")
                                                 : QStringLiteral("received MH")))
            << info.output.toStdString();
}

// The two MR cases cover both resolutions, and the MH case shows that --coding mh keeps the far
// end from 2-D coding although it is able to use it.
INSTANTIATE_TEST_SUITE_P(Class1, ReceiveCoding,
                         ::testing::Values(CodingCase{ "MrStandard", false, true },
                                           CodingCase{ "MrFine", true, true },
                                           CodingCase{ "MhFine", true, false }),
                         [](const auto &info) { return std::string(info.param.name); });

// A number that is busy, or that rings and nobody answers, is dialled the given number of times,
// with the retry wait between, and then given up with the same error.
struct DialFailure
{
    const char *name;
    // These options make the modem fail the calls in the wanted way, and modemAnswer is the line
    // its log must then show once for each attempt.
    QStringList modemOptions;
    const char *modemAnswer;
};

void PrintTo(const DialFailure &failure, std::ostream *out)
{
    *out << failure.name;
}

struct UnreachableNumber : Interop, ::testing::WithParamInterface<DialFailure>
{ };

TEST_P(UnreachableNumber, IsDialledAttemptsTimesThenGivenUp)
{
    const QString document = dir.filePath(QStringLiteral("doc.apf"));
    ASSERT_TRUE(WriteRowsApf(document, TestRows(20), false));
    ASSERT_TRUE(
            startModem(QStringLiteral(VNVMODEM_PATH),
                       QStringList{ QStringLiteral("answer"), QStringLiteral("--dir"), dir.path() }
                               + GetParam().modemOptions));
    // Two attempts with a wait of 1 between them let the test see a redial without taking long.
    const int rc =
            runVnfax({ QStringLiteral("send"), QStringLiteral("--port"), port,
                       QStringLiteral("--class"), QStringLiteral("1"), QStringLiteral("--attempts"),
                       QStringLiteral("2"), QStringLiteral("--retry-wait"), QStringLiteral("1"),
                       QStringLiteral("5550100"), document });
    EXPECT_EQ(rc, 1) << log();
    EXPECT_TRUE(vnfax.output.contains(QStringLiteral("Busy, waiting until redial..."))) << log();
    // The same text is expected in both cases: a number that nobody answers is also redialled and
    // reported as busy.
    EXPECT_TRUE(vnfax.output.contains(QStringLiteral("error -8074: Called fax number was busy")))
            << log();
    // The modem is stopped before the lines are counted, so that its output can no longer grow.
    modem.process.terminate();
    modem.finish(10000);
    // The first dialling counts as an attempt. With --attempts 2 the number is therefore dialled
    // twice in all, and not once with two repeats.
    EXPECT_EQ(modem.output.count(QStringLiteral("<- ATDT5550100")), 2) << log();
    EXPECT_EQ(modem.output.count(QString::fromLatin1(GetParam().modemAnswer)), 2) << log();
}

INSTANTIATE_TEST_SUITE_P(
        Interop, UnreachableNumber,
        ::testing::Values(
                DialFailure{ "Busy", { QStringLiteral("--busy"), QStringLiteral("5") }, "-> BUSY" },
                // Two rings of 4 s each before the modem reports NO ANSWER.
                DialFailure{ "NoAnswer",
                             { QStringLiteral("--no-answer"), QStringLiteral("5"),
                               QStringLiteral("--rings"), QStringLiteral("2") },
                             "-> NO ANSWER" }),
        [](const ::testing::TestParamInfo<DialFailure> &info) {
            // The last argument of the macro turns a parameter into the end of the test's name, so
            // a failing case can be picked by name and not by its position in the list.
            return std::string(info.param.name);
        });

// What a user's modem needs from the command line reaches the modem: its own set-up string,
// the dial prefix and pulse dialling.
TEST_F(Interop, DialOptionsReachTheModem)
{
    const QString document = dir.filePath(QStringLiteral("doc.apf"));
    ASSERT_TRUE(WriteRowsApf(document, TestRows(20), false));
    // A busy line is enough here, since what is tested is what reaches the modem up to and
    // including the dial command. No fax has to get through, hence exit code 1.
    ASSERT_TRUE(
            startModem(QStringLiteral(VNVMODEM_PATH),
                       QStringList{ QStringLiteral("answer"), QStringLiteral("--dir"), dir.path(),
                                    QStringLiteral("--busy"), QStringLiteral("5") }));
    const int rc = runVnfax(
            { QStringLiteral("send"), QStringLiteral("--port"), port, QStringLiteral("--class"),
              QStringLiteral("1"), QStringLiteral("--attempts"), QStringLiteral("1"),
              QStringLiteral("--init"), QStringLiteral("ATX3"), QStringLiteral("--dial-prefix"),
              QStringLiteral("9"), QStringLiteral("--pulse"), QStringLiteral("--wait"),
              QStringLiteral("30"), QStringLiteral("5550100"), document });
    EXPECT_EQ(rc, 1) << log();
    modem.process.terminate();
    modem.finish(10000);
    EXPECT_TRUE(modem.output.contains(QStringLiteral("<- ATX3"))) << log();
    // The dial command is put together from ATD, P for pulse dialling, the prefix 9 and the number
    // 5550100. The count of 1 shows that --attempts 1 leads to no redial.
    EXPECT_EQ(modem.output.count(QStringLiteral("<- ATDP95550100")), 1) << log();
}

// A call's serial trace and dispatch log: with --trace they go into its folder; without it a
// failed call leaves them in the cache folder, which keeps the last calls only, and the error
// says where they are.
struct TraceCase
{
    const char *name;
    bool traceOption;
};

void PrintTo(const TraceCase &c, std::ostream *out)
{
    *out << c.name;
}

struct CallTrace : Interop, ::testing::WithParamInterface<TraceCase>
{ };

TEST_P(CallTrace, FailedCallLeavesItsTraceAndLog)
{
    const QString document = dir.filePath(QStringLiteral("doc.apf"));
    ASSERT_TRUE(WriteRowsApf(document, TestRows(20), false));
    const QString cache = dir.filePath(QStringLiteral("cache"));
    // This is where vnfax puts its own traces once XDG_CACHE_HOME points to the test's folder, as
    // it does below. The user's real cache is not touched.
    const QString calls = cache + QStringLiteral("/varnelion/calls/");
    const QString traceDir = dir.filePath(QStringLiteral("traces"));
    // Twelve older calls in the flight recorder, of which the oldest three must go.
    QDir().mkpath(calls);
    // The names differ in the last two digits of the time, padded with a zero from 00 to 11, so
    // sorting by name is also sorting by age. Without the padding 10 would come before 2.
    for (int i = 0; i < 12; ++i) {
        const QString base =
                calls + QStringLiteral("20260101-1200%1-send").arg(i, 2, 10, QLatin1Char('0'));
        // A call leaves two files, so both are planted, and the clearing has to remove them
        // together.
        for (const char *ext : { ".TRC", ".LOG" }) {
            QFile old(base + QLatin1String(ext));
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        }
    }
    ASSERT_TRUE(startModem(QStringLiteral(VNVMODEM_PATH),
                           { QStringLiteral("answer"), QStringLiteral("--dir"), dir.path(),
                             QStringLiteral("--busy"), QStringLiteral("5") }));
    // The copy of the system environment keeps PATH and the rest for the child, with just the
    // cache folder changed. It has to be set before runVnfax starts the process.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    vnfax.process.setProcessEnvironment(environment);
    // One attempt keeps it to one call and so to one new trace. The number and the document are
    // appended last, after the optional --trace.
    QStringList args{
        QStringLiteral("send"),    QStringLiteral("--port"), port,
        QStringLiteral("--class"), QStringLiteral("1"),      QStringLiteral("--attempts"),
        QStringLiteral("1")
    };
    if (GetParam().traceOption)
        args << QStringLiteral("--trace") << traceDir;
    EXPECT_EQ(runVnfax(args + QStringList{ QStringLiteral("5550100"), document }), 1) << log();

    const QString folder = GetParam().traceOption ? traceDir : calls;
    // QDir sorts by name unless told otherwise, and the names begin with the time, so the last
    // entry is the call just made, even in the cache folder where the planted files match as well.
    const QStringList traces = QDir(folder).entryList({ QStringLiteral("2*-send.TRC") });
    ASSERT_FALSE(traces.isEmpty()) << log();
    // Cutting the four characters of .TRC leaves the name that the trace and the dispatch log
    // share.
    const QString base = QDir(folder).filePath(traces.last().chopped(4));
    EXPECT_TRUE(vnfax.output.contains(base + QStringLiteral(".TRC and .LOG"))) << log();
    QFile trace(base + QStringLiteral(".TRC"));
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    const QByteArray traced = trace.readAll();
    // The trace has to be usable for finding out why the call failed, so it must hold the dial
    // command as well as the modem's answer to it.
    EXPECT_TRUE(traced.startsWith("Varnelion serial trace")) << traced.toStdString();
    EXPECT_TRUE(traced.contains("T ATDT5550100")) << traced.toStdString();
    EXPECT_TRUE(traced.contains("BUSY")) << traced.toStdString();
    QFile dispatch(base + QStringLiteral(".LOG"));
    ASSERT_TRUE(dispatch.open(QIODevice::ReadOnly));
    EXPECT_TRUE(dispatch.readAll().startsWith("Varnelion serial dispatch log"));

    const QStringList kept =
            QDir(calls).entryList({ QStringLiteral("*.TRC") }, QDir::Files, QDir::Name);
    // With --trace the cache still has its twelve planted calls and nothing new. Without it the
    // new call makes thirteen, and dropping the oldest three, 00 to 02, leaves ten, of which 03 is
    // the first.
    if (GetParam().traceOption) {
        EXPECT_EQ(kept.size(), 12); // the flight recorder is left alone
    } else {
        EXPECT_EQ(kept.size(), KeptCallTraces);
        EXPECT_EQ(QDir(calls).entryList({ QStringLiteral("*.LOG") }).size(), KeptCallTraces);
        EXPECT_EQ(kept.first(), QStringLiteral("20260101-120003-send.TRC"));
    }
}

INSTANTIATE_TEST_SUITE_P(Interop, CallTrace,
                         ::testing::Values(TraceCase{ "TraceFolder", true },
                                           TraceCase{ "FlightRecorder", false }),
                         [](const ::testing::TestParamInfo<TraceCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(Interop, FarEndHangsUpInTheMiddleOfAPage)
{
    const QString document = dir.filePath(QStringLiteral("long.apf"));
    // A fine page of 1800 rows takes long enough at 9600 bps for the far end to hang up while data
    // is still being sent.
    ASSERT_TRUE(WriteRowsApf(document, TestRows(1800), true));
    ASSERT_TRUE(startModem(QStringLiteral(VNVMODEM_PATH),
                           { QStringLiteral("answer"), QStringLiteral("--dir"), dir.path(),
                             QStringLiteral("--calls"), QStringLiteral("1"),
                             QStringLiteral("--answer-after"), QStringLiteral("1"),
                             QStringLiteral("--drop-in-page"), QStringLiteral("1") }));
    const int rc =
            runVnfax({ QStringLiteral("send"), QStringLiteral("--port"), port,
                       QStringLiteral("--class"), QStringLiteral("1"), QStringLiteral("--bps"),
                       QStringLiteral("9600"), QStringLiteral("5550100"), document });
    EXPECT_EQ(rc, 1) << log();
    // The modem either reports the lost carrier or stops taking data.
    EXPECT_TRUE(vnfax.output.contains(QStringLiteral("Fax failed in mid-session"))
                || vnfax.output.contains(QStringLiteral("Fatal time out")))
            << log();
}

TEST_F(Interop, FaxSurvivesABusyUserInterface)
{
    // The engine runs inside this process, not in vnfax, because the test has to hold up the
    // thread that handles its events.
    EnsureApplication();
    const Rows rows = TestRows(1200);
    const QString document = dir.filePath(QStringLiteral("doc.apf"));
    ASSERT_TRUE(WriteRowsApf(document, rows, true));
    const QString inbox = dir.filePath(QStringLiteral("in"));
    QDir().mkpath(inbox);
    ASSERT_TRUE(startModem(QStringLiteral(VNVMODEM_PATH),
                           { QStringLiteral("answer"), QStringLiteral("--dir"), inbox,
                             QStringLiteral("--calls"), QStringLiteral("1"),
                             QStringLiteral("--answer-after"), QStringLiteral("1") }));
    // The local port hides the fixture's member of the same name, which is why the device name is
    // read through this->port. The object is deleted by hand at the end of the test.
    auto *port = new TVfComPort;
    port->setDeviceName(this->port);
    TVfSendFax fax;
    fax.SetComPort(port);
    // The port is handed to the engine's thread before it is opened. From then on it is closed and
    // deleted through RunInThreadOf and not directly.
    FaxEngineThread::adopt(*port);
    ASSERT_EQ(port->open(), 0) << port->errorString().toStdString();
    fax.SetFaxClass(fcClass1);
    fax.SetPhoneNumber(QStringLiteral("5550100"));
    fax.SetFaxFile(document);
    bool blocked = false;
    // -1 stands for "not finished yet", which is what WaitFor looks at; a fax that went well
    // reports 0.
    int finish = -1;
    QList<int> logs;
    QObject::connect(&fax, &TVfSendFax::OnFaxStatus, [&](TVfCustomAbstractFax *cp, bool, bool) {
        // The pause comes once, and only after page data has begun to go out. Earlier it would
        // fall into the handshake, and at every status report it would stretch the page beyond
        // what the test is about.
        if (!blocked && cp->ProgressCode() == FaxStatus::SendingPageData
            && cp->BytesTransferred() > 0) {
            blocked = true;
            QThread::sleep(2); // the user interface is busy in the middle of the page
        }
    });
    QObject::connect(&fax, &TVfSendFax::OnFaxLog,
                     [&](TVfCustomAbstractFax *, int code) { logs.append(code); });
    QObject::connect(&fax, &TVfSendFax::OnFaxFinish,
                     [&](TVfCustomAbstractFax *, int code) { finish = code; });
    // The handlers are connected before this call, since the log event for the start of the
    // transmission would otherwise be missed.
    fax.BeginTransmit();
    ASSERT_TRUE(WaitFor([&] { return finish != -1; }, 120000));
    // A fax that was over before the pause could happen would pass all the other checks and prove
    // nothing.
    EXPECT_TRUE(blocked);
    EXPECT_EQ(finish, 0);
    EXPECT_EQ(logs, (QList<int>{ FaxLog::TransmitStarted, FaxLog::TransmitFinished }));
    // The lambda runs in the thread the port was given to, so closing and deleting cannot overlap
    // with the engine's own work on it.
    FaxEngineThread::RunInThreadOf(port, [port] {
        port->close();
        delete port;
    });
    modem.finish(20000);
    const std::vector<Rows> pages =
            ReadTiffPages(QDir(inbox).filePath(QStringLiteral("fax-001.tif")));
    ASSERT_EQ(pages.size(), 1u) << log();
    ASSERT_EQ(pages[0].size(), 8 + rows.size()) << log();
    for (std::size_t r = 0; r < rows.size(); ++r)
        ASSERT_EQ(pages[0][8 + r], rows[r]) << "row " << r;
}

// vnfax modem opens the port and finds the modem idle in command mode.
void ExpectPortFreeForTheNextProgram(const QString &port)
{
    Tool again;
    again.start(QStringLiteral(VNFAX_PATH),
                { QStringLiteral("modem"), QStringLiteral("--port"), port });
    // A port still held by the last program, or a modem left in data mode, would keep this run
    // from getting its answers. The helper therefore checks both the exit code and the class that
    // the modem reports.
    ASSERT_TRUE(again.finish(30000));
    EXPECT_EQ(again.process.exitCode(), 0) << again.output.toStdString();
    EXPECT_TRUE(again.output.contains(QStringLiteral("Class 1"))) << again.output.toStdString();
}

TEST_F(Interop, CtrlCInTheMiddleOfAPageHangsUpAndFreesThePort)
{
    const QString document = dir.filePath(QStringLiteral("long.apf"));
    ASSERT_TRUE(WriteRowsApf(document, TestRows(1800), true));
    // No --calls 1 is given here, so the modem is not finished after this call and can answer the
    // port check at the end.
    ASSERT_TRUE(startModem(QStringLiteral(VNVMODEM_PATH),
                           { QStringLiteral("answer"), QStringLiteral("--dir"), dir.path(),
                             QStringLiteral("--answer-after"), QStringLiteral("1") }));
    startVnfax({ QStringLiteral("send"), QStringLiteral("--port"), port, QStringLiteral("--class"),
                 QStringLiteral("1"), QStringLiteral("--bps"), QStringLiteral("9600"),
                 QStringLiteral("5550100"), document });
    ASSERT_TRUE(vnfax.waitForOutput(QStringLiteral("Sending page data"), 60000)) << log();
    // The message marks the start of the page, and the short wait makes sure that the signal
    // arrives with data on the line. A page of 1800 fine rows is far from done by then.
    QThread::msleep(1500);
    ::kill(static_cast<pid_t>(vnfax.process.processId()), SIGINT);
    ASSERT_TRUE(vnfax.finish(30000)) << log();
    // 130 is the shell's convention for a program ended by Ctrl+C: 128 plus 2, the number of
    // SIGINT.
    EXPECT_EQ(vnfax.process.exitCode(), 130) << log();
    EXPECT_TRUE(vnfax.output.contains(QStringLiteral("cancelled"))) << log();
    // The port is free for the next program at once.
    ExpectPortFreeForTheNextProgram(port);
}

// A received file whose only page was cut short: the page is counted and marked as cut off, its
// image length is what arrived, and it holds the first rows of the page sent.
void ExpectCutPageKept(const QString &file, const Rows &rows)
{
    ApfReader reader;
    ASSERT_EQ(reader.open(QFile::encodeName(file).toStdString()), 0) << file.toStdString();
    EXPECT_EQ(reader.header().pageCount(), 1);
    ApfPageHeader page;
    // Pages are counted from 1, and the page's header is filled in by this call, so the flag and
    // the length below are valid only when it returns 0.
    ASSERT_EQ(reader.seekPage(1, page), 0);
    EXPECT_TRUE(page.cutOff());
    // The image length in the header must agree with the bytes really on disk. A header not
    // updated after the cut would give a different sum.
    EXPECT_EQ(QFileInfo(file).size(),
              qint64(kApfFileHeaderSize + kApfPageHeaderSize + page.imageLength()));
    reader.close();
    const Rows received = ReadApfPage(file, 1);
    // More than 10 rows show that real page data was kept, and fewer rows than were sent show that
    // the page was really cut. Without the upper limit a fax that came in whole would pass as
    // well.
    ASSERT_GT(received.size(), 10u);
    ASSERT_LT(received.size(), rows.size());
    for (std::size_t r = 0; r + 1 < received.size(); ++r) // the last row may be cut in its code
        ASSERT_EQ(received[r], rows[r]) << "row " << r;
}

TEST_F(Interop, CtrlCInTheMiddleOfAReceivedPageKeepsWhatArrived)
{
    const Rows rows = TestRows(1500);
    const QString inbox = dir.filePath(QStringLiteral("rx"));
    // A second call is due only long after the test, so the modem stays up for the port check.
    ASSERT_TRUE(StartCaller(*this, rows,
                            { QStringLiteral("--calls"), QStringLiteral("2"),
                              QStringLiteral("--interval"), QStringLiteral("600") }));
    startVnfax(ReceiveInto(port, inbox) + QStringList{ QStringLiteral("--one") });
    // This message means that the page has begun to arrive. A signal before it would find no page
    // to keep.
    ASSERT_TRUE(vnfax.waitForOutput(QStringLiteral("Getting page data"), 60000)) << log();
    QThread::msleep(1500);
    ::kill(static_cast<pid_t>(vnfax.process.processId()), SIGINT);
    ASSERT_TRUE(vnfax.finish(30000)) << log();
    EXPECT_EQ(vnfax.process.exitCode(), 130) << log();
    // The pages received so far are kept: the cut page is finished with the bytes that arrived.
    const QString file = QDir(inbox).filePath(QStringLiteral("FAX0001.APF"));
    EXPECT_TRUE(vnfax.output.contains(QStringLiteral("the pages received are kept in ") + file))
            << log();
    ExpectCutPageKept(file, rows);
    // The modem is hung up and the port is free for the next program at once.
    ExpectPortFreeForTheNextProgram(port);
    // The modem is still waiting for its second call, so it has to be stopped before its log is
    // read to the end.
    modem.process.terminate();
    modem.finish(10000);
    // vnfax hung the modem up itself, before it closed the port.
    const qsizetype hangUp = modem.output.indexOf(QStringLiteral("line: modem hangs up"));
    // indexOf returns -1 for a missing text, and -1 would count as "before" the closing of the
    // port, so the hang-up has to be found first. The first closing in the log belongs to the
    // receiving vnfax, ahead of the port check's own.
    EXPECT_GE(hangUp, 0) << log();
    EXPECT_LT(hangUp, modem.output.indexOf(QStringLiteral("the program closed"))) << log();
}

TEST_F(Interop, FarEndHangsUpInTheMiddleOfAReceivedPage)
{
    const Rows rows = TestRows(1500);
    const QString inbox = dir.filePath(QStringLiteral("rx"));
    ASSERT_TRUE(
            StartCaller(*this, rows, { QStringLiteral("--drop-in-page"), QStringLiteral("1") }));
    // The call ends with nobody touching vnfax, so the file has to be finished by the engine's own
    // handling of the lost line and not by the Ctrl+C path tested above.
    startVnfax(ReceiveInto(port, inbox) + QStringList{ QStringLiteral("--one") });
    // The lost carrier ends the page data; no post-page message follows, and the wait for it runs
    // out.
    const QString file = QDir(inbox).filePath(QStringLiteral("FAX0001.APF"));
    EXPECT_TRUE(
            vnfax.waitForOutput(QStringLiteral("the pages received are kept in ") + file, 90000))
            << log();
    // The cut page is kept, but the fax does not count as received: the error is reported and the
    // message for a finished fax must be missing.
    EXPECT_TRUE(vnfax.output.contains(QStringLiteral("error -6006: Fatal time out"))) << log();
    EXPECT_FALSE(vnfax.output.contains(QStringLiteral("1 fax received"))) << log();
    // --one waits for a call that brings a whole fax; Ctrl+C ends the wait.
    ::kill(static_cast<pid_t>(vnfax.process.processId()), SIGINT);
    ASSERT_TRUE(vnfax.finish(30000)) << log();
    EXPECT_EQ(vnfax.process.exitCode(), 130) << log();
    // The same checks as after Ctrl+C apply, since both ways of ending have to leave the same kind
    // of file.
    ExpectCutPageKept(file, rows);
}

TEST_F(Interop, CtrlCWhileWaitingForACallEndsReceiveMode)
{
    ASSERT_TRUE(startModem(QStringLiteral(VNVMODEM_PATH),
                           { QStringLiteral("answer"), QStringLiteral("--dir"), dir.path() }));
    const QString inbox = dir.filePath(QStringLiteral("rx"));
    startVnfax(ReceiveInto(port, inbox));
    // Waiting for this message makes sure that the signal meets the idle wait and not the modem's
    // set-up.
    ASSERT_TRUE(vnfax.waitForOutput(QStringLiteral("Waiting for incoming call"), 30000)) << log();
    ::kill(static_cast<pid_t>(vnfax.process.processId()), SIGINT);
    ASSERT_TRUE(vnfax.finish(30000)) << log();
    EXPECT_EQ(vnfax.process.exitCode(), 130) << log();
    EXPECT_TRUE(vnfax.output.contains(QStringLiteral("0 faxes received"))) << log();
    // No call came in, so not even an empty fax file may be left in the folder.
    EXPECT_TRUE(QDir(inbox).isEmpty()) << log();
}

// A modem that goes away (a USB modem unplugged; here the virtual modem ends) ends receive mode
// with the port's own words instead of waiting on a dead line.
TEST_F(Interop, AModemThatGoesAwayEndsReceiveModeInThePortsWords)
{
    ASSERT_TRUE(startModem(QStringLiteral(VNVMODEM_PATH),
                           { QStringLiteral("answer"), QStringLiteral("--dir"), dir.path() }));
    startVnfax(ReceiveInto(port, dir.filePath(QStringLiteral("rx"))));
    ASSERT_TRUE(vnfax.waitForOutput(QStringLiteral("Waiting for incoming call"), 30000)) << log();
    ::kill(static_cast<pid_t>(modem.process.processId()), SIGKILL);
    // No signal is sent to vnfax in this test, so the process has to end on its own once the port
    // is gone.
    ASSERT_TRUE(vnfax.finish(30000)) << log();
    // The exit code is 1 for an error, as opposed to the 130 of a user's Ctrl+C.
    EXPECT_EQ(vnfax.process.exitCode(), 1) << log();
    // The same words are looked for twice, once behind the error number and once behind the
    // message that ends receive mode, so the user learns the reason in both places.
    const QString gone = QStringLiteral("The modem on %1 went away").arg(port);
    EXPECT_TRUE(vnfax.output.contains(QStringLiteral("error -2010: ") + gone)) << log();
    EXPECT_TRUE(vnfax.output.contains(QStringLiteral("receive mode ended: ") + gone)) << log();
}

// vnfax finds the device of ComN where VN does: [Ports] of the VN.INI in its home folder (the
// folder of the program when that is writable).
TEST_F(Interop, ComNIsTheDeviceVnIniMapsItTo)
{
    ASSERT_TRUE(startModem(QStringLiteral(VNVMODEM_PATH),
                           { QStringLiteral("answer"), QStringLiteral("--dir"), dir.path() }));
    const QString home = dir.filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    const QString program = QDir(home).filePath(QStringLiteral("vnfax"));
    // The program is copied because it looks for VN.INI in its own folder when that is writable.
    // Running the copy keeps a VN.INI beside the built program out of the test.
    ASSERT_TRUE(QFile::copy(QStringLiteral(VNFAX_PATH), program));
    QFile ini(QDir(home).filePath(QStringLiteral("VN.INI")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Ports]\nCom3=" + QFile::encodeName(port) + "\n");
    // Closing writes the buffered text to disk, which has to happen before the program starts and
    // reads the file.
    ini.close();
    Tool mapped;
    mapped.start(program,
                 { QStringLiteral("modem"), QStringLiteral("--port"), QStringLiteral("Com3") });
    // Com3 is not a path that could be opened as it stands, so an answer from the virtual modem
    // shows that the name was looked up in the file.
    ASSERT_TRUE(mapped.finish(30000));
    EXPECT_EQ(mapped.process.exitCode(), 0) << mapped.output.toStdString() << log();
    EXPECT_TRUE(mapped.output.contains(QStringLiteral("Class 1"))) << mapped.output.toStdString();
}

// efax and vnfax fax each other through two virtual modems wired back to back.
struct EfaxPair : Interop
{
    QString portB = dir.filePath(QStringLiteral("portB"));
    bool startPair()
    {
        // The modem is started directly and not through startModem, because the pair has two links
        // to create and wait for.
        modem.start(QStringLiteral(VNVMODEM_PATH),
                    { QStringLiteral("pair"), QStringLiteral("--calls"), QStringLiteral("1"),
                      QStringLiteral("--link"), port, QStringLiteral("--link-b"), portB });
        // The links are polled up to 100 times with 50 ms between, so for about 5 seconds. The
        // result is worked out again after the loop, so running out of time gives false.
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
    // S0=1 is the modem setting for answering at the first ring, and -r gives the base name of the
    // received pages, to which efax adds .001 for the first.
    efax.start(QStringLiteral("efax"),
               { QStringLiteral("-d"), portB, QStringLiteral("-w"), QStringLiteral("-iS0=1"),
                 QStringLiteral("-r"), dir.filePath(QStringLiteral("fax")) });
    // efax gets a moment to open its port and set up the modem, as a call that comes before that
    // would not be answered.
    QThread::msleep(1500);
    // efax takes only MH: asked for MR, vnfax sends MH and says so.
    const int rc =
            runVnfax({ QStringLiteral("send"), QStringLiteral("--port"), port,
                       QStringLiteral("--class"), QStringLiteral("1"), QStringLiteral("--station"),
                       QStringLiteral("+1 555 0100"), QStringLiteral("--coding"),
                       QStringLiteral("mr"), QStringLiteral("5550199"), document });
    EXPECT_EQ(rc, 0) << log();
    EXPECT_TRUE(vnfax.output.contains(QStringLiteral("the pages went MH"))) << log();
    // The received page is read only after efax has ended, when the file is complete.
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
    // The page goes to efax as pbmtog3 writes it, without the -reversebits option.
    toG3.start(QStringLiteral("pbmtog3"), { pbm });
    ASSERT_TRUE(toG3.waitForFinished(30000));
    ASSERT_TRUE(startPair());
    const QString inbox = dir.filePath(QStringLiteral("rx"));
    // The roles are swapped against the test above: vnfax answers on the second port and efax
    // dials on the first.
    startVnfax(ReceiveInto(portB, inbox) + QStringList{ QStringLiteral("--one") });
    // efax may dial only when vnfax is ready, or the call could ring out before the modem is set
    // up.
    vnfax.waitForOutput(QStringLiteral("Waiting for incoming call"), 30000);
    Tool efax;
    efax.start(QStringLiteral("efax"),
               { QStringLiteral("-d"), port, QStringLiteral("-l"), QStringLiteral("EFAX"),
                 QStringLiteral("-h"), QStringLiteral(" "), QStringLiteral("-t"),
                 QStringLiteral("5550100"), g3 });
    ASSERT_TRUE(efax.finish(90000));
    EXPECT_EQ(efax.process.exitCode(), 0) << efax.output.toStdString();
    // With --one vnfax ends by itself after the fax, so no signal is needed, and its file is
    // complete when it is read.
    ASSERT_TRUE(vnfax.finish(30000)) << log();
    EXPECT_EQ(vnfax.process.exitCode(), 0) << log();
    const QString file = QDir(inbox).filePath(QStringLiteral("FAX0001.APF"));
    const Rows received = ReadApfPage(file, 1);
    // efax puts no header line of its own with -h " "; the page may end in blank fill rows.
    ASSERT_GE(received.size(), rows.size()) << log();
    // The surplus rows may stand at either end of the page. With 403 rows received for 400 sent
    // the offset is 3: if the first rows agree, the surplus is at the bottom and row r is compared
    // with row r; otherwise it is at the top and row r is looked for at r + 3.
    const std::size_t offset = received.size() - rows.size();
    for (std::size_t r = 0; r < rows.size(); ++r)
        ASSERT_EQ(received[r + (received[0] == rows[0] ? 0 : offset)], rows[r]) << "row " << r;
}

#endif

} // namespace
