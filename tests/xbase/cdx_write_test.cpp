// Files this engine writes: byte for byte what the other engine wrote for the same work, and
// trees that stay valid through many page splits and merges.
#include "testutil.h"

#include "xbase/error.h"
#include "xbase/table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>

using namespace xbase;

namespace {

// Drives Table through creates, appends, edits, deletes, recalls and packs, then judges the files
// left on disk. Some tests rebuild fixture tables from their own schema and records and compare
// the bytes, leaving out those that may differ. Others make thousands of seeded changes and check
// the tags against an order sorted in memory, or hand the files to a Python program. Whole-file
// comparisons come after the table is closed, because they read from disk. SetHideDeleted is a
// setting outside the tables, so tests whose walks depend on it set it themselves.
struct Schema
{
    std::vector<FieldDef> fields;
    std::vector<TagDef> tags;
};

Schema SchemaOf(const std::string &path)
{
    Table golden;
    golden.open(path, OpenMode::ReadOnly);
    Schema s;
    for (const Field &f : golden.fields())
        s.fields.push_back(f);
    for (size_t i = 0; i < golden.tagCount(); ++i) {
        const CdxTag &t = golden.tagInfo(i);
        s.tags.push_back({ t.name, t.keyExpression, t.descending, t.forExpression });
    }
    return s;
}

// Blanks out the bytes that legitimately differ: the DBF's last-update date, the other engine's
// private header words (16-23 of every CDX header) and this engine's own stamp (464-475).
void MaskDbf(std::vector<unsigned char> &b)
{
    // The size test lets a file of fewer than four bytes through, so it shows up as a difference
    // and not as an access past the end.
    for (int i = 1; i <= 3 && size_t(i) < b.size(); ++i)
        b[size_t(i)] = 0;
}

// The offsets must come from the same file as the bytes: each is used directly as an index, so h +
// 23 has to lie inside b.
void MaskCdx(std::vector<unsigned char> &b, const std::vector<uint32_t> &headers)
{
    for (uint32_t h : headers)
        for (uint32_t i = 16; i < 24; ++i)
            b[h + i] = 0;
    for (uint32_t i = 464; i < 476; ++i)
        b[i] = 0;
}

std::vector<uint32_t> HeaderOffsets(const std::string &dbf)
{
    Table t;
    t.open(dbf, OpenMode::ReadOnly);
    std::vector<uint32_t> h{ 0 };
    for (size_t i = 0; i < t.tagCount(); ++i)
        h.push_back(t.tagInfo(i).header);
    return h;
}

// Both paths must end in a three-letter extension, which is cut off and replaced: "VNPB.DBF" gives
// "VNPB.CDX". A difference in the DBF is reported without stopping, so one run also shows the
// state of the index.
void ExpectSameFiles(const std::string &ours, const std::string &golden)
{
    auto a = xbtest::ReadBytes(ours), b = xbtest::ReadBytes(golden);
    MaskDbf(a);
    MaskDbf(b);
    EXPECT_EQ(a, b) << "DBF differs: " << ours;
    std::string oursCdx = ours.substr(0, ours.size() - 3) + "CDX";
    std::string goldenCdx = golden.substr(0, golden.size() - 3) + "CDX";
    auto c = xbtest::ReadBytes(oursCdx), d = xbtest::ReadBytes(goldenCdx);
    // Equal sizes let the loop below index both buffers with one bound. A failure here leaves only
    // this helper; the calling test goes on to its next table.
    ASSERT_EQ(c.size(), d.size()) << oursCdx;
    MaskCdx(c, HeaderOffsets(ours));
    MaskCdx(d, HeaderOffsets(golden));
    for (size_t i = 0; i < c.size(); ++i)
        if (c[i] != d[i]) {
            ADD_FAILURE() << oursCdx << " differs first at byte 0x" << std::hex << i;
            break;
        }
}

} // namespace

TEST(CdxWrite, EmptyTablesMatchTheOtherEngineByteForByte)
{
    xbtest::TempDir dir;
    for (const char *name : { "VNOUT.DBF", "VNREC.DBF", "VNPB.DBF" }) {
        SCOPED_TRACE(name);
        std::string golden = xbtest::FixtureDir() + "/empty/" + name;
        Schema s = SchemaOf(golden);
        Table::create(dir.file(name), s.fields);
        Table t;
        t.open(dir.file(name));
        t.createTags(s.tags);
        t.close();
        ExpectSameFiles(dir.file(name), golden);
    }
}

