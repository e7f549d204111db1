#include "pagerotation.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

// Bits of a byte in reverse order.
constexpr std::array<std::uint8_t, 256> kReversed = [] {
    std::array<std::uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        int r = 0;
        for (int b = 0; b < 8; ++b)
            r |= ((i >> b) & 1) << (7 - b);
        table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(r);
    }
    return table;
}();

// Transposes an 8 x 8 block of pixels: byte i of the input is row i (leftmost pixel in the top
// bit); byte j of the output is column j, its top bit from row 0.
inline void transpose8(const std::uint8_t in[8], std::uint8_t out[8])
{
    std::uint64_t x = 0;
    for (int i = 0; i < 8; ++i)
        x = (x << 8) | in[i];
    std::uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x ^= t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x ^= t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    x ^= t ^ (t << 28);
    for (int j = 7; j >= 0; --j) {
        out[j] = static_cast<std::uint8_t>(x);
        x >>= 8;
    }
}

// The page mirrored on its diagonal: pixel (x, y) goes to (y, x). The result has `rows` lines
// (at least the page's width); the lines beyond the width stay white.
MonoBitmap transpose(const MonoBitmap &page, int rows)
{
    MonoBitmap out(page.height(), rows);
    const int w = page.width(), h = page.height();
    const std::size_t sourceBytes = page.bytesPerLine();
    std::uint8_t in[8], col[8];
    for (int y0 = 0; y0 < h; y0 += 8) {
        const int lines = std::min(8, h - y0);
        for (std::size_t bx = 0; bx < sourceBytes; ++bx) {
            bool any = false;
            for (int i = 0; i < 8; ++i) {
                in[i] = i < lines ? page.scanLine(y0 + i)[bx] : 0;
                any |= in[i] != 0;
            }
            if (!any)
                continue;
            transpose8(in, col);
            const int x0 = static_cast<int>(bx) * 8;
            for (int j = 0; j < 8 && x0 + j < w; ++j)
                out.scanLine(x0 + j)[y0 >> 3] = col[j];
        }
    }
    return out;
}

// Writes the `width` pixels of `from` into `to` in reverse order.
void reverseLine(const std::uint8_t *from, std::uint8_t *to, std::size_t bytes, int width)
{
    for (std::size_t i = 0; i < bytes; ++i)
        to[i] = kReversed[from[bytes - 1 - i]];
    // The reversed line starts with the padding bits of the last byte: shift them out.
    const int pad = static_cast<int>(bytes * 8) - width;
    if (pad == 0)
        return;
    for (std::size_t i = 0; i < bytes; ++i) {
        const unsigned next = i + 1 < bytes ? to[i + 1] : 0;
        to[i] = static_cast<std::uint8_t>((to[i] << pad) | (next >> (8 - pad)));
    }
}

MonoBitmap mirrorLines(const MonoBitmap &page)
{
    MonoBitmap out(page.width(), page.height());
    for (int y = 0; y < page.height(); ++y)
        reverseLine(page.scanLine(y), out.scanLine(y), page.bytesPerLine(), page.width());
    return out;
}

MonoBitmap flipLines(const MonoBitmap &page)
{
    MonoBitmap out(page.width(), page.height());
    for (int y = 0; y < page.height(); ++y)
        std::memcpy(out.scanLine(page.height() - 1 - y), page.scanLine(y), page.bytesPerLine());
    return out;
}

MonoBitmap halfTurn(const MonoBitmap &page)
{
    MonoBitmap out(page.width(), page.height());
    for (int y = 0; y < page.height(); ++y)
        reverseLine(page.scanLine(y), out.scanLine(page.height() - 1 - y), page.bytesPerLine(),
                    page.width());
    return out;
}

} // namespace

int TurnedRowWidth(int width)
{
    return (width + 15) / 16 * 16;
}

MonoBitmap TurnPage(const MonoBitmap &page, int turns)
{
    switch (((turns % 4) + 4) % 4) {
    case 1: // (x, y) -> (H - 1 - y, x): the transposed page mirrored left to right
        return mirrorLines(transpose(page, TurnedRowWidth(page.width())));
    case 2:
        return halfTurn(page);
    case 3: // (x, y) -> (y, W' - 1 - x): the transposed page upside down
        return flipLines(transpose(page, TurnedRowWidth(page.width())));
    default:
        return page;
    }
}
