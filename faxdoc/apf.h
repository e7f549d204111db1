#pragma once

#include "bufferedwriter.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

// APF fax files: a 64-byte file header, then the pages back to back, each a 16-byte page header
// and its image data (T.4 code packed least significant bit first). All numbers little-endian.

constexpr std::size_t kApfFileHeaderSize = 64;
constexpr std::size_t kApfPageHeaderSize = 16;
constexpr std::uint8_t kApfSignature[6] = { 'A', 'P', 'F', '1', '0', 0x1A };
constexpr std::size_t kApfMaxLineRecord = 4096; // code bytes of one line record
constexpr std::size_t kApfSenderIdLength = 20;

enum ApfPageFlags : std::uint16_t {
    apfFine = 1, // 196 lines per inch (clear: 98)
    apfWide = 2, // 2048 pixels per line (clear: 1728)
    apfLineRecords = 4, // image data is line records (clear: one coded stream as received)
    // A received page that came two-dimensionally coded (MR) on the line; its image data is MH
    // all the same. Every reader tests the flags bit by bit, so older files and readers agree.
    apfReceivedTwoD = 8,
    // A received page the call broke off inside: it holds the lines that arrived before the line
    // dropped or the call was stopped, and was never confirmed to the sender.
    apfCutOff = 16,
};

struct ApfFileHeader
{
    std::array<std::uint8_t, kApfFileHeaderSize> bytes{};

    // All zero but the signature and the first page offset 64.
    static ApfFileHeader blank();

    bool hasSignature() const;
    std::uint32_t dateTime() const;
    void setDateTime(std::uint32_t packed);
    // The sender ID as stored: at most 20 characters, the length byte tells how many.
    std::string senderId() const;
    // Stores at most 20 characters of `id`; the positions after it hold spaces.
    void setSenderId(std::string_view id);
    std::uint16_t pageCount() const;
    void setPageCount(std::uint16_t count);
    std::uint32_t firstPageOffset() const;
};

struct ApfPageHeader
{
    std::array<std::uint8_t, kApfPageHeaderSize> bytes{};

    std::uint32_t imageLength() const;
    void setImageLength(std::uint32_t length);
    std::uint16_t flags() const;
    void setFlags(std::uint16_t flags);
    bool isFine() const { return flags() & apfFine; }
    bool isWide() const { return flags() & apfWide; }
    bool hasLineRecords() const { return flags() & apfLineRecords; }
    bool receivedTwoD() const { return flags() & apfReceivedTwoD; }
    bool cutOff() const { return flags() & apfCutOff; }
    unsigned lineWidth() const { return isWide() ? 2048 : 1728; }
};

// The packed MS-DOS local date and time of a file header: seconds/2, minutes, hours in the low
// 16 bits; day, month, year - 1980 in the high 16 bits. 0 for a year outside 1980..2099.
std::uint32_t PackDosDateTime(const std::tm &local);
std::uint32_t DosDateTimeNow();
// Back into a broken-down time (tm_year, tm_mon 0-based, ...); all zero for 0.
std::tm UnpackDosDateTime(std::uint32_t packed);

// True when the file can be opened and starts with the APF signature.
bool IsApfFile(const std::string &fileName);

// Writes an APF file page by page. Every operation returns 0 or a negative code.
class ApfWriter
{
public:
    // Creates the file and writes the blank file header.
    int create(const std::string &fileName);
    // Writes the header of a new page (image length 0 for now) and remembers where it is.
    int beginPage(std::uint16_t flags);
    // A line record: the 16-bit count and the code bytes (at most 4096).
    int writeLine(const std::uint8_t *code, std::size_t count);
    // Raw coded data of a page without line records.
    int writeRaw(const std::uint8_t *data, std::size_t count);
    // The 12-byte end-of-page record, then endPage().
    int writeEndOfPage();
    // Counts the page and rewrites its header with the final image length.
    int endPage();
    // Puts the sender ID and date into the file header, rewrites it and closes the file.
    int finish(std::string_view senderId, std::uint32_t dateTime);
    // Closes and deletes the half-written file.
    void abort();

