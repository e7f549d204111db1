/*
 * Computes the printed size of a page bitmap, fitted to an area or at true size, with 64-bit
 * products so that large pixel counts do not overflow.
 */
#include "printlayout.h"

#include <algorithm>

namespace {

qint64 roundedRatio(qint64 value, qint64 mult, qint64 div)
{
    return (value * mult + div / 2) / div;
}

} // namespace

QSize PrintImageSize(QSize bitmap, QSize area, TFaxPrintScale scale, QSize bitmapDpi,
                     int printerDpi)
{
    if (bitmap.isEmpty() || area.isEmpty())
        return {};
    if (scale == psFitToPage) {
        // A 1728 by 2200 bitmap in a 2400 by 3000 area gives w = 2356, so the height is filled; in
        // a 2000 by 3000 area the width is, at height 2546.
        const qint64 w = roundedRatio(bitmap.width(), area.height(), bitmap.height());
        if (w < area.width())
            return QSize(int(w), area.height());
        return QSize(area.width(),
                     int(roundedRatio(bitmap.height(), area.width(), bitmap.width())));
    }
    QSize size = bitmap;
    if (!bitmapDpi.isEmpty() && printerDpi > 0)
        size = QSize(int(roundedRatio(bitmap.width(), printerDpi, bitmapDpi.width())),
                     int(roundedRatio(bitmap.height(), printerDpi, bitmapDpi.height())));
    // Only the height is limited; the width may exceed the area.
    return QSize(size.width(), std::min(size.height(), area.height()));
}
