/*
 * Copies a page range of an APF file into a PDF or TIFF file, holding one page image at a time.
 * ExportFax checks the range against the file header before the sink creates any output, then
 * calls create, addPage for each page and finish, in that order. Once create has succeeded, a stop
 * or a failed read or addPage goes through abort. A single PageReader, with one unpacker state,
 * serves the whole run.
 */
#include "faxexport.h"

#include "faxerrors.h"
#include "pdfpagewriter.h"
#include "tiffpagewriter.h"
#include "unpacker.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

bool endsWithNoCase(const std::string &text, const std::string &suffix)
{
    // Without this test a name shorter than the suffix ("a.c" against ".tiff") would make the
    // range below start before the text.
    if (text.size() < suffix.size())
        return false;
    return std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(), [](char a, char b) {
        // The cast matters for non-ASCII names: tolower is undefined for negative char values.
        return std::tolower(static_cast<unsigned char>(a))
                == std::tolower(static_cast<unsigned char>(b));
    });
}

// One unpacker per file, reading the pages at their coded size: no doubled lines.
class PageReader
{
public:
    // Must succeed before read(), which uses m_state without a check.
    int open()
    {
        const int rc = InitUnpacker(m_state);
        if (rc == 0)
            ClearUnpackFlags(*m_state, 0xFFFF);
        return rc;
    }

    int read(const std::string &fileName, unsigned page, FaxPageImage &image)
    {
        MonoBitmap used;
        if (const int rc = UnpackPageToBitmap(*m_state, fileName, page, true, used))
            return rc;
        // Taken after the unpack call, so that the header is the one of the page just read.
        const int lineWidth = static_cast<int>(m_state->pageHeader.lineWidth());
        image.fine = m_state->pageHeader.isFine();
        // The page bitmap is as wide as its used part; the export shows the whole line. A page
        // without decodable lines becomes one white line.
        image.bitmap = MonoBitmap(lineWidth, std::max(used.height(), 1));
        // The smaller of the two row sizes bounds each copy, so neither bitmap is overrun when the
        // used part and the full line differ in width.
        for (int y = 0; y < used.height(); ++y)
            std::memcpy(image.bitmap.scanLine(y), used.scanLine(y),
                        std::min(used.bytesPerLine(), image.bitmap.bytesPerLine()));
        return 0;
    }

private:
    std::unique_ptr<UnpackerState> m_state;
};

} // namespace

bool FaxExportFormatFromName(const std::string &fileName, FaxExportFormat &format)
{
    if (endsWithNoCase(fileName, ".pdf")) {
        format = FaxExportFormat::Pdf;
        return true;
    }
    if (endsWithNoCase(fileName, ".tif") || endsWithNoCase(fileName, ".tiff")) {
        format = FaxExportFormat::Tiff;
        return true;
    }
    return false;
}

std::unique_ptr<FaxPageSink> MakeFaxPageSink(FaxExportFormat format)
{
    if (format == FaxExportFormat::Tiff)
        return std::make_unique<TiffPageWriter>();
    return std::make_unique<PdfPageWriter>();
}

int ExportFax(const FaxExportJob &job, std::string *failedFile)
{
    auto failed = [failedFile](const std::string &name, int rc) {
        if (failedFile)
            *failedFile = name;
        return rc;
    };
    ApfFileHeader header;
    if (const int rc = ReadFaxHeader(job.inFileName, header))
        return failed(job.inFileName, rc);
    const unsigned pages = header.pageCount();
    const unsigned first = job.firstPage;
    // For a 5-page file, first 2 and last 0 give pages 2 to 5, so create is told 4. A file without
    // pages gives last 0, which is below any valid first page and ends in BadArgument.
    const unsigned last = job.lastPage ? job.lastPage : pages;
    if (first < 1 || first > last || last > pages)
        return failed(job.inFileName, FaxError::BadArgument);

    PageReader reader;
    if (const int rc = reader.open())
        return failed(job.inFileName, rc);
    std::unique_ptr<FaxPageSink> sink = MakeFaxPageSink(job.format);
    if (const int rc = sink->create(job.outFileName, last - first + 1))
        return failed(job.outFileName, rc);
    for (unsigned page = first; page <= last; ++page) {
        // Asked before the page is unpacked, so a stop at the first page also discards the file
        // just created.
        if (job.progress && !job.progress(page, first, last)) {
            sink->abort();
            return failed(job.outFileName, FaxError::ConvertAbort);
        }
        FaxPageImage image;
        if (const int rc = reader.read(job.inFileName, page, image)) {
            sink->abort();
            return failed(job.inFileName, rc);
        }
        if (const int rc = sink->addPage(image)) {
            sink->abort();
            return failed(job.outFileName, rc);
        }
    }
    if (const int rc = sink->finish())
        return failed(job.outFileName, rc);
    return 0;
}
