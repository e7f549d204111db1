#pragma once

#include "bufferedwriter.h"
#include "faxpagesink.h"

#include <cstdint>

// Writes fax pages as a multi-page TIFF Class F file: one image file directory per page, each
// page one strip of T.4 one-dimensional code (every line after a byte-aligned EOL, least
// significant bit first), with the fill order, resolution, page number and fax tags that fax
// software and archives look for.
class TiffPageWriter : public FaxPageSink
{
public:
    int create(const std::string &fileName, unsigned pageCount) override;
    int addPage(const FaxPageImage &page) override;
    int finish() override;
    void abort() override;

private:
    int write(const void *data, std::size_t count);
    int padToEven();

    BufferedFileWriter m_file;
    unsigned m_pageCount = 0;
    unsigned m_pagesWritten = 0;
    std::uint64_t m_nextIfdLink = 4; // where the offset of the next directory goes
    int m_error = 0;
};
