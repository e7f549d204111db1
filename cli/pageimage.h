#pragma once

#include "monobitmap.h"

#include <string>

// Writes a page bitmap as a PNG or PBM file, chosen by the name's extension (".png", ".pbm",
// any letter case). Returns an empty string on success, else what went wrong.
std::string writePageImage(const MonoBitmap &page, const std::string &fileName);
// True when the name ends in ".png" or ".pbm".
bool isPageImageName(const std::string &fileName);
