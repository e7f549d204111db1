#include "pagerender.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Grey level of a box whose black share is count / area, as an index 0 (white) .. 255 (black).
// The share is lifted by its square root: a one-pixel line in a 4 x 4 box still shows as a
// middle grey.
std::uint8_t computeGrey(unsigned count, unsigned area)
{
    if (count == 0)
        return 0;
    if (count >= area)
        return 255;
    const double share = std::sqrt(double(count) / double(area));
    return static_cast<std::uint8_t>(std::lround(share * 255.0));
}

// Boxes of up to 64 pixels (zoomed out to a quarter or more) come from a table.
constexpr unsigned kTableArea = 64;
using GreyTable = std::array<std::array<std::uint8_t, kTableArea + 1>, kTableArea + 1>;

const GreyTable &greyTable()
{
    static const GreyTable table = [] {
        GreyTable t{};
        for (unsigned area = 1; area <= kTableArea; ++area)
            for (unsigned count = 0; count <= area; ++count)
                t[area][count] = computeGrey(count, area);
        return t;
    }();
    return table;
}

std::uint8_t greyIndex(unsigned count, unsigned area)
{
    return area <= kTableArea ? greyTable()[area][count] : computeGrey(count, area);
}

// The page pixels [start[i], end[i]) that displayed pixel first + i stands for, in one direction
// of a page `limit` pixels long displayed at mul / div: from d * div / mul, at least one pixel.
struct PixelBoxes
{
    PixelBoxes(int first, int count, unsigned mul, unsigned div, int limit)
        : start(static_cast<std::size_t>(count)), end(static_cast<std::size_t>(count))
    {
        mul = std::max(mul, 1u);
        div = std::max(div, 1u);
        for (int i = 0; i < count; ++i) {
            const std::int64_t d = first + i;
            start[i] = std::min(static_cast<int>(d * div / mul), limit - 1);
            end[i] = std::clamp(static_cast<int>((d + 1) * div / mul), start[i] + 1, limit);
            single &= end[i] - start[i] == 1;
        }
    }
    std::vector<int> start, end;
    bool single = true;
};

QList<QRgb> blendTable(QRgb foreground, QRgb background)
{
    QList<QRgb> table(256);
    for (int i = 0; i < 256; ++i) {
        const auto mix = [i](int bg, int fg) { return bg + (fg - bg) * i / 255; };
        table[i] = qRgb(mix(qRed(background), qRed(foreground)),
                        mix(qGreen(background), qGreen(foreground)),
                        mix(qBlue(background), qBlue(foreground)));
    }
    return table;
}

} // namespace

int ViewScale::displayedWidth(int width) const
{
    return static_cast<int>(std::int64_t(width) * horizMult / std::max(horizDiv, 1u));
}

int ViewScale::displayedHeight(int height) const
{
    return static_cast<int>(std::int64_t(height) * vertMult / std::max(vertDiv, 1u));
}

