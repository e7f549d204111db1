// A pseudo-terminal that stands in for a modem's serial port.
//
// The slave side is what a fax program opens (its path is printed for the user). We keep our own
// slave descriptor open so that the raw line settings survive between the program's sessions, and
// watch the slave device with inotify to learn when a program opens or closes the port: an open
// discards stale modem output, the last close counts as dropping DTR.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace vmodem {

class PtyPort
{
public:
    PtyPort(); // throws std::runtime_error with the reason when no pty can be made
    ~PtyPort();
    PtyPort(const PtyPort &) = delete;
    PtyPort &operator=(const PtyPort &) = delete;

    const std::string &path() const { return slavePath_; }

    // Descriptors for poll(): the master carries the data, the inotify descriptor the opens/closes.
    int masterFd() const { return master_; }
    int watchFd() const { return inotify_; }

    // Reads at most maxBytes of what the program wrote; returns the count (0 when nothing waits).
    size_t read(uint8_t *buffer, size_t maxBytes);

    // Queues bytes for the program. Nothing is kept while no program has the port open, so a
    // program that opens the port later does not read answers meant for an earlier one.
    void write(const uint8_t *data, size_t length);
    void write(const std::string &text)
    {
        write(reinterpret_cast<const uint8_t *>(text.data()), text.size());
    }
    bool hasPendingOutput() const { return !pending_.empty(); }
    void flushOutput(); // writes what the master takes without blocking

    // Reads the open/close notifications: whether the last program closed the port, whether a
    // program opened a closed port (both can happen between two calls; isOpenByProgram() tells
    // the outcome). Read these before the data, so that stale output is discarded before a
    // program's first command is answered.
    struct OpenCloseEvents
    {
        bool closed = false;
        bool opened = false;
    };
    OpenCloseEvents readOpenCloseEvents();
    bool isOpenByProgram() const { return openCount_ > 0; }

    // Makes a symbolic link to the slave so the user can name a stable path; removed on
    // destruction.
    void makeLink(const std::string &linkPath);

private:
    void discardStaleOutput();

    int master_ = -1;
    int slave_ = -1;
    int inotify_ = -1;
    int openCount_ = 0;
    std::string slavePath_;
    std::string linkPath_;
    std::deque<uint8_t> pending_;
};

} // namespace vmodem