TEST(CdxWrite, FilledTablesMatchTheOtherEngineByteForByte)
{
    xbtest::TempDir dir;
    // Deleted records must be visited too: the copy gets one record for each source record, and a
    // skipped one would shift all later record numbers.
    SetHideDeleted(false);
    for (const char *name : { "VNOUT.DBF", "VNREC.DBF", "VNPB.DBF" }) {
        SCOPED_TRACE(name);
        std::string golden = xbtest::FixtureDir() + "/" + name;
        Schema s = SchemaOf(golden);
        Table::create(dir.file(name), s.fields);
        Table t;
        t.open(dir.file(name));
        // The tags exist before the first append, so the trees grow by inserts. Building them
        // afterwards from all records could lay out the pages differently.
        t.createTags(s.tags);
        Table source;
        source.open(golden, OpenMode::ReadOnly);
        std::vector<uint32_t> deleted;
        for (bool ok = source.first(); ok; ok = source.next()) {
            t.append();
            for (const FieldDef &f : s.fields) {
                if (f.type == 'N')
                    t.setFieldNumber(f.name, source.fieldNumber(f.name));
                else
                    t.setFieldText(f.name, source.fieldText(f.name));
            }
            t.post();
            // Deletes wait until all records are appended. The numbers noted here are those of the
            // source and fit the copy as long as the walk runs in record order.
            if (source.isDeleted())
                deleted.push_back(source.recNo());
        }
        for (uint32_t rec : deleted) {
            ASSERT_TRUE(t.goTo(rec));
            t.deleteRecord();
        }
        t.close();
        ExpectSameFiles(dir.file(name), golden);
    }
}

namespace {

// A reference model of one tag: the (key, record) pairs it must hold, in storage order.
std::vector<uint32_t> ExpectedOrder(Table &t, bool upper, bool descending)
{
    std::vector<std::pair<std::string, uint32_t>> entries;
    for (uint32_t rec = 1; rec <= t.recordCount(); ++rec) {
        // Both tags compared with this model filter on .not. deleted(), so a deleted record must
        // be missing from them, whatever SetHideDeleted says.
        if (!t.goTo(rec) || t.isDeleted())
            continue;
        std::string key = t.fieldText("NAME");
        if (upper)
            for (char &c : key)
                c = char(std::toupper(static_cast<unsigned char>(c)));
        key.resize(35, ' ');
        entries.emplace_back(key, rec);
    }
    // Pairs compare by key and then by record number, so equal keys stand in ascending record
    // order.
    std::sort(entries.begin(), entries.end());
    std::vector<uint32_t> recs;
    for (auto &e : entries)
        recs.push_back(e.second);
    // A descending tag is the ascending one read backwards, duplicates included: (A,3), (A,7),
    // (B,1) gives 3, 7, 1 and, reversed, 1, 7, 3.
    if (descending)
        std::reverse(recs.begin(), recs.end());
    return recs;
}

// Mixed-case stems make NAME and UPPER(NAME) sort differently: "Echo" comes before "alpha" as
// bytes but after it once both are in capitals. The longest result is "CHARLIE", a blank, five
// digits and 19 times x, 32 characters in all, so the cut at 35 is only a bound.
std::string RandomName(std::mt19937 &rng)
{
    static const char *stems[] = { "alpha", "Bravo", "CHARLIE", "delta",
                                   "Echo",  "fox",   "Golf",    "hotel" };
    std::string s = stems[rng() % 8];
    s += " " + std::to_string(rng() % 100000);
    if (rng() % 5 == 0)
        s += std::string(rng() % 20, 'x');
    return s.substr(0, 35);
}

} // namespace

