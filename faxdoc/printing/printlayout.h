#pragma once

#include <QSize>

enum TFaxPrintScale { psNone, psFitToPage };

// The size a page bitmap of `bitmap` pixels is printed at inside a `area` of printer pixels.
// Fit to page keeps the page's shape and fills the area's height or width, whichever comes
// first (integer arithmetic rounded to the nearest pixel). No scaling prints the page at its
// true size, `bitmapDpi` pixels per inch across and down, on a printer of `printerDpi`, cut at
// the area's height.
QSize PrintImageSize(QSize bitmap, QSize area, TFaxPrintScale scale, QSize bitmapDpi = {},
                     int printerDpi = 0);
