/*
 * Collects small writes in a buffer and passes them to an unbuffered C file in larger blocks. The
 * file position counts only what has reached the file, so it and the buffered count together give
 * the logical position. Data still in the buffer reaches the file through a full buffer, seek() or
 * close(), not through the destructor or abort().
 */
#include "bufferedwriter.h"

#include "faxerrors.h"

#include <cerrno>
#include <climits>
#include <cstring>

BufferedFileWriter::~BufferedFileWriter()
{
    if (m_file)
        std::fclose(m_file);
}

int BufferedFileWriter::create(const std::string &fileName)
{
    if (m_file)
        return FaxError::AccessDenied;
    if (fileName.empty())
        return FaxError::FileNotFound;
    errno = 0;
    m_file = std::fopen(fileName.c_str(), "wb");
    if (!m_file)
        return IoErrorCode(errno, true);
    // The class buffers by itself, so the C library's own buffer is turned off.
    std::setvbuf(m_file, nullptr, _IONBF, 0);
    m_fileName = fileName;
    m_filePosition = 0;
    m_used = 0;
    return 0;
}

int BufferedFileWriter::writeDirect(const void *data, std::size_t count)
{
    if (count == 0)
        return 0;
    errno = 0;
    if (std::fwrite(data, 1, count, m_file) != count)
        return IoErrorCode(errno, true);
    m_filePosition += count;
    return 0;
}

int BufferedFileWriter::flush()
{
    const int rc = writeDirect(m_buffer.data(), m_used);
    // The buffer is emptied even when the write failed, so the same bytes are not tried again.
    m_used = 0;
    return rc;
}

int BufferedFileWriter::write(const void *data, std::size_t count)
{
    if (!m_file)
        return FaxError::FileNotOpen;
    if (count == 0)
        return 0;
    const auto *bytes = static_cast<const std::uint8_t *>(data);
    // Strictly less, so the buffer is never left full. With 4000 bytes held, 5000 more take the
    // long way: 96 fill the buffer, 4096 go straight to the file and 808 stay behind.
    if (count + m_used < kBufferSize) {
        std::memcpy(m_buffer.data() + m_used, bytes, count);
        m_used += count;
        return 0;
    }
    const std::size_t topUp = kBufferSize - m_used;
    std::memcpy(m_buffer.data() + m_used, bytes, topUp);
    m_used = kBufferSize;
    if (const int rc = flush())
        return rc;
    bytes += topUp;
    count -= topUp;
    const std::size_t whole = count / kBufferSize * kBufferSize;
    if (const int rc = writeDirect(bytes, whole))
        return rc;
    std::memcpy(m_buffer.data(), bytes + whole, count - whole);
    m_used = count - whole;
    return 0;
}

int BufferedFileWriter::seek(std::uint64_t position)
{
    if (!m_file)
        return FaxError::FileNotOpen;
    if (const int rc = flush())
        return rc;
    errno = 0;
    if (position > static_cast<std::uint64_t>(LONG_MAX)
        || std::fseek(m_file, static_cast<long>(position), SEEK_SET) != 0)
        return IoErrorCode(errno, true);
    m_filePosition = position;
    return 0;
}

int BufferedFileWriter::close()
{
    if (!m_file)
        return 0;
    int rc = flush();
    errno = 0;
    if (std::fclose(m_file) != 0 && rc == 0)
        rc = IoErrorCode(errno, true);
    // Cleared whatever fclose() returned, because the stream is gone even after a failure.
    m_file = nullptr;
    if (rc != 0)
        std::remove(m_fileName.c_str());
    return rc;
}

void BufferedFileWriter::abort()
{
    if (!m_file)
        return;
    std::fclose(m_file);
    m_file = nullptr;
    std::remove(m_fileName.c_str());
}
