#pragma once

#include <cstddef>
#include <cstdint>

// T.4 one-dimensional coding of raster lines, packed least significant bit first (the form of
// APF files and of the fax modem's page data).

// Longest coded line CompressRasterLine can produce for a 2048-pixel line, with room to spare;
// coded-line buffers must hold at least this many bytes.
constexpr std::size_t kMaxCodedLine = 4096;

// Codes one raster line (1 = black, leftmost pixel in the top bit, at least width/8 bytes) into
// `out` as a scan-line record body: the byte-aligned EOL 00 80, then runs totalling exactly
// `width` pixels: `leftMargin` white pixels first, then the raster's pixels (each doubled with
// `doubleWidth`), cut off at the right edge. Returns the record length: the whole bytes written
// plus two, the bytes after the code being zero. A line without black pixels is one white run.
std::size_t CompressRasterLine(const std::uint8_t *raster, unsigned width, unsigned leftMargin,
                               bool doubleWidth, std::uint8_t *out);

// The 12-byte end-of-page record: a byte-aligned EOL, six further EOLs and a zero byte.
constexpr std::size_t kEndOfPageLength = 12;
std::size_t MakeEndOfPage(std::uint8_t *out);

// A top-margin blank line: an EOL without fill bits, one white run of `width`, zero bits to the
// end of the byte, a whole zero byte when the code ends on a byte boundary (4 bytes at 1728
// pixels, 5 at 2048).
std::size_t MakeTopMarginLine(unsigned width, std::uint8_t *out);

// The blank scan line of `width` pixels as CompressRasterLine codes it (6 bytes).
std::size_t MakeBlankLine(unsigned width, std::uint8_t *out);
