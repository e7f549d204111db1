#pragma once

#include "imagefile.h"
#include "imagesource.h"

// A 1-bit BMP file, rows read from the bottom-up (or top-down) pixel array. BMP files of other
// depths are not read by this class: OpenBmpSource() dithers them first.
class BmpReader : public ImagePageSource
{
public:
    // Throws EBadGraphicsFormat for a BMP that is not 1-bit; see OpenBmpSource().
    explicit BmpReader(const std::string &fileName);

    std::uint32_t width() const override { return m_width; }
    bool readRow(std::span<std::uint8_t> row) override;
    bool nextPage() override { return false; }
    std::uint64_t bytesToRead() const override
    {
        return std::uint64_t(m_height) * ((m_width + 7) / 8);
    }
    std::uint64_t bytesRead() const override
    {
        return std::uint64_t(m_rowsGiven) * ((m_width + 7) / 8);
    }

private:
    ImageFile m_file;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    bool m_topDown = false;
    bool m_zeroIsBlack = true;
    std::uint64_t m_dataStart = 0;
    std::uint64_t m_paddedRow = 0;
    std::uint32_t m_rowsGiven = 0;
};

// Opens a BMP file: a 1-bit BMP is read as it is; an uncompressed 4, 8, 16, 24 or 32-bit BMP
// (or 16/32-bit with bit-field masks) is dithered to 1 bit in memory first.
std::unique_ptr<ImagePageSource> OpenBmpSource(const std::string &fileName);
