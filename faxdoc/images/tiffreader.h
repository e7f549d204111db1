/*
 * Gives a 1-bit TIFF picture one row at a time, in file order. The constructor reads the byte
 * order and the first directory and leaves the file at the first strip; readRow then decodes on
 * from there and seeks only when a strip is used up. The file position is therefore shared state,
 * and the helpers that fetch values stored elsewhere put it back.
 */
#pragma once

#include "imagefile.h"
#include "imagesource.h"

#include <vector>

// The first image of a 1-bit TIFF file, uncompressed or PackBits, in strips, either byte order.
class TiffReader : public ImagePageSource
{
public:
    explicit TiffReader(const std::string &fileName);

    std::uint32_t width() const override { return m_width; }
    bool readRow(std::span<std::uint8_t> row) override;
    bool nextPage() override { return false; }
    ImageResolution resolution() const override { return m_resolution; }
    std::uint64_t bytesToRead() const override { return std::uint64_t(m_rows) * m_bytesPerRow; }
    std::uint64_t bytesRead() const override { return m_bytesRead; }

private:
    struct Entry
    {
        std::uint16_t tag, type;
        // For a big-endian SHORT the number lands in the upper half of value: 5 reads as
        // 0x00050000. scalar() undoes this.
        std::uint32_t count, value;
        std::uint32_t valueOffset; // file position of the value field
    };

    std::uint16_t get16(const std::uint8_t *p) const;
    std::uint32_t get32(const std::uint8_t *p) const;
    std::uint32_t scalar(const Entry &entry) const;
    std::vector<std::uint32_t> readArray(const Entry &entry);
    double readRational(const Entry &entry);
    void readDirectory();
    std::uint32_t rowsInStrip(std::size_t strip) const;
    void decodeRow(std::span<std::uint8_t> row);

    ImageFile m_file;
    bool m_bigEndian = false;
    std::uint32_t m_width = 0;
    std::uint32_t m_rows = 0;
    std::uint32_t m_bytesPerRow = 0;
    // Without a RowsPerStrip tag the whole image counts as one strip.
    std::uint32_t m_rowsPerStrip = 0xFFFFFFFF;
    std::uint32_t m_compression = 1;
    std::uint32_t m_photometric = 0;
    std::vector<std::uint32_t> m_stripOffsets;
    std::vector<std::uint32_t> m_stripByteCounts;
    ImageResolution m_resolution;

    std::size_t m_strip = 0; // current strip, 0-based
    std::uint32_t m_rowInStrip = 0; // rows given from the current strip
    std::uint32_t m_rowsGiven = 0;
    std::uint64_t m_bytesRead = 0;
};
