// Fuzzes the streaming T.4 decoder, MR and MH: any bytes must decode without a fault into lines
// of the asked width, the same lines whatever pieces the bytes come in, and what decodes from MR
// must code again to the same lines.
#include "t4mr.h"
#include "t4mrdecoder.h"

#include <algorithm>
#include <cstdlib>

namespace {

struct Collect : T4MrDecoder::LineSink
{
    void line(const std::uint8_t *data, std::size_t bytes) override
    {
        lines.emplace_back(data, data + bytes);
    }
    std::vector<std::vector<std::uint8_t>> lines;
};

} // namespace

// Input: a byte choosing the width (1728 or 2048), K and MH or MR, a byte giving the size of the
// pieces, then the page's code.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const unsigned width = (data[0] & 1) ? 2048 : 1728;
    const unsigned k = 1 + ((data[0] >> 1) & 7);
    const bool twoD = !(data[0] & 0x10);
    const std::size_t piece = 1 + data[1];
    const std::uint8_t *code = data + 2;
    const std::size_t codeSize = size - 2;

    Collect whole, pieces;
    T4MrDecoder wholeDecoder(width, twoD, whole);
    wholeDecoder.feed(code, codeSize);
    wholeDecoder.finish();
    T4MrDecoder pieceDecoder(width, twoD, pieces);
    for (std::size_t at = 0; at < codeSize; at += piece)
        pieceDecoder.feed(code + at, std::min(piece, codeSize - at));
    pieceDecoder.finish();
    if (pieces.lines != whole.lines || pieceDecoder.damagedLines() != wholeDecoder.damagedLines()
        || wholeDecoder.lines() != whole.lines.size()
        || wholeDecoder.damagedLines() > wholeDecoder.lines())
        std::abort();
    for (const auto &line : whole.lines)
        if (line.size() != width / 8)
            std::abort();
    if (!twoD)
        return 0;

    T4MrEncoder encoder(width, k);
    T4BitWriter out;
    for (const auto &line : whole.lines)
        encoder.encodeLine(line.data(), out);
    encoder.encodeEndOfPage(out);
    const T4MrPage again = DecodeT4MrPage(out.bytes().data(), out.bytes().size(), width);
    if (again.lines != whole.lines || again.damagedLines != 0 || !again.endOfPage)
        std::abort();
    return 0;
}
