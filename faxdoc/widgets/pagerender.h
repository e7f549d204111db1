#pragma once

#include "monobitmap.h"

#include <QImage>
#include <QRect>
#include <QRgb>

// How a page bitmap is displayed: each direction an integer ratio multiplier / divisor.
struct ViewScale
{
    unsigned horizMult = 1, horizDiv = 1, vertMult = 1, vertDiv = 1;

    bool isIdentity() const { return horizMult == horizDiv && vertMult == vertDiv; }
    int displayedWidth(int width) const;
    int displayedHeight(int height) const;
};

// Draws the part `area` (in displayed-page coordinates) of a page displayed at `scale`:
// black page pixels in `foreground`, white ones and everything beyond the page in `background`.
// Each displayed pixel stands for the box of page pixels it covers; when boxes hold several
// pixels (zoomed out) the pixel is a grey level of the black share, so that thin lines fade
// rather than vanish. Pixels inside `selection` (displayed-page coordinates) are drawn inverted.
QImage RenderPageArea(const MonoBitmap &page, const ViewScale &scale, const QRect &area,
                      const QRect &selection, QRgb foreground, QRgb background);

// The page pixels under `selection` (displayed-page coordinates, within the displayed page),
// stretched to the selection's size when the page is displayed scaled.
MonoBitmap CopyPageArea(const MonoBitmap &page, const ViewScale &scale, const QRect &selection);

// A page bitmap as a QImage (QImage::Format_Mono, black on white).
QImage MonoBitmapToImage(const MonoBitmap &bitmap);
