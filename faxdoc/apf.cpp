/*
 * Writes and reads APF fax files: a file header, then pages, each a page header followed by its
 * image. ApfWriter puts down provisional headers and goes back to fill them in: create(), then
 * beginPage(), image data and endPage() or writeEndOfPage() for each page, and finish() last.
 * ApfReader takes open(), then seekPage() and nextChunk() until the size is 0. It finds pages by
 * walking from header to header and keeps their offsets in an ApfPageIndex, which stays valid
 * while the file's name, stamp and header are unchanged.
 */
#include "apf.h"

#include "base/byteorder.h"

#include "faxerrors.h"
#include "t4encoder.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#ifdef __linux__
#  include <sys/stat.h>
#endif

namespace {

using byteorder::GetLe16;
using byteorder::GetLe32;
using byteorder::PutLe16;
using byteorder::PutLe32;

bool localTime(std::time_t t, std::tm &out)
{
#ifdef _WIN32
    return localtime_s(&out, &t) == 0;
#else
    return localtime_r(&t, &out) != nullptr;
#endif
}

} // namespace

ApfFileHeader ApfFileHeader::blank()
{
    ApfFileHeader h;
    std::memcpy(h.bytes.data(), kApfSignature, sizeof kApfSignature);
    // The first page starts right behind the file header, where the first beginPage() after
    // create() writes.
    PutLe32(h.bytes.data() + 34, kApfFileHeaderSize);
    return h;
}

bool ApfFileHeader::hasSignature() const
{
    return std::memcmp(bytes.data(), kApfSignature, sizeof kApfSignature) == 0;
}

std::uint32_t ApfFileHeader::dateTime() const
{
    return GetLe32(bytes.data() + 6);
}
void ApfFileHeader::setDateTime(std::uint32_t packed)
{
    PutLe32(bytes.data() + 6, packed);
}

std::string ApfFileHeader::senderId() const
{
    // The length byte comes from the file, so it is limited to the field: a damaged value of 200
    // must not read past it.
    const std::size_t length = std::min<std::size_t>(bytes[10], kApfSenderIdLength);
    return std::string(reinterpret_cast<const char *>(bytes.data() + 11), length);
}

void ApfFileHeader::setSenderId(std::string_view id)
{
    // A longer id is cut; a shorter one is padded with blanks, and the length byte tells how much
    // of the field counts.
    const std::size_t length = std::min(id.size(), kApfSenderIdLength);
    bytes[10] = static_cast<std::uint8_t>(length);
    std::memset(bytes.data() + 11, ' ', kApfSenderIdLength);
    std::memcpy(bytes.data() + 11, id.data(), length);
}

std::uint16_t ApfFileHeader::pageCount() const
{
    return GetLe16(bytes.data() + 32);
}
void ApfFileHeader::setPageCount(std::uint16_t count)
{
    PutLe16(bytes.data() + 32, count);
}
std::uint32_t ApfFileHeader::firstPageOffset() const
{
    return GetLe32(bytes.data() + 34);
}

// Counts the bytes after the page header, without the header itself but including the length
// prefixes of line records.
std::uint32_t ApfPageHeader::imageLength() const
{
    return GetLe32(bytes.data());
}
void ApfPageHeader::setImageLength(std::uint32_t length)
{
    PutLe32(bytes.data(), length);
}
std::uint16_t ApfPageHeader::flags() const
{
    return GetLe16(bytes.data() + 4);
}
void ApfPageHeader::setFlags(std::uint16_t flags)
{
    PutLe16(bytes.data() + 4, flags);
}

// Date in the high half, time in the low half, seconds in steps of two. 5 March 2024, 14:30:21
// gives the date 5 + (3 << 5) + (44 << 9) = 0x5865 and the time 10 + (30 << 5) + (14 << 11) =
// 0x73CA, together 0x586573CA; the odd second is lost. A year outside 1980..2099 gives 0, which
// UnpackDosDateTime() treats as no date.
std::uint32_t PackDosDateTime(const std::tm &t)
{
    const int year = t.tm_year + 1900;
    if (year < 1980 || year > 2099)
        return 0;
    const std::uint32_t time =
            static_cast<std::uint32_t>((t.tm_sec / 2) | (t.tm_min << 5) | (t.tm_hour << 11));
    const std::uint32_t date =
            static_cast<std::uint32_t>(t.tm_mday | ((t.tm_mon + 1) << 5) | ((year - 1980) << 9));
    return (date << 16) | (time & 0xFFFF);
}

std::uint32_t DosDateTimeNow()
{
    std::tm local{};
    if (!localTime(std::time(nullptr), local))
        return 0;
    return PackDosDateTime(local);
}

