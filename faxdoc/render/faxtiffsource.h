#pragma once

#include "faxreader.h"
#include "imagesource.h"

#include <memory>
#include <string>

// Black-and-white TIFF files of every compression libtiff reads (G3 one- and two-dimensional,
// G4, LZW, Deflate, PackBits, none) and of every page in the file: what scanners and fax
// programs write. Multi-page files give multi-page faxes. Throws EBadGraphicsFormat for a file
// libtiff cannot read or an image that is not 1 bit per pixel.
std::unique_ptr<ImagePageSource> OpenFaxTiffSource(const std::string &fileName);

// A converter reader over OpenFaxTiffSource, centred like the other image readers. Default
// extension "TIF".
std::unique_ptr<FaxLineReader> MakeFaxTiffLineReader();
