// The fax and phone book tables: creation, schemas, tags, orders, filters and the rebuild.
#include "common/folders.h"
#include "common/tables.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <sys/resource.h>

using xbase::Table;

namespace {

// Each test works on tables in its own new temporary folder, so it starts with no table files and
// its record numbers start at 1.
class TablesTest : public ::testing::Test
{
protected:
    // A failed assertion here keeps the test body from running, so no test goes on without its
    // folder. The override is passed with a trailing slash.
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        SetHomeFolderOverride(m_home.path() + QLatin1Char('/'));
    }
    void TearDown() override { SetHomeFolderOverride(QString()); }

    QString file(const QString &name) const { return m_home.path() + QLatin1Char('/') + name; }

    // Appends and posts one record, so the n-th call on a new table makes record n; tests rely on
    // that when they call goTo. Dates are YYYYMMDD and times HH:MM, whose text order is also their
    // order in time. An empty date and time stand for a fax that was never sent.
    static void AddFax(Table &t, const char *subject, const char *date, const char *time,
                       bool archived = false)
    {
        t.append();
        SetFieldString(t, "SUBJECT", QString::fromLatin1(subject));
        t.setFieldDate("DATESENT", date);
        SetFieldString(t, "TIMESENT", QString::fromLatin1(time));
        t.setFieldBool("ARCHIVED", archived);
        t.post();
    }

    // Walks the table in its current order and through its current filter, so one comparison
    // checks both. It moves the table's current record, and gives an empty list when first() finds
    // nothing to show.
    static std::vector<std::string> Column(Table &t, const char *field)
    {
        std::vector<std::string> out;
        for (bool ok = t.first(); ok; ok = t.next())
            out.push_back(t.fieldText(field));
        return out;
    }

    // Gives a file's bytes with the parts that may rightly differ set to zero, so that two files
    // can be compared byte for byte. The file must exist and be long enough for the fixed offsets:
    // 4 bytes for a table, 476 for an index.
    static QByteArray Masked(const QString &path, bool isIndex)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        QByteArray b = f.readAll();
        if (!isIndex) {
            b[1] = b[2] = b[3] = 0; // last-update date
            return b;
        }
        // Header words private to each engine: 16-23 of every header and 464-475 of the file
        // header; 8-11 count the updates made in shared mode.
        for (int i = 464; i < 476; ++i)
            b[i] = 0;
        for (int i = 8; i < 12; ++i)
            b[i] = 0;
        // Headers start on 512-byte boundaries and take 1024 bytes, so the last 512 bytes alone
        // are not tried as one.
        for (int h = 0; h + 1024 <= b.size(); h += 512) {
            // Only the file header has a fixed place; the others are recognised by their bytes.
            // Both bits of 0x60 must be set, so 0x20 alone does not count. The cast matters for
            // the last test: where char is signed, a byte of 240 would read as -16 and fail "> 0".
            bool header = h == 0
                    || (b[h + 15] == 1 && (uchar(b[h + 14]) & 0x60) == 0x60 && b[h + 2] == 0
                        && b[h + 3] == 0 && uchar(b[h + 12]) > 0);
            if (header)
                for (int i = 16; i < 24; ++i)
                    b[h + i] = 0;
        }
        return b;
    }

    // VN_SOURCE_DIR must name the source tree when the tests run. These files hold empty tables,
    // so they can be compared only with tables that have had no record added.
    static QString Golden(const QString &name)
    {
        return qEnvironmentVariable("VN_SOURCE_DIR")
                + QStringLiteral("/tests/xbase/fixtures/empty/") + name;
    }

    // Deleted with everything in it when the fixture is destroyed, which is after TearDown and
    // after the test's own tables are gone.
    QTemporaryDir m_home;
};

} // namespace

