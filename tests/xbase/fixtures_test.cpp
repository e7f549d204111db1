// Reads the tables and indexes written by another xBase engine (Harbour's DBFCDX driver) and
// checks them against that engine's own listing, INSPECT.txt.
#include "testutil.h"

#include "xbase/error.h"
#include "xbase/table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
// GCC 12 with the sanitizers warns about std::regex's own code (maybe-uninitialized).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#include <sstream>

using namespace xbase;

namespace {

// One index tag as the listing shows it. recs keeps the record numbers in listed order, because
// the walk test compares whole sequences and not just sets.
struct ExpectedTag
{
    std::string name, key, forCondition;
    int keyLength = 0;
    bool descending = false;
    std::vector<uint32_t> recs;
};

struct ExpectedTable
{
    std::string folder; // "" for the filled tables, "empty" for the empty ones
    std::string file;
    uint32_t recordCount = 0;
    // Record number to a pair of the deleted flag and a map from field name to text.
    std::map<uint32_t, std::pair<bool, std::map<std::string, std::string>>> records;
    std::vector<ExpectedTag> tags;
};

// Works line by line. Each line is matched against the patterns in turn, and the first that fits
// decides what it is. Details go to the last table pushed and entries to its last tag, so in the
// listing a TABLE line has to come before its records and tags, and a TAG line before its entries.
// Lines that fit nothing are skipped.
std::vector<ExpectedTable> ParseInspect()
{
    std::ifstream in(xbtest::FixtureDir() + "/INSPECT.txt");
    std::vector<ExpectedTable> tables;
    std::string line;
    std::string folder;
    std::regex tableRe(R"(^TABLE (\S+))");
    std::regex countRe(R"(reccount=(\d+))");
    // The deletion mark is a fixed column of five characters, either *DEL* or five spaces, so a
    // live record still matches at the same position.
    std::regex recRe(R"(^\s+rec (\d+) (\*DEL\*| {5}) (.*)$)");
    std::regex tagRe(
            R"(^\s+TAG \d+ (\S+) key=\[(.*)\] for=\[(.*)\] type=\w keylen=(\d+) order=(\w+))");
    std::regex entryRe(R"(^\s+\d+\. rec=\s*(\d+))");
    while (std::getline(in, line)) {
        std::smatch m;
        // The RESULT: line divides the listing: tables after it are looked up in the "empty"
        // folder, tables before it in the fixture folder itself.
        if (line.rfind("RESULT:", 0) == 0) {
            folder = "empty";
        } else if (std::regex_search(line, m, tableRe)) {
            tables.push_back({});
            tables.back().folder = folder;
            tables.back().file = m[1];
        } else if (std::regex_search(line, m, countRe)
                   && line.find("header:") != std::string::npos) {
            tables.back().recordCount = uint32_t(std::stoul(m[1]));
        } else if (std::regex_match(line, m, recRe)) {
            std::map<std::string, std::string> values;
            // "NAME=Bob|PHONE=(empty)" gives NAME -> "Bob" and PHONE -> "". The split is at the
            // first '=', so a further '=' stays in the value, but a '|' would end it.
            std::stringstream fields(m[3].str());
            std::string pair;
            while (std::getline(fields, pair, '|')) {
                size_t eq = pair.find('=');
                std::string v = pair.substr(eq + 1);
                values[pair.substr(0, eq)] = v == "(empty)" ? "" : v;
            }
            tables.back().records[uint32_t(std::stoul(m[1]))] = { m[2] == "*DEL*", values };
        } else if (std::regex_search(line, m, tagRe)) {
            ExpectedTag t;
            t.name = m[1];
            t.key = m[2];
            t.forCondition = m[3];
            t.keyLength = std::stoi(m[4]);
            t.descending = m[5] == "DESCENDING";
            tables.back().tags.push_back(t);
        } else if (std::regex_search(line, m, entryRe)) {
            tables.back().tags.back().recs.push_back(uint32_t(std::stoul(m[1])));
        }
    }
    return tables;
}

// Path below the fixture folder, used both to open the table and to label failures: folder "empty"
// and file "X.DBF" give "empty/X.DBF".
std::string Where(const ExpectedTable &t)
{
    return (t.folder.empty() ? "" : t.folder + "/") + t.file;
}

} // namespace

