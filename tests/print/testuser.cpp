#include "testuser.h"

#include <chrono>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string shellQuoted(const std::string &text)
{
    std::string result = "'";
    for (char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

// useradd and userdel wait for nobody: another test changing the user list makes them fail.
bool runRetried(const std::string &command)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (faxtest::run(command + " >/dev/null 2>&1") == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

} // namespace

TestUser::TestUser()
{
    if (geteuid() != 0) {
        m_error = "only root can make a test user";
        return;
    }
    for (const char *program : { "/usr/sbin/useradd", "/usr/sbin/userdel", "/usr/sbin/runuser" })
        if (access(program, X_OK) != 0) {
            m_error = std::string(program) + " is missing";
            return;
        }
    // The temporary folder is made owner only; the user must reach its home inside.
    fs::permissions(m_dir.path(""),
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                            | fs::perms::others_read | fs::perms::others_exec);
    fs::create_directory(m_dir.path("shared"));
    m_name = "vntest" + std::to_string(getpid());
    m_home = m_dir.path("home");
    // A user of this name is left over from a test that was killed: its process is gone.
    if (getpwnam(m_name.c_str()))
        runRetried("/usr/sbin/userdel " + m_name);
    if (!runRetried("/usr/sbin/useradd -M -U -s /usr/sbin/nologin -c 'Varnelion test' -d "
                    + shellQuoted(m_home) + " " + m_name)) {
        m_error = "useradd " + m_name + " failed";
        return;
    }
    m_made = true;
    const passwd *user = getpwnam(m_name.c_str());
    if (!user) {
        m_error = "the new user " + m_name + " cannot be looked up";
        return;
    }
    m_uid = user->pw_uid;
    m_gid = user->pw_gid;
    fs::create_directory(m_home);
    if (chown(m_home.c_str(), m_uid, m_gid) != 0) {
        m_error = "cannot give " + m_home + " to " + m_name;
        return;
    }
    fs::permissions(m_home, fs::perms::owner_all);
}

TestUser::~TestUser()
{
    // A program the user still runs (one a failed test left behind) keeps userdel from its
    // work until it is forced.
    if (m_made && !runRetried("/usr/sbin/userdel " + m_name))
        faxtest::run("/usr/sbin/userdel -f " + m_name + " >/dev/null 2>&1");
}

std::string TestUser::CommandAs(const std::string &user, const std::string &command)
{
    return "/usr/sbin/runuser -u " + user + " -- sh -c " + shellQuoted(command);
}

uid_t OwnerOf(const std::filesystem::path &path)
{
    struct stat status = {};
    return lstat(path.c_str(), &status) == 0 ? status.st_uid : uid_t(-1);
}