    bool pageOpen() const { return m_pageOpen; }
    std::uint16_t pageCount() const { return m_header.pageCount(); }
    std::uint32_t imageLength() const { return m_page.imageLength(); }
    const std::string &fileName() const { return m_file.fileName(); }

private:
    int addToImage(std::size_t count);

    BufferedFileWriter m_file;
    ApfFileHeader m_header;
    ApfPageHeader m_page;
    std::uint64_t m_pagePosition = 0;
    bool m_pageOpen = false;
};

// What tells one state of a file from another: its size and modification time.
struct ApfFileStamp
{
    std::uint64_t size = 0;
    std::int64_t modified = 0; // nanoseconds where the system keeps them
    bool operator==(const ApfFileStamp &) const = default;
};
// The stamp of a file; false when the file cannot be looked at.
bool ReadFileStamp(const std::string &fileName, ApfFileStamp &stamp);

// Where the page headers of one APF file lie, as far as readers have walked. Pages can only be
// found by walking from the first, so a reader given an index starts every walk at the nearest
// page it knows: reading the pages of a file one after another never reads a page header twice.
// The index belongs to one state of one file (its name, size, modification time and file
// header); a reader that opens the file in another state starts the index afresh.
class ApfPageIndex
{
public:
    // Page headers read from files through this index, for callers that watch the work done.
    std::uint64_t headersRead() const { return m_headersRead; }

private:
    friend class ApfReader;

    std::string m_fileName;
    ApfFileStamp m_stamp;
    ApfFileHeader m_header;
    std::vector<std::uint64_t> m_offsets; // [k] = offset of the header of page k + 1
    std::uint64_t m_headersRead = 0;
};

// Reads the header and the pages of an APF file.
class ApfReader
{
public:
    static constexpr std::size_t kBlockSize = 4096;

    ApfReader() = default;
    ~ApfReader();
    ApfReader(const ApfReader &) = delete;
    ApfReader &operator=(const ApfReader &) = delete;

    // Opens the file and reads its header: -2 for an empty name, the I/O error of the open, the
    // read error for a file shorter than the header, -8001 for another signature. The reader
    // finds pages through `index` when one is given (it must outlive the reader), else through
    // an index of its own.
    int open(const std::string &fileName, ApfPageIndex *index = nullptr);
    void close();
    const ApfFileHeader &header() const { return m_header; }
    // True while the reader is open on `fileName` and the file has kept its size and time.
    bool isOpenOnUnchanged(const std::string &fileName) const;
    // True when the reader finds pages through `index` (null: its own).
    bool usesIndex(const ApfPageIndex *index) const
    {
        return m_index == (index ? index : &m_ownIndex);
    }

    // Walks to page `page` (1-based) and reads its header; the page's image data is then read
    // with nextChunk(). -8001 for a page beyond the page count or a header that is not there.
    int seekPage(unsigned page, ApfPageHeader &pageHeader);

    // The next piece of the current page's image data: one line record's code bytes, or a
    // block of a raw page. `size` 0 means the image data is used up. -8001 when the data ends
    // before the image length says.
    int nextChunk(const std::uint8_t *&data, std::size_t &size);
    // Image-data bytes consumed so far, record counts included.
    std::uint64_t bytesRead() const { return m_consumed; }

private:
    int readExact(void *data, std::size_t count);
    void keepOrResetIndex();
    int seekTo(std::uint64_t position);

    std::FILE *m_file = nullptr;
    std::string m_fileName; // empty when the file's stamp could not be read
    ApfFileStamp m_stamp;
    std::uint64_t m_position = 0; // of the next byte std::fread gives
    ApfPageIndex m_ownIndex;
    ApfPageIndex *m_index = &m_ownIndex;
    ApfFileHeader m_header;
    ApfPageHeader m_page;
    bool m_pageReady = false;
    std::uint64_t m_consumed = 0;
    std::array<std::uint8_t, kBlockSize> m_block{};
};