// 0 gives an all-zero tm, whose day 0 is no real date. tm_wday and tm_yday are not worked out and
// stay 0.
std::tm UnpackDosDateTime(std::uint32_t packed)
{
    std::tm t{};
    if (packed == 0)
        return t;
    const std::uint32_t time = packed & 0xFFFF;
    const std::uint32_t date = packed >> 16;
    t.tm_sec = static_cast<int>((time & 0x1F) * 2);
    t.tm_min = static_cast<int>((time >> 5) & 0x3F);
    t.tm_hour = static_cast<int>(time >> 11);
    t.tm_mday = static_cast<int>(date & 0x1F);
    t.tm_mon = static_cast<int>(((date >> 5) & 0x0F)) - 1;
    // DOS years count from 1980 and tm_year from 1900, hence the 80: 44 becomes 124, the year
    // 2024.
    t.tm_year = static_cast<int>(date >> 9) + 80;
    return t;
}

// Looks at the signature alone, so true says nothing about the pages behind it; a file that cannot
// be opened or is too short gives false.
bool IsApfFile(const std::string &fileName)
{
    std::FILE *file = std::fopen(fileName.c_str(), "rb");
    if (!file)
        return false;
    std::uint8_t signature[sizeof kApfSignature];
    const bool ok = std::fread(signature, 1, sizeof signature, file) == sizeof signature
            && std::memcmp(signature, kApfSignature, sizeof signature) == 0;
    std::fclose(file);
    return ok;
}

// Size and modification time together serve as the sign that a file has changed. When the result
// is false, the stamp must not be used.
bool ReadFileStamp(const std::string &fileName, ApfFileStamp &stamp)
{
#ifdef __linux__
    // One look at the file instead of two: pages read in turn check the file each time.
    struct stat status;
    if (::stat(fileName.c_str(), &status) != 0)
        return false;
    stamp.size = static_cast<std::uint64_t>(status.st_size);
    // Seconds and nanoseconds go into one number, so that two changes within the same second can
    // still differ: 2 s and 5 ns give 2000000005.
    stamp.modified = std::int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    return true;
#else
    std::error_code sizeError, timeError;
    stamp.size = std::filesystem::file_size(fileName, sizeError);
    stamp.modified =
            std::filesystem::last_write_time(fileName, timeError).time_since_epoch().count();
    return !sizeError && !timeError;
#endif
}

// ---- ApfWriter

int ApfWriter::create(const std::string &fileName)
{
    if (const int rc = m_file.create(fileName))
        return rc;
    m_header = ApfFileHeader::blank();
    m_pageOpen = false;
    // Holds the place of the header; finish() writes over it with the page count, date and sender.
    return m_file.write(m_header.bytes.data(), m_header.bytes.size());
}

int ApfWriter::beginPage(std::uint16_t flags)
{
    assert(!m_pageOpen); // a page left open would never be counted
    m_page = ApfPageHeader();
    m_page.setFlags(flags);
    // Remembered for endPage(), which writes this header again once the image length is known.
    m_pagePosition = m_file.position();
    m_pageOpen = true;
    return m_file.write(m_page.bytes.data(), m_page.bytes.size());
}

int ApfWriter::addToImage(std::size_t count)
{
    // Added in 64 bits so that an overflow shows: 4294967290 + 10 is refused, where 32 bits would
    // wrap round to 4.
    const std::uint64_t length = std::uint64_t(m_page.imageLength()) + count;
    if (length > UINT32_MAX)
        return FaxError::DiskWrite; // the image length field cannot count more
    m_page.setImageLength(static_cast<std::uint32_t>(length));
    return 0;
}

int ApfWriter::writeLine(const std::uint8_t *code, std::size_t count)
{
    assert(m_pageOpen);
    if (count > kApfMaxLineRecord)
        return FaxError::BadArgument;
    std::uint8_t prefix[2];
    PutLe16(prefix, static_cast<std::uint16_t>(count));
    // The two prefix bytes are part of the image: a line of 20 code bytes adds 22.
    if (const int rc = addToImage(2 + count))
        return rc;
    if (const int rc = m_file.write(prefix, 2))
        return rc;
    return m_file.write(code, count);
}

// The bytes go in as they are, without a length prefix, and repeated calls extend the same image.
int ApfWriter::writeRaw(const std::uint8_t *data, std::size_t count)
{
    assert(m_pageOpen);
    if (const int rc = addToImage(count))
        return rc;
    return m_file.write(data, count);
}

