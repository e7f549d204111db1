// Fuzzes the APF reader and the T.4 decoder: any file must unpack or fail with a code.
#include "fuzzfile.h"

#include "t4decoder.h"
#include "t4encoder.h"
#include "unpacker.h"

#include <algorithm>
#include <cstdlib>

#include <vector>

namespace {

using Line = std::vector<std::uint8_t>;

struct CollectSink : T4PageDecoder::LineSink
{
    std::vector<Line> lines;
    void line(const std::uint8_t *data, std::size_t bytes) override
    {
        if (bytes != 216 && bytes != 256)
            std::abort();
        lines.emplace_back(data, data + bytes);
    }
};

// The decoder's rules walked bit by bit through the decoding trees: the fast decoder must
// give the same lines and count the same bad codes.
struct ReferenceDecoder
{
    std::vector<Line> lines;
    unsigned badCodes = 0;

    void decode(const std::uint8_t *data, std::size_t size)
    {
        const T4DecodingTree trees[2] = { BuildDecodingTree(false), BuildDecodingTree(true) };
        Line line(T4PageDecoder::kMaxLinePixels / 8 + 8, 0);
        std::int32_t node = 0;
        int colour = 0;
        bool waitFirstEol = true, skipping = false;
        unsigned eolsInRow = 0, position = 0;
        for (std::size_t i = 0; i < size; ++i) {
            for (int b = 0; b < 8; ++b) {
                if (eolsInRow >= 3)
                    return;
                const int bit = (data[i] >> b) & 1;
                if (skipping) {
                    skipping = bit == 1;
                    continue;
                }
                const std::int32_t child = trees[colour].nodes[static_cast<std::size_t>(node)]
                                                              [static_cast<std::size_t>(bit)];
                if (child == 0) {
                    node = 0;
                    ++badCodes;
                    skipping = true;
                    continue;
                }
                node = child;
                const auto &n = trees[colour].nodes[static_cast<std::size_t>(node)];
                if (n[0] == T4DecodingTree::kEolLeaf) {
                    if (position != 0) {
                        if (position == 1728 || position == 2048)
                            lines.emplace_back(line.begin(), line.begin() + position / 8);
                        std::fill(line.begin(), line.end(), 0);
                        position = 0;
                    }
                    colour = 0;
                    ++eolsInRow;
                    waitFirstEol = false;
                    node = 0;
                } else if (n[0] == T4DecodingTree::kRunLeaf) {
                    const unsigned run = static_cast<unsigned>(n[1]);
                    if (!waitFirstEol && position + run <= T4PageDecoder::kMaxLinePixels) {
                        for (unsigned x = position; colour == 1 && x < position + run; ++x)
                            line[x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
                        position += run;
                        if (run < 64)
                            colour ^= 1;
                    }
                    eolsInRow = 0;
                    node = 0;
                }
            }
        }
    }
};

// The bytes as a raster line: coded with a margin and maybe double width, the line must decode
// to the picture those settings make.
void checkCoder(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return;
    const unsigned width = data[0] & 1 ? 2048 : 1728;
    const bool doubleWidth = data[0] & 2;
    const unsigned margin = (data[0] >> 2) * 7u + data[1] % 7u; // 0 .. 447
    Line raster(width / 8, 0);
    std::copy_n(data + 2, std::min<std::size_t>(size - 2, raster.size()), raster.begin());
    Line expected(width / 8, 0);
    for (unsigned x = margin; x < width; ++x) {
        const unsigned source = (x - margin) / (doubleWidth ? 2 : 1);
        // Double width codes whole pixel pairs; an odd last fax pixel continues the last run.
        const unsigned pairs = (width - margin) / (doubleWidth ? 2 : 1);
        const unsigned from = source < pairs ? source : pairs - 1;
        if ((raster[from / 8] >> (7 - from % 8)) & 1)
            expected[x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
    }
    std::uint8_t code[kMaxCodedLine + kEndOfPageLength];
    std::size_t length = CompressRasterLine(raster.data(), width, margin, doubleWidth, code);
    length += MakeEndOfPage(code + length);
    CollectSink sink;
    T4PageDecoder decoder(sink);
    decoder.feed(code, length);
    if (sink.lines.size() != 1 || sink.lines[0] != expected)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    checkCoder(data, size);

    // The bytes as a coded stream, fed in two pieces, against the bit-by-bit reference.
    CollectSink sink;
    T4PageDecoder decoder(sink);
    decoder.feed(data, size / 2);
    decoder.feed(data + size / 2, size - size / 2);
    decoder.finish();
    ReferenceDecoder reference;
    reference.decode(data, size);
    if (sink.lines != reference.lines || decoder.badCodes() != reference.badCodes)
        std::abort();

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
