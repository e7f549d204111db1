// Fuzzes the T.6 page coder: any bitmap of any width must code without reading or writing out
// of bounds, and the code must end with the end-of-facsimile block.
#include "t6encoder.h"

#include <cstdlib>
#include <algorithm>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    // The first two bytes pick the width (1 to 4096), the rest are the rows.
    const int width = 1 + ((data[0] | (data[1] << 8)) & 0xFFF);
    data += 2;
    size -= 2;
    const std::size_t stride = (std::size_t(width) + 7) / 8;
    const int height = int(std::min<std::size_t>(size / stride, 512));
    MonoBitmap page(width, height);
    for (int y = 0; y < height; ++y)
        std::memcpy(page.scanLine(y), data + std::size_t(y) * stride, stride);
    const std::vector<std::uint8_t> code = EncodeT6Page(page);
    // The code ends with two EOLs, 000000000001 000000000001, and zero fill bits.
    auto bit = [&code](std::size_t i) { return (code[i / 8] >> (7 - i % 8)) & 1; };
    std::size_t last = code.size() * 8;
    while (last > 0 && !bit(last - 1))
        --last;
    if (last < 24)
        std::abort();
    const std::size_t eofb = last - 24;
    for (std::size_t i = 0; i < 24; ++i)
        if (bit(eofb + i) != (i == 11 || i == 23))
            std::abort();
    return 0;
}
