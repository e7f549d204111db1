/*
 * Claims a serial device for this process by creating a lock file that holds its process id.
 * acquire() builds the file name, creates the file exclusively and, on a collision, reads the pid
 * inside to tell a living owner from a stale lock. release() deletes the file only if it still
 * carries our pid, and acquire() starts with it, so one object holds at most one lock.
 */
#include "faxengine/uucplock.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

std::string UucpLock::lockFileName(const std::string &devicePath)
{
    std::string name = devicePath;
    const std::string dev = "/dev/";
    if (name.compare(0, dev.size(), dev) == 0)
        name.erase(0, dev.size());
    for (char &c : name)
        if (c == '/')
            c = '_';
    return "LCK.." + name;
}

int UucpLock::readPid(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[32] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return 0;
    long pid = 0;
    bool ascii = true;
    // Padding and line feed are skipped, so "      1234" plus a line feed gives 1234. Any other
    // character ends the ASCII attempt.
    for (ssize_t i = 0; i < n && ascii; ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\n')
            continue;
        if (c < '0' || c > '9' || pid > 0x7fffffff / 10)
            ascii = false;
        else
            pid = pid * 10 + (c - '0');
    }
    if (ascii)
        return pid <= 0x7fffffff ? static_cast<int>(pid) : 0;
    if (n == 4) {
        // Old binary lock files store the pid as a native int.
        int binary = 0;
        std::memcpy(&binary, text, sizeof binary);
        return binary > 0 ? binary : 0;
    }
    return 0;
}

static bool ProcessAlive(int pid)
{
    if (pid <= 0)
        return false;
    // Signal 0 delivers nothing and only tests the pid. EPERM means the process exists but belongs
    // to another user, so it counts as alive.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

UucpLock::Result UucpLock::acquire(const std::string &folder, const std::string &devicePath)
{
    release();
    m_error.clear();
    m_ownerPid = 0;

    struct stat st
    { };
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return Result::NoLockFolder;

    std::string path = folder;
    if (path.empty() || path.back() != '/')
        path += '/';
    path += lockFileName(devicePath);

    char content[16];
    std::snprintf(content, sizeof content, "%10d\n", static_cast<int>(::getpid()));

    // Two rounds: the second follows the removal of a stale lock.
    for (int round = 0; round < 2; ++round) {
        // O_EXCL makes the creation itself the test: of two programs racing here one gets the file
        // and the other sees EEXIST.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            // Eleven bytes are the ten-character pid and the line feed, without the terminating
            // zero.
            const ssize_t written = ::write(fd, content, 11);
            ::close(fd);
            if (written != 11) {
                m_error = "short write to " + path;
                ::unlink(path.c_str());
                return Result::Failed;
            }
            m_path = path;
            return Result::Locked;
        }
        if (errno != EEXIST) {
            m_error = path + ": " + std::strerror(errno);
            return Result::Failed;
        }
        const int owner = readPid(path);
        if (owner > 0 && ProcessAlive(owner)) {
            m_ownerPid = owner;
            return Result::HeldByOther;
        }
        // Stale (dead owner) or unreadable lock: remove it and try again.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            m_error = path + ": " + std::strerror(errno);
            return Result::Failed;
        }
    }
    // m_ownerPid stays 0 on this path, because no living owner was read.
    m_error = path + ": lock taken by another program meanwhile";
    return Result::HeldByOther;
}

void UucpLock::release()
{
    if (m_path.empty())
        return;
    // Remove the file only while it is still ours.
    if (readPid(m_path) == static_cast<int>(::getpid()))
        ::unlink(m_path.c_str());
    m_path.clear();
}
