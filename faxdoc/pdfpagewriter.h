#pragma once

#include "bufferedwriter.h"
#include "faxpagesink.h"

#include <cstdint>
#include <vector>

// Writes fax pages as a PDF file: one page per fax page at the page's true size, the page a
// 1-bit image coded with T.6 (CCITTFaxDecode), so that a page of text takes a few kilobytes.
class PdfPageWriter : public FaxPageSink
{
public:
    int create(const std::string &fileName, unsigned pageCount) override;
    int addPage(const FaxPageImage &page) override;
    int finish() override;
    void abort() override;

private:
    // Starts object `number` at the current position.
    int beginObject(unsigned number);
    int write(const std::string &text);

    BufferedFileWriter m_file;
    std::vector<std::uint64_t> m_offsets; // [n - 1] = offset of object n
    std::vector<unsigned> m_pageObjects;
    int m_error = 0;
};
