#include "dither.h"

#include <cstring>

namespace {

TDitherMatrix makeDitherMatrix()
{
    TDitherMatrix matrix{};
    for (unsigned i0 = 0; i0 < 16; ++i0) {
        for (unsigned j0 = 0; j0 < 16; ++j0) {
            // The cell's rank 0..255: the bits of (i xor j) and j interleaved, lowest first.
            unsigned i = i0, j = j0, rank = 0;
            for (int step = 0; step < 4; ++step) {
                rank = 4 * rank + 2 * ((i ^ j) & 1) + (j & 1);
                i >>= 1;
                j >>= 1;
            }
            // Scaled to 0..254, so that intensity 255 is white in every cell and 0 black.
            matrix[i0][j0] = static_cast<std::uint8_t>(rank * 255 / 256);
        }
    }
    return matrix;
}

} // namespace

const TDitherMatrix &DitherMatrix()
{
    static const TDitherMatrix matrix = makeDitherMatrix();
    return matrix;
}

void DitherRgbRow(const std::uint8_t *rgb, std::uint32_t width, std::uint32_t y, std::uint8_t *mono)
{
    const auto &column = DitherMatrix();
    std::memset(mono, 0, (std::size_t(width) + 7) / 8);
    for (std::uint32_t x = 0; x < width; ++x, rgb += 3) {
        const unsigned average = (unsigned(rgb[0]) + rgb[1] + rgb[2]) / 3;
        if (column[x % 16][y % 16] >= average)
            mono[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
}
