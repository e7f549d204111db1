/*
 * Reads 1-bit TIFF pages through libtiff and hands them out row by row, 8 pixels to a byte with 1
 * as black. OpenFaxTiffSource passes the open handle to a FaxTiffSource, whose constructor reads
 * the first page's header. The caller then takes rows until readRow returns false and calls
 * nextPage, which reads the next header, so width, resolution and polarity may differ from page to
 * page.
 */
#include "faxtiffsource.h"

#include "faxerrors.h"
#include "imagelinereader.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

struct TiffCloser
{
    void operator()(TIFF *tiff) const { TIFFClose(tiff); }
};

class FaxTiffSource : public ImagePageSource
{
public:
    // m_tiff owns the handle before the header is checked, so it is closed even when
    // readPageHeader throws here.
    explicit FaxTiffSource(TIFF *tiff) : m_tiff(tiff)
    {
        m_pages = std::max<tdir_t>(1, TIFFNumberOfDirectories(tiff));
        readPageHeader();
    }

    std::uint32_t width() const override { return m_width; }
    ImageResolution resolution() const override { return m_resolution; }

    bool readRow(std::span<std::uint8_t> row) override
    {
        if (m_row >= m_height)
            return false;
        // Compressed rows must be decoded in sequence, which m_row ensures by counting up from 0
        // on each page.
        if (TIFFReadScanline(m_tiff.get(), m_line.data(), m_row, 0) < 0)
            throw EInOutError(FaxError::DiskRead);
        const std::size_t bytes = std::min(row.size(), rowBytes());
        std::memcpy(row.data(), m_line.data(), bytes);
        // Raster rows are 1 = black; min-is-black files store 1 = white.
        if (m_invert)
            for (std::size_t i = 0; i < bytes; ++i)
                row[i] = std::uint8_t(~row[i]);
        // Clears the padding after the last pixel; this must follow the inversion, which turns 0
        // padding into black. For a width of 1730 the mask is 0xC0, keeping 2 pixels.
        if (m_width % 8 && bytes == (m_width + 7) / 8)
            row[bytes - 1] &= std::uint8_t(0xFF << (8 - m_width % 8));
        ++m_row;
        ++m_rowsRead;
        return true;
    }

    bool nextPage() override
    {
        if (!TIFFReadDirectory(m_tiff.get()))
            return false;
        // A later page in an unsupported format throws here instead of being skipped.
        readPageHeader();
        return true;
    }

    // Progress in rows: the pages still to come are counted as long as the current one.
    std::uint64_t bytesToRead() const override
    {
        return std::uint64_t(m_pages) * std::max(1u, m_height);
    }
    std::uint64_t bytesRead() const override { return m_rowsRead; }

private:
    void readPageHeader()
    {
        TIFF *tiff = m_tiff.get();
        std::uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
        std::uint32_t width = 0, height = 0;
        // Tiled images are refused because TIFFReadScanline reads only strips. A height of 0
        // passes and gives a page without rows.
        if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width)
            || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) || bits != 1 || samples != 1
            || width == 0 || TIFFIsTiled(tiff))
            throw EBadGraphicsFormat(FaxError::BadGraphicsFormat);
        m_width = width;
        m_height = height;
        m_invert = photometric == PHOTOMETRIC_MINISBLACK;
        float x = 0, y = 0;
        std::uint16_t unit = RESUNIT_INCH;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
        // Unless both tags are present the resolution is reset, so the previous page's value does
        // not linger.
        if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x)
            && TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y))
            m_resolution = TiffResolutionPerInch(x, y, unit);
        else
            m_resolution = {};
        m_row = 0;
        // TIFFReadScanline writes a whole scanline whatever the caller's row size, so the buffer
        // is sized anew for each page.
        m_line.assign(std::size_t(std::max<tmsize_t>(TIFFScanlineSize(tiff), (width + 7) / 8)), 0);
    }

    std::unique_ptr<TIFF, TiffCloser> m_tiff;
    tdir_t m_pages = 1;
    std::uint32_t m_width = 0, m_height = 0, m_row = 0;
    std::uint64_t m_rowsRead = 0;
    bool m_invert = false;
    ImageResolution m_resolution;
    std::vector<std::uint8_t> m_line;
};

void quiet(const char *, const char *, va_list) { }

} // namespace

std::unique_ptr<ImagePageSource> OpenFaxTiffSource(const std::string &fileName)
{
    std::error_code ec;
    // With ec, a path that cannot be examined counts as not found instead of throwing a filesystem
    // error.
    if (!std::filesystem::exists(fileName, ec))
        throw EInOutError(FaxError::FileNotFound);
    // libtiff's complaints about odd files go nowhere; the exception tells the caller.
    TIFFSetErrorHandler(quiet);
    // Both handlers are global to libtiff and stay set after this call.
    TIFFSetWarningHandler(quiet);
    TIFF *tiff = TIFFOpen(fileName.c_str(), "r");
    if (!tiff)
        throw EBadGraphicsFormat(FaxError::BadGraphicsFormat);
    return std::make_unique<FaxTiffSource>(tiff);
}

std::unique_ptr<FaxLineReader> MakeFaxTiffLineReader()
{
    return MakeImageLineReader(
            [](ConverterState &, const std::string &fileName) {
                return OpenFaxTiffSource(fileName);
            },
            "TIF");
}
