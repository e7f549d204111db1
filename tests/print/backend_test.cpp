// The CUPS backend run as CUPS runs it: the arguments job-id user title copies options [file],
// the job on standard input or in the file. (cups_test.cpp runs it under a real cupsd.)
#include "faxtestutil.h"
#include "testuser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <pwd.h>
#include <unistd.h>

using namespace faxtest;
namespace fs = std::filesystem;

namespace {

std::string readText(const std::string &path)
{
    std::ifstream in(path);
    return { std::istreambuf_iterator<char>(in), {} };
}

class BackendTest : public ::testing::Test
{
protected:
    int backend(const std::string &arguments, const std::string &environment = {})
    {
        return run(environment + " " VARNELION_BACKEND " " + arguments + " > '" + dir.path("out")
                   + "' 2> '" + dir.path("err") + "'");
    }
    TempDir dir;
};

TEST_F(BackendTest, ListsItsDevice)
{
    ASSERT_EQ(backend(""), 0);
    EXPECT_EQ(readText(dir.path("out")), "direct varnelion \"Varnelion Fax\" \"Varnelion Fax\"\n");
}

// Jobs it must not take are cancelled (exit 5: the queue goes on) with an error for the job log.
TEST_F(BackendTest, RefusesJobsItMustNotWrite)
{
    std::ofstream(dir.path("job.pdf")) << "%PDF-1.4\n";
    struct Case
    {
        const char *what, *arguments, *message;
    };
    const Case cases[] = {
        { "a user this computer does not know", "12 nosuchuser-vn title 1 ''", "unknown user" },
        { "a job of root", "12 root title 1 ''", "root" },
        { "a job number that is not a number", "../12 root title 1 ''", "number" },
        { "a user without a home folder", "12 nobody title 1 ''", "no home folder" },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(backend(std::string(c.arguments) + " '" + dir.path("job.pdf") + "'"), 5)
                << c.what;
        const std::string error = readText(dir.path("err"));
        EXPECT_EQ(error.rfind("ERROR: ", 0), 0u) << c.what << ": " << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

// The job lands complete in its owner's spool folder, owner only, and nothing is written as root;
// a job over the limit leaves nothing. As root (CI) the backend runs as CUPS runs it and takes on
// a throw-away user's identity; other users can only run it as themselves.
TEST_F(BackendTest, WritesTheJobIntoItsOwnersSpoolFolder)
{
    std::unique_ptr<TestUser> testUser;
    std::string userName, home;
    uid_t owner = getuid();
    if (getuid() == 0) {
        testUser = std::make_unique<TestUser>();
        ASSERT_TRUE(testUser->isValid()) << testUser->error();
        userName = testUser->name();
        home = testUser->home();
        owner = testUser->uid();
    } else {
        const passwd *me = getpwuid(getuid());
        ASSERT_NE(me, nullptr);
        userName = me->pw_name;
        home = me->pw_dir;
    }
    const fs::path spool = fs::path(home) / ".local/share/varnelion/print-spool";
    const std::string job = "%PDF-1.4\n" + std::string(100000, 'x');
    std::ofstream(dir.path("job.pdf")) << job;
    const std::string id = std::to_string(900000 + getpid() % 10000);
    ASSERT_EQ(backend(id + " " + userName + " t 1 '' < '" + dir.path("job.pdf") + "'"), 0)
            << readText(dir.path("err"));
    bool found = false;
    for (const auto &entry : fs::directory_iterator(spool)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("job-" + id + "-", 0) != 0)
            continue;
        found = true;
        EXPECT_EQ(entry.path().extension(), ".job");
        EXPECT_EQ(readText(entry.path().string()), job);
        EXPECT_EQ(OwnerOf(entry.path()), owner);
        EXPECT_EQ(fs::status(entry.path()).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        fs::remove(entry.path());
    }
    EXPECT_TRUE(found);
    // The folders it made belong to the user, and only the user can look in.
    for (fs::path folder = spool; folder != fs::path(home); folder = folder.parent_path()) {
        EXPECT_EQ(OwnerOf(folder), owner) << folder;
        EXPECT_EQ(fs::status(folder).permissions() & (fs::perms::group_all | fs::perms::others_all),
                  fs::perms::none)
                << folder;
    }
    if (testUser) {
        for (const auto &entry : fs::recursive_directory_iterator(home))
            EXPECT_EQ(OwnerOf(entry.path()), owner) << entry.path() << " written as root";
    }

    EXPECT_EQ(backend(id + " " + userName + " t 1 '' < '" + dir.path("job.pdf") + "'",
                      "VARNELION_SPOOL_LIMIT=50000"),
              5);
    for (const auto &entry : fs::directory_iterator(spool))
        EXPECT_NE(entry.path().filename().string().rfind("job-" + id + "-", 0), 0u) << entry.path();
}

} // namespace
