// vnfax send and receive against the Class 2 and Class 2.0 modem simulator, as real processes.
#include "interopfixture.h"
#include "t4decoder.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace {

using namespace interop;

#ifdef VNC2SIM_PATH

// Everything from here to the matching #endif needs the simulator's path as a string macro. A
// build without it still compiles the file but gets none of these tests.
const QString Sim = QStringLiteral(VNC2SIM_PATH);

// The sender identifier and page count from a received APF file's header.
struct ApfHeaderFields
{
    QByteArray senderId;
    // The count stays -1 when the header cannot be read, so a missing or short file cannot pass
    // for a fax with no pages.
    int pages = -1;
};

ApfHeaderFields ReadApfHeader(const QString &path)
{
    QFile file(path);
    ApfHeaderFields fields;
    if (!file.open(QIODevice::ReadOnly))
        return fields;
    // The fields read here lie in the first 64 bytes: the identifier's length at offset 10, its
    // text from 11, and the page count at 32 and 33, low byte first. Bytes 2 and 1 there would
    // give 2 + 1 * 256 = 258. The casts to unsigned char matter because a plain char of 0x80 or
    // more may be negative and would spoil the length or the count.
    const QByteArray header = file.read(64);
    if (header.size() < 64)
        return fields;
    fields.senderId = header.mid(11, static_cast<unsigned char>(header[10]));
    fields.pages =
            static_cast<unsigned char>(header[32]) | static_cast<unsigned char>(header[33]) << 8;
    return fields;
}

// A page for the simulator to send: T.4 in the bit order of the line, through netpbm.
bool WriteG3Page(const QString &path, const Rows &rows, const QString &scratch)
{
    // The rows go through a PBM file at the scratch path, which is overwritten if it exists, so
    // one scratch name can serve several pages in turn.
    if (!WritePbm(scratch, rows))
        return false;
    QProcess process;
    process.setStandardOutputFile(path);
    // The converter writes to its standard output, which was redirected to the target file before
    // the start. A converter that is not installed makes waitForFinished return false, so the
    // caller sees a failed page instead of an empty one.
    process.start(QStringLiteral("pbmtog3"), { QStringLiteral("-reversebits"), scratch });
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
}

QStringList ReceivedFiles(const QString &folder)
{
    // Sorting by name puts FAX0001.APF before FAX0002.APF, so callers can compare the whole list
    // with the order of the calls.
    return QDir(folder).entryList({ QStringLiteral("*.APF") }, QDir::Files, QDir::Name);
}

TEST_F(Interop, Class2PageRejectedThreeTimesFailsTheFax)
{
    const QString document = dir.filePath(QStringLiteral("doc.apf"));
    ASSERT_TRUE(WriteRowsApf(document, TestRows(50), false));
    // Three verdicts of 2 reject the same page three times. Two repeats are allowed, so the third
    // rejection has to end the session with AT+FKS and exit code 1.
    ASSERT_TRUE(startModem(QStringLiteral(VNC2SIM_PATH),
                           { QStringLiteral("--page-codes"), QStringLiteral("2,2,2"),
                             QStringLiteral("--calls"), QStringLiteral("1") }));
    const int rc = runVnfax({ QStringLiteral("send"), QStringLiteral("--port"), port,
                              QStringLiteral("--class"), QStringLiteral("2"),
                              QStringLiteral("5550100"), document });
    EXPECT_EQ(rc, 1) << log();
    EXPECT_TRUE(vnfax.output.contains(QStringLiteral("Fax failed in mid-session"))) << log();
    // The simulator gets time to end before its output is searched, because the closing commands
    // may still be on their way when vnfax has exited.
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
    ASSERT_TRUE(startModem(
            QStringLiteral(VNC2SIM_PATH),
            { QStringLiteral("--calls"), QStringLiteral("1"), QStringLiteral("--save"), saved }));
    const int rc = runVnfax({ QStringLiteral("send"), QStringLiteral("--port"), port,
                              QStringLiteral("--class"), QStringLiteral("2.0"),
                              QStringLiteral("--station"), QStringLiteral("VN TEST"),
                              QStringLiteral("5550100"), document });
    EXPECT_EQ(rc, 0) << log();
    modem.finish(10000);
    EXPECT_TRUE(QFileInfo::exists(QDir(saved).filePath(QStringLiteral("page-001.g3")))) << log();
}

