#pragma once

#include "faxtestutil.h"

#include <filesystem>
#include <string>
#include <sys/types.h>

// A throw-away user of this computer, for tests of programs that act as the user who printed:
// made with useradd (its own group, no login shell, the home folder under a temporary folder),
// removed with userdel at the end. Only root can make one; error() says why there is none.
class TestUser
{
public:
    TestUser();
    ~TestUser();
    TestUser(const TestUser &) = delete;
    TestUser &operator=(const TestUser &) = delete;

    bool isValid() const { return m_error.empty(); }
    const std::string &error() const { return m_error; }

    const std::string &name() const { return m_name; }
    uid_t uid() const { return m_uid; }
    gid_t gid() const { return m_gid; }
    // Owner only, like a real home folder.
    const std::string &home() const { return m_home; }
    // A folder everyone may read, for documents the user prints and programs the user runs.
    std::string shared(const std::string &name) const { return m_dir.path("shared/" + name); }

    // The shell command line that runs command as the user (for faxtest::run, commandOutput).
    std::string command(const std::string &command) const { return CommandAs(m_name, command); }
    static std::string CommandAs(const std::string &user, const std::string &command);

private:
    faxtest::TempDir m_dir;
    std::string m_name;
    std::string m_home;
    std::string m_error;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    bool m_made = false;
};

// The owner of a file (of the link itself for a link); uid_t(-1) when there is no such file.
uid_t OwnerOf(const std::filesystem::path &path);
