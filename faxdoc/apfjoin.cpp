/*
 * Builds one fax file out of several by reading each source chunk by chunk and handing the chunks
 * to a single writer, so no image is decoded or recoded. The first error ends the whole join.
 */
#include "apfjoin.h"

#include "apf.h"

namespace {

int copyPages(ApfWriter &writer, const std::string &source)
{
    ApfReader reader;
    if (const int rc = reader.open(source))
        return rc;
    for (unsigned page = 1; page <= reader.header().pageCount(); ++page) {
        ApfPageHeader header;
        if (const int rc = reader.seekPage(page, header))
            return rc;
        if (const int rc = writer.beginPage(header.flags()))
            return rc;
        for (;;) {
            const std::uint8_t *data = nullptr;
            std::size_t size = 0;
            if (const int rc = reader.nextChunk(data, size))
                return rc;
            if (size == 0)
                break;
            const int rc = header.hasLineRecords() ? writer.writeLine(data, size)
                                                   : writer.writeRaw(data, size);
            if (rc)
                return rc;
        }
        // endPage() and not writeEndOfPage(): an end-of-page record in the source has already been
        // copied as image data, and a second one would be added here.
        if (const int rc = writer.endPage())
            return rc;
    }
    return 0;
}

} // namespace

int JoinFaxFiles(const std::vector<std::string> &sources, const std::string &output,
                 std::string_view senderId)
{
    ApfWriter writer;
    if (const int rc = writer.create(output))
        return rc;
    for (const std::string &source : sources) {
        if (const int rc = copyPages(writer, source)) {
            // The pages copied so far go too, as the output must hold all the sources or not
            // exist.
            writer.abort();
            return rc;
        }
    }
    return writer.finish(senderId, DosDateTimeNow());
}