// ---- Sending: the far end's post-page codes and identifier

struct SendCase
{
    // The class is passed to --class as it stands, so "2" and "2.0" select the two command sets.
    const char *faxClass;
    const char *pageCodes; // the far end's verdicts on the pages, in order (then good); two
                           // rejections are allowed for each page
    bool reportsId;
    bool sent;
    // Character i is the number of the document page sent in transmission i. "11222" means that
    // page 1 went twice and page 2 three times.
    const char *transmissions; // the document page of each page that went on the line
};

// GoogleTest calls this overload to describe the parameter in its messages. Without it a failing
// case would be shown as raw bytes.
void PrintTo(const SendCase &c, std::ostream *out)
{
    *out << "class " << c.faxClass << ", codes " << (*c.pageCodes ? c.pageCodes : "good")
         << ", pages sent " << c.transmissions << (c.reportsId ? "" : ", no identifier");
}

// A file that cannot be opened gives an empty array, which the size check in the send test then
// reports.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Class2SendCases : Interop, ::testing::WithParamInterface<SendCase>
{ };

TEST_P(Class2SendCases, PagesReachTheFarEnd)
{
    const SendCase &c = GetParam();
    const std::string transmissions = c.transmissions;
    // The highest digit is the number of pages the document needs: 2 for "122", 1 for "111". The
    // 80 test rows give 40 to each page, so a case that uses a digit above 2 needs more rows here.
    const int documentPages = *std::max_element(transmissions.begin(), transmissions.end()) - '0';
    const Rows rows = TestRows(80);
    std::vector<Rows> pages;
    // Page p takes rows p * 40 to p * 40 + 39, so page 0 has rows 0 to 39 and page 1 has rows 40
    // to 79.
    for (int p = 0; p < documentPages; ++p)
        pages.emplace_back(rows.begin() + p * 40, rows.begin() + p * 40 + 40);
    const QString document = dir.filePath(QStringLiteral("doc.apf"));
    ASSERT_TRUE(WritePagesApf(document, pages));
    const QString saved = dir.filePath(QStringLiteral("saved"));
    QDir().mkpath(saved);
    QStringList simArgs{ QStringLiteral("--calls"), QStringLiteral("1"), QStringLiteral("--save"),
                         saved };
    // An empty code string leaves the option out, and the simulator then accepts the pages.
    if (*c.pageCodes)
        simArgs << QStringLiteral("--page-codes") << QString::fromLatin1(c.pageCodes);
    if (!c.reportsId)
        simArgs << QStringLiteral("--no-id");
    ASSERT_TRUE(startModem(Sim, simArgs));
    const int rc = runVnfax({ QStringLiteral("send"), QStringLiteral("--port"), port,
                              QStringLiteral("--class"), QString::fromLatin1(c.faxClass),
                              QStringLiteral("5550100"), document });
    modem.finish(10000);
    EXPECT_EQ(rc, c.sent ? 0 : 1) << log();

    // A page sent again goes out as it went the first time; different pages differ.
    const QStringList copies =
            QDir(saved).entryList({ QStringLiteral("page-*.g3") }, QDir::Files, QDir::Name);
    // The count is checked first because the loop below indexes copies by transmission. A page
    // repeated too often or too seldom shows up here as a wrong number of files.
    ASSERT_EQ(copies.size(), qsizetype(transmissions.size())) << log();
    std::map<char, QByteArray> firstCopy;
    for (std::size_t i = 0; i < transmissions.size(); ++i) {
        const QByteArray data = ReadAll(QDir(saved).filePath(copies[qsizetype(i)]));
        // Two empty files would compare equal, so the size shows that there is page data to
        // compare.
        EXPECT_GT(data.size(), 100);
        // emplace does not replace an existing entry. On a page's first transmission the data is
        // compared with itself; on a repeat, known points to the first copy, and the two must be
        // the same byte for byte.
        const auto [known, isNew] = firstCopy.emplace(transmissions[i], data);
        EXPECT_EQ(data, known->second) << "transmission " << i + 1;
    }
    if (firstCopy.size() > 1) {
        EXPECT_NE(firstCopy['1'], firstCopy['2']);
    }

    // A rejected fax has to end with the simulator seeing the session closed and the user told of
    // the failure. The two success texts end in a line break, so the one without a name does not
    // match when a name in brackets follows the number.
    if (!c.sent) {
        EXPECT_TRUE(modem.output.contains(QStringLiteral("AT+FKS")))
                << "the session is ended after the third rejection\n"
                << log();
        EXPECT_TRUE(vnfax.output.contains(QStringLiteral("Fax failed in mid-session"))) << log();
    } else if (c.reportsId) {
        EXPECT_TRUE(vnfax.output.contains(QStringLiteral("fax sent to 5550100 (REMOTE FAX)\n")))
                << log();
    } else {
        // Without the report the remote identifier stays empty.
        EXPECT_TRUE(vnfax.output.contains(QStringLiteral("fax sent to 5550100\n"))) << log();
    }
}