TEST(Fixtures, InspectListingIsParsed)
{
    // The other listing tests loop over the parse result and would pass without checking anything
    // if it came back empty, so the counts are pinned here.
    auto tables = ParseInspect();
    ASSERT_EQ(tables.size(), 6u);
    EXPECT_EQ(tables[0].tags.size(), 5u);
    EXPECT_EQ(tables[0].tags[0].recs.size(), 6u);
}

TEST(Fixtures, TablesReadWithTheValuesOfTheListing)
{
    // The setting belongs to no single table, so it is set before the tables are opened and not
    // left to whatever an earlier test chose.
    SetHideDeleted(false);
    for (const ExpectedTable &expected : ParseInspect()) {
        SCOPED_TRACE(Where(expected));
        Table table;
        table.open(xbtest::FixtureDir() + "/" + Where(expected), OpenMode::ReadOnly);
        EXPECT_EQ(table.recordCount(), expected.recordCount);
        for (const auto &[recNo, record] : expected.records) {
            // ASSERT ends the test here, since the field checks below would otherwise read some
            // other record.
            ASSERT_TRUE(table.goTo(recNo));
            EXPECT_EQ(table.isDeleted(), record.first) << "record " << recNo;
            for (const auto &[field, value] : record.second) {
                std::string got = table.fieldText(field);
                EXPECT_EQ(got, value) << "record " << recNo << " field " << field;
            }
        }
    }
}

TEST(Fixtures, TagsWalkInTheOrderOfTheListing)
{
    // The same lists are expected with deleted records hidden and shown, so the setting must not
    // change what a walk along a tag yields.
    for (bool hide : { false, true }) {
        SetHideDeleted(hide);
        for (const ExpectedTable &expected : ParseInspect()) {
            SCOPED_TRACE(Where(expected));
            Table table;
            table.open(xbtest::FixtureDir() + "/" + Where(expected), OpenMode::ReadOnly);
            // Has to hold before the loop, which calls tagInfo(i) for as many tags as the listing
            // has.
            ASSERT_EQ(table.tagCount(), expected.tags.size());
            EXPECT_TRUE(table.verifyIndex());
            for (size_t i = 0; i < expected.tags.size(); ++i) {
                const ExpectedTag &tag = expected.tags[i];
                const CdxTag &info = table.tagInfo(i);
                EXPECT_EQ(info.name, tag.name);
                EXPECT_EQ(info.keyExpression, tag.key);
                EXPECT_EQ(info.forExpression, tag.forCondition);
                EXPECT_EQ(info.keyLength, tag.keyLength);
                EXPECT_EQ(info.descending, tag.descending);

                ASSERT_TRUE(table.setOrder(tag.name));
                // Orders count from 1 and tagInfo() from 0, so tag i is order i + 1.
                EXPECT_EQ(table.order(), int(i + 1));
                std::vector<uint32_t> walked;
                for (bool ok = table.first(); ok; ok = table.next())
                    walked.push_back(table.recNo());
                // Three views of one order are held against the listing: stepping with next(), the
                // list from visibleRecords(), and its count.
                EXPECT_EQ(walked, tag.recs) << tag.name;
                EXPECT_EQ(table.visibleRecords(), tag.recs) << tag.name;
                EXPECT_EQ(table.visibleCount(), tag.recs.size());

                std::vector<uint32_t> backwards;
                // Each record goes in at the front, so a correct backward walk ends up in forward
                // order and can be compared with the same list.
                for (bool ok = table.last(); ok; ok = table.prior())
                    backwards.insert(backwards.begin(), table.recNo());
                EXPECT_EQ(backwards, tag.recs) << tag.name;
            }
        }
    }
    // Puts the setting back for tests that run later in this process.
    SetHideDeleted(false);
}

