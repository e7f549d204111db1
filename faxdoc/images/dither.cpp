#include "dither.h"

#include <algorithm>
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

void DitherRgb32Row(const std::uint32_t *pixels, std::uint32_t width, std::uint32_t x0,
                    std::uint32_t y, std::uint8_t *mono)
{
    // (R + G + B) / 3 <= T is the same as R + G + B < 3 (T + 1): no division a pixel.
    std::array<std::uint16_t, 16> blackBelow{};
    for (std::uint32_t i = 0; i < 16; ++i)
        blackBelow[i] = std::uint16_t(3 * (DitherMatrix()[i][y % 16] + 1));
    const auto isBlack = [&blackBelow](std::uint32_t pixel, std::uint32_t x) {
        const unsigned sum = ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF);
        return sum < blackBelow[x % 16];
    };
    // The pixels before the first whole byte and after the last one, one by one.
    const auto partly = [&](std::uint32_t from, std::uint32_t to) {
        for (std::uint32_t x = from; x < to; ++x)
            if (isBlack(pixels[x - x0], x))
                mono[x / 8] |= std::uint8_t(0x80u >> (x % 8));
    };
    const std::uint32_t end = x0 + width;
    const std::uint32_t whole = std::min(end, (x0 + 7) / 8 * 8);
    partly(x0, whole);
    std::uint32_t x = whole;
    for (; x + 8 <= end; x += 8) {
        const std::uint32_t *p = pixels + (x - x0);
        std::uint64_t pairs[4];
        std::memcpy(pairs, p, sizeof pairs);
        // White is above every threshold, black below them all.
        constexpr std::uint64_t Rgb = 0x00FFFFFF00FFFFFF;
        if ((pairs[0] & pairs[1] & pairs[2] & pairs[3] & Rgb) == Rgb)
            continue;
        if (((pairs[0] | pairs[1] | pairs[2] | pairs[3]) & Rgb) == 0) {
            mono[x / 8] = 0xFF;
            continue;
        }
        unsigned byte = 0;
        for (std::uint32_t i = 0; i < 8; ++i)
            byte = byte << 1 | unsigned(isBlack(p[i], x + i));
        mono[x / 8] |= std::uint8_t(byte);
    }
    partly(x, end);
}
