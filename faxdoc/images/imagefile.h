#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Read-only input for the image readers: a file read through an 8192-byte buffer, opened
// read-only and shared. Errors throw the exceptions of faxerrors.h: opening and reading failures
// as EInOutError with the run-time I/O error; a read that needs bytes beyond the end of the file
// as EInOutError(FaxError::ReadPastEnd).
class ImageFile
{
public:
    explicit ImageFile(const std::string &fileName);
    ~ImageFile();
    ImageFile(const ImageFile &) = delete;
    ImageFile &operator=(const ImageFile &) = delete;

    std::uint64_t size() const { return m_size; }
    std::uint64_t position() const { return m_bufferStart + m_bufferPos; }
    bool atEnd() const { return position() >= m_size; }

    // Moves to an absolute position; a position beyond the end is a read past the end.
    void seek(std::uint64_t position);
    // Reads exactly `count` bytes, or throws ReadPastEnd when the file ends first.
    void read(void *data, std::size_t count);
    // Reads up to `count` bytes and returns how many were read (fewer only at the end).
    std::size_t readSome(void *data, std::size_t count);
    std::uint8_t readByte();

private:
    bool fill();

    std::FILE *m_file = nullptr;
    std::uint64_t m_size = 0;
    std::uint64_t m_bufferStart = 0; // file position of m_buffer[0]
    std::size_t m_bufferPos = 0;
    std::size_t m_bufferLength = 0;
    unsigned char m_buffer[8192];
};
