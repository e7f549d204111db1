// Fuzzes the two-dimensional (MR) page decoder: any bytes must decode without a fault into lines
// of the asked width, and what decodes must code again to the same lines.
#include "t4mr.h"

#include <cstdlib>

// Input: a byte choosing the width (1728 or 2048) and K, then the page's code.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const unsigned width = (data[0] & 1) ? 2048 : 1728;
    const unsigned k = 1 + ((data[0] >> 1) & 7);
    const T4MrPage page = DecodeT4MrPage(data + 1, size - 1, width);
    for (const auto &line : page.lines)
        if (line.size() != width / 8)
            std::abort();

    T4MrEncoder encoder(width, k);
    T4BitWriter out;
    for (const auto &line : page.lines)
        encoder.encodeLine(line.data(), out);
    encoder.encodeEndOfPage(out);
    const T4MrPage again = DecodeT4MrPage(out.bytes().data(), out.bytes().size(), width);
    if (again.lines != page.lines || again.damagedLines != 0 || !again.endOfPage)
        std::abort();
    return 0;
}
