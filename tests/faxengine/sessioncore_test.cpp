/*
 * Checks the parts of the session core that work without a port or modem: numbers and texts of
 * codes, tick arithmetic across the wrap, expansion of page header lines, and the file name for a
 * received fax. The tests call free functions, some with a plain FaxSession of which they set a
 * few fields, and compare the results. The name tests create real files in a temporary folder,
 * because the names already there decide the answer.
 */
#include "faxengine/faxcodes.h"
#include "faxengine/faxsession.h"
#include "faxengine/faxticks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

// gtest finds this by argument-dependent lookup, so it has to stand in the namespace of QString;
// failed comparisons then show readable text.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << text.toStdString();
}

TEST(FaxCodes, TextsByTheNumberingRule)
{
    // From -2005 down, the id is 11000 plus 100 for each thousand plus the rest: -8070 gives 11000
    // + 800 + 70 = 11870. The codes -100 and 2 do not follow that sum: they give 11900 and 11002.
    const struct
    {
        int code;
        int id;
        const char *text;
    } errors[] = {
        { -8070, 11870, "Fax incompatible with remote fax" },
        { -8082, 11882, "Multiple resolutions per session not supported" },
        { -8001, 11801, "File is not an APF file" },
        { -6005, 11605, "Cancel requested" },
        { -6011, 11611, "File was rejected" },
        { -5001, 11501, "No more trigger slots" },
        { -2005, 11205, "Communications port in use by another program" },
        { -100, 11900, "Disk read error" },
        { 2, 11002, "File not found" },
        { -9999, 11000 + 999 + 900, "" },
    };
    for (const auto &e : errors) {
        EXPECT_EQ(ErrorStringId(e.code), e.id) << e.code;
        EXPECT_EQ(ErrorText(e.code), e.text) << e.code;
    }
    EXPECT_EQ(StatusText(1), "Initializing modem for fax processing");
    EXPECT_EQ(StatusText(28), "Got Class 2 FHNG code");
    EXPECT_EQ(StatusText(43), "Finished");
    // Codes without a text, inside the range or below it, give an empty string.
    EXPECT_EQ(StatusText(8), "");
    EXPECT_EQ(StatusText(-1), "");
}

TEST(FaxTicks, ConversionsAndWrap)
{
    // A second has about 18.2 ticks, so 10 seconds are 182 and 60 are 1092.
    EXPECT_EQ(FaxTicks::FromSeconds(10), 182);
    EXPECT_EQ(FaxTicks::FromSeconds(60), 1092);
    EXPECT_EQ(FaxTicks::ToSeconds(182), 10);
    EXPECT_EQ(FaxTicks::ToSeconds(1092), 60);
    // From two ticks before the wrap to tick 3 makes 2 + 3 = 5, where a plain subtraction would go
    // negative.
    EXPECT_EQ(FaxTicks::Elapsed(FaxTicks::TickWrap - 2, 3), 5);

    FaxTicks::EventTimer timer;
    timer.arm(10, FaxTicks::TickWrap - 4); // expires across the wrap
    EXPECT_FALSE(timer.expired(FaxTicks::TickWrap - 1));
    // At tick 6 exactly 4 + 6 = 10 ticks have passed and the timer still holds; it expires at 7,
    // when more than the armed 10 have gone by.
    EXPECT_FALSE(timer.expired(6));
    EXPECT_TRUE(timer.expired(7));
}

TEST(ExpandHeaderLine, PageNumbersWithACoverPage)
{
    FaxSession s;
    s.documentPages = 3;
    s.coverPages = 1;
    // The cover counts as page 1 and adds to the total, 3 + 1 = 4, so document page 1 prints as 2.
    s.coverNow = true;
    s.currentPage = 0;
    const QString header = QStringLiteral("Page $P of $N");
    EXPECT_EQ(ExpandHeaderLine(s, header), QStringLiteral("Page 1 of 4"));
    s.coverNow = false;
    for (int page = 1; page <= 3; ++page) {
        s.currentPage = page;
        EXPECT_EQ(ExpandHeaderLine(s, header), QStringLiteral("Page %1 of 4").arg(page + 1));
    }
    s.coverPages = 0;
    s.currentPage = 2;
    EXPECT_EQ(ExpandHeaderLine(s, header), QStringLiteral("Page 2 of 3"));
}

