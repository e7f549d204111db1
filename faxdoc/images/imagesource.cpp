/*
 * Chooses the reader for a picture file type, and provides the parts shared by the sources: the
 * row size, a source over bitmaps already in memory, and a loop that collects a whole file into
 * bitmaps. The loop follows the order a source expects, which is rows until readRow() gives false,
 * then nextPage().
 */
#include "imagesource.h"

#include "bmpreader.h"
#include "faxerrors.h"
#include "pcxreader.h"
#include "tiffreader.h"

#include <algorithm>
#include <cstring>

// Widened to 64 bits so that adding 7 cannot wrap for a width near the 32-bit limit. A width of
// 1728 gives 216 bytes; 40000 would need 5000 and is held to 4096.
std::size_t ImagePageSource::rowBytes() const
{
    return static_cast<std::size_t>(
            std::min<std::uint64_t>((std::uint64_t(width()) + 7) / 8, kMaxImageRowBytes));
}

namespace {

class BitmapSource : public ImagePageSource
{
public:
    BitmapSource(std::vector<MonoBitmap> pages, ImageResolution resolution)
        : m_pages(std::move(pages)), m_resolution(resolution)
    {
        for (const MonoBitmap &page : m_pages)
            m_bytesToRead += page.bytesPerLine() * std::uint64_t(page.height());
    }

    std::uint32_t width() const override
    {
        // Without pages the width is 0, so rowBytes() is 0 too and readRow() gives false at once.
        return m_page < m_pages.size() ? static_cast<std::uint32_t>(m_pages[m_page].width()) : 0;
    }

    bool readRow(std::span<std::uint8_t> row) override
    {
        if (m_page >= m_pages.size() || m_row >= m_pages[m_page].height())
            return false;
        const MonoBitmap &page = m_pages[m_page];
        std::memcpy(row.data(), page.scanLine(m_row), rowBytes());
        // Counts the bitmap's full line even when the row handed out was cut, so that the progress
        // ends exactly at the total summed in the constructor.
        m_bytesRead += page.bytesPerLine();
        ++m_row;
        return true;
    }

    bool nextPage() override
    {
        // Adding to the index, rather than subtracting from the size, keeps this right for an
        // empty list.
        if (m_page + 1 >= m_pages.size())
            return false;
        ++m_page;
        m_row = 0;
        return true;
    }

    ImageResolution resolution() const override { return m_resolution; }
    std::uint64_t bytesToRead() const override { return m_bytesToRead; }
    std::uint64_t bytesRead() const override { return m_bytesRead; }

private:
    std::vector<MonoBitmap> m_pages;
    ImageResolution m_resolution;
    std::size_t m_page = 0;
    int m_row = 0;
    std::uint64_t m_bytesToRead = 0;
    std::uint64_t m_bytesRead = 0;
};

} // namespace

std::unique_ptr<ImagePageSource> MakeBitmapSource(std::vector<MonoBitmap> pages,
                                                  ImageResolution resolution)
{
    return std::make_unique<BitmapSource>(std::move(pages), resolution);
}

ImageResolution TiffResolutionPerInch(double x, double y, unsigned unit)
{
    // Values per centimetre are multiplied by 2.54: 77 becomes 195.58 per inch. Other units give 0
    // and are turned away below.
    const double perInch = unit == 2 ? 1.0 : unit == 3 ? 2.54 : 0.0;
    // Below one or above any scanner's: the file's writer put something else there.
    const auto sane = [](double value) { return value >= 1 && value <= 4000; };
    // Both directions must be plausible; one bad value discards the pair.
    if (perInch == 0 || !sane(x * perInch) || !sane(y * perInch))
        return {};
    return { x * perInch, y * perInch };
}

std::unique_ptr<ImagePageSource> OpenImageSource(ImageFileType type, const std::string &fileName)
{
    switch (type) {
    case ImageFileType::Tiff:
        return std::make_unique<TiffReader>(fileName);
    case ImageFileType::Pcx:
        return std::make_unique<PcxReader>(fileName);
    case ImageFileType::Dcx:
        return std::make_unique<DcxReader>(fileName);
    case ImageFileType::Bmp:
        return OpenBmpSource(fileName);
    }
    return nullptr;
}

std::vector<MonoBitmap> ReadImagePages(ImageFileType type, const std::string &fileName)
{
    const auto source = OpenImageSource(type, fileName);
    std::vector<MonoBitmap> pages;
    std::vector<std::uint8_t> row;
    do {
        // Rows are collected first: the file, not a header field, decides how many there are.
        const std::uint32_t width = source->width();
        // Sized anew for each page, because the width may change after nextPage().
        row.assign(source->rowBytes(), 0);
        std::vector<std::uint8_t> bits;
        int height = 0;
        while (source->readRow(row)) {
            // Checked before the increment, which would otherwise overflow the int.
            if (height == INT32_MAX)
                throw EOutOfMemory(FaxError::OutOfMemory);
            bits.insert(bits.end(), row.begin(), row.end());
            ++height;
        }
        // Pixels beyond 32768 were dropped by the source, so the bitmap's width is held to the
        // same limit as the collected rows.
        MonoBitmap page(static_cast<int>(std::min<std::uint64_t>(width, kMaxImageRowBytes * 8)),
                        height);
        page.bits() = std::move(bits);
        pages.push_back(std::move(page));
    } while (source->nextPage());
    return pages;
}
