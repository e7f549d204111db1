/*
 * Joins APF fax files, rewrites a fax so that its pages have accepted sizes, and clears temporary
 * folders left by ended processes. Normalizing unpacks each page to a bitmap, converts it to a
 * one-page file in a scratch folder, and joins those files with the same append routine that
 * outside callers use. The folder name carries the process id, which ties the scratch folder to
 * the cleanup.
 */
#include "pagefiles.h"

#include "apf.h"
#include "faxconverter.h"
#include "faxerrors.h"
#include "faxunpacker.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string_view>
#include <vector>

#ifdef _WIN32
#  include <process.h>
#else
#  include <signal.h>
#  include <sys/stat.h>
#  include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPageFolderPrefix = "vn-pages-";

int currentProcessId()
{
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<int>(::getpid());
#endif
}

// The process of a page folder named vn-pages-<pid>-<anything>; 0 for any other name, among them
// the older vn-pages-<random>, which does not tell its process.
int pageFolderProcess(std::string_view name)
{
    if (!name.starts_with(kPageFolderPrefix))
        return 0;
    name.remove_prefix(kPageFolderPrefix.size());
    // Unsigned, so that no sign is taken: kill() reads -pid as a process group.
    unsigned long pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    // The digits must be followed by a dash: vn-pages-123-45 gives 123, while vn-pages-123 ends
    // right after its number and gives 0. The upper bound keeps the cast to int from changing the
    // value.
    if (error != std::errc() || end == name.data() || end == name.data() + name.size()
        || *end != '-' || pid > INT_MAX)
        return 0;
    return static_cast<int>(pid);
}

struct FileCloser
{
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Both modes in use need an existing file, so a missing one is reported before fopen is tried. The
// writing flag only chooses how errno is turned into an error code.
File openOrThrow(const std::string &name, const char *mode, bool writing)
{
    if (!fs::exists(name))
        throw EInOutError(FaxError::FileNotFound);
    File file(std::fopen(name.c_str(), mode));
    if (!file)
        throw EInOutError(IoErrorCode(errno, writing));
    return file;
}

void readExactly(std::FILE *file, void *data, std::size_t size)
{
    // A short read without a stream error means that the file ended too early, which has its own
    // code.
    if (std::fread(data, 1, size, file) != size)
        throw EInOutError(std::ferror(file) ? IoErrorCode(errno, false) : FaxError::ReadPastEnd);
}

void seekTo(std::FILE *file, long offset)
{
    if (std::fseek(file, offset, SEEK_SET) != 0)
        throw EInOutError(IoErrorCode(errno, false));
}

ApfFileHeader readFileHeader(std::FILE *file)
{
    ApfFileHeader header;
    readExactly(file, header.bytes.data(), header.bytes.size());
    if (!header.hasSignature())
        throw EFaxBadFormat(FaxError::FaxBadFormat);
    return header;
}

// The offset just after the last page of an open APF file.
long endOfPages(std::FILE *file, const ApfFileHeader &header)
{
    // Steps from page header to page header by adding the stored image length; the image data
    // itself is not read.
    long position = static_cast<long>(header.firstPageOffset());
    for (unsigned page = 0; page < header.pageCount(); ++page) {
        seekTo(file, position);
        ApfPageHeader pageHeader;
        readExactly(file, pageHeader.bytes.data(), pageHeader.bytes.size());
        position += static_cast<long>(kApfPageHeaderSize + pageHeader.imageLength());
    }
    return position;
}

// A folder of its own for one split, removed with everything in it when the split ends. Its name
// carries the process id, so that RemoveStalePageFolders can tell the folder of a killed split
// from one in use.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        std::random_device seed;
        std::mt19937_64 random(seed());
        const fs::path base = fs::temp_directory_path();
        const std::string prefix =
                std::string(kPageFolderPrefix) + std::to_string(currentProcessId()) + '-';
        for (int attempt = 0; attempt < 100; ++attempt) {
            fs::path candidate = base / (prefix + std::to_string(random() % 1000000000));
            std::error_code error;
            // create_directory returns false without an error when the name is already taken, so
            // another number is tried; a folder that exists is never adopted, as the destructor
            // would delete its contents.
            if (fs::create_directory(candidate, error)) {
                m_path = candidate;
                return;
            }
        }
        throw EInOutError(FaxError::PathNotFound);
    }
    ~ScratchFolder()
    {
        // The error_code form keeps remove_all from throwing a filesystem error out of a
        // destructor.
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    std::string pageFile(unsigned page) const
    {
        return (m_path / ("TEMP" + std::to_string(page) + ".apf")).string();
    }

private:
    fs::path m_path;
};

void copyFile(const std::string &source, const std::string &target)
{
    std::error_code error;
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, error);
    if (error)
        throw EInOutError(IoErrorCode(error.value(), true));
}

} // namespace

FaxPageSize AdjustPageSize(int width, int height)
{
    if (height == 2296)
        return { 1664, height };
    // A width of 1500 becomes 1600 at height 2200, but 1664 at height 2160 or 2292. A width of
    // 1728 is kept at all three.
    const bool narrowMinimum =
            height == 2291 || (height >= 2157 && height <= 2290 && height != 2160);
    return { std::max(width, narrowMinimum ? 1600 : 1664), height };
}

