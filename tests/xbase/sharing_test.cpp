// Shared and exclusive opens across processes, and tables that survive a process killed while
// it posts.
#include "testutil.h"

#include "xbase/error.h"
#include "xbase/table.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <map>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

using namespace xbase;

namespace {

const std::vector<FieldDef> kFields = { { "NAME", 'C', 35, 0 }, { "PHONE", 'C', 25, 0 } };
// Both tags carry the condition .not. deleted(), so deleting a record concerns the index as well
// as the record itself.
const std::vector<TagDef> kTags = { { "NAME", "NAME", false, ".not. deleted()" },
                                    { "UPHONE", "UPPER(PHONE)", true, ".not. deleted()" } };

// Creates the table, then opens it to add the tags. The local Table is destroyed on return, so the
// caller can open the path in any mode, exclusive included.
std::string MakePhoneBook(const xbtest::TempDir &dir)
{
    std::string path = dir.file("VNPB.DBF");
    Table::create(path, kFields);
    Table t;
    t.open(path);
    t.createTags(kTags);
    return path;
}

// Runs body in a child process; returns its exit status (0 = body returned true).
template <typename Body>
pid_t Spawn(Body body)
{
    pid_t pid = fork();
    if (pid == 0) {
        bool ok = false;
        // An exception must not leave the child's body, or the child would unwind into the test
        // runner and carry on as a second copy of it. It is printed and becomes exit status 1.
        try {
            ok = body();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "child: %s\n", e.what());
        }
        // _exit skips destructors and exit handlers. The child holds a copy of the parent's
        // TempDir, and running its destructor would delete the folder the parent is still using.
        _exit(ok ? 0 : 1);
    }
    return pid;
}

// Follows the shell's convention: a normal exit gives its own status, death by a signal gives 128
// plus the signal number, so SIGKILL (9) reads as 137.
int WaitFor(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The refusal has to be an Error of kind Locked whose text names the table's file. An exception of
// another type leaves this function and fails the test.
void ExpectLocked(const std::string &path, OpenMode mode)
{
    Table t;
    try {
        t.open(path, mode);
        ADD_FAILURE() << "second open succeeded";
    } catch (const Error &e) {
        EXPECT_EQ(e.kind(), Error::Kind::Locked);
        EXPECT_NE(std::string(e.what()).find("VNPB.DBF"), std::string::npos) << e.what();
    }
}

} // namespace

TEST(Sharing, ExclusiveOpenExcludesEveryOtherOpen)
{
    xbtest::TempDir dir;
    std::string path = MakePhoneBook(dir);
    {
        Table holder;
        holder.open(path, OpenMode::Exclusive);
        // These opens come from the same process as the holder, so a lock that conflicts only
        // between processes would not be enough.
        ExpectLocked(path, OpenMode::Exclusive);
        ExpectLocked(path, OpenMode::Shared);
        // The same check from a second process. The child returns true only for a Locked error; a
        // successful open or another kind of Error gives exit status 1.
        pid_t child = Spawn([&] {
            Table t;
            try {
                t.open(path, OpenMode::Shared);
            } catch (const Error &e) {
                return e.kind() == Error::Kind::Locked;
            }
            return false;
        });
        EXPECT_EQ(WaitFor(child), 0) << "another process opened a table held exclusively";
    }
    {
        Table shared;
        shared.open(path, OpenMode::Shared);
        ExpectLocked(path, OpenMode::Exclusive);
        Table second;
        EXPECT_NO_THROW(second.open(path, OpenMode::Shared));
    }
    // Both earlier scopes have ended, so this also shows that destroying a Table gives up its
    // locks, shared and exclusive alike.
    Table again;
    EXPECT_NO_THROW(again.open(path, OpenMode::Exclusive));
}

