#include "dither.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#  include <emmintrin.h>
#endif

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

namespace {

// R + G + B of a pixel 0xXXRRGGBB.
inline int channelSum(std::uint32_t p)
{
    return int(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF));
}

// The black bits of eight pixels of 0xXXRRGGBB, pixel 0 in the top bit: a pixel is black when
// R + G + B is below its entry of `blackBelow`.
#if defined(__SSE2__)
std::uint8_t eightPixels(const std::uint32_t *pixels, const std::int32_t *blackBelow)
{
    const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixels));
    const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixels + 4));
    // White paper and solid black first: most of a printed page.
    const __m128i unused = _mm_set1_epi32(std::int32_t(0xFF000000));
    const __m128i white = _mm_or_si128(_mm_and_si128(left, right), unused);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(white, _mm_set1_epi32(-1))) == 0xFFFF)
        return 0;
    const __m128i black = _mm_andnot_si128(unused, _mm_or_si128(left, right));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(black, _mm_setzero_si128())) == 0xFFFF)
        return 0xFF;
    // B + G in the low half of each pixel and R in the high half, added by madd.
    const auto sums = [](__m128i p) {
        const __m128i blueRed = _mm_and_si128(p, _mm_set1_epi32(0x00FF00FF));
        const __m128i green = _mm_and_si128(_mm_srli_epi32(p, 8), _mm_set1_epi32(0xFF));
        return _mm_madd_epi16(_mm_add_epi32(blueRed, green), _mm_set1_epi16(1));
    };
    const __m128i blackLeft = _mm_cmplt_epi32(
            sums(left), _mm_loadu_si128(reinterpret_cast<const __m128i *>(blackBelow)));
    const __m128i blackRight = _mm_cmplt_epi32(
            sums(right), _mm_loadu_si128(reinterpret_cast<const __m128i *>(blackBelow + 4)));
    // Pixels in reverse order, so that pixel 0 lands in the top bit of the mask.
    const __m128i reversed = _mm_packs_epi32(_mm_shuffle_epi32(blackRight, _MM_SHUFFLE(0, 1, 2, 3)),
                                             _mm_shuffle_epi32(blackLeft, _MM_SHUFFLE(0, 1, 2, 3)));
    return std::uint8_t(_mm_movemask_epi8(_mm_packs_epi16(reversed, _mm_setzero_si128())));
}
#else
std::uint8_t eightPixels(const std::uint32_t *pixels, const std::int32_t *blackBelow)
{
    unsigned bits = 0;
    for (int i = 0; i < 8; ++i) {
        bits = bits << 1 | unsigned(channelSum(pixels[i]) < blackBelow[i]);
    }
    return std::uint8_t(bits);
}
#endif

} // namespace

void DitherRgb32Row(const std::uint32_t *pixels, std::uint32_t width, std::uint32_t x0,
                    std::uint32_t y, std::uint8_t *mono)
{
    // (R + G + B) / 3 <= T is the same as R + G + B < 3 (T + 1): no division a pixel.
    std::array<std::int32_t, 16> blackBelow{};
    for (std::uint32_t i = 0; i < 16; ++i)
        blackBelow[i] = 3 * (DitherMatrix()[i][y % 16] + 1);
    // The pixels before the first whole byte and after the last one, one by one.
    const auto partly = [&](std::uint32_t from, std::uint32_t to) {
        for (std::uint32_t x = from; x < to; ++x) {
            if (channelSum(pixels[x - x0]) < blackBelow[x % 16])
                mono[x / 8] |= std::uint8_t(0x80u >> (x % 8));
        }
    };
    const std::uint32_t end = x0 + width;
    const std::uint32_t whole = std::min(end, (x0 + 7) / 8 * 8);
    partly(x0, whole);
    std::uint32_t x = whole;
    for (; x + 8 <= end; x += 8)
        mono[x / 8] |= eightPixels(pixels + (x - x0), blackBelow.data() + x % 16);
    partly(x, end);
}
