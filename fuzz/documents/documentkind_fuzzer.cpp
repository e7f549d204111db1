// Feeds arbitrary bytes to the recognition of printed documents (PDF, PostScript, DOS EPS, PJL
// job headers): print jobs come from any program. What it finds must lie inside the file.
#include "documentkind.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The first bytes as the programs read them, and a file size that may be larger.
    const std::size_t head = size < kDocumentSniffBytes ? size : kDocumentSniffBytes;
    for (const std::uint64_t fileSize : { std::uint64_t(size), std::uint64_t(size) * 3 + 1 }) {
        const DocumentSniff found = SniffDocument({ data, head }, fileSize);
        if (found.kind == DocumentKind::Unknown)
            continue;
        if (found.offset > fileSize || found.length > fileSize - found.offset || found.length == 0)
            std::abort();
    }
    return 0;
}