// Rejections are counted for each page and not for the whole fax. "2,1,2,2,1" holds three of them
// and still succeeds, because page 1 has one and page 2 has two, while "2,2,2" puts all three on
// page 1 and fails.
INSTANTIATE_TEST_SUITE_P(Interop, Class2SendCases,
                         ::testing::Values(SendCase{ "2", "2,2,1", true, true, "111" },
                                           SendCase{ "2.0", "2,2,1", true, true, "111" },
                                           SendCase{ "2.0", "2,2,2", true, false, "111" },
                                           SendCase{ "2", "2,1,2,2,1", true, true, "11222" },
                                           SendCase{ "2.0", "1,2,1", true, true, "122" },
                                           SendCase{ "2", "", false, true, "1" },
                                           SendCase{ "2.0", "", false, true, "1" }));

// ---- Sending two-dimensionally coded pages (DF 1)

// A far end that takes MR gets it in both classes unless vnfax is told --coding mh; the
// simulator decodes what came and the rows arrive exact either way.
TEST_F(Interop, Class2CodingFollowsTheFarEndsDataFormat)
{
    // MR is expected where the far end's DF is 1 and the user has not asked for MH. The last case
    // asks for MR from a far end with DF 0, so the pages go MH and vnfax has to say so.
    const struct
    {
        const char *faxClass;
        const char *coding;
        const char *remoteDf;
        bool mr;
    } cases[] = {
        { "2", "auto", "1", true },
        { "2.0", "mr", "1", true },
        { "2.0", "mh", "1", false },
        { "2", "mr", "0", false },
    };
    const Rows rows = TestRows(120);
    for (const auto &c : cases) {
        // A local subclass gives each case a fixture of its own, with a new folder, port and pair
        // of processes, which goes away at the end of the round. GoogleTest does not run this
        // object itself: TestBody is there to make the class concrete, and SetUp would not be
        // called.
        struct Call : Interop
        {
            void TestBody() override { }
        } call;
        const std::string name = std::string("class ") + c.faxClass + ", --coding " + c.coding
                + ", far end DF " + c.remoteDf;
        const QString document = call.dir.filePath(QStringLiteral("doc.apf"));
        ASSERT_TRUE(WritePagesApf(document, { rows }));
        const QString saved = call.dir.filePath(QStringLiteral("saved"));
        QDir().mkpath(saved);
        // The fifth value of the capability list is the data format, filled in from the case. The
        // other values stay the same, so the coding is all that varies at the far end.
        ASSERT_TRUE(call.startModem(
                Sim,
                { QStringLiteral("--calls"), QStringLiteral("1"), QStringLiteral("--save"), saved,
                  QStringLiteral("--remote-caps"),
                  QStringLiteral("0,5,0,2,%1,0,0,0").arg(QLatin1String(c.remoteDf)) }));
        const int rc = call.runVnfax({ QStringLiteral("send"), QStringLiteral("--port"), call.port,
                                       QStringLiteral("--class"), QString::fromLatin1(c.faxClass),
                                       QStringLiteral("--coding"), QString::fromLatin1(c.coding),
                                       QStringLiteral("5550100"), document });
        call.modem.finish(10000);
        ASSERT_EQ(rc, 0) << name << "\n" << call.log();
        // The simulator counts 128 lines: the 8 blank lines at the top of the page and the 120
        // test rows. Comparing with c.mr checks both directions, so in an MH call this text must
        // be missing.
        EXPECT_EQ(call.modem.output.contains(QStringLiteral("MR: 128 lines, 0 damaged")), c.mr)
                << name << "\n"
                << call.log();
        // --coding mr says so when the far end took only MH.
        const bool noted = call.vnfax.output.contains(QStringLiteral("the pages went MH"));
        EXPECT_EQ(noted, QLatin1String(c.coding) == QLatin1String("mr") && !c.mr) << name;

        const QByteArray data = ReadAll(QDir(saved).filePath(QStringLiteral("page-001.g3")));
        const auto lines = DecodeT4Lines(reinterpret_cast<const std::uint8_t *>(data.constData()),
                                         std::size_t(data.size()));
        // The number of lines must be right before the loop reads lines[8 + r], or a short page
        // would be read past its end.
        ASSERT_EQ(lines.size(), 8 + rows.size()) << name << "\n" << call.log();
        for (std::size_t r = 0; r < rows.size(); ++r)
            ASSERT_EQ(QByteArray(reinterpret_cast<const char *>(lines[8 + r].data()), RowBytes),
                      rows[r])
                    << name << ", row " << r;
    }
}

