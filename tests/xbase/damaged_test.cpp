// Damaged tables give a clear error; damaged or stale indexes are found and rebuilt.
#include "testutil.h"

#include "xbase/error.h"
#include "xbase/table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sys/stat.h>

using namespace xbase;
using Bytes = std::vector<unsigned char>;

namespace {

// Writes fixture tables and indexes to a temporary directory with chosen bytes spoiled, then
// checks what opening them does. A damaged table must be refused with an error that names the file
// and the fault. A damaged or outdated index must be noticed, and is rebuilt or removed when the
// table can be written, unless another user has the table open and the file cannot be read.
// OpenAndWalk turns a whole visit to a table into one string, so the index cases need only compare
// it with "".
void PutLe32(Bytes &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Opens and walks every order; returns the engine's message, or "" when all went well.
std::string OpenAndWalk(const std::string &path, OpenMode mode)
{
    try {
        Table t;
        t.open(path, mode);
        // Order 0 walks without a tag and the tags count from 1, hence the <= in the bound.
        for (int order = 0; order <= int(t.tagCount()); ++order) {
            t.setOrder(order);
            for (bool ok = t.first(); ok; ok = t.next()) { }
            t.visibleRecords();
        }
        std::string problem;
        // Comes last, to catch damage that the walks get through without an error.
        if (!t.verifyIndex(&problem))
            return problem;
        return "";
    } catch (const Error &e) {
        return e.what();
    }
}

} // namespace

TEST(Damaged, BrokenTablesGiveAClearError)
{
    Bytes golden = xbtest::ReadBytes(xbtest::FixtureDir() + "/VNPB.DBF");
    struct Case
    {
        const char *what;
        std::function<void(Bytes &)> damage;
        const char *message;
    };
    // Offsets follow the DBF layout: the record count at 4, the header length at 8, the record
    // length at 10, then 32-byte field descriptors from 32 with the type at +11 and the width at
    // +16. With two fields the end mark falls at 32 + 2 * 32 = 96. Cutting at 300 leaves (300 -
    // 98) / 61, or three whole records, where the header counts seven.
    const Case cases[] = {
        { "empty file", [](Bytes &b) { b.clear(); }, "shorter than a table header" },
        { "short header", [](Bytes &b) { b.resize(20); }, "shorter than a table header" },
        { "not a table", [](Bytes &b) { b[0] = 0x42; }, "not a DBF table" },
        { "count beyond the file", [](Bytes &b) { PutLe32(b, 4, 1000); },
          "counts 1000 records but the file holds only 7" },
        { "huge count", [](Bytes &b) { PutLe32(b, 4, 0xFFFFFFFF); },
          "records but the file holds only" },
        { "header length past the end",
          [](Bytes &b) {
              b[8] = 0xFF;
              b[9] = 0xFF;
          },
          "header length is out of range" },
        { "zero-width field", [](Bytes &b) { b[32 + 16] = 0; }, "field 1" },
        { "unknown field type", [](Bytes &b) { b[32 + 11] = 'X'; }, "not supported" },
        { "no descriptor end mark", [](Bytes &b) { b[96] = 'Q'; }, "field descriptor" },
        { "record length mismatch", [](Bytes &b) { b[10] = 99; }, "record length does not match" },
        { "cut inside the records", [](Bytes &b) { b.resize(300); },
          "records but the file holds only" },
    };
    xbtest::TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = golden;
        c.damage(b);
        xbtest::WriteBytes(dir.file("VNPB.DBF"), b);
        // Neither mode may open the table: unlike an index, damaged records cannot be rebuilt from
        // anything else.
        for (OpenMode mode : { OpenMode::ReadOnly, OpenMode::Exclusive }) {
            Table t;
            try {
                t.open(dir.file("VNPB.DBF"), mode);
                ADD_FAILURE() << "a damaged table opened";
            } catch (const Error &e) {
                EXPECT_EQ(e.kind(), Error::Kind::DamagedTable);
                std::string text = e.what();
                // The opening quote directly before the name means the message gives the file name
                // without its directory.
                EXPECT_NE(text.find("\"VNPB.DBF\" is damaged"), std::string::npos) << text;
                EXPECT_NE(text.find(c.message), std::string::npos) << text;
            }
        }
    }
}