TEST(Sharing, TwoProcessesAppendAndEditWithoutLosingRecords)
{
    xbtest::TempDir dir;
    std::string path = MakePhoneBook(dir);
    const int perProcess = 400;
    auto worker = [&](char who) {
        // Captures by copy, because who is a parameter of the outer lambda and is gone by the time
        // Spawn runs the body.
        return [=] {
            Table t;
            t.open(path, OpenMode::Shared);
            std::vector<uint32_t> mine;
            for (int i = 0; i < perProcess; ++i) {
                t.append();
                t.setFieldText("NAME", std::string(1, who) + " new " + std::to_string(i));
                t.setFieldText("PHONE", std::string(1, who) + "-" + std::to_string(i));
                t.post();
                mine.push_back(t.recNo());
                // Runs for i = 0, 3, 6 and so on. mine already holds i + 1 entries, so index i / 2
                // is in range: i = 9 edits the fifth record. Each process edits only its own
                // records, and PHONE stays as appended, which lets the final count recognise each
                // record.
                if (i % 3 == 0) { // change the key of one of our earlier records
                    uint32_t rec = mine[size_t(i) / 2];
                    if (!t.goTo(rec))
                        return false;
                    t.edit();
                    t.setFieldText("NAME", std::string(1, who) + " edited " + std::to_string(i));
                    t.post();
                }
            }
            return true;
        };
    };
    // Both children are started before either is waited for, so their appends and edits overlap.
    pid_t a = Spawn(worker('A'));
    pid_t b = Spawn(worker('B'));
    EXPECT_EQ(WaitFor(a), 0);
    EXPECT_EQ(WaitFor(b), 0);

    Table t;
    t.open(path, OpenMode::Shared);
    EXPECT_EQ(t.recordCount(), uint32_t(2 * perProcess));
    std::string problem;
    EXPECT_TRUE(t.verifyIndex(&problem)) << problem;
    std::map<std::string, int> phones;
    for (bool ok = t.first(); ok; ok = t.next())
        ++phones[t.fieldText("PHONE")];
    // Has to come before the loop below, because looking up a missing phone with [] would add it.
    // With 800 distinct phones and each seen once, no record was lost, doubled or overwritten.
    EXPECT_EQ(phones.size(), size_t(2 * perProcess));
    for (char who : { 'A', 'B' })
        for (int i = 0; i < perProcess; ++i)
            EXPECT_EQ(phones[std::string(1, who) + "-" + std::to_string(i)], 1);
}