// ---- Receiving: the simulator calls and sends two pages

struct ReceiveCase
{
    const char *faxClass;
    const char *pageCodes; // the modem's reports on the pages it delivers: 2 = damaged, sent again
    bool reportsId;
};

void PrintTo(const ReceiveCase &c, std::ostream *out)
{
    *out << "class " << c.faxClass << ", codes " << (*c.pageCodes ? c.pageCodes : "good")
         << (c.reportsId ? "" : ", no identifier");
}

// Two pages for the simulator to send, and vnfax receive into a folder of its own.
struct ReceivePages : Interop
{
    std::vector<Rows> pages;
    QStringList pageArgs;
    // The folder's path is derived from dir, which belongs to the base class and is therefore
    // constructed before this member is initialised.
    QString in = dir.filePath(QStringLiteral("in"));

    void SetUp() override
    {
        const Rows all = TestRows(150);
        // The first page has rows 0 to 69 and the second rows 60 to 149, so they are 70 and 90
        // rows long. The different lengths show up pages that are swapped or stored twice.
        pages = { Rows(all.begin(), all.begin() + 70), Rows(all.begin() + 60, all.end()) };
        for (std::size_t p = 0; p < pages.size(); ++p) {
            const QString g3 = dir.filePath(QStringLiteral("page%1.g3").arg(p + 1));
            // Both pages use the same scratch file, one after the other, while the G3 files are
            // numbered page1.g3 and page2.g3. A fatal failure in SetUp keeps GoogleTest from
            // running the test body, so no test starts with a page missing.
            ASSERT_TRUE(WriteG3Page(g3, pages[p], dir.filePath(QStringLiteral("page.pbm"))));
            pageArgs << QStringLiteral("--page") << g3;
        }
        QDir().mkpath(in);
    }
    // The simulator with the pages: it makes `calls` calls, the first one once vnfax has had the
    // time to set the modem up (eight commands in Class 2.0), the others as long after each call.
    QStringList callArgs(int calls) const
    {
        return pageArgs
                + QStringList{ QStringLiteral("--call-after"), QStringLiteral("2"),
                               QStringLiteral("--calls"), QString::number(calls) };
    }
    int receiveOne(const char *faxClass)
    {
        // With --one vnfax exits after a complete fax, so one call of this method answers one call
        // of the simulator. The value returned is the exit code, 0 for a fax received.
        return runVnfax({ QStringLiteral("receive"), QStringLiteral("--port"), port,
                          QStringLiteral("--class"), QString::fromLatin1(faxClass),
                          QStringLiteral("--dir"), in, QStringLiteral("--one") },
                        30000);
    }
};

struct Class2ReceiveCases : ReceivePages, ::testing::WithParamInterface<ReceiveCase>
{ };

