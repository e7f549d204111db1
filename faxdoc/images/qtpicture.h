#pragma once

#include "imagelinereader.h"
#include "monobitmap.h"

#include <QString>

class QImage;

// Pictures that Qt can read (PNG, JPEG, GIF, BMP of any depth, ...), turned into 1-bit bitmaps
// by the same ordered dithering as the BMP reader (dither.h). Transparent parts become white.
// Black-and-white pictures pass through unchanged.

// Dithers a picture that is already in memory.
MonoBitmap DitherImage(const QImage &image);

// Loads and dithers a picture file. A picture wider than `maxWidth` pixels (0 = no limit) is
// first scaled down to that width; `heightScale` (> 0) then scales its height, so that callers
// can make up for fax pixels that are taller than wide. Throws EInOutError when the file cannot be
// opened and EBadGraphicsFormat when it is no picture Qt can read.
MonoBitmap LoadDitheredPicture(const QString &fileName, int maxWidth = 0, double heightScale = 1.0);

// A converter reader over a picture file loaded and dithered as above (one page). The picture is
// fitted into the line: scaled down to at most (width - left margin) pixels (less the left
// margin once more when it is centred, so that it keeps a margin on both sides), and scaled in
// height so that it keeps its shape: halved at standard resolution, when it will not be drawn at
// double width, to make up for the fax's taller pixels, and by the picture's own pixel shape
// when its file gives one. Its vertical resolution chooses the fax's when the conversion leaves
// that to the picture (ChooseResolutionFromImage). Empty default extension.
std::unique_ptr<FaxLineReader> MakePictureLineReader();