QImage RenderPageArea(const MonoBitmap &page, const ViewScale &scale, const QRect &area,
                      const QRect &selection, QRgb foreground, QRgb background)
{
    QImage image(area.size(), QImage::Format_Indexed8);
    if (image.isNull())
        return image;
    image.setColorTable(blendTable(foreground, background));
    image.fill(0);
    const unsigned hm = scale.horizMult, hd = scale.horizDiv;
    const unsigned vm = scale.vertMult, vd = scale.vertDiv;
    const QRect shown = area
            & QRect(0, 0, scale.displayedWidth(page.width()), scale.displayedHeight(page.height()));
    if (!shown.isEmpty()) {
        const int columns = shown.width();
        const PixelBoxes boxes(shown.left(), columns, hm, hd, page.width());
        const std::vector<int> &colStart = boxes.start, &colEnd = boxes.end;
        const bool singleColumns = boxes.single;
        const PixelBoxes lines(shown.top(), shown.height(), vm, vd, page.height());
        const int base = colStart.front() & ~7;
        const int byteEnd = (colEnd.back() + 7) >> 3;
        std::vector<unsigned> counts(static_cast<std::size_t>(byteEnd * 8 - base) + 1);
        for (int y = shown.top(); y <= shown.bottom(); ++y) {
            const int y0 = lines.start[y - shown.top()], y1 = lines.end[y - shown.top()];
            std::uint8_t *out = image.scanLine(y - area.top()) + (shown.left() - area.left());
            if (singleColumns && y1 - y0 == 1) {
                const std::uint8_t *line = page.scanLine(y0);
                for (int i = 0; i < columns; ++i) {
                    const int x = colStart[i];
                    out[i] = ((line[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0;
                }
                continue;
            }
            // Black pixels per page column over the box's lines, then summed per box. Counts
            // run over whole bytes from `base`; columns outside the boxes are never summed.
            std::fill(counts.begin(), counts.end(), 0u);
            for (int sy = y0; sy < y1; ++sy) {
                const std::uint8_t *line = page.scanLine(sy);
                for (int b = base >> 3; b < byteEnd; ++b) {
                    const unsigned bits = line[b];
                    if (!bits)
                        continue;
                    unsigned *column = counts.data() + (b * 8 - base) + 1;
                    for (int bit = 0; bit < 8; ++bit)
                        column[bit] += (bits >> (7 - bit)) & 1u;
                }
            }
            for (std::size_t i = 1; i < counts.size(); ++i)
                counts[i] += counts[i - 1]; // counts[k]: black pixels of the k columns from base
            const unsigned rows = static_cast<unsigned>(y1 - y0);
            for (int i = 0; i < columns; ++i) {
                const unsigned black = counts[static_cast<std::size_t>(colEnd[i] - base)]
                        - counts[static_cast<std::size_t>(colStart[i] - base)];
                out[i] = greyIndex(black, rows * static_cast<unsigned>(colEnd[i] - colStart[i]));
            }
        }
    }
    const QRect inverted = area & selection;
    for (int y = inverted.top(); y <= inverted.bottom(); ++y) {
        std::uint8_t *out = image.scanLine(y - area.top()) + (inverted.left() - area.left());
        for (int i = 0; i < inverted.width(); ++i)
            out[i] = static_cast<std::uint8_t>(255 - out[i]);
    }
    return image;
}

MonoBitmap CopyPageArea(const MonoBitmap &page, const ViewScale &scale, const QRect &selection)
{
    const QRect part = selection
            & QRect(0, 0, scale.displayedWidth(page.width()), scale.displayedHeight(page.height()));
    MonoBitmap copy(part.width(), part.height());
    if (part.isEmpty())
        return copy;
    // The same boxes as on screen; a copied pixel is black when any pixel of its box is.
    const PixelBoxes columns(part.left(), part.width(), scale.horizMult, scale.horizDiv,
                             page.width());
    const PixelBoxes rows(part.top(), part.height(), scale.vertMult, scale.vertDiv, page.height());
    for (int y = 0; y < part.height(); ++y) {
        for (int x = 0; x < part.width(); ++x) {
            bool black = false;
            for (int sy = rows.start[y]; sy < rows.end[y] && !black; ++sy)
                for (int sx = columns.start[x]; sx < columns.end[x] && !black; ++sx)
                    black = page.pixel(sx, sy);
            if (black)
                copy.setPixel(x, y, true);
        }
    }
    return copy;
}

QImage MonoBitmapToImage(const MonoBitmap &bitmap)
{
    QImage image(bitmap.width(), bitmap.height(), QImage::Format_Mono);
    if (image.isNull())
        return image;
    image.setColorTable({ qRgb(255, 255, 255), qRgb(0, 0, 0) }); // bit 1 = black, as in the bitmap
    for (int y = 0; y < bitmap.height(); ++y)
        std::memcpy(image.scanLine(y), bitmap.scanLine(y), bitmap.bytesPerLine());
    return image;
}
