#pragma once

#include "monobitmap.h"

// Quarter turns of a page bitmap, as the viewer shows turned pages.
//
// A quarter turn clockwise moves pixel (x, y) of a page H lines high to (H - 1 - y, x); a quarter
// turn anticlockwise moves it to (y, W' - 1 - x), where W' is the width rounded up to the row
// size of a page bitmap (16 pixels). Both give a bitmap H wide and W' high whose rows beyond the
// page's width are white. A half turn reverses the line order and the pixels within each line.

// The width rounded up to the row size of a page bitmap.
int TurnedRowWidth(int width);

// `turns` quarter turns clockwise (taken modulo 4; 3 is a quarter turn anticlockwise).
MonoBitmap TurnPage(const MonoBitmap &page, int turns);
