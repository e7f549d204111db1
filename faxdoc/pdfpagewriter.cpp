/*
 * Writes a PDF in one forward pass: create puts down the file header, addPage adds three objects
 * per fax page, and finish adds the catalogue, the page tree and the cross-reference table built
 * from the offsets noted on the way. The first error is kept in m_error and turns later writes
 * into no-ops, so the steps in between need not check their results. The calls must come in the
 * order create, addPage for each page, then finish or abort.
 */
#include "pdfpagewriter.h"

#include "t6encoder.h"

#include <cmath>
#include <cstdio>

namespace {

// Objects 1 and 2 are the catalogue and the page tree; every page takes three more: the page,
// its content stream and its image.
constexpr unsigned kCatalog = 1;
constexpr unsigned kPageTree = 2;

// A length in points, cut (not rounded) to four decimals: a page rendered at the fax's own
// resolution then comes out exactly as many pixels wide and high as the fax page.
std::string points(double value)
{
    // floor comes before the formatting because printf alone would round: 609.88236 would print as
    // 609.8824, not 609.8823.
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", std::floor(value * 10000.0) / 10000.0);
    return text;
}

} // namespace

int PdfPageWriter::create(const std::string &fileName, unsigned /*pageCount*/)
{
    // Object numbers are derived from these lists, so both must be empty when a new file begins.
    m_offsets.clear();
    m_pageObjects.clear();
    m_error = m_file.create(fileName);
    if (m_error)
        return m_error;
    // The binary comment marks the file as 8-bit to transfer programs.
    return write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
}

int PdfPageWriter::write(const std::string &text)
{
    if (m_error == 0)
        m_error = m_file.write(text.data(), text.size());
    return m_error;
}

int PdfPageWriter::beginObject(unsigned number)
{
    // Objects do not arrive in numeric order. The first page is object 3, which makes three slots;
    // those of objects 1 and 2 hold 0 until finish writes them.
    if (m_offsets.size() < number)
        m_offsets.resize(number, 0);
    m_offsets[number - 1] = m_file.position();
    return write(std::to_string(number) + " 0 obj\n");
}

int PdfPageWriter::addPage(const FaxPageImage &page)
{
    const int width = page.bitmap.width();
    const int height = page.bitmap.height();
    // The first page takes objects 3, 4 and 5, the second 6, 7 and 8. The numbers are fixed up
    // front so that the page can refer to objects that are written after it.
    const unsigned pageObject = 3 + 3 * static_cast<unsigned>(m_pageObjects.size());
    const unsigned contentObject = pageObject + 1;
    const unsigned imageObject = pageObject + 2;
    m_pageObjects.push_back(pageObject);
    const std::string w = points(width * 72.0 / kFaxDpiX);
    const std::string h = points(height * 72.0 / FaxDpiY(page.fine));

    beginObject(pageObject);
    write("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h
          + "]\n"
            "   /Resources << /XObject << /Im0 "
          + std::to_string(imageObject)
          + " 0 R >> >>\n"
            "   /Contents "
          + std::to_string(contentObject) + " 0 R >>\nendobj\n");

    // PDF draws an image into a unit square, and the cm matrix stretches it to w by h. Using the
    // same strings as the MediaBox makes the image fill the page exactly.
    const std::string content = "q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q\n";
    beginObject(contentObject);
    write("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content
          + "endstream\nendobj\n");

    // Coded before the dictionary is written, because /Length needs the final size.
    const std::vector<std::uint8_t> code = EncodeT6Page(page.bitmap);
    beginObject(imageObject);
    // /K -1 selects T.6 coding. With /BlackIs1 false the decoder gives 0 for black, which is also
    // black in DeviceGray.
    write("<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height "
          + std::to_string(height)
          + " /ColorSpace /DeviceGray /BitsPerComponent 1\n"
            "   /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns "
          + std::to_string(width) + " /Rows " + std::to_string(height) + " /BlackIs1 false >>\n"
          + "   /Length " + std::to_string(code.size()) + " >>\nstream\n");
    // The coded bytes bypass write(), which takes a string, so the check for an earlier error is
    // repeated here.
    if (m_error == 0)
        m_error = m_file.write(code.data(), code.size());
    return write("\nendstream\nendobj\n");
}

int PdfPageWriter::finish()
{
    beginObject(kCatalog);
    write("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    std::string kids;
    for (const unsigned page : m_pageObjects)
        kids += std::to_string(page) + " 0 R ";
    beginObject(kPageTree);
    write("<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(m_pageObjects.size())
          + " >>\nendobj\n");

    const std::uint64_t xref = m_file.position();
    // The extra entry is object 0, the head of the free list: two pages make 8 objects and a table
    // of 9 entries.
    write("xref\n0 " + std::to_string(m_offsets.size() + 1) + "\n0000000000 65535 f \n");
    for (const std::uint64_t offset : m_offsets) {
        char entry[24];
        // Each entry must be exactly 20 bytes, including the space before the newline, because
        // readers find object n by multiplying.
        std::snprintf(entry, sizeof entry, "%010llu 00000 n \n",
                      static_cast<unsigned long long>(offset));
        write(entry);
    }
    write("trailer\n<< /Size " + std::to_string(m_offsets.size() + 1)
          + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
    // Errors from all the writes above surface here, and the file is then given up instead of
    // closed.
    if (m_error) {
        m_file.abort();
        return m_error;
    }
    return m_file.close();
}

void PdfPageWriter::abort()
{
    m_file.abort();
}
