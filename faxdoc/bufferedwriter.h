#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

// A file opened for writing (created or truncated) behind a 4096-byte buffer. Every operation
// returns 0 or the negative run-time I/O error (faxerrors.h).
class BufferedFileWriter
{
public:
    static constexpr std::size_t kBufferSize = 4096;

    BufferedFileWriter() = default;
    ~BufferedFileWriter();
    BufferedFileWriter(const BufferedFileWriter &) = delete;
    BufferedFileWriter &operator=(const BufferedFileWriter &) = delete;

    int create(const std::string &fileName);
    int write(const void *data, std::size_t count);
    // Flushes, then moves the file position.
    int seek(std::uint64_t position);
    // The file position plus the buffered bytes.
    std::uint64_t position() const { return m_filePosition + m_used; }
    // Flushes and closes; a file that cannot be closed cleanly is deleted.
    int close();
    // Closes and deletes the file.
    void abort();
    bool isOpen() const { return m_file != nullptr; }
    const std::string &fileName() const { return m_fileName; }

private:
    int flush();
    int writeDirect(const void *data, std::size_t count);

    std::FILE *m_file = nullptr;
    std::string m_fileName;
    std::uint64_t m_filePosition = 0;
    std::size_t m_used = 0;
    std::array<std::uint8_t, kBufferSize> m_buffer{};
};