TEST(Damaged, BrokenIndexesNeverCrashOrHangAndAreReplaced)
{
    Bytes dbf = xbtest::ReadBytes(xbtest::FixtureDir() + "/bulk/BULKPB.DBF");
    Bytes cdx = xbtest::ReadBytes(xbtest::FixtureDir() + "/bulk/BULKPB.CDX");
    const uint32_t nameRoot = 0xA00; // interior root of tag NAME
    struct Case
    {
        const char *what;
        std::function<void(Bytes &)> damage;
    };
    // Each case spoils one thing, so that a single check has to catch it. 0x7FFFFE00 is a multiple
    // of 512 and fails only by lying outside the file, while 0x401 fails by its alignment. The cut
    // at 1536 (0x600) ends the file exactly where the first tag's header would begin.
    const Case cases[] = {
        { "truncated", [](Bytes &b) { b.resize(1536); } },
        { "size not whole pages", [](Bytes &b) { b.resize(b.size() - 100); } },
        { "directory root outside", [](Bytes &b) { PutLe32(b, 0, 0x7FFFFE00); } },
        { "directory root unaligned", [](Bytes &b) { PutLe32(b, 0, 0x401); } },
        { "child pointer outside", [&](Bytes &b) { b[nameRoot + 12 + 35 + 4] = 0x7F; } },
        { "child pointer into the header",
          [&](Bytes &b) { std::memset(&b[nameRoot + 12 + 35 + 4], 0, 4); } },
        { "child is its own parent",
          [&](Bytes &b) {
              // An interior entry is a 35-byte key, a 4-byte record number and a 4-byte child
              // offset, high byte first, after 12 bytes of page header. The bytes 00 00 0A 00
              // therefore read as 0xA00, the page itself, and a descent without a check would
              // never end.
              b[nameRoot + 12 + 35 + 4] = 0;
              b[nameRoot + 12 + 35 + 5] = 0;
              b[nameRoot + 12 + 35 + 6] = 0x0A;
              b[nameRoot + 12 + 35 + 7] = 0;
          } },
        { "leaf key count too large",
          [&](Bytes &b) {
              // Pages are 512 bytes, and a first byte of 2 marks a leaf that is not a root; the
              // first one found is damaged.
              for (size_t p = 0x1000; p + 512 <= b.size(); p += 512)
                  if (b[p] == 2) {
                      // Low byte first this makes 0x7FFF, or 32767 keys, in a page of 512 bytes.
                      b[p + 2] = 0xFF;
                      b[p + 3] = 0x7F;
                      break;
                  }
          } },
        { "leaf sibling loop",
          [&](Bytes &b) {
              for (size_t p = 0x1000; p + 512 <= b.size(); p += 512)
                  if (b[p] == 2) {
                      // The right sibling of the leaf becomes the leaf itself, so a walk that only
                      // follows siblings would go round for ever.
                      PutLe32(b, p + 8, uint32_t(p));
                      break;
                  }
          } },
        { "bad bit widths",
          [&](Bytes &b) {
              for (size_t p = 0x1000; p + 512 <= b.size(); p += 512)
                  if (b[p] == 2) {
                      b[p + 20] = 40;
                      break;
                  }
          } },
        { "key length zero",
          [](Bytes &b) {
              b[0x600 + 12] = 0;
              b[0x600 + 13] = 0;
          } },
        { "expression outside its pool",
          [](Bytes &b) {
              // The length of the key expression becomes 32767, far more than the header's
              // 512-byte pool can hold.
              b[0x600 + 510] = 0xFF;
              b[0x600 + 511] = 0x7F;
          } },
        { "every byte of the first tag zeroed",
          [](Bytes &b) { std::memset(&b[0x600], 0, 0x400); } },
    };
    xbtest::TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes damaged = cdx;
        c.damage(damaged);
        // Both files are written anew for each case, because the writable open of the case before
        // has replaced the index.
        xbtest::WriteBytes(dir.file("BULKPB.DBF"), dbf);
        xbtest::WriteBytes(dir.file("BULKPB.CDX"), damaged);
        // Read-only: an error or a failed check, never a crash or an endless walk.
        std::string readOnly = OpenAndWalk(dir.file("BULKPB.DBF"), OpenMode::ReadOnly);
        // The read-only visit must come first: it cannot repair anything, so the damage has to
        // show in its answer, and the writable open below still finds the damaged file.
        EXPECT_NE(readOnly, "") << "damage went unnoticed";
        // Writable: the table opens with an index that agrees with it again.
        EXPECT_EQ(OpenAndWalk(dir.file("BULKPB.DBF"), OpenMode::Exclusive), "");
    }
}