TEST_F(TablesTest, FirstStartCreatesTheFaxTablesLikeTheOtherEngine)
{
    Table out, rec, phone;
    ASSERT_TRUE(OpenFaxDBF(out, QStringLiteral(".not. archived")));
    ASSERT_TRUE(OpenRecFaxDBF(rec));
    for (const char *name : { "VNOUT.DBF", "VNOUT.CDX", "VNREC.DBF", "VNREC.CDX" })
        EXPECT_TRUE(QFile::exists(file(QLatin1String(name)))) << name;
    // Opening the two fax tables must not create the phone book as a side effect.
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("VNPB.DBF"))));
    ASSERT_TRUE(OpenPhoneDBF(phone, false));
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("VNPB.CDX"))));
    // Closed before the files are read back, so the comparison sees what the tables left on disk.
    out.close();
    rec.close();
    phone.close();

    for (const char *name : { "VNOUT", "VNREC", "VNPB" }) {
        for (const char *ext : { ".DBF", ".CDX" }) {
            QString n = QLatin1String(name) + QLatin1String(ext);
            bool index = QLatin1String(ext) == QLatin1String(".CDX");
            EXPECT_EQ(Masked(file(n), index), Masked(Golden(n), index)) << n.toStdString();
        }
    }
}

// The fax table takes its filter from the caller, while the received faxes and the phone book get
// a fixed one from their open functions. Each function also picks the order its table starts in.
TEST_F(TablesTest, OpenSetsOrderAndFilter)
{
    Table out, rec, phone;
    ASSERT_TRUE(OpenFaxDBF(out, QStringLiteral(".not. archived")));
    EXPECT_EQ(out.orderName(), "DATESENT");
    EXPECT_EQ(out.filter(), ".not. archived");
    EXPECT_EQ(out.recNo(), 1u); // no record: one past the count
    ASSERT_TRUE(OpenRecFaxDBF(rec));
    EXPECT_EQ(rec.orderName(), "DATETIME");
    EXPECT_EQ(rec.filter(), ".not. deleted()");
    ASSERT_TRUE(OpenPhoneDBF(phone, true));
    EXPECT_EQ(phone.orderName(), "NAME");
    EXPECT_EQ(phone.filter(), ".not. deleted()");
    EXPECT_TRUE(xbase::HideDeleted());
}

TEST_F(TablesTest, FilterIsKeptAcrossCloseAndOpen)
{
    Table out;
    ASSERT_TRUE(OpenFaxDBF(out, QStringLiteral(".not. archived")));
    AddFax(out, "shown", "20240302", "09:05");
    AddFax(out, "archived", "20240302", "09:06", true);
    out.close();
    // Opened by path and not through OpenFaxDBF, which would set the filter again: here it can
    // only come from the Table object itself. The count of 1 out of 2 records shows that it is
    // applied and not just remembered.
    out.open(TablePath(FaxTableFile).toStdString());
    EXPECT_EQ(out.filter(), ".not. archived");
    EXPECT_EQ(out.visibleCount(), 1u);
    // Another table's fields: a filter that does not fit them is dropped, never misread.
    out.close();
    Table phone;
    // This open only makes the phone book's files. It is exclusive, so it has to be closed before
    // the other object can open the same table.
    ASSERT_TRUE(OpenPhoneDBF(phone, true));
    phone.close();
    out.open(TablePath(PhoneTableFile).toStdString());
    EXPECT_EQ(out.filter(), "");
}

TEST_F(TablesTest, MissingIndexIsRebuiltWithTheDataKept)
{
    {
        Table out;
        ASSERT_TRUE(OpenFaxDBF(out, QString()));
        AddFax(out, "one", "20240302", "09:05");
        AddFax(out, "two", "20240302", "08:59");
    }
    ASSERT_TRUE(QFile::remove(file(QStringLiteral("VNOUT.CDX"))));
    Table out;
    ASSERT_TRUE(OpenFaxDBF(out, QString()));
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("VNOUT.CDX"))));
    ASSERT_EQ(out.tagCount(), 5u);
    EXPECT_EQ(out.recordCount(), 2u);
    EXPECT_TRUE(out.verifyIndex());
    // The open also sets the DATESENT order, newest first: 09:05 comes before 08:59 of the same
    // day.
    EXPECT_EQ(Column(out, "SUBJECT"), (std::vector<std::string>{ "one", "two" }));
}

