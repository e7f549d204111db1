/*
 * Serves bytes from a file on disk through one buffer, with positions kept in 64 bits. The reading
 * methods copy from the buffer and call fill() when it is used up; seek() either moves inside the
 * buffer or empties it at the new place. The file position of the next byte is the buffer's start
 * plus the place in the buffer, and everything else relies on that sum.
 */
#include "imagefile.h"

#include "faxerrors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

// 64-bit file positions on every platform (long is 32 bits on Windows).
int seekTo(std::FILE *file, std::uint64_t position)
{
#ifdef _WIN32
    return _fseeki64(file, static_cast<__int64>(position), SEEK_SET);
#else
    return std::fseek(file, static_cast<long>(position), SEEK_SET);
#endif
}

[[noreturn]] void throwIoError(int errnoValue)
{
    RaiseFaxError(IoErrorCode(errnoValue, false));
    throw EInOutError(FaxError::DiskRead); // not reached: IoErrorCode is always negative
}

} // namespace

ImageFile::ImageFile(const std::string &fileName)
{
    // Cleared so that a failed open which leaves errno unset is reported as ENOENT, not as some
    // earlier error.
    errno = 0;
    m_file = std::fopen(fileName.c_str(), "rb");
    if (!m_file)
        throwIoError(errno ? errno : ENOENT);
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(std::filesystem::path(fileName), error);
    if (error) {
        // The destructor does not run for a constructor that throws, so the file is closed here.
        std::fclose(m_file);
        throwIoError(error.value());
    }
    m_size = size;
}

ImageFile::~ImageFile()
{
    std::fclose(m_file);
}

void ImageFile::seek(std::uint64_t position)
{
    if (position > m_size)
        throw EInOutError(FaxError::ReadPastEnd);
    // The upper bound is included: a position just behind the buffered bytes leaves the buffer
    // used up, and the next read fills from there.
    if (position >= m_bufferStart && position <= m_bufferStart + m_bufferLength) {
        m_bufferPos = static_cast<std::size_t>(position - m_bufferStart);
        return;
    }
    if (seekTo(m_file, position) != 0)
        throwIoError(errno);
    m_bufferStart = position;
    m_bufferPos = 0;
    m_bufferLength = 0;
}

bool ImageFile::fill()
{
    // With an empty buffer this is the position seek() has set; otherwise it is the byte after the
    // buffered block.
    const std::uint64_t next = m_bufferStart + m_bufferLength;
    if (next >= m_size)
        return false;
    if (seekTo(m_file, next) != 0)
        throwIoError(errno);
    m_bufferStart = next;
    m_bufferPos = 0;
    m_bufferLength = std::fread(m_buffer, 1, sizeof m_buffer, m_file);
    if (m_bufferLength == 0) {
        if (std::ferror(m_file))
            throw EInOutError(FaxError::DiskRead);
        return false;
    }
    return true;
}

std::size_t ImageFile::readSome(void *data, std::size_t count)
{
    auto *out = static_cast<unsigned char *>(data);
    std::size_t done = 0;
    while (done < count) {
        if (m_bufferPos == m_bufferLength && !fill())
            break;
        const std::size_t chunk = std::min(count - done, m_bufferLength - m_bufferPos);
        std::memcpy(out + done, m_buffer + m_bufferPos, chunk);
        m_bufferPos += chunk;
        done += chunk;
    }
    return done;
}

void ImageFile::read(void *data, std::size_t count)
{
    if (readSome(data, count) != count)
        throw EInOutError(FaxError::ReadPastEnd);
}

std::uint8_t ImageFile::readByte()
{
    if (m_bufferPos == m_bufferLength && !fill())
        throw EInOutError(FaxError::ReadPastEnd);
    return m_buffer[m_bufferPos++];
}