// The end-of-page code goes out as a line record with its prefix, so this suits pages written with
// writeLine(); a page of raw data is closed with endPage().
int ApfWriter::writeEndOfPage()
{
    std::uint8_t record[kEndOfPageLength];
    MakeEndOfPage(record);
    if (const int rc = writeLine(record, kEndOfPageLength))
        return rc;
    return endPage();
}

// Without an open page this does nothing and returns 0, so a second call does not count the page
// twice.
int ApfWriter::endPage()
{
    if (!m_pageOpen)
        return 0;
    m_pageOpen = false;
    if (m_header.pageCount() == UINT16_MAX)
        return FaxError::BadArgument; // the page count field cannot count more
    // Raised in memory only; the file gets the count in finish().
    m_header.setPageCount(static_cast<std::uint16_t>(m_header.pageCount() + 1));
    // Goes back to the page header to store the final length, then returns to the end, where the
    // next page begins.
    const std::uint64_t end = m_file.position();
    if (const int rc = m_file.seek(m_pagePosition))
        return rc;
    if (const int rc = m_file.write(m_page.bytes.data(), m_page.bytes.size()))
        return rc;
    return m_file.seek(end);
}

// The last page must be ended first: a page still open is missing from the count, and its header
// on disk lacks the final length.
int ApfWriter::finish(std::string_view senderId, std::uint32_t dateTime)
{
    m_header.setDateTime(dateTime);
    m_header.setSenderId(senderId);
    const std::uint64_t end = m_file.position();
    int rc = m_file.seek(0);
    if (rc == 0)
        rc = m_file.write(m_header.bytes.data(), m_header.bytes.size());
    if (rc == 0)
        rc = m_file.seek(end);
    // When the header cannot be completed, the file is given up and not closed as if it were
    // whole.
    if (rc != 0) {
        m_file.abort();
        return rc;
    }
    return m_file.close();
}

void ApfWriter::abort()
{
    m_file.abort();
    m_pageOpen = false;
}

// ---- ApfReader

ApfReader::~ApfReader()
{
    close();
}

// The index is left alone, so opening the same unchanged file again finds its page offsets still
// known.
void ApfReader::close()
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
    m_fileName.clear();
    m_pageReady = false;
}

int ApfReader::readExact(void *data, std::size_t count)
{
    errno = 0;
    const std::size_t got = std::fread(data, 1, count, m_file);
    // Counted also when the read falls short, so that m_position keeps matching the file position
    // seekTo() compares with.
    m_position += got;
    if (got == count)
        return 0;
    // A short read without a stream error means that the file ends too early.
    return std::ferror(m_file) ? IoErrorCode(errno, false) : FaxError::FaxBadFormat;
}

int ApfReader::open(const std::string &fileName, ApfPageIndex *index)
{
    close();
    // The reader keeps only a pointer to the caller's index, which must therefore live as long as
    // the reader uses it.
    m_index = index ? index : &m_ownIndex;
    if (fileName.empty())
        return FaxError::FileNotFound;
    errno = 0;
    m_file = std::fopen(fileName.c_str(), "rb");
    if (!m_file)
        return IoErrorCode(errno, false);
    errno = 0;
    const std::size_t got = std::fread(m_header.bytes.data(), 1, kApfFileHeaderSize, m_file);
    int rc = 0;
    if (got != kApfFileHeaderSize)
        rc = std::ferror(m_file) ? IoErrorCode(errno, false) : FaxError::DiskRead;
    // Checked last, so a wrong signature outweighs a short read: a small file of another kind
    // gives FaxBadFormat, a cut-off APF header DiskRead.
    if (got >= sizeof kApfSignature && !m_header.hasSignature())
        rc = FaxError::FaxBadFormat;
    if (rc != 0) {
        close();
        return rc;
    }
    m_position = kApfFileHeaderSize;
    // A file whose state cannot be told is never taken for the one read before.
    m_fileName = ReadFileStamp(fileName, m_stamp) ? fileName : std::string();
    keepOrResetIndex();
    return 0;
}

// The name is compared before the stamp is read, so asking about another file costs no disk
// access. If no stamp could be had at opening, m_fileName is empty and the answer is false.
bool ApfReader::isOpenOnUnchanged(const std::string &fileName) const
{
    ApfFileStamp stamp;
    return m_file && !m_fileName.empty() && fileName == m_fileName && ReadFileStamp(fileName, stamp)
            && stamp == m_stamp;
}

// Runs after open() has set the name, stamp and header, as it compares all three. On a difference
// the index takes over the new values and drops its offsets, which would point into the wrong
// places.
void ApfReader::keepOrResetIndex()
{
    ApfPageIndex &index = *m_index;
    if (!m_fileName.empty() && index.m_fileName == m_fileName && index.m_stamp == m_stamp
        && index.m_header.bytes == m_header.bytes)
        return;
    index.m_fileName = m_fileName;
    index.m_stamp = m_stamp;
    index.m_header = m_header;
    index.m_offsets.clear();
}