TEST_F(TablesTest, DateSentOrderNewestFirstAndNeverSentLast)
{
    Table out;
    // Added in an order unlike the expected one. The day counts before the time: "older" has the
    // latest time, 23:59, but belongs to the day before and so follows 08:59. The fax without a
    // date goes to the end instead of counting as the oldest or newest by chance.
    ASSERT_TRUE(OpenFaxDBF(out, QString()));
    AddFax(out, "never", "", "");
    AddFax(out, "early", "20240302", "08:59");
    AddFax(out, "late", "20240302", "09:05");
    AddFax(out, "older", "20240301", "23:59");
    out.setOrder("DATESENT");
    EXPECT_EQ(Column(out, "SUBJECT"),
              (std::vector<std::string>{ "late", "early", "older", "never" }));
}

TEST_F(TablesTest, DeletedRecordsNeverShow)
{
    Table out;
    ASSERT_TRUE(OpenFaxDBF(out, QStringLiteral(".not. archived")));
    AddFax(out, "keep", "20240302", "09:05");
    AddFax(out, "gone", "20240302", "09:06");
    AddFax(out, "archived gone", "20240302", "09:07", true);
    // Records are numbered as added: 1 is "keep", 2 is "gone", 3 is "archived gone". goTo finds
    // only records the filter lets through.
    ASSERT_TRUE(out.goTo(2));
    out.deleteRecord();
    // Record 3 is archived: hidden by the filter until it is lifted.
    ASSERT_FALSE(out.goTo(3));
    out.setFilter("");
    ASSERT_TRUE(out.goTo(3));
    out.deleteRecord();
    // Every filter is tried with every order, 18 pairs in all, because rows, count and record list
    // must agree whichever index is walked. The last two filters differ only in the case of the
    // field name.
    for (const char *filter : { "", ".not. archived", ".not. ARCHIVED" }) {
        out.setFilter(filter);
        for (const char *order : { "", "DATESENT", "SUBJECT", "RECIPIENT", "CODES", "ARCHIVED" }) {
            SCOPED_TRACE(std::string(filter) + " / " + order);
            out.setOrder(order);
            EXPECT_EQ(Column(out, "SUBJECT"), std::vector<std::string>{ "keep" });
            EXPECT_EQ(out.visibleCount(), 1u);
            EXPECT_EQ(out.visibleRecords(), std::vector<uint32_t>{ 1 });
            // A deleted record cannot be reached by its number either.
            EXPECT_FALSE(out.goTo(2));
        }
    }
}

TEST_F(TablesTest, ArchivedRecordLeavesTheFilteredListWhenPosted)
{
    Table out;
    ASSERT_TRUE(OpenFaxDBF(out, QStringLiteral(".not. archived")));
    AddFax(out, "a", "20240302", "09:05");
    AddFax(out, "b", "20240302", "09:06");
    EXPECT_EQ(out.visibleCount(), 2u);
    ASSERT_TRUE(out.goTo(1));
    // The change counts once it is posted: record 1 then drops out of the filtered rows without
    // the filter being set again.
    out.edit();
    out.setFieldBool("ARCHIVED", true);
    out.post();
    EXPECT_EQ(out.visibleCount(), 1u);
    EXPECT_EQ(Column(out, "SUBJECT"), std::vector<std::string>{ "b" });
    // Lifting the filter brings the count back to 2, so the record was hidden and not removed.
    out.setFilter("");
    EXPECT_EQ(out.visibleCount(), 2u);
}

TEST_F(TablesTest, ReceivedFromOrderIsDescendingAndCaseFolded)
{
    Table rec;
    ASSERT_TRUE(OpenRecFaxDBF(rec));
    // Folded to one case and descending, the names run ZETA, BETA, ALPHA. By plain character
    // codes, where small letters come after capitals, descending order would put "ZETA" last.
    for (const char *from : { "alpha", "ZETA", "beta" }) {
        rec.append();
        SetFieldString(rec, "FROM", QString::fromLatin1(from));
        rec.setFieldNumber("PAGES", 3);
        rec.post();
    }
    ASSERT_TRUE(rec.setOrder("FROM"));
    EXPECT_EQ(Column(rec, "FROM"), (std::vector<std::string>{ "ZETA", "beta", "alpha" }));
}

