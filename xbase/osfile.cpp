/*
 * Wraps one POSIX file descriptor with positioned reads and writes, a share mode for the whole
 * file and byte-range locks. Opening, creating or adopting first closes what the object held, and
 * a move leaves the source with descriptor -1, so a descriptor has one owner. Reads and writes
 * carry their own offset and leave the file position alone. Failed opens, reads, writes and size
 * calls throw Error with the path and the system's reason, while the lock calls report failure by
 * returning false.
 */
#include "osfile.h"

#include "error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xbase {

namespace {

// Reads errno, so it has to be called before another library call can overwrite it.
std::string SystemError(const std::string &what, const std::string &path)
{
    return what + " \"" + path + "\": " + std::strerror(errno);
}

} // namespace

OsFile::~OsFile()
{
    close();
}

OsFile::OsFile(OsFile &&other) noexcept : m_fd(other.m_fd), m_path(std::move(other.m_path))
{
    other.m_fd = -1;
}

OsFile &OsFile::operator=(OsFile &&other) noexcept
{
    if (this != &other) {
        close();
        m_fd = other.m_fd;
        m_path = std::move(other.m_path);
        other.m_fd = -1;
    }
    return *this;
}

void OsFile::open(const std::string &path, bool readOnly)
{
    close();
    // The former file is already closed here, so a failed open leaves the object closed.
    int fd = ::open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0)
        throw Error(SystemError("Cannot open", path));
    m_fd = fd;
    m_path = path;
}

void OsFile::create(const std::string &path, bool mustBeNew)
{
    close();
    // O_EXCL makes the test for an existing file and the creation a single step.
    int flags = O_RDWR | O_CREAT | O_CLOEXEC | (mustBeNew ? O_EXCL : O_TRUNC);
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0)
        throw Error(SystemError("Cannot create", path));
    m_fd = fd;
    m_path = path;
}

void OsFile::adopt(int fd, const std::string &name)
{
    close();
    m_fd = fd;
    m_path = name;
}

void OsFile::renameTo(const std::string &path)
{
    // The descriptor follows the file and not its name, so it stays open and keeps its locks.
    RenameFile(m_path, path);
    m_path = path;
}

void OsFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

size_t OsFile::readAt(uint64_t offset, void *buffer, size_t n) const
{
    size_t done = 0;
    auto *out = static_cast<char *>(buffer);
    while (done < n) {
        // pread may return fewer bytes than asked, so the loop goes on from done; a result of 0
        // means the end of the file.
        ssize_t got = ::pread(m_fd, out + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw Error(SystemError("Cannot read", m_path));
        }
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    return done;
}

void OsFile::writeAt(uint64_t offset, const void *data, size_t n)
{
    size_t done = 0;
    const auto *in = static_cast<const char *>(data);
    while (done < n) {
        ssize_t put = ::pwrite(m_fd, in + done, n - done, static_cast<off_t>(offset + done));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            throw Error(SystemError("Cannot write", m_path));
        }
        done += static_cast<size_t>(put);
    }
}

uint64_t OsFile::size() const
{
    struct stat st
    { };
    if (::fstat(m_fd, &st) != 0)
        throw Error(SystemError("Cannot read the size of", m_path));
    return static_cast<uint64_t>(st.st_size);
}

void OsFile::truncate(uint64_t size)
{
    if (::ftruncate(m_fd, static_cast<off_t>(size)) != 0)
        throw Error(SystemError("Cannot change the size of", m_path));
}

void OsFile::sync()
{
    ::fsync(m_fd);
}

bool OsFile::lockShareMode(bool exclusive)
{
    // Calling flock again on the same descriptor converts the mode already held.
    while (::flock(m_fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

bool OsFile::lockRange(uint64_t offset, uint64_t length, bool exclusive, bool wait)
{
    // F_OFD locks require l_pid to be 0, which the empty initializer provides.
    struct flock fl
    { };
    fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    while (::fcntl(m_fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

void OsFile::unlockRange(uint64_t offset, uint64_t length)
{
    struct flock fl
    { };
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    ::fcntl(m_fd, F_OFD_SETLK, &fl);
}

bool FileExists(const std::string &path)
{
    struct stat st
    { };
    // A folder or device of that name counts as not existing.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool RemoveFile(const std::string &path)
{
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

void RenameFile(const std::string &source, const std::string &target)
{
    if (::rename(source.c_str(), target.c_str()) != 0)
        throw Error(SystemError("Cannot replace", target));
}

std::string BaseName(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    // A path without a slash is returned whole; one ending in a slash gives an empty name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace xbase