TEST(CdxWrite, ThousandsOfChangesKeepEveryTagValid)
{
    xbtest::TempDir dir;
    std::string path = dir.file("PB.DBF");
    Table::create(path, { { "NAME", 'C', 35, 0 }, { "PHONE", 'C', 25, 0 }, { "FLAG", 'L', 1, 0 } });
    Table t;
    t.open(path);
    // FLAG has just two values, so thousands of entries share one key and only their record
    // numbers tell them apart. Having no filter, it also keeps its entries when records are
    // deleted, while the other two lose them.
    t.createTags({ { "NAME", "NAME", false, ".not. deleted()" },
                   { "UNAME", "UPPER(NAME)", true, ".not. deleted()" },
                   { "FLAG", "FLAG", false, "" } });
    std::mt19937 rng(42);
    SetHideDeleted(false);

    // Validates the whole index first, then compares two tags with the model. The assertion leaves
    // only the lambda, so a bad index skips the comparison but not the later stages. ExpectedOrder
    // moves the current record, so each stage must position itself again afterwards.
    auto check = [&](const char *when) {
        SCOPED_TRACE(when);
        std::string problem;
        ASSERT_TRUE(t.verifyIndex(&problem)) << problem;
        t.setOrder("NAME");
        EXPECT_EQ(t.visibleRecords(), ExpectedOrder(t, false, false));
        t.setOrder("UNAME");
        EXPECT_EQ(t.visibleRecords(), ExpectedOrder(t, true, true));
        t.setOrder(0);
    };

    // Grow past record 4095, where 35-byte keys need wider leaf entries.
    for (int i = 0; i < 6000; ++i) {
        t.append();
        t.setFieldText("NAME", RandomName(rng));
        t.setFieldText("PHONE", std::to_string(i));
        t.setFieldBool("FLAG", i % 3 == 0);
        t.post();
    }
    check("after appends");

    // Edits that move keys, deletes and recalls all over the tree.
    for (int i = 0; i < 3000; ++i) {
        uint32_t rec = 1 + rng() % t.recordCount();
        ASSERT_TRUE(t.goTo(rec));
        switch (rng() % 3) {
        case 0:
            // The deleted flag is not tested here: an edit may hit a deleted record, whose new key
            // must then stay out of both filtered tags.
            t.edit();
            t.setFieldText("NAME", RandomName(rng));
            t.post();
            break;
        case 1:
            if (!t.isDeleted())
                t.deleteRecord();
            break;
        case 2:
            if (t.isDeleted())
                t.recall();
            break;
        }
    }
    check("after edits");

    // Delete nearly everything: pages empty out and merge, the tree shrinks.
    uint64_t sizeBefore = xbtest::ReadBytes(t.indexPath()).size();
    for (uint32_t rec = 1; rec <= t.recordCount(); ++rec) {
        ASSERT_TRUE(t.goTo(rec));
        if (rec % 50 != 0 && !t.isDeleted())
            t.deleteRecord();
    }
    check("after mass delete");

    // Freed pages are reused: growing again does not grow the file.
    for (uint32_t rec = 1; rec <= 2000; ++rec) {
        ASSERT_TRUE(t.goTo(rec));
        if (t.isDeleted())
            t.recall();
    }
    check("after recalls");
    // The bound was measured before the mass delete. At most 2080 records are live now, the first
    // 2000 and 80 spared multiples of 50 above them, so pages freed by the merges should cover the
    // growth.
    EXPECT_LE(xbtest::ReadBytes(t.indexPath()).size(), sizeBefore);

    // The same after closing and opening again.
    t.close();
    t.open(path);
    check("after reopen");
}

TEST(CdxWrite, ReindexAndPackKeepOrderAndDropDeleted)
{
    xbtest::TempDir dir;
    std::string path = dir.file("T.DBF");
    Table::create(path, { { "NAME", 'C', 35, 0 } });
    Table t;
    t.open(path);
    t.createTag({ "NAME", "NAME", false, ".not. deleted()" });
    for (int i = 0; i < 5000; ++i) {
        t.append();
        // 7919 shares no factor with 5000, so the remainder takes each value from 0 to 4999 once:
        // 0, 2919, 838 and so on. The names are therefore distinct and arrive out of order.
        t.setFieldText("NAME", std::string("n").append(std::to_string((i * 7919) % 5000)));
        t.post();
    }
    for (uint32_t rec = 1; rec <= 5000; rec += 2) {
        ASSERT_TRUE(t.goTo(rec));
        t.deleteRecord();
    }
    SetHideDeleted(true);
    t.setOrder("NAME");
    // Names are compared, not record numbers, because the pack removes the deleted records and
    // renumbers the rest.
    std::vector<std::string> before;
    for (uint32_t rec : t.visibleRecords()) {
        t.goTo(rec);
        before.push_back(t.fieldText("NAME"));
    }
    std::vector<int> steps;
    t.pack([&](int p) { steps.push_back(p); });
    EXPECT_EQ(t.recordCount(), 2500u);
    ASSERT_FALSE(steps.empty());
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
    EXPECT_EQ(steps.back(), 100);
    EXPECT_TRUE(t.verifyIndex());
    // The selected tag has to survive the pack, since the walk below follows it without a new
    // setOrder.
    EXPECT_EQ(t.orderName(), "NAME");
    std::vector<std::string> after;
    for (uint32_t rec : t.visibleRecords()) {
        t.goTo(rec);
        after.push_back(t.fieldText("NAME"));
    }
    EXPECT_EQ(after, before);
    t.reindex();
    EXPECT_TRUE(t.verifyIndex());
    EXPECT_EQ(t.visibleCount(), 2500u);
    // The setting is not tied to this table, so it is put back for whatever runs next.
    SetHideDeleted(false);
}