TEST_F(TablesTest, PhoneBookNamesSortCaseSensitively)
{
    Table phone;
    ASSERT_TRUE(OpenPhoneDBF(phone, false));
    for (const char *name : { "bob", "Adam", "alice", "Zed" }) {
        phone.append();
        SetFieldString(phone, "NAME", QString::fromLatin1(name));
        phone.post();
    }
    // No order is set here; the open has chosen NAME. Capitals have lower codes than small letters
    // ('Z' is 90, 'a' is 97), so "Zed" comes before "alice". With case ignored it would be last.
    EXPECT_EQ(Column(phone, "NAME"), (std::vector<std::string>{ "Adam", "Zed", "alice", "bob" }));
}

TEST_F(TablesTest, PhoneBookIsSharedAndExclusiveOpenIsRefused)
{
    Table vn, picker, rebuild;
    // The second argument asks for exclusive use: false lets several tables share the file, true
    // needs it alone.
    ASSERT_TRUE(OpenPhoneDBF(vn, false));
    ASSERT_TRUE(OpenPhoneDBF(picker, false));
    vn.append();
    SetFieldString(vn, "NAME", QStringLiteral("Adam"));
    vn.post();
    // The other table sees the posted record without being opened again.
    EXPECT_EQ(picker.visibleCount(), 1u);
    QString error;
    EXPECT_FALSE(OpenPhoneDBF(rebuild, true, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("in use"))) << error.toStdString();
    vn.close();
    picker.close();
    // The object whose open was refused can be used again once both sharers have closed.
    EXPECT_TRUE(OpenPhoneDBF(rebuild, true));
}

TEST_F(TablesTest, RebuildPacksAndKeepsOrderFilterAndRows)
{
    Table out;
    ASSERT_TRUE(OpenFaxDBF(out, QStringLiteral(".not. archived")));
    // Every 7th fax has no date and every 11th is archived, so rows hidden by the filter and rows
    // at the end of the date order go through the rebuild too. The subject text lives only until
    // the call ends, which is enough because AddFax copies it.
    for (int i = 0; i < 300; ++i)
        AddFax(out, ("fax " + std::to_string(i)).c_str(), i % 7 ? "20240302" : "",
               i % 2 ? "09:05" : "10:00", i % 11 == 0);
    for (uint32_t rec = 1; rec <= 300; rec += 3) {
        // Some records to delete are archived, such as the first one and number 34, and goTo would
        // refuse them under the filter.
        out.setFilter("");
        ASSERT_TRUE(out.goTo(rec));
        out.deleteRecord();
    }
    out.setFilter(".not. archived");
    ASSERT_TRUE(out.setOrder("SUBJECT"));
    std::vector<std::string> before = Column(out, "SUBJECT");
    ASSERT_TRUE(QFile::remove(file(QStringLiteral("VNOUT.CDX")))); // a missing index is no error
    out.close();
    ASSERT_TRUE(OpenFaxDBF(out, QStringLiteral(".not. archived")));
    // Opening has set the order back to DATESENT, so SUBJECT is chosen again; the rebuild has to
    // keep this choice.
    out.setOrder("SUBJECT");

    std::vector<std::pair<RebuildStep, int>> reports;
    QString error;
    ASSERT_TRUE(RebuildTable(
            out, [&](RebuildStep s, int p) { reports.emplace_back(s, p); }, &error))
            << error.toStdString();
    // Records 1, 4, 7 up to 298 were deleted, 100 of the 300, and packing drops them for good.
    EXPECT_EQ(out.recordCount(), 200u);
    EXPECT_EQ(out.orderName(), "SUBJECT");
    EXPECT_EQ(out.filter(), ".not. archived");
    // Packing renumbers the records, so the rows are compared by subject and not by record number.
    EXPECT_EQ(Column(out, "SUBJECT"), before);
    EXPECT_EQ(out.tagCount(), 5u);
    EXPECT_TRUE(out.verifyIndex());
    ASSERT_FALSE(reports.empty());
    // Progress starts with packing at 0 and ends with indexing at 100. In between only the range
    // of the percentages is checked.
    EXPECT_EQ(reports.front(), std::make_pair(RebuildStep::Pack, 0));
    EXPECT_EQ(reports.back(), std::make_pair(RebuildStep::Index, 100));
    for (const auto &[step, percent] : reports)
        EXPECT_TRUE(percent >= 0 && percent <= 100);
}