TEST(ExpandHeaderLine, Tokens)
{
    FaxSession s;
    s.stationId = QStringLiteral("+1 555 0100");
    s.headerSender = QStringLiteral("Ann");
    s.headerRecipient = QStringLiteral("Bob");
    s.headerTitle = QStringLiteral("Offer");
    s.currentPage = 7;
    // A fixed time is passed in so that the results do not depend on the clock.
    const QDateTime when(QDate(2026, 12, 15), QTime(9, 8, 7));
    const struct
    {
        const char *in;
        QString out;
    } cases[] = {
        { "From $F to $R", QStringLiteral("From Ann to Bob") },
        { "$s: $i",
          QStringLiteral("Offer +1 555 0100") }, // either case; the ':' is part of the token
        { "at end $P", QStringLiteral("at end 7") },
        { "x $X y", QStringLiteral("x  y") }, // unknown letter: gone
        { "$Pxyz!", QStringLiteral("7") }, // the rest of the token goes too
        { "lone $", QStringLiteral("lone ") },
        { "$F$R next", QStringLiteral("Ann next") }, // one token up to the blank
        { "$D", QLocale::system().toString(when.date(), QLocale::ShortFormat) },
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExpandHeaderLine(s, QString::fromLatin1(c.in), when), c.out) << c.in;
    // An inserted value is not expanded again.
    s.headerTitle = QStringLiteral("$F");
    EXPECT_EQ(ExpandHeaderLine(s, QStringLiteral("$S"), when), QStringLiteral("$F"));
    // The time format depends on the locale, so just the minutes of 9:08:07 are looked for.
    EXPECT_TRUE(ExpandHeaderLine(s, QStringLiteral("$T"), when).contains(QStringLiteral("08")));
}

TEST(NextReceiveName, CounterMonthDayAndGaps)
{
    QTemporaryDir dir;
    auto touch = [&](const QString &name) {
        QFile file(dir.filePath(name));
        // A failed ASSERT leaves this lambda, not the test that called it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    FaxSession s;
    s.destinationDir = dir.path();
    EXPECT_EQ(NextReceiveName(s, CounterNames), dir.path() + QStringLiteral("/FAX0001.APF"));
    touch(QStringLiteral("FAX0001.APF"));
    touch(QStringLiteral("fax0002.apf")); // names are compared without regard to case
    touch(QStringLiteral("FAX0004.APF"));
    QDir(dir.path()).mkdir(QStringLiteral("FAX0003.APF")); // a folder is not a file
    // 1, 2 and 4 are taken, so the first gap, 3, is used and not the number after the highest.
    EXPECT_EQ(NextReceiveName(s, CounterNames), dir.path() + QStringLiteral("/FAX0003.APF"));

    s.destinationDir = dir.path() + QStringLiteral("/");
    // A folder given with a trailing slash must not lead to a double one.
    EXPECT_EQ(NextReceiveName(s, CounterNames), dir.path() + QStringLiteral("/FAX0003.APF"));

    touch(QStringLiteral("03070001.APF"));
    // Month and day come first, then the counter: 0307 with 0001 taken gives 03070002.
    EXPECT_EQ(NextReceiveName(s, MonthDayNames, QDate(2026, 3, 7)),
              dir.path() + QStringLiteral("/03070002.APF"));
    // For this mode value the result is a fixed name without the folder.
    EXPECT_EQ(NextReceiveName(s, 3), QStringLiteral("noname.apf"));

    s.faxFileExt = QStringLiteral("FAX");
    // The extension is part of the comparison, so FAX0001.APF does not block FAX0001.FAX.
    EXPECT_EQ(NextReceiveName(s, CounterNames), dir.path() + QStringLiteral("/FAX0001.FAX"));
}

TEST(NextReceiveName, AllNamesTaken)
{
    QTemporaryDir dir;
    // Four digits allow the numbers 1 to 9999; with each of them taken, the search ends in a fixed
    // name without the folder.
    for (int n = 1; n <= 9999; ++n) {
        QFile file(dir.filePath(QStringLiteral("FAX%1.APF").arg(n, 4, 10, QLatin1Char('0'))));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    FaxSession s;
    s.destinationDir = dir.path();
    EXPECT_EQ(NextReceiveName(s, CounterNames), QStringLiteral("NONAME.APF"));
}