// Pages read in turn follow each other: the file is already where the next one starts, and
// seeking there anyway would cost a system call for every page.
int ApfReader::seekTo(std::uint64_t position)
{
    if (position == m_position)
        return 0;
    // fseek() takes a long, which has 32 bits on Windows, so offsets above 2147483647 are refused
    // there. A position past the end can pass here and fails in the read that follows.
    if (position > static_cast<std::uint64_t>(LONG_MAX)
        || std::fseek(m_file, static_cast<long>(position), SEEK_SET) != 0)
        return FaxError::FaxBadFormat;
    m_position = position;
    return 0;
}

int ApfReader::seekPage(unsigned page, ApfPageHeader &pageHeader)
{
    // Cleared first, so that after a failure nextChunk() gives no data instead of the rest of an
    // earlier page.
    m_pageReady = false;
    if (!m_file)
        return FaxError::FileNotOpen;
    if (page == 0)
        return FaxError::BadArgument;
    if (page > m_header.pageCount())
        return FaxError::FaxBadFormat;
    // Start at the last page known on the way to `page`; each header walked over tells where
    // the next one is.
    std::vector<std::uint64_t> &offsets = m_index->m_offsets;
    if (offsets.empty())
        offsets.push_back(m_header.firstPageOffset());
    // Page k starts at offsets[k - 1]. With three offsets known and page 5 asked for, the walk
    // starts at page 3 and reads headers 3, 4 and 5; page 2 would take a single header.
    unsigned k = static_cast<unsigned>(std::min<std::size_t>(page, offsets.size()));
    std::uint64_t position = offsets[k - 1];
    for (;;) {
        if (const int rc = seekTo(position))
            return rc;
        if (const int rc = readExact(m_page.bytes.data(), kApfPageHeaderSize))
            return rc;
        ++m_index->m_headersRead;
        // Each header read tells where the next page starts, also the header of the page asked
        // for, so that reading the following page needs no header but its own.
        assert(offsets.size() >= k);
        // Adds the start of page k + 1 if it exists and is not known yet. Since page is at most
        // the page count, offsets[k] is there whenever the walk goes on.
        if (offsets.size() == k && k < m_header.pageCount())
            offsets.push_back(position + kApfPageHeaderSize + std::uint64_t(m_page.imageLength()));
        if (k == page)
            break;
        position = offsets[k];
        ++k;
    }
    pageHeader = m_page;
    m_consumed = 0;
    m_pageReady = true;
    return 0;
}

// Result 0 with size 0 means the end of the page, or that no page is ready. data points into
// m_block, so its bytes must be used before the next call.
int ApfReader::nextChunk(const std::uint8_t *&data, std::size_t &size)
{
    data = m_block.data();
    size = 0;
    if (!m_pageReady)
        return 0;
    const std::uint64_t remaining =
            m_page.imageLength() - std::min<std::uint64_t>(m_consumed, m_page.imageLength());
    if (remaining == 0)
        return 0;
    if (m_page.hasLineRecords()) {
        // Empty records carry nothing: go on to the next one.
        for (std::uint64_t left = remaining; left > 0;) {
            if (left < 2)
                return FaxError::FaxBadFormat;
            std::uint8_t prefix[2];
            if (const int rc = readExact(prefix, 2))
                return rc;
            const std::size_t count = GetLe16(prefix);
            // A record must fit what is left of the image: with 40 bytes left, a record of 30
            // takes 32 and leaves 8, and a following one of 7 would need 9 and is refused.
            // Checking before the read also limits what goes into m_block.
            if (count > kApfMaxLineRecord || count + 2 > left)
                return FaxError::FaxBadFormat;
            if (const int rc = readExact(m_block.data(), count))
                return rc;
            m_consumed += 2 + count;
            left -= 2 + count;
            assert(m_consumed <= m_page.imageLength());
            if (count > 0) {
                size = count;
                return 0;
            }
        }
        return 0;
    }
    const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(remaining, kBlockSize));
    errno = 0;
    const std::size_t got = std::fread(m_block.data(), 1, want, m_file);
    m_position += got;
    // A read that brings fewer bytes than wanted still delivers them; the next call then reports
    // the error or the early end.
    if (got == 0)
        return std::ferror(m_file) ? IoErrorCode(errno, false) : FaxError::FaxBadFormat;
    m_consumed += got;
    assert(m_consumed <= m_page.imageLength());
    size = got;
    return 0;
}