void AppendFaxFile(const std::string &targetFile, const std::string &sourceFile)
{
    // Mode r+b opens for update without emptying the file, so the old pages stay and the header
    // can be rewritten in place.
    File target = openOrThrow(targetFile, "r+b", true);
    File source = openOrThrow(sourceFile, "rb", false);

    ApfFileHeader targetHeader = readFileHeader(target.get());
    const ApfFileHeader sourceHeader = readFileHeader(source.get());
    // Added as unsigned, so 40000 + 30000 gives 70000 and is refused here, before the first write,
    // instead of wrapping in the 16-bit count.
    const unsigned pages = targetHeader.pageCount() + sourceHeader.pageCount();
    if (pages > 0xFFFF)
        throw EBadArgument(FaxError::BadArgument);

    // New pages go right after the last counted page, not at the end of the file, so bytes that
    // trail the pages are overwritten and cannot sit between old and new ones.
    const long appendAt = endOfPages(target.get(), targetHeader);
    seekTo(source.get(), static_cast<long>(sourceHeader.firstPageOffset()));
    seekTo(target.get(), appendAt);

    std::vector<char> buffer(4096);
    for (;;) {
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), source.get());
        if (got == 0) {
            if (std::ferror(source.get()))
                throw EInOutError(IoErrorCode(errno, false));
            break;
        }
        if (std::fwrite(buffer.data(), 1, got, target.get()) != got)
            throw EInOutError(IoErrorCode(errno, true));
    }

    // The count is written last: if copying fails, the header still counts only the old pages.
    targetHeader.setPageCount(static_cast<std::uint16_t>(pages));
    seekTo(target.get(), 0);
    // The flush belongs to the check, because FileCloser drops the result of fclose and a late
    // write error would go unnoticed there.
    if (std::fwrite(targetHeader.bytes.data(), 1, targetHeader.bytes.size(), target.get())
                != targetHeader.bytes.size()
        || std::fflush(target.get()) != 0)
        throw EInOutError(IoErrorCode(errno, true));
}

bool NormalizeFaxFile(const std::string &sourceFile, const std::string &targetFile)
{
    if (!fs::exists(sourceFile))
        return true;

    TVfFaxUnpacker unpacker;
    unpacker.SetInFileName(sourceFile);
    const unsigned pageCount = unpacker.GetPageCount();
    if (pageCount == 0)
        return false;

    TVfFaxConverter converter;
    converter.SetOptions(coYield);
    converter.SetResolution(frHigh);
    converter.SetLeftMargin(0);

    // Declared before the loop so that its destructor removes the page files on each return and
    // when an exception leaves the function.
    ScratchFolder scratch;
    bool split = true;
    for (unsigned page = 1; page <= pageCount; ++page) {
        try {
            const MonoBitmap unpacked = unpacker.PageToBitmap(page);
            if (unpacked.isNull()) {
                split = false;
                continue;
            }
            const FaxPageSize size = AdjustPageSize(unpacked.width(), unpacked.height());
            MonoBitmap work(size.width, size.height);
            // A 1728-pixel page of 2296 lines is cut to 1664: 208 of its 216 bytes per line are
            // copied. A 1500-pixel page that is widened copies 188 bytes, and the rest of each
            // line stays white because a new MonoBitmap starts cleared.
            const std::size_t copyBytes = std::min(work.bytesPerLine(), unpacked.bytesPerLine());
            for (int y = 0; y < size.height && y < unpacked.height(); ++y)
                std::copy_n(unpacked.scanLine(y), copyBytes, work.scanLine(y));
            // Whole bytes were copied: clear what lies right of a narrower cut.
            for (int x = std::min(size.width, unpacked.width());
                 x < int(copyBytes * 8) && x < size.width; ++x)
                for (int y = 0; y < size.height; ++y)
                    work.setPixel(x, y, false);
            // A black pixel at the right end of the first and last lines makes the used part of
            // the page reach the full new width. The height is at least 1 here, since null bitmaps
            // were skipped above.
            work.setPixel(size.width - 1, 0, true);
            work.setPixel(size.width - 1, size.height - 1, true);
            converter.SetOutFileName(scratch.pageFile(page));
            converter.BitmapToFaxFile(work);
        } catch (const EFaxError &) {
            split = false;
        }
    }
    if (!split)
        return false;

    // The first page file is copied whole and so supplies the file header. It has to come first,
    // as AppendFaxFile needs a target that exists.
    copyFile(scratch.pageFile(1), targetFile);
    for (unsigned page = 2; page <= pageCount; ++page)
        AppendFaxFile(targetFile, scratch.pageFile(page));
    return true;
}

void RemoveStalePageFolders()
{
#ifndef _WIN32
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    if (error)
        return;
    // With the error_code forms a directory that cannot be read ends the scan instead of throwing.
    for (fs::directory_iterator entry(base, error); !error && entry != fs::directory_iterator();
         entry.increment(error)) {
        const fs::path &folder = entry->path();
        const int pid = pageFolderProcess(folder.filename().string());
        // Zero stands for a foreign name and must not reach kill(), where it would mean the
        // caller's own process group.
        if (pid <= 0)
            continue;
        // lstat: a link is no folder of ours, whatever it points to.
        struct stat status = {};
        if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)
            || status.st_uid != ::geteuid())
            continue;
        // Only ESRCH says the process is gone; EPERM is a live process of another user.
        if (::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
#endif
}
