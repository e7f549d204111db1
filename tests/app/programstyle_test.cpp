#include "app/hints.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

struct ScrollBarCase
{
    const char *name;
    Qt::Orientation orientation;
    QRect rect; // where the bar is drawn on the picture
    int value;
    QStyle::SubControls active;
    bool pressed;
};

QImage drawnBy(const QStyle &style, const QScrollBar &bar, const ScrollBarCase &c)
{
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.rect = c.rect;
    option.orientation = c.orientation;
    option.state |= c.orientation == Qt::Horizontal ? QStyle::State_Horizontal : QStyle::State_None;
    if (c.pressed)
        option.state |= QStyle::State_Sunken;
    option.minimum = 0;
    option.maximum = 100;
    option.pageStep = 20;
    option.singleStep = 1;
    option.sliderPosition = c.value;
    option.sliderValue = c.value;
    option.subControls = QStyle::SC_All;
    option.activeSubControls = c.active;
    QImage picture(c.rect.right() + 10, c.rect.bottom() + 10, QImage::Format_ARGB32_Premultiplied);
    picture.fill(bar.palette().window().color());
    QPainter painter(&picture);
    // A widget shows nothing outside its own rectangle (Fusion draws a slider's shadow beyond).
    painter.setClipRect(c.rect);
    style.drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, &bar);
    return picture;
}

// The largest difference of one colour channel between two pictures of the same size.
int largestDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({ largest, std::abs(qRed(p) - qRed(q)),
                                 std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q)),
                                 std::abs(qAlpha(p) - qAlpha(q)) });
        }
    }
    return largest;
}

} // namespace

// The program draws scroll bars once and copies them: every look of a bar, drawn again and again
// and after it changed, must be what Fusion itself draws.
TEST(ProgramStyleTest, ScrollBarsLookAsFusionDrawsThem)
{
    InstallProgramStyle();
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QScrollBar bar;
    const ScrollBarCase cases[] = {
        { "wide list bar", Qt::Horizontal, QRect(0, 0, 982, 14), 0, QStyle::SC_None, false },
        { "moved along", Qt::Horizontal, QRect(0, 0, 982, 14), 60, QStyle::SC_None, false },
        { "tall bar away from the corner", Qt::Vertical, QRect(12, 7, 14, 400), 30, QStyle::SC_None,
          false },
        { "slider under the mouse", Qt::Vertical, QRect(0, 0, 14, 400), 30,
          QStyle::SC_ScrollBarSlider, false },
        { "slider held down", Qt::Vertical, QRect(0, 0, 14, 400), 30, QStyle::SC_ScrollBarSlider,
          true },
        { "back at the start", Qt::Horizontal, QRect(0, 0, 982, 14), 0, QStyle::SC_None, false },
    };
    for (const ScrollBarCase &c : cases) {
        const QImage expected = drawnBy(*fusion, bar, c);
        for (int time = 1; time <= 2; ++time) {
            const QImage drawn = drawnBy(*QApplication::style(), bar, c);
            EXPECT_LE(largestDifference(drawn, expected), 2) << c.name << ", time " << time;
        }
    }
    QApplication::setStyle(QStringLiteral("Fusion"));
}
