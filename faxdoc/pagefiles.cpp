#include "pagefiles.h"

#include "apf.h"
#include "faxconverter.h"
#include "faxerrors.h"
#include "faxunpacker.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct FileCloser
{
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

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
    long position = static_cast<long>(header.firstPageOffset());
    for (unsigned page = 0; page < header.pageCount(); ++page) {
        seekTo(file, position);
        ApfPageHeader pageHeader;
        readExactly(file, pageHeader.bytes.data(), pageHeader.bytes.size());
        position += static_cast<long>(kApfPageHeaderSize + pageHeader.imageLength());
    }
    return position;
}

// A folder of its own for one split, removed with everything in it when the split ends.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        std::random_device seed;
        std::mt19937_64 random(seed());
        const fs::path base = fs::temp_directory_path();
        for (int attempt = 0; attempt < 100; ++attempt) {
            fs::path candidate = base / ("vn-pages-" + std::to_string(random() % 1000000000));
            std::error_code error;
            if (fs::create_directory(candidate, error)) {
                m_path = candidate;
                return;
            }
        }
        throw EInOutError(FaxError::PathNotFound);
    }
    ~ScratchFolder()
    {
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
    const bool narrowMinimum =
            height == 2291 || (height >= 2157 && height <= 2290 && height != 2160);
    return { std::max(width, narrowMinimum ? 1600 : 1664), height };
}

void AppendFaxFile(const std::string &targetFile, const std::string &sourceFile)
{
    File target = openOrThrow(targetFile, "r+b", true);
    File source = openOrThrow(sourceFile, "rb", false);

    ApfFileHeader targetHeader = readFileHeader(target.get());
    const ApfFileHeader sourceHeader = readFileHeader(source.get());
    const unsigned pages = targetHeader.pageCount() + sourceHeader.pageCount();
    if (pages > 0xFFFF)
        throw EBadArgument(FaxError::BadArgument);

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

    targetHeader.setPageCount(static_cast<std::uint16_t>(pages));
    seekTo(target.get(), 0);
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
            const std::size_t copyBytes = std::min(work.bytesPerLine(), unpacked.bytesPerLine());
            for (int y = 0; y < size.height && y < unpacked.height(); ++y)
                std::copy_n(unpacked.scanLine(y), copyBytes, work.scanLine(y));
            // Whole bytes were copied: clear what lies right of a narrower cut.
            for (int x = std::min(size.width, unpacked.width());
                 x < int(copyBytes * 8) && x < size.width; ++x)
                for (int y = 0; y < size.height; ++y)
                    work.setPixel(x, y, false);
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

    copyFile(scratch.pageFile(1), targetFile);
    for (unsigned page = 2; page <= pageCount; ++page)
        AppendFaxFile(targetFile, scratch.pageFile(page));
    return true;
}
