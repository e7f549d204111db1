#pragma once

#include "faxreader.h"
#include "imagesource.h"

#include <functional>

// Converter readers (FaxLineReader) over image page sources, for InputDocumentType idTiff,
// idPcx, idDcx and idBmp, and for pictures loaded by other means.
//
// open() opens the source, checks the picture's width against the fax line (PCX, DCX and BMP
// pictures may not be wider than the line; TIFF pictures are cut at the right), computes double
// width, half or double height and the centre offset with ComputeImageGeometry() from the
// page's width and resolution, and sets bytesToRead.
// readLine() puts each row into state.raster from byte state.centreOffset on (what does not fit
// into the buffer is dropped), gives the row's byte count as the length and keeps bytesRead up
// to date; after the last row of a page it gives end of page, with more pages when another page
// follows (geometry is then worked out again for that page's width). Errors come back as the
// negative codes of faxerrors.h; nothing throws.

// "TIF", "PCX", "DCX" or "BMP".
std::string ImageDefaultExtension(ImageFileType type);

std::unique_ptr<FaxLineReader> MakeImageLineReader(ImageFileType type);

// A reader whose source is made by `open` from the input file name (which may throw the
// exceptions of faxerrors.h). `defaultExtension` may be empty. No width check is made.
using ImageSourceOpener =
        std::function<std::unique_ptr<ImagePageSource>(ConverterState &, const std::string &)>;
std::unique_ptr<FaxLineReader> MakeImageLineReader(ImageSourceOpener open,
                                                   std::string defaultExtension);