// Bytes 1-3 of the table header hold the date of the last change as year % 100, month, day:
// written when the table is created, at every change of the record count and at a pack. An
// independent reader (python3-dbf) reads the same day from them.
TEST(CdxWrite, HeaderCarriesTheDateOfTheLastChange)
{
    xbtest::TempDir dir;
    std::string path = dir.file("VNPB.DBF");
    auto today = [] {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        // tm_year counts from 1900 and tm_mon from 0: March 2024 is 124 and 2, stored as 24 and 3.
        return std::vector<unsigned char>{ uint8_t(local.tm_year % 100), uint8_t(local.tm_mon + 1),
                                           uint8_t(local.tm_mday) };
    };
    auto headerDate = [&] {
        std::vector<unsigned char> b = xbtest::ReadBytes(path);
        return std::vector<unsigned char>(b.begin() + 1, b.begin() + 4);
    };
    // Call this only while no Table has the file open, because it rewrites the whole file after
    // the check.
    auto expectToday = [&](const char *after) {
        SCOPED_TRACE(after);
        std::vector<unsigned char> before = today();
        std::vector<unsigned char> written = headerDate();
        std::vector<unsigned char> afterwards = today(); // the day may turn meanwhile
        EXPECT_TRUE(written == before || written == afterwards)
                << int(written[0]) << "-" << int(written[1]) << "-" << int(written[2]);
        // An old date, so that the next step must write the date again to pass.
        std::vector<unsigned char> b = xbtest::ReadBytes(path);
        b[1] = 99, b[2] = 1, b[3] = 2;
        xbtest::WriteBytes(path, b);
    };
    Table::create(path, { { "NAME", 'C', 35, 0 }, { "PHONE", 'C', 25, 0 } });
    expectToday("create");
    Table t;
    t.open(path);
    t.append();
    t.setFieldText("NAME", "Adam");
    t.post();
    t.append();
    t.setFieldText("NAME", "bob");
    t.post();
    t.close();
    expectToday("append");
    t.open(path);
    ASSERT_TRUE(t.goTo(1));
    t.deleteRecord();
    t.pack();
    t.close();
    expectToday("pack");

    t.open(path);
    // The last expectToday left an old date in the header, so the reader below sees today only if
    // this append writes it.
    t.append();
    t.setFieldText("NAME", "Carol");
    t.post();
    t.close();
    // The script stands inside double quotes on the shell command line, so it uses only single
    // quotes itself. With -c, the path that follows becomes sys.argv[1].
    std::string script = "import dbf, sys\n"
                         "t = dbf.Table(sys.argv[1])\n"
                         "t.open()\n"
                         "d = t.last_update\n"
                         "print('%02d-%d-%d' % (d.year % 100, d.month, d.day))\n"
                         "t.close()\n";
    std::string command = "/usr/bin/python3 -c \"" + script + "\" " + path;
    std::FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[64] = {};
    bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    // The pipe is closed before the result of the read is judged, so a script that fails is
    // reported by its exit status and the process is reaped either way.
    ASSERT_EQ(pclose(pipe), 0);
    ASSERT_TRUE(read);
    std::vector<unsigned char> d = today();
    char expected[64];
    std::snprintf(expected, sizeof expected, "%02d-%d-%d\n", d[0], d[1], d[2]);
    EXPECT_EQ(std::string(line), std::string(expected));
}

namespace {

// Runs the independent checker (tests/xbase/cdx_check.py) on a table and its index; returns its
// output, or a failure with the reason it gives.
std::string CheckIndependently(const std::string &dbf)
{
    std::string source = std::getenv("VN_SOURCE_DIR") ? std::getenv("VN_SOURCE_DIR") : ".";
    std::string cdx = dbf.substr(0, dbf.size() - 3) + "CDX";
    std::string command =
            "/usr/bin/python3 " + source + "/tests/xbase/cdx_check.py " + dbf + " " + cdx;
    std::FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "cannot start the checker";
    std::string output;
    char buf[512];
    while (std::fgets(buf, sizeof buf, pipe))
        output += buf;
    int status = pclose(pipe);
    // A non-fatal check, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(status, 0) << output;
    return output;
}

// Finds the text for the tag, then the first " name=" after it, and converts the digits behind the
// equals sign: " entries=6000" gives 6000. The blank after the tag name keeps NAME from matching a
// longer name that begins with it. Returns -1 when the tag or the figure is absent.
int Figure(const std::string &output, const std::string &tag, const std::string &name)
{
    size_t line = output.find("TAG " + tag + " ");
    if (line == std::string::npos)
        return -1;
    size_t at = output.find(" " + name + "=", line);
    return at == std::string::npos ? -1 : std::atoi(output.c_str() + at + name.size() + 2);
}

} // namespace