// A rebuild that fails half-way (a full disk, a name taken) leaves the table and its index
// exactly as they were, working, and says what failed; once the cause is gone it succeeds.
TEST_F(TablesTest, FailedRebuildLeavesTableAndIndexAsTheyWere)
{
    // obstruct makes the rebuild fail, clear takes the cause away, and message is the file name
    // the error text must contain. The functions use the test's local variables by reference, so
    // they must not outlive it.
    struct Case
    {
        const char *what;
        std::function<void()> obstruct, clear;
        const char *message;
    };
    rlimit oldLimit{};
    getrlimit(RLIMIT_FSIZE, &oldLimit);
    // Lowers only the soft limit and keeps the hard one, so that the old value can be set again
    // without special rights. The limit holds for the whole process.
    auto limitFileSize = [&](rlim_t bytes) {
        rlimit limit = oldLimit;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    };
    // The signal's default action would end the test program.
    std::signal(SIGXFSZ, SIG_IGN); // writes beyond the limit fail with EFBIG instead
    // The 16 KiB limit has to stay below the size of the packed table, or the first case would not
    // fail. In the other two a folder holds the name the rebuild needs for a new file; that stops
    // root as well, which file permissions would not.
    const Case cases[] = {
        { "disk full while packing", [&] { limitFileSize(16 * 1024); },
          [&] { setrlimit(RLIMIT_FSIZE, &oldLimit); }, "VNOUT.DBF" },
        { "new table's name taken",
          [&] { QDir(m_home.path()).mkdir(QStringLiteral("VNOUT.DBF.pack")); },
          [&] { QDir(m_home.path()).rmdir(QStringLiteral("VNOUT.DBF.pack")); }, "VNOUT.DBF.pack" },
        { "new index's name taken",
          [&] { QDir(m_home.path()).mkdir(QStringLiteral("VNOUT.CDX.pack")); },
          [&] { QDir(m_home.path()).rmdir(QStringLiteral("VNOUT.CDX.pack")); }, "VNOUT.CDX.pack" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(file(QStringLiteral("VNOUT.DBF")));
        QFile::remove(file(QStringLiteral("VNOUT.CDX")));
        Table out;
        ASSERT_TRUE(OpenFaxDBF(out, QString()));
        for (int i = 0; i < 200; ++i)
            AddFax(out, ("fax " + std::to_string(i)).c_str(), "20240302",
                   i % 2 ? "09:05" : "10:00");
        // Deletes records 1, 5, 9 up to 197: 50 of the 200, which leaves 150 for the rebuild that
        // succeeds.
        for (uint32_t rec = 1; rec <= 200; rec += 4) {
            ASSERT_TRUE(out.goTo(rec));
            out.deleteRecord();
        }
        ASSERT_TRUE(out.setOrder("SUBJECT"));
        std::vector<std::string> before = Column(out, "SUBJECT");
        // Taken after the last change to the table and just before the rebuild, so any later
        // difference outside the masked bytes comes from the failed attempt.
        QByteArray dbfBefore = Masked(file(QStringLiteral("VNOUT.DBF")), false);
        QByteArray cdxBefore = Masked(file(QStringLiteral("VNOUT.CDX")), true);

        c.obstruct();
        QString error;
        bool rebuilt = RebuildTable(out, {}, &error);
        // Cleared before anything is checked, so a failed check cannot leave the limit or the
        // folder in place for what follows.
        c.clear();
        EXPECT_FALSE(rebuilt);
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.message))) << error.toStdString();
        // Still 200: deleted records count until a pack has succeeded.
        EXPECT_EQ(out.recordCount(), 200u);
        EXPECT_EQ(out.tagCount(), 5u);
        EXPECT_EQ(out.orderName(), "SUBJECT");
        EXPECT_EQ(Column(out, "SUBJECT"), before);
        EXPECT_TRUE(out.verifyIndex());
        // A second tag is walked as well, so the index is shown to work beyond the order that was
        // selected during the failure.
        ASSERT_TRUE(out.setOrder("DATESENT"));
        EXPECT_EQ(Column(out, "SUBJECT").size(), before.size());
        EXPECT_EQ(Masked(file(QStringLiteral("VNOUT.DBF")), false), dbfBefore);
        EXPECT_EQ(Masked(file(QStringLiteral("VNOUT.CDX")), true), cdxBefore);
        // No half-written file may stay behind. Only files are listed; the folder used as an
        // obstacle has already been removed by clear.
        EXPECT_EQ(QDir(m_home.path()).entryList(QDir::Files).filter(QStringLiteral(".pack")),
                  QStringList());

        // The retry uses the same open table, which the failure must have left fit for another
        // rebuild.
        ASSERT_TRUE(RebuildTable(out, {}, &error)) << error.toStdString();
        EXPECT_EQ(out.recordCount(), 150u);
        EXPECT_TRUE(out.verifyIndex());
        // Opened again so that the counts come from the files on disk and not from what the object
        // remembers.
        out.close();
        ASSERT_TRUE(OpenFaxDBF(out, QString()));
        EXPECT_EQ(out.recordCount(), 150u);
        EXPECT_EQ(out.tagCount(), 5u);
        EXPECT_TRUE(out.verifyIndex());
    }
    std::signal(SIGXFSZ, SIG_DFL);
}