TEST(Fixtures, BulkIndexWithInteriorPagesAndWideEntries)
{
    Table table;
    table.open(xbtest::FixtureDir() + "/bulk/BULKPB.DBF", OpenMode::ReadOnly);
    ASSERT_EQ(table.tagCount(), 2u);
    std::string problem;
    EXPECT_TRUE(table.verifyIndex(&problem)) << problem;
    SetHideDeleted(true);
    for (const char *tag : { "NAME", "UNAME" }) {
        ASSERT_TRUE(table.setOrder(tag));
        const std::vector<uint32_t> &all = table.visibleRecords();
        EXPECT_GT(all.size(), 4095u);
        // Walking entry by entry agrees with the whole list, both ways, past record 4095.
        std::vector<uint32_t> walked;
        for (bool ok = table.first(); ok; ok = table.next())
            walked.push_back(table.recNo());
        EXPECT_EQ(walked, all) << tag;
        // Jumping straight to the end must land on the same record that the forward walk reached
        // last.
        ASSERT_TRUE(table.last());
        EXPECT_EQ(table.recNo(), all.back());
        // Keys never go backwards in the walk's direction.
        std::string previous;
        // order() counts from 1 and tagInfo() from 0, hence the subtraction.
        bool descending = table.tagInfo(size_t(table.order() - 1)).descending;
        for (uint32_t rec : all) {
            ASSERT_TRUE(table.goTo(rec));
            std::string name = table.fieldText("NAME");
            // UNAME is checked on upper-case names, because case changes the byte order: "adam"
            // sorts after "BOB", but "ADAM" before it.
            if (std::string(tag) == "UNAME")
                for (char &c : name)
                    c = char(std::toupper(static_cast<unsigned char>(c)));
            // Padding to 35 also makes a blank name non-empty, so previous is empty for the first
            // record alone and blank names are compared like others.
            name.resize(35, ' ');
            if (!previous.empty()) {
                // Equal neighbours pass in both directions, since several records may share a
                // name.
                EXPECT_TRUE(descending ? name <= previous : name >= previous) << rec;
            }
            previous = name;
        }
    }
    SetHideDeleted(false);
}

// Opening another engine's files, reading every order and closing again writes nothing into
// them, in any mode: the index carries only what that engine wrote.
TEST(Fixtures, OpeningWithoutChangesWritesNothing)
{
    xbtest::TempDir dir;
    // The two loops try each name in each folder; a combination without a .DBF is skipped.
    for (const std::string sub : { "", "bulk", "empty" }) {
        for (const std::string name : { "VNOUT", "VNREC", "VNPB", "BULKPB" }) {
            std::string from = xbtest::FixtureDir() + "/" + (sub.empty() ? "" : sub + "/") + name;
            if (!std::ifstream(from + ".DBF"))
                continue;
            for (OpenMode mode : { OpenMode::Exclusive, OpenMode::Shared, OpenMode::ReadOnly }) {
                SCOPED_TRACE(sub + "/" + name + " mode " + std::to_string(int(mode)));
                // The copies are written anew for each mode, so a change made in one mode can't
                // carry over into the next comparison.
                std::vector<unsigned char> dbf = xbtest::ReadBytes(from + ".DBF");
                std::vector<unsigned char> cdx = xbtest::ReadBytes(from + ".CDX");
                xbtest::WriteBytes(dir.file(name + ".DBF"), dbf);
                xbtest::WriteBytes(dir.file(name + ".CDX"), cdx);
                {
                    // The table is closed and destroyed before the files are read back, so
                    // anything written on closing shows up in the comparison too.
                    Table t;
                    t.open(dir.file(name + ".DBF"), mode);
                    ASSERT_GT(t.tagCount(), 0u);
                    // Tags are orders 1 to tagCount(); starting at 0 adds a walk with no tag
                    // chosen.
                    for (int order = 0; order <= int(t.tagCount()); ++order) {
                        t.setOrder(order);
                        for (bool ok = t.first(); ok; ok = t.next())
                            (void)t.fieldText(0);
                        (void)t.visibleRecords();
                    }
                    t.close();
                }
                // Comparing inside EXPECT_TRUE keeps a mismatch from printing the bytes of both
                // files.
                EXPECT_TRUE(xbtest::ReadBytes(dir.file(name + ".DBF")) == dbf);
                EXPECT_TRUE(xbtest::ReadBytes(dir.file(name + ".CDX")) == cdx);
            }
        }
    }
}
