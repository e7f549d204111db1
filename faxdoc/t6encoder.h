#pragma once

#include "monobitmap.h"

#include <cstdint>
#include <vector>

// T.6 (Group 4, MMR) coding of a whole page, packed most significant bit first and ended with
// the end-of-facsimile block: the form PDF's CCITTFaxDecode filter (K -1) and TIFF's
// compression 4 read. Every line is coded against the line above it, so a page of text takes a
// fraction of its one-dimensional code.
std::vector<std::uint8_t> EncodeT6Page(const MonoBitmap &page);