TEST_F(TablesTest, AnIndependentReaderReadsOurFiles)
{
    {
        Table out, rec;
        ASSERT_TRUE(OpenFaxDBF(out, QString()));
        AddFax(out, "Quarterly report", "20240315", "14:30", true);
        AddFax(out, "Draft", "", "");
        out.setFilter("");
        ASSERT_TRUE(out.goTo(2));
        out.deleteRecord();
        ASSERT_TRUE(OpenRecFaxDBF(rec));
        rec.append();
        SetFieldString(rec, "FROM", QStringLiteral("ACME Corp"));
        rec.setFieldNumber("PAGES", 12);
        rec.setFieldDate("DATEREC", "20240310");
        rec.post();
    }
    // Prints one line per record: the file name, whether it is deleted, then all fields in file
    // order joined by '|'. A single search can so check a whole row, empty fields included. The
    // folder arrives as argv[1] because argv[0] is "-c".
    QString script = QStringLiteral(
            "import dbf, sys\n"
            "for name in ('VNOUT.DBF', 'VNREC.DBF'):\n"
            "    t = dbf.Table(sys.argv[1] + '/' + name)\n"
            "    t.open()\n"
            "    for r in t:\n"
            "        print(name, dbf.is_deleted(r), '|'.join(str(v).strip() for v in r))\n"
            "    t.close()\n");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 { QStringLiteral("-c"), script, m_home.path() });
    // Also false when Python could not be started. If its dbf module cannot be imported, the
    // script ends with a non-zero exit code and the next assertion shows its error text.
    ASSERT_TRUE(python.waitForFinished(60000));
    QString output = QString::fromUtf8(python.readAllStandardOutput());
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    EXPECT_TRUE(output.contains(
            QStringLiteral("VNOUT.DBF False Quarterly report|2024-03-15|14:30||||||||True")))
            << output.toStdString();
    // The deleted record is still in the file, marked as deleted. Its empty date reads as None,
    // while the empty time and the seven unset fields after it read as empty text, which gives
    // nine bars before False.
    EXPECT_TRUE(output.contains(QStringLiteral("VNOUT.DBF True Draft|None|||||||||False")))
            << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("VNREC.DBF False 2024-03-10||ACME Corp|12|||False")))
            << output.toStdString();
}