// Another xBase program appending the way FoxPro and Harbour do in shared mode (the file
// extended under the append lock, the header's count written late): its records show at once,
// and the two programs never write over each other's records.
TEST(Sharing, AppendsBesideAProgramThatWritesTheCountLate)
{
    xbtest::TempDir dir;
    std::string path = MakePhoneBook(dir);
    // The helper script is found from VN_SOURCE_DIR, or from the current folder when that is not
    // set.
    std::string helper =
            std::string(std::getenv("VN_SOURCE_DIR") ? std::getenv("VN_SOURCE_DIR") : ".")
            + "/tests/xbase/foreign_append.py";
    // execl replaces the child with the Python helper and returns only on failure, so reaching
    // return false means the helper did not start. The last argument is cast because a variadic
    // call needs a null of pointer type to end the list.
    auto foreign = [&](int count, const std::string &prefix, int headerEvery) {
        return Spawn([=] {
            execl("/usr/bin/python3", "python3", helper.c_str(), path.c_str(),
                  std::to_string(count).c_str(), prefix.c_str(),
                  std::to_string(headerEvery).c_str(), static_cast<char *>(nullptr));
            return false;
        });
    };
    auto appendOurs = [](Table &t, const std::string &name) {
        t.append();
        t.setFieldText("NAME", name);
        t.post();
    };

    // One step at a time: the other program's records, never counted in the header.
    Table t;
    // t stays open through all the steps up to the close below, so it has to notice records that
    // were added after it was opened.
    t.open(path, OpenMode::Shared);
    ASSERT_EQ(WaitFor(foreign(3, "early", 0)), 0);
    EXPECT_TRUE(t.first());
    EXPECT_EQ(t.recordCount(), 3u);
    appendOurs(t, "first of ours");
    EXPECT_EQ(t.recNo(), 4u);
    ASSERT_EQ(WaitFor(foreign(2, "later", 0)), 0);
    appendOurs(t, "second of ours");
    // Three early records, one of ours and two later ones make six, so this one must be the
    // seventh. A lower number would mean it had overwritten one of theirs.
    EXPECT_EQ(t.recNo(), 7u);
    const char *expected[] = { "early0", "early1", "early2",        "first of ours",
                               "later0", "later1", "second of ours" };
    for (uint32_t rec = 1; rec <= 7; ++rec)
        EXPECT_TRUE(t.goTo(rec) && t.fieldText("NAME") == expected[rec - 1]) << "record " << rec;

    // Both at once.
    const int perProgram = 1000;
    uint64_t sizeBefore = std::filesystem::file_size(path);
    pid_t other = foreign(perProgram, "foreign ", 10);
    // Ours starts once the other program has begun, so that the two really run side by side.
    int status = 0;
    bool ended = false;
    // waitpid with WNOHANG gives 0 while the helper runs, and then the loop sleeps a millisecond.
    // Any other result ends the loop, and the assertion below stops the test before it would wait
    // again for a child already collected.
    while (!ended && std::filesystem::file_size(path) == sizeBefore)
        ended = waitpid(other, &status, WNOHANG) != 0 || usleep(1000) != 0;
    ASSERT_FALSE(ended) << "the other program ended before appending";
    for (int i = 0; i < perProgram; ++i)
        appendOurs(t, "ours " + std::to_string(i));
    ASSERT_EQ(WaitFor(other), 0);
    t.close();

    // Opening exclusively proves that nobody else still holds the table, and reads it afresh: 7
    // earlier records plus 1000 from each program make 2007.
    t.open(path, OpenMode::Exclusive);
    EXPECT_EQ(t.recordCount(), uint32_t(7 + 2 * perProgram));
    std::string problem;
    EXPECT_TRUE(t.verifyIndex(&problem)) << problem;
    std::map<std::string, int> names;
    for (bool ok = t.first(); ok; ok = t.next())
        ++names[t.fieldText("NAME")];
    for (const char *prefix : { "foreign ", "ours " })
        for (int i = 0; i < perProgram; ++i)
            EXPECT_EQ(names[prefix + std::to_string(i)], 1) << prefix << i;
}

TEST(Sharing, SharedUsersSeeEachOthersChanges)
{
    xbtest::TempDir dir;
    std::string path = MakePhoneBook(dir);
    Table vn, picker;
    vn.open(path, OpenMode::Shared);
    picker.open(path, OpenMode::Shared);
    picker.setOrder("NAME");
    // Asking for the count while the table is empty matters: if picker kept this result, the later
    // checks would still see no records.
    EXPECT_EQ(picker.visibleCount(), 0u);
    vn.append();
    vn.setFieldText("NAME", "bob");
    vn.post();
    vn.append();
    vn.setFieldText("NAME", "Adam");
    vn.post();
    ASSERT_TRUE(picker.first());
    // Adam was appended second but comes first by key, so picker is following the NAME tag and not
    // the record order.
    EXPECT_EQ(picker.fieldText("NAME"), "Adam");
    EXPECT_EQ(picker.visibleCount(), 2u);
    // One user holds a record in an edit; the other cannot edit it meanwhile.
    vn.edit();
    // post() left vn on the record it wrote, Adam's, and vn now holds that one in its edit.
    ASSERT_TRUE(picker.goTo(vn.recNo()));
    EXPECT_THROW(picker.edit(), Error);
    vn.cancel();
    // The cancel gives the record up, so the same call that threw above now has to succeed.
    EXPECT_NO_THROW(picker.edit());
    picker.setFieldText("NAME", "Carol");
    picker.post();
    ASSERT_TRUE(vn.goTo(picker.recNo()));
    EXPECT_EQ(vn.fieldText("NAME"), "Carol");
}

