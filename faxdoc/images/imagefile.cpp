#include "imagefile.h"

#include "faxerrors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

[[noreturn]] void throwIoError(int errnoValue)
{
    RaiseFaxError(IoErrorCode(errnoValue, false));
    throw EInOutError(FaxError::DiskRead); // not reached: IoErrorCode is always negative
}

} // namespace

ImageFile::ImageFile(const std::string &fileName)
{
    errno = 0;
    m_file = std::fopen(fileName.c_str(), "rb");
    if (!m_file)
        throwIoError(errno ? errno : ENOENT);
    if (std::fseek(m_file, 0, SEEK_END) != 0) {
        const int error = errno;
        std::fclose(m_file);
        throwIoError(error);
    }
    const long size = std::ftell(m_file);
    if (size < 0 || std::fseek(m_file, 0, SEEK_SET) != 0) {
        const int error = errno;
        std::fclose(m_file);
        throwIoError(error);
    }
    m_size = static_cast<std::uint64_t>(size);
}

ImageFile::~ImageFile()
{
    std::fclose(m_file);
}

void ImageFile::seek(std::uint64_t position)
{
    if (position > m_size)
        throw EInOutError(FaxError::ReadPastEnd);
    if (position >= m_bufferStart && position <= m_bufferStart + m_bufferLength) {
        m_bufferPos = static_cast<std::size_t>(position - m_bufferStart);
        return;
    }
    if (std::fseek(m_file, static_cast<long>(position), SEEK_SET) != 0)
        throwIoError(errno);
    m_bufferStart = position;
    m_bufferPos = 0;
    m_bufferLength = 0;
}

bool ImageFile::fill()
{
    const std::uint64_t next = m_bufferStart + m_bufferLength;
    if (next >= m_size)
        return false;
    if (std::fseek(m_file, static_cast<long>(next), SEEK_SET) != 0)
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