TEST_P(Class2ReceiveCases, FileHoldsEachPageOnce)
{
    const ReceiveCase &c = GetParam();
    QStringList simArgs = callArgs(1);
    // The codes follow the deliveries and not the pages. With "1,2,2" page 1 arrives well, page 2
    // arrives damaged twice, and the next delivery of page 2 is the good one.
    if (*c.pageCodes)
        simArgs << QStringLiteral("--page-codes") << QString::fromLatin1(c.pageCodes);
    if (!c.reportsId)
        simArgs << QStringLiteral("--no-id");
    ASSERT_TRUE(startModem(Sim, simArgs));
    EXPECT_EQ(receiveOne(c.faxClass), 0) << log();
    modem.finish(10000);

    const QStringList files = ReceivedFiles(in);
    ASSERT_EQ(files, QStringList{ QStringLiteral("FAX0001.APF") }) << log();
    const QString file = QDir(in).filePath(files.first());
    // A damaged delivery must not be counted, so the header says 2 pages in every case. The
    // identifier is 20 bytes long: REMOTE FAX has 10 characters and is followed by 10 blanks, and
    // an unknown sender is 20 blanks.
    const ApfHeaderFields header = ReadApfHeader(file);
    EXPECT_EQ(header.pages, 2) << log();
    for (unsigned p = 0; p < pages.size(); ++p)
        EXPECT_TRUE(ReadApfPage(file, p + 1) == pages[p]) << "page " << p + 1 << "\n" << log();
    // Without the report the sender stays unknown: blanks in the file, no name in the message.
    EXPECT_EQ(header.senderId, QByteArray(c.reportsId ? "REMOTE FAX" : "").leftJustified(20, ' '))
            << log();
    EXPECT_EQ(vnfax.output.contains(QStringLiteral(" from ")), c.reportsId) << log();
}

// The cases put the damaged delivery on the first page ("2,1") and on the second ("1,2" and
// "1,2,2"), because dropping a page must leave the file right both with and without a good page
// before it.
INSTANTIATE_TEST_SUITE_P(
        Interop, Class2ReceiveCases,
        ::testing::Values(ReceiveCase{ "2", "", true }, ReceiveCase{ "2.0", "", true },
                          ReceiveCase{ "2", "2,1", true }, ReceiveCase{ "2", "1,2", true },
                          ReceiveCase{ "2.0", "1,2,2", true }, ReceiveCase{ "2", "", false },
                          ReceiveCase{ "2.0", "", false }));

// We offer DF 1: a far end that codes 2-D sends MR pages, which are stored MH, each page exactly
// the rows sent.
TEST_F(ReceivePages, MrPagesAreStoredMhInBothClasses)
{
    // The two calls are answered by the two rounds of the loop below, the first in Class 2 and the
    // second in Class 2.0. The 1 in fifth place is the far end's data format.
    QStringList simArgs = callArgs(2)
            + QStringList{ QStringLiteral("--remote-caps"), QStringLiteral("1,3,0,2,1,0,0,0") };
    ASSERT_TRUE(startModem(Sim, simArgs));
    for (const char *faxClass : { "2", "2.0" })
        EXPECT_EQ(receiveOne(faxClass), 0) << log();
    // The simulator's output is complete once it has ended. The pattern takes both +FDCS and +FCS
    // because the two classes name the report differently, and the count of 2 stands for one
    // report from each call.
    modem.finish(10000);
    // Both calls' session parameters: DF 1.
    EXPECT_EQ(modem.output.count(
                      QRegularExpression(QStringLiteral("\\+F(DCS|CS):\\d,\\d,\\d,\\d,1,"))),
              2)
            << log();
    const QStringList files = ReceivedFiles(in);
    ASSERT_EQ(files.size(), 2) << log();
    for (const QString &name : files) {
        const QString file = QDir(in).filePath(name);
        EXPECT_EQ(ReadApfHeader(file).pages, 2) << log();
        for (unsigned p = 0; p < pages.size(); ++p)
            EXPECT_TRUE(ReadApfPage(file, p + 1) == pages[p])
                    << name.toStdString() << " page " << p + 1 << "\n"
                    << log();
    }
}