// Trees of thousands of records, grown by inserts (splits, four-byte entries past record 4095),
// thinned by deletes and key changes (merges, freed pages) and built in one go by a pack, read
// by a program that shares no code with this engine.
TEST(CdxWrite, AnIndependentReaderWalksBigTreesInOrder)
{
    xbtest::TempDir dir;
    std::string path = dir.file("VNBIG.DBF");
    Table::create(path,
                  { { "NAME", 'C', 35, 0 },
                    { "PHONE", 'C', 25, 0 },
                    { "DATE", 'D', 8, 0 },
                    { "TIME", 'C', 5, 0 },
                    { "DONE", 'L', 1, 0 } });
    SetHideDeleted(false);
    Table t;
    t.open(path);
    t.createTags({ { "NAME", "NAME", false, ".not. deleted()" },
                   { "UPHONE", "UPPER(PHONE)", true, ".not. deleted()" },
                   { "WHEN", "DTOS(DATE)+TIME", true, ".not. deleted()" },
                   { "DONE", "DONE", false, "" } });
    std::mt19937 rng(12);
    auto text = [&](size_t n) {
        std::string s;
        for (size_t i = 0; i < n; ++i)
            s += "aAbBcC  xyzXYZ01"[rng() % 16];
        return s;
    };
    auto fill = [&] {
        t.setFieldText("NAME", text(1 + rng() % 34));
        t.setFieldText("PHONE", text(rng() % 25));
        if (rng() % 5) {
            char date[9];
            // Days stop at 28, so the date is valid in each month; eight digits and the terminator
            // fill the nine bytes.
            std::snprintf(date, sizeof date, "20%02u%02u%02u", unsigned(rng() % 30),
                          1 + unsigned(rng() % 12), 1 + unsigned(rng() % 28));
            t.setFieldDate("DATE", date);
        }
        t.setFieldText("TIME", rng() % 2 ? "09:05" : "");
        t.setFieldBool("DONE", rng() % 3 == 0);
    };
    const uint32_t records = 6000;
    for (uint32_t i = 0; i < records; ++i) {
        t.append();
        fill();
        t.post();
    }
    // The table is still open here, so the checker sees only what the posts have already put into
    // the files.
    std::string grown = CheckIndependently(path);
    EXPECT_GE(Figure(grown, "NAME", "depth"), 3) << grown;
    EXPECT_GT(Figure(grown, "NAME", "wide"), 0) << grown;
    EXPECT_EQ(Figure(grown, "DONE", "entries"), int(records)) << grown;

    for (uint32_t i = 0; i < 2500; ++i) {
        uint32_t rec = 1 + rng() % records;
        ASSERT_TRUE(t.goTo(rec));
        // Half the draws delete, whatever state the record is in. Otherwise a deleted record is
        // recalled one time in three, and the remaining draws edit, deleted records included.
        if (rng() % 2) {
            t.deleteRecord();
        } else if (t.isDeleted() && rng() % 3 == 0) {
            t.recall();
        } else {
            t.edit();
            fill();
            t.post();
        }
    }
    // A whole run of keys goes: its leaves empty and merge, their pages join the free list.
    t.setOrder("NAME");
    // Blanks, digits and capitals sort before "a" as bytes, so the walk passes over them and
    // deletes only names that begin with "a", stopping at the first "b". Each delete takes the
    // current entry out of the tag being walked, so next() must still find the following key from
    // a position that is gone.
    for (bool ok = t.first(); ok && t.fieldText("NAME") < "b"; ok = t.next())
        if (t.fieldText("NAME") >= "a")
            t.deleteRecord();
    std::string changed = CheckIndependently(path);
    EXPECT_LT(Figure(changed, "NAME", "entries"), int(records)) << changed;
    EXPECT_GT(Figure(changed, "NAME", "entries"), 0) << changed;
    size_t free = changed.find("OK free=");
    ASSERT_NE(free, std::string::npos) << changed;
    EXPECT_GT(std::atoi(changed.c_str() + free + 8), 0) << changed;
    t.setOrder(0);

    t.pack();
    t.close();
    std::string packed = CheckIndependently(path);
    // After a pack no deleted records remain, so the filtered NAME tag and the unfiltered DONE tag
    // must hold equally many entries.
    EXPECT_EQ(Figure(packed, "NAME", "entries"), Figure(packed, "DONE", "entries")) << packed;
    EXPECT_NE(packed.find("OK"), std::string::npos) << packed;
}
