/*
 * Tells PostScript from PDF by the first bytes of a file and reports where the document starts and
 * how long it is. A DOS EPS header is tried first, since it names its own offset and length;
 * otherwise a PJL header is skipped and the markers are looked for behind it. With no match the
 * result is a default DocumentSniff.
 */
#include "documentkind.h"

#include "base/byteorder.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr std::size_t PdfHeaderWindow = 1024;
constexpr std::string_view UniversalExit = "\x1b%-12345X";

std::string_view textOf(std::span<const std::uint8_t> bytes)
{
    return { reinterpret_cast<const char *>(bytes.data()), bytes.size() };
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// Skips a PJL job header: the universal exit and "@PJL" lines up to the document.
std::size_t afterPjl(std::string_view text)
{
    std::size_t at = 0;
    if (startsWith(text, UniversalExit))
        at = UniversalExit.size();
    else if (!startsWith(text, "@PJL"))
        return 0;
    while (at < text.size() && startsWith(text.substr(at), "@PJL")) {
        const std::size_t end = text.find('\n', at);
        // The last PJL line has no end within the head, so nothing is left to search and no kind
        // is found.
        if (end == std::string_view::npos)
            return text.size();
        at = end + 1;
    }
    return at;
}

DocumentSniff found(DocumentKind kind, std::uint64_t offset, std::uint64_t fileSize)
{
    return { kind, offset, fileSize - offset };
}

} // namespace

DocumentSniff SniffDocument(std::span<const std::uint8_t> head, std::uint64_t fileSize)
{
    // Keeps every offset found in the head within fileSize, so that the subtraction in found()
    // cannot wrap.
    head = head.first(std::min<std::uint64_t>(head.size(), fileSize));
    const std::string_view text = textOf(head);

    // DOS EPS: the PostScript part's offset and length follow the magic number.
    constexpr std::uint8_t DosEps[] = { 0xC5, 0xD0, 0xD3, 0xC6 };
    if (head.size() >= 12 && std::equal(std::begin(DosEps), std::end(DosEps), head.begin())) {
        const std::uint64_t offset = byteorder::GetLe32(head.data() + 4);
        const std::uint64_t length = byteorder::GetLe32(head.data() + 8);
        // The part must lie behind the 12 header bytes read here and end within the file; offset
        // 30 with length 1000 needs at least 1030 bytes.
        if (offset >= 12 && length > 0 && offset <= fileSize && length <= fileSize - offset)
            return { DocumentKind::PostScript, offset, length };
        return {};
    }

    const std::size_t start = afterPjl(text);
    const std::string_view rest = text.substr(start);
    if (startsWith(rest, "%!"))
        return found(DocumentKind::PostScript, start, fileSize);
    // Other bytes may precede the PDF marker, but all of it must lie within the window, counted
    // from the end of the PJL header.
    const std::size_t pdf = rest.substr(0, PdfHeaderWindow).find("%PDF-");
    if (pdf != std::string_view::npos)
        return found(DocumentKind::Pdf, start + pdf, fileSize);
    return {};
}