// The far end gives up instead of sending a dropped page again: the reception fails (-8079) and
// the file keeps the good pages.
TEST_F(ReceivePages, FarEndHangsUpAfterADroppedPage)
{
    // The first delivery is good and the second damaged, and the simulator hangs up after that
    // second one, so page 2 is never repeated.
    ASSERT_TRUE(startModem(
            Sim,
            callArgs(1)
                    + QStringList{ QStringLiteral("--page-codes"), QStringLiteral("1,2"),
                                   QStringLiteral("--hang-up-after"), QStringLiteral("2") }));
    // --one waits on after a failed call; Ctrl+C ends receive mode.
    startVnfax({ QStringLiteral("receive"), QStringLiteral("--port"), port,
                 QStringLiteral("--class"), QStringLiteral("2.0"), QStringLiteral("--dir"), in,
                 QStringLiteral("--one") });
    // The signal may go out only after this message. Sent earlier, it would cancel the call and
    // the failure under test would not happen.
    EXPECT_TRUE(vnfax.waitForOutput(QStringLiteral("the pages received are kept in"), 30000))
            << log();
    ::kill(static_cast<pid_t>(vnfax.process.processId()), SIGINT);
    ASSERT_TRUE(vnfax.finish(30000)) << log();
    EXPECT_NE(vnfax.process.exitCode(), 0) << log();
    EXPECT_TRUE(vnfax.output.contains(QStringLiteral("error -8079"))) << log();
    modem.finish(10000);
    const QStringList files = ReceivedFiles(in);
    ASSERT_EQ(files, QStringList{ QStringLiteral("FAX0001.APF") }) << log();
    const QString file = QDir(in).filePath(files.first());
    EXPECT_EQ(ReadApfHeader(file).pages, 1) << log();
    EXPECT_TRUE(ReadApfPage(file, 1) == pages[0]) << log();
    // The size is the file header of 64 bytes, one page header of 16 and the coded bytes of
    // page1.g3. The page count alone would not show bytes of the damaged page left behind at the
    // end of the file.
    EXPECT_EQ(QFileInfo(file).size(),
              64 + 16 + QFileInfo(dir.filePath(QStringLiteral("page1.g3"))).size())
            << "nothing of the damaged page is left";
}

// --one stops after the first fax: the second call rings on until a new run answers it.
TEST_F(ReceivePages, OneFaxAnswersOneCallPerRun)
{
    // Thirty rings keep the second call on the line long enough for the checks between the two
    // runs and for the second vnfax to start.
    ASSERT_TRUE(startModem(
            Sim, callArgs(2) + QStringList{ QStringLiteral("--rings"), QStringLiteral("30") }));
    EXPECT_EQ(receiveOne("2"), 0) << log();
    EXPECT_TRUE(vnfax.output.contains(QStringLiteral("1 fax received"))) << log();
    EXPECT_EQ(ReceivedFiles(in), QStringList{ QStringLiteral("FAX0001.APF") }) << log();

    // The second call rings with nobody on the line.
    const QString closed = QStringLiteral("the program closed the port");
    ASSERT_TRUE(modem.waitForOutput(closed, 10000)) << log();
    // Cutting the output at the closed port removes the first call's RING and ATA. The ring
    // awaited next is then a new one, and the ATA counted at the end can come only from the second
    // run.
    modem.output = modem.output.mid(modem.output.indexOf(closed));
    ASSERT_TRUE(modem.waitForOutput(QStringLiteral("-> RING"), 10000)) << log();
    EXPECT_FALSE(modem.output.contains(QStringLiteral("<- ATA"))) << log();

    vnfax.output.clear();
    EXPECT_EQ(receiveOne("2"), 0) << log();
    // The simulator was told to make two calls, so it ends by itself once the second has been
    // answered and finished.
    EXPECT_TRUE(modem.finish(10000)) << "both calls are done\n" << log();
    EXPECT_EQ(modem.output.count(QStringLiteral("<- ATA")), 1) << log();
    // The list stands in extra parentheses because the preprocessor would otherwise split the
    // macro's arguments at the comma inside the braces.
    EXPECT_EQ(ReceivedFiles(in),
              (QStringList{ QStringLiteral("FAX0001.APF"), QStringLiteral("FAX0002.APF") }))
            << log();
    for (const QString &name : ReceivedFiles(in))
        EXPECT_EQ(ReadApfHeader(QDir(in).filePath(name)).pages, 2) << name.toStdString();
}

#endif

} // namespace
