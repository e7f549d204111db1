#pragma once

#include "imagefile.h"
#include "imagesource.h"

#include <vector>

// One 1-bit PCX picture (run-length encoded) at some place in a file.
class PcxPageDecoder
{
public:
    // Reads the 128-byte header at `offset`; the picture's data ends at `end`.
    void open(ImageFile &file, std::uint64_t offset, std::uint64_t end);

    std::uint32_t width() const { return m_width; }
    bool readRow(ImageFile &file, std::span<std::uint8_t> row);
    std::uint64_t dataBytes() const { return m_end - m_dataStart; }
    std::uint64_t bytesRead(const ImageFile &file) const;

private:
    bool nextByte(ImageFile &file, std::uint8_t &value);

    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::uint32_t m_bytesPerLine = 0;
    std::uint32_t m_rowsGiven = 0;
    std::uint64_t m_dataStart = 0;
    std::uint64_t m_end = 0;
    unsigned m_runLeft = 0; // bytes of a run that reach into the next row
    std::uint8_t m_runValue = 0;
};

// A PCX file: one page.
class PcxReader : public ImagePageSource
{
public:
    explicit PcxReader(const std::string &fileName);

    std::uint32_t width() const override { return m_page.width(); }
    bool readRow(std::span<std::uint8_t> row) override { return m_page.readRow(m_file, row); }
    bool nextPage() override { return false; }
    std::uint64_t bytesToRead() const override { return m_page.dataBytes(); }
    std::uint64_t bytesRead() const override { return m_page.bytesRead(m_file); }

private:
    ImageFile m_file;
    PcxPageDecoder m_page;
};

// A DCX file: a table of up to 1024 page offsets, each page a PCX picture.
class DcxReader : public ImagePageSource
{
public:
    explicit DcxReader(const std::string &fileName);

    std::uint32_t width() const override { return m_page.width(); }
    bool readRow(std::span<std::uint8_t> row) override { return m_page.readRow(m_file, row); }
    bool nextPage() override;
    std::uint64_t bytesToRead() const override { return m_bytesToRead; }
    std::uint64_t bytesRead() const override
    {
        return m_bytesOfDonePages + m_page.bytesRead(m_file);
    }

private:
    ImageFile m_file;
    std::vector<std::uint64_t> m_offsets; // sorted
    std::size_t m_current = 0;
    PcxPageDecoder m_page;
    std::uint64_t m_bytesToRead = 0;
    std::uint64_t m_bytesOfDonePages = 0;
};