// All six rounds use one table, so each starts from what the previous kill left. Even rounds open
// it exclusively, odd rounds shared. The child reports finished posts through a pipe, and after
// the kill the parent checks that no reported post is missing.
TEST(Sharing, KilledWhilePostingLeavesAConsistentTable)
{
    xbtest::TempDir dir;
    std::string path = MakePhoneBook(dir);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        bool shared = round % 2 == 1;
        // In shared rounds another user has the table open all along and carries on after
        // the kill: its next post must find and mend what the killed process left.
        std::unique_ptr<Table> other;
        if (shared) {
            other = std::make_unique<Table>();
            other->open(path, OpenMode::Shared);
        }
        pid_t child = Spawn([&] {
            close(fds[0]);
            Table t;
            t.open(path, shared ? OpenMode::Shared : OpenMode::Exclusive);
            for (uint32_t version = 1;; ++version) {
                t.append();
                t.setFieldText("NAME", "v" + std::to_string(version));
                t.setFieldText("PHONE", "append " + std::to_string(version));
                t.post();
                uint32_t appended = t.recNo();
                // Multiplication and remainder run left to right, and adding 1 keeps the result
                // within 1 to appended. Version 5 with 12 records: 39595 % 12 = 7, so record 8.
                // The multiplication may wrap around without leaving that range.
                uint32_t edited = 1 + version * 7919 % appended;
                if (!t.goTo(edited))
                    return false;
                t.edit();
                t.setFieldText("NAME", "v" + std::to_string(version));
                t.post();
                // Reported only once both posts have returned.
                uint32_t report[3] = { appended, edited, version };
                // Twelve bytes are well below the size up to which a pipe write is atomic, so the
                // parent reads whole reports even though the child is killed at an arbitrary
                // moment.
                if (write(fds[1], report, sizeof report) != sizeof report)
                    return false;
            }
        });
        // The parent must drop its own write end. Otherwise read() would never see the end of the
        // pipe if the child stopped early, and the test would hang.
        close(fds[1]);
        std::map<uint32_t, uint32_t> versionOf; // record -> least version it must hold
        uint32_t appendedMax = 0;
        // Kills after 50, 147, 244, 341, 438 and 535 reports, so the rounds stop at different
        // table sizes.
        int wanted = 50 + round * 97;
        uint32_t report[3];
        for (int i = 0; i < wanted && read(fds[0], report, sizeof report) == sizeof report; ++i) {
            appendedMax = std::max(appendedMax, report[0]);
            // A record may be reported more than once, so the highest version is kept. A first
            // lookup starts from 0.
            versionOf[report[0]] = std::max(versionOf[report[0]], report[2]);
            versionOf[report[1]] = std::max(versionOf[report[1]], report[2]);
        }
        kill(child, SIGKILL);
        // Waits until the child is really gone, so that its locks are released before the table is
        // opened again.
        WaitFor(child);
        close(fds[0]);
        if (other) {
            other->append();
            // "v0" keeps the form "v" plus a number, which the check at the end of the round
            // parses.
            other->setFieldText("NAME", "v0");
            other->setFieldText("PHONE", "other user");
            other->post();
            std::string problem;
            EXPECT_TRUE(other->verifyIndex(&problem)) << problem;
            // The other user has to let go of the table before the exclusive open below can
            // succeed.
            other.reset();
        }

        Table t;
        ASSERT_NO_THROW(t.open(path, OpenMode::Exclusive));
        std::string problem;
        EXPECT_TRUE(t.verifyIndex(&problem)) << problem;
        // At least, not exactly: the child may have finished further posts between its last report
        // that was read and the kill.
        EXPECT_GE(t.recordCount(), appendedMax);
        for (const auto &[rec, version] : versionOf) {
            ASSERT_TRUE(t.goTo(rec)) << rec;
            // Drops the leading "v", so "v12" gives 12. A newer version than the reported one is
            // fine; an older one means a finished post was lost.
            uint32_t onDisk = uint32_t(std::stoul(t.fieldText("NAME").substr(1)));
            EXPECT_GE(onDisk, version) << "record " << rec << " lost a post";
        }
    }
}
