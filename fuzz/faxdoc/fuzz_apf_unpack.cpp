// Fuzzes the APF reader and the T.4 decoder: any file must unpack or fail with a code.
#include "fuzzfile.h"

#include "t4decoder.h"
#include "unpacker.h"

#include <cstdlib>

namespace {
struct NullSink : T4PageDecoder::LineSink
{
    void line(const std::uint8_t *, std::size_t bytes) override
    {
        if (bytes != 216 && bytes != 256)
            std::abort();
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The bytes as a coded stream, fed in two pieces.
    NullSink sink;
    T4PageDecoder decoder(sink);
    decoder.feed(data, size / 2);
    decoder.feed(data + size / 2, size - size / 2);
    decoder.finish();

    // The bytes as an APF file, unpacked page by page with each kind of adjustment.
    FuzzFile file(".apf", data, size);
    ApfFileHeader header;
    if (ReadFaxHeader(file.path(), header) != 0)
        return 0;
    std::unique_ptr<UnpackerState> state;
    if (InitUnpacker(state) != 0)
        return 0;
    const unsigned pages = std::min<unsigned>(header.pageCount(), 4);
    for (unsigned page = 0; page <= pages + 1; ++page) {
        ClearUnpackFlags(*state, 0xFFFF);
        SetUnpackFlags(*state, page % 2 ? ufDoubleHeight : ufHalfWidth);
        SetWhitespace(*state, page % 3 ? 5 : 0, page % 3 ? 2 : 0);
        SetScaling(*state, 1 + page % 3, 1 + page % 2, 2, 1 + page % 4);
        MonoBitmap bitmap;
        const int rc = UnpackPageToBitmap(*state, file.path(), page, page % 2 == 0, bitmap);
        if (rc > 0 || (rc != 0 && !bitmap.isNull()))
            std::abort();
    }
    return 0;
}
