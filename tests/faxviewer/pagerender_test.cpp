// Drawing, copying and turning page bitmaps for the viewer.
#include "pagerender.h"
#include "pagerotation.h"

#include <gtest/gtest.h>

namespace {

MonoBitmap randomPage(int width, int height, unsigned seed)
{
    MonoBitmap page(width, height);
    unsigned state = seed;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            state = state * 1103515245u + 12345u;
            page.setPixel(x, y, (state >> 16) % 3 == 0);
        }
    return page;
}

TEST(PageRotation, QuarterTurnsMovePixelsAndPadTheRows)
{
    // Sizes across byte and row edges; W' is the width rounded up to 16 pixels.
    const QSize sizes[] = { { 16, 8 }, { 13, 9 }, { 40, 17 }, { 1, 1 }, { 33, 70 } };
    for (const QSize size : sizes) {
        const int w = size.width(), h = size.height(), padded = TurnedRowWidth(w);
        const MonoBitmap page = randomPage(w, h, unsigned(w * 100 + h));
        const MonoBitmap clockwise = TurnPage(page, 1);
        const MonoBitmap half = TurnPage(page, 2);
        const MonoBitmap anticlockwise = TurnPage(page, 3);
        ASSERT_EQ(clockwise.width(), h);
        ASSERT_EQ(clockwise.height(), padded);
        ASSERT_EQ(anticlockwise.width(), h);
        ASSERT_EQ(anticlockwise.height(), padded);
        ASSERT_EQ(half.width(), w);
        ASSERT_EQ(half.height(), h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                ASSERT_EQ(clockwise.pixel(h - 1 - y, x), page.pixel(x, y)) << w << 'x' << h;
                ASSERT_EQ(anticlockwise.pixel(y, padded - 1 - x), page.pixel(x, y));
                ASSERT_EQ(half.pixel(w - 1 - x, h - 1 - y), page.pixel(x, y));
            }
        // The rows beyond the page's width are white: at the bottom turned clockwise, at the
        // top turned anticlockwise.
        for (int row = w; row < padded; ++row)
            for (int x = 0; x < h; ++x) {
                ASSERT_FALSE(clockwise.pixel(x, row));
                ASSERT_FALSE(anticlockwise.pixel(x, padded - 1 - row));
            }
        EXPECT_EQ(TurnPage(page, 0), page);
        EXPECT_EQ(TurnPage(TurnPage(page, 2), 2), page);
    }
}

int greyAt(const QImage &image, int x, int y)
{
    return qGray(image.pixel(x, y));
}

TEST(PageRender, ZoomedOutThinLinesStayVisible)
{
    // A hairline across and a hairline down a white page, shown at a quarter of its size.
    MonoBitmap page(64, 64);
    for (int i = 0; i < 64; ++i) {
        page.setPixel(i, 21, true);
        page.setPixel(42, i, true);
    }
    const ViewScale quarter{ 1, 4, 1, 4 };
    const QImage image = RenderPageArea(page, quarter, QRect(0, 0, 20, 20), QRect(), qRgb(0, 0, 0),
                                        qRgb(255, 255, 255));
    ASSERT_EQ(image.size(), QSize(20, 20));
    for (int i = 0; i < 16; ++i) {
        EXPECT_LT(greyAt(image, i, 5), 160) << i; // line 21 lies in displayed row 5
        EXPECT_LT(greyAt(image, 10, i), 160) << i; // column 42 in displayed column 10
    }
    EXPECT_EQ(greyAt(image, 3, 3), 255);
    EXPECT_EQ(greyAt(image, 17, 17), 255); // beyond the page: the background
    // A box all black is black.
    MonoBitmap black(8, 8);
    std::fill(black.bits().begin(), black.bits().end(), 0xFF);
    EXPECT_EQ(greyAt(RenderPageArea(black, quarter, QRect(0, 0, 2, 2), QRect(), qRgb(0, 0, 0),
                                    qRgb(255, 255, 255)),
                     1, 1),
              0);
}

TEST(PageRender, ShowsEveryPixelAtOneToOneAndZoomedIn)
{
    const MonoBitmap page = randomPage(37, 23, 7);
    const QRgb fg = qRgb(0, 0, 128), bg = qRgb(255, 255, 224);
    for (const unsigned zoom : { 1u, 2u, 3u }) {
        const ViewScale scale{ zoom, 1, zoom, 1 };
        // An area that starts inside the page and reaches beyond it, with a selection.
        const QRect area(5, 4, 37 * int(zoom), 23 * int(zoom));
        const QRect selection(10, 10, 6, 5);
        const QImage image = RenderPageArea(page, scale, area, selection, fg, bg);
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x) {
                const QPoint shown = area.topLeft() + QPoint(x, y);
                const int px = shown.x() / int(zoom), py = shown.y() / int(zoom);
                bool black = px < 37 && py < 23 && page.pixel(px, py);
                if (selection.contains(shown))
                    black = !black;
                ASSERT_EQ(image.pixel(x, y), black ? fg : bg) << zoom << ' ' << x << ',' << y;
            }
    }
}

} // namespace
