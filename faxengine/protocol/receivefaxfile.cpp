/*
 * Builds an APF file page by page, with headers that are completed after the data. beginPage()
 * puts a provisional page header at the end of the file, write() adds and counts data, and
 * finishPage() goes back to fill in both headers. The two drop methods undo a page by cutting the
 * file at m_pagePosition, the start of the latest page. m_pageOpen decides which of these calls
 * have anything to do.
 */
#include "faxengine/protocol/receivefaxfile.h"

#include "faxengine/faxcodes.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Run-time I/O errors for a file that cannot be created.
int CreateErrorCode(const QFile &file)
{
    const QFileInfo info(file.fileName());
    // Only a missing folder is told apart; whatever else stopped the open counts as access denied.
    if (!info.absoluteDir().exists())
        return FaxError::PathNotFound;
    return FaxError::AccessDenied;
}

} // namespace

void ReceiveFaxFile::setHeaderFields(const QString &senderId)
{
    // The field has a fixed length: a longer id is cut and a shorter one is filled up with blanks.
    QByteArray id = senderId.toLatin1().left(static_cast<qsizetype>(kApfSenderIdLength));
    id.append(QByteArray(static_cast<qsizetype>(kApfSenderIdLength) - id.size(), ' '));
    m_header.setSenderId(std::string_view(id.constData(), static_cast<size_t>(id.size())));
    // Taken anew at each call, so finishing or dropping a page also moves the time in the file
    // header.
    m_header.setDateTime(DosDateTimeNow());
}

int ReceiveFaxFile::create(const QString &name, const QString &senderId)
{
    // QFile must not be given a new name while it is open.
    close();
    m_file.setFileName(name);
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Truncate))
        return CreateErrorCode(m_file);
    m_header = ApfFileHeader::blank();
    setHeaderFields(senderId);
    m_pageOpen = false;
    return writeAll(m_header.bytes.data(), static_cast<qint64>(m_header.bytes.size()));
}

int ReceiveFaxFile::beginPage(bool fine, bool wide, bool twoD)
{
    if (!m_file.isOpen())
        return FaxError::FileNotOpen;
    m_page = ApfPageHeader();
    m_page.setFlags(static_cast<std::uint16_t>((fine ? apfFine : 0) | (wide ? apfWide : 0)
                                               | (twoD ? apfReceivedTwoD : 0)));
    m_pagePosition = m_file.size();
    // Counts image data only; the page header is not part of the length.
    m_pageBytes = 0;
    if (!m_file.seek(m_pagePosition))
        return FaxError::DeviceWrite;
    // Set before the header is written, so that dropPage() can also cut off a header written only
    // in part.
    m_pageOpen = true;
    return writeAll(m_page.bytes.data(), static_cast<qint64>(m_page.bytes.size()));
}

int ReceiveFaxFile::write(const char *data, qint64 size)
{
    if (!m_pageOpen)
        return FaxError::FileNotOpen;
    const int rc = writeAll(data, size);
    if (rc == 0)
        m_pageBytes += size;
    return rc;
}

int ReceiveFaxFile::finishPage(const QString &senderId, bool cutOff)
{
    if (!m_pageOpen)
        return 0;
    // Cleared before anything can fail, so that a second call cannot count the page twice.
    m_pageOpen = false;
    if (cutOff)
        m_page.setFlags(static_cast<std::uint16_t>(m_page.flags() | apfCutOff));
    m_header.setPageCount(static_cast<std::uint16_t>(m_header.pageCount() + 1));
    setHeaderFields(senderId);
    m_page.setImageLength(static_cast<std::uint32_t>(m_pageBytes));
    const qint64 end = m_file.size();
    int rc = writeHeaderAt(0, m_header.bytes.data(), static_cast<qint64>(m_header.bytes.size()));
    if (rc == 0)
        rc = writeHeaderAt(m_pagePosition, m_page.bytes.data(),
                           static_cast<qint64>(m_page.bytes.size()));
    if (rc == 0 && !m_file.seek(end))
        rc = FaxError::DeviceWrite;
    if (rc == 0 && !m_file.flush())
        rc = FaxError::DeviceWrite;
    return rc;
}

int ReceiveFaxFile::dropPage()
{
    if (!m_pageOpen)
        return 0;
    m_pageOpen = false;
    // Bytes still in QFile's buffer go out first, so that the cut covers them too.
    m_file.flush();
    if (!m_file.resize(m_pagePosition) || !m_file.seek(m_pagePosition))
        return FaxError::DeviceWrite;
    return 0;
}

int ReceiveFaxFile::dropFinishedPage(const QString &senderId)
{
    // A position of 0, below the file header's size, means that the last page was dropped already;
    // that is no error.
    if (m_pageOpen || m_header.pageCount() == 0 || m_pagePosition < qint64(kApfFileHeaderSize))
        return 0;
    m_header.setPageCount(static_cast<std::uint16_t>(m_header.pageCount() - 1));
    setHeaderFields(senderId);
    m_file.flush();
    if (!m_file.resize(m_pagePosition))
        return FaxError::DeviceWrite;
    int rc = writeHeaderAt(0, m_header.bytes.data(), static_cast<qint64>(m_header.bytes.size()));
    if (rc == 0 && !m_file.seek(m_pagePosition))
        rc = FaxError::DeviceWrite;
    m_pagePosition = 0; // one page back at most
    return rc;
}

void ReceiveFaxFile::close()
{
    if (m_file.isOpen())
        m_file.close();
    m_pageOpen = false;
}

int ReceiveFaxFile::writeAll(const void *data, qint64 size)
{
    if (m_file.write(static_cast<const char *>(data), size) != size)
        return FaxError::DeviceWrite;
    return 0;
}

int ReceiveFaxFile::writeHeaderAt(qint64 position, const void *data, qint64 size)
{
    if (!m_file.seek(position))
        return FaxError::DeviceWrite;
    return writeAll(data, size);
}
