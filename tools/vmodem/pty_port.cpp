#include "pty_port.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace vmodem {

namespace {

std::runtime_error systemError(const std::string &what)
{
    return std::runtime_error(what + ": " + std::strerror(errno));
}

// Output queued for a program that stopped reading is bounded; a real modem would drop it too.
constexpr size_t kMaxPendingOutput = 1 << 20;

} // namespace

PtyPort::PtyPort()
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ < 0)
        throw systemError("cannot create a pseudo-terminal");
    if (grantpt(master_) != 0 || unlockpt(master_) != 0) {
        auto error = systemError("cannot unlock the pseudo-terminal");
        close(master_);
        throw error;
    }
    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0) {
        auto error = systemError("cannot name the pseudo-terminal");
        close(master_);
        throw error;
    }
    slavePath_ = name;
    slave_ = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (slave_ < 0) {
        auto error = systemError("cannot open " + slavePath_);
        close(master_);
        throw error;
    }
    // Raw line: no echo, no CR/LF translation, 8 data bits. Programs normally set this themselves;
    // doing it here keeps programs that do not (cat, a terminal emulator) from mangling data.
    termios tio{};
    tcgetattr(slave_, &tio);
    cfmakeraw(&tio);
    cfsetspeed(&tio, B115200);
    tcsetattr(slave_, TCSANOW, &tio);

    inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ < 0
        || inotify_add_watch(inotify_, name, IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
        auto error = systemError("cannot watch " + slavePath_);
        close(slave_);
        close(master_);
        if (inotify_ >= 0)
            close(inotify_);
        throw error;
    }
}

PtyPort::~PtyPort()
{
    if (!linkPath_.empty())
        unlink(linkPath_.c_str());
    close(inotify_);
    close(slave_);
    close(master_);
}

size_t PtyPort::read(uint8_t *buffer, size_t maxBytes)
{
    ssize_t n = ::read(master_, buffer, maxBytes);
    return n > 0 ? size_t(n) : 0;
}

void PtyPort::write(const uint8_t *data, size_t length)
{
    if (!isOpenByProgram())
        return;
    if (pending_.size() + length > kMaxPendingOutput) {
        std::fprintf(stderr, "vnvmodem: the program on %s does not read; modem output dropped\n",
                     slavePath_.c_str());
        return;
    }
    pending_.insert(pending_.end(), data, data + length);
    flushOutput();
}

void PtyPort::flushOutput()
{
    uint8_t chunk[4096];
    while (!pending_.empty()) {
        size_t n = std::min(pending_.size(), sizeof chunk);
        std::copy(pending_.begin(), pending_.begin() + long(n), chunk);
        ssize_t written = ::write(master_, chunk, n);
        if (written <= 0)
            return; // the pty buffer is full: the rest goes when poll() says POLLOUT
        pending_.erase(pending_.begin(), pending_.begin() + written);
    }
}

PtyPort::OpenCloseEvents PtyPort::readOpenCloseEvents()
{
    OpenCloseEvents events;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        ssize_t n = ::read(inotify_, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (char *p = buffer; p < buffer + n;) {
            auto *event = reinterpret_cast<inotify_event *>(p);
            if ((event->mask & IN_OPEN) && openCount_++ == 0) {
                events.opened = true;
                discardStaleOutput();
            }
            if ((event->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) && openCount_ > 0
                && --openCount_ == 0) {
                events.closed = true;
                // Gone now, not only at the next open: a program may read before that open is seen.
                discardStaleOutput();
            }
            p += sizeof(inotify_event) + event->len;
        }
    }
    return events;
}

void PtyPort::discardStaleOutput()
{
    // What the modem said before the program opened the port (RING, late answers). The program's
    // own output is kept: it may already have sent its first command.
    pending_.clear();
    tcflush(slave_, TCIFLUSH);
}

void PtyPort::makeLink(const std::string &linkPath)
{
    struct stat info
    { };
    if (lstat(linkPath.c_str(), &info) == 0) {
        if (!S_ISLNK(info.st_mode))
            throw std::runtime_error(
                    linkPath + " exists and is not a symbolic link; choose another --link path");
        unlink(linkPath.c_str()); // a link left by an earlier run that was killed
    }
    if (symlink(slavePath_.c_str(), linkPath.c_str()) != 0)
        throw systemError("cannot create the link " + linkPath);
    linkPath_ = linkPath;
}

} // namespace vmodem