TEST(Damaged, AnIndexThatDisagreesWithItsTableIsRebuiltAtOpen)
{
    xbtest::TempDir dir;
    SetHideDeleted(false);
    auto names = [](Table &t) {
        std::vector<std::string> out;
        t.setOrder("NAME");
        for (bool ok = t.first(); ok; ok = t.next())
            out.push_back(t.fieldText("NAME"));
        return out;
    };

    // A table written by another engine, changed behind the index's back.
    xbtest::CopyFixture("VNPB.DBF", dir);
    xbtest::CopyFixture("VNPB.CDX", dir);
    Bytes dbf = xbtest::ReadBytes(dir.file("VNPB.DBF"));
    dbf[98 + 1] = 'x'; // record 1: "alice" -> "xlice"
    xbtest::WriteBytes(dir.file("VNPB.DBF"), dbf);
    {
        Table t;
        t.open(dir.file("VNPB.DBF"));
        EXPECT_TRUE(t.verifyIndex());
        // Keys compare as bytes, so the blank name comes first and capitals precede small letters.
        // Only six of the seven records appear, as one is not in the tag.
        EXPECT_EQ(names(t),
                  (std::vector<std::string>{ "", "ALICE", "Bob", "Zed", "bob", "xlice" }));
    }

    // An update of ours that was interrupted: the index is marked busy and rebuilt.
    Bytes cdx = xbtest::ReadBytes(dir.file("VNPB.CDX"));
    dbf = xbtest::ReadBytes(dir.file("VNPB.DBF"));
    dbf[98 + 61 + 1] = 'A'; // record 2: "Bob" -> "Aob", index not told
    cdx[468] = 1;
    xbtest::WriteBytes(dir.file("VNPB.DBF"), dbf);
    xbtest::WriteBytes(dir.file("VNPB.CDX"), cdx);
    {
        Table t;
        t.open(dir.file("VNPB.DBF"));
        EXPECT_TRUE(t.verifyIndex());
        EXPECT_EQ(names(t),
                  (std::vector<std::string>{ "", "ALICE", "Aob", "Zed", "bob", "xlice" }));
    }

    // Records appended by a program that does not keep the index.
    dbf = xbtest::ReadBytes(dir.file("VNPB.DBF"));
    dbf.pop_back(); // the end mark
    // One blank for the deleted flag, 5 + 30 bytes of NAME and 3 + 22 of PHONE make the 61 bytes
    // of a record. A wrong length would make this a damaged table instead of an outdated index.
    std::string record = " Aaron" + std::string(30, ' ') + "555" + std::string(22, ' ');
    dbf.insert(dbf.end(), record.begin(), record.end());
    PutLe32(dbf, 4, 8);
    xbtest::WriteBytes(dir.file("VNPB.DBF"), dbf);
    {
        Table t;
        // Shared mode is enough here, because the index can still be read and is only out of date.
        t.open(dir.file("VNPB.DBF"), OpenMode::Shared);
        EXPECT_TRUE(t.verifyIndex());
        EXPECT_EQ(names(t),
                  (std::vector<std::string>{ "", "ALICE", "Aaron", "Aob", "Zed", "bob", "xlice" }));
    }
}

// An index that cannot be read is replaced only while no one else has the table open: other
// users would go on writing the old file. With another user present, the table opens without
// it, says why, and leaves the file alone.
TEST(Damaged, AnUnreadableIndexIsReplacedOnlyWhenNoOneElseHasTheTable)
{
    struct Case
    {
        const char *what;
        bool otherUser;
    };
    SetHideDeleted(false);
    const Case cases[] = { { "alone", false }, { "beside another user", true } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        xbtest::TempDir dir;
        xbtest::CopyFixture("VNPB.DBF", dir);
        xbtest::CopyFixture("VNPB.CDX", dir);
        std::string dbf = dir.file("VNPB.DBF"), cdx = dir.file("VNPB.CDX");
        Table other;
        if (c.otherUser)
            other.open(dbf, OpenMode::Shared);
        Bytes damaged = xbtest::ReadBytes(cdx);
        std::memset(damaged.data(), 0xEE, 1024); // the file header and tag directory
        xbtest::WriteBytes(cdx, damaged);
        struct stat before
        { };
        // Taken after the damage is written, so a later change of inode can only come from the
        // opens that follow.
        ASSERT_EQ(stat(cdx.c_str(), &before), 0);

        Table t;
        t.open(dbf, OpenMode::Shared);
        // True in both cases, for different reasons: alone, the unreadable file is removed and the
        // table is left without tags; beside another user, the file stays but is not used.
        EXPECT_FALSE(t.hasIndex());
        int live = 0;
        for (bool ok = t.first(); ok; ok = t.next())
            ++live;
        EXPECT_EQ(live, 7);
        if (c.otherUser) {
            EXPECT_NE(t.indexProblem().find("\"VNPB.CDX\" is damaged"), std::string::npos)
                    << t.indexProblem();
            EXPECT_NE(t.indexProblem().find("Other users have the table open"), std::string::npos);
            struct stat after
            { };
            ASSERT_EQ(stat(cdx.c_str(), &after), 0);
            // The same inode and the same bytes together show that the file was neither swapped
            // for a new one nor rewritten in place.
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(xbtest::ReadBytes(cdx), damaged);
            EXPECT_THROW(t.createTags({ { "NAME", "NAME", false, ".not. deleted()" } }), Error);
            EXPECT_EQ(xbtest::ReadBytes(cdx), damaged);
            t.close();
            other.close();
            // The last user gone, the next open replaces it.
            t.open(dbf, OpenMode::Shared);
            EXPECT_EQ(t.indexProblem(), "");
        }
        // Both cases meet here with the damaged file gone, so createTags can start a new index.
        EXPECT_FALSE(t.hasIndex());
        EXPECT_FALSE(std::ifstream(cdx).good());
        t.createTags({ { "NAME", "NAME", false, ".not. deleted()" } });
        EXPECT_TRUE(t.verifyIndex());
    }
}
