#include "dither.h"

#include <cstring>

namespace {

TDitherMatrix makeDitherMatrix()
{
    TDitherMatrix matrix{};
    for (unsigned i0 = 0; i0 < 16; ++i0) {
        for (unsigned j0 = 0; j0 < 16; ++j0) {
            unsigned i = i0, j = j0, f = 0;
            for (int step = 0; step < 4; ++step) {
                f = (2 * ((i ^ j) & 1)) | (2 * f) | (j & 1);
                i >>= 1;
                j >>= 1;
            }
            matrix[i0][j0] = static_cast<std::uint8_t>(4 * f);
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
