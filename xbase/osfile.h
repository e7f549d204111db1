#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace xbase {

// A file opened for reading and writing, with the share-mode and byte-range locks that
// FoxPro-compatible engines use. Byte-range locks belong to this open file (not to the process),
// so two tables open on one file in the same process exclude each other like two processes do.
class OsFile
{
public:
    OsFile() = default;
    ~OsFile();
    OsFile(const OsFile &) = delete;
    OsFile &operator=(const OsFile &) = delete;
    OsFile(OsFile &&other) noexcept;
    OsFile &operator=(OsFile &&other) noexcept;

    // Opens an existing file (readOnly: without write access). Throws Error when it cannot.
    void open(const std::string &path, bool readOnly = false);
    // Creates a new file; fails when it exists and mustBeNew is set, otherwise truncates it.
    void create(const std::string &path, bool mustBeNew);
    // Takes over an already open descriptor (used by tests and fuzzers).
    void adopt(int fd, const std::string &name);
    void close();
    // Gives the open file another name (replacing any file of that name atomically).
    void renameTo(const std::string &path);
    bool isOpen() const { return m_fd >= 0; }
    const std::string &path() const { return m_path; }

    // Reads up to n bytes at offset; returns the count read (short only at the end of the file).
    size_t readAt(uint64_t offset, void *buffer, size_t n) const;
    // Writes exactly n bytes at offset or throws.
    void writeAt(uint64_t offset, const void *data, size_t n);
    uint64_t size() const;
    void truncate(uint64_t size);
    void sync();

    // Share mode of the whole open: shared or exclusive, never waiting. False when another open
    // holds a conflicting mode.
    bool lockShareMode(bool exclusive);
    // A byte-range lock; wait = block until it is free. False when it is held elsewhere.
    bool lockRange(uint64_t offset, uint64_t length, bool exclusive, bool wait);
    void unlockRange(uint64_t offset, uint64_t length);

private:
    int m_fd = -1;
    std::string m_path;
};

bool FileExists(const std::string &path);
// Removes a file; true when it is gone afterwards.
bool RemoveFile(const std::string &path);
// Replaces target by source atomically.
void RenameFile(const std::string &source, const std::string &target);
// The file name without its folder.
std::string BaseName(const std::string &path);

} // namespace xbase
