#pragma once

#include <array>
#include <cstdint>

// Ordered dithering of pictures that are not 1-bit. A pixel with average intensity
// (R + G + B) / 3 comes out white when the threshold T(x mod 16, y mod 16) is below that
// average, else black. The 256 cells of the 16 x 16 matrix take the thresholds 0 to 254 nearly
// one each (a dispersed-dot pattern), so a flat grey g comes out with about (255 - g) / 255 of
// its pixels black: every tone keeps its weight, black stays solid and white paper stays clean.
using TDitherMatrix = std::array<std::array<std::uint8_t, 16>, 16>; // [i][j] = T(i, j)

const TDitherMatrix &DitherMatrix();

inline bool DitherIsWhite(std::uint32_t x, std::uint32_t y, unsigned average)
{
    return DitherMatrix()[x % 16][y % 16] < average;
}

// Dithers row `y` of `width` pixels given as 8-bit R, G, B triples into `mono` (raster form:
// 1 = black, leftmost pixel in the top bit; (width + 7) / 8 bytes are written).
void DitherRgbRow(const std::uint8_t *rgb, std::uint32_t width, std::uint32_t y,
                  std::uint8_t *mono);

// Dithers `width` pixels given as 32-bit 0xXXRRGGBB words (QImage::Format_RGB32) into row `y`
// of `mono` from pixel `x0` on, by the rule above. Black bits are added; the others are left as
// they are, so the row starts cleared. Eight pixels of white paper or of solid black cost one
// test, which makes a printed page cheap.
void DitherRgb32Row(const std::uint32_t *pixels, std::uint32_t width, std::uint32_t x0,
                    std::uint32_t y, std::uint8_t *mono);
