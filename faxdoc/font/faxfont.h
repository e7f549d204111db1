#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// The built-in fax font: two fixed-pitch bitmap fonts of 256 glyphs in ISO 8859-1 order,
// compiled into the program (resources/faxfont/faxfont.bin, made by tools/fontgen).
//
//   font        bytes a glyph  cell     bytes a row  rows (standard / fine)  advance
//   ffSmall     16             16 x 8   2            8 / 16                  12 pixels
//   ffStandard  48             24 x 16  3            16 / 32                 20 pixels
//
// Glyph rows are stored most significant bit first, 1 = black; only the first `advance` bits of
// a row are drawn. At fine resolution (196 lines per inch) every row is doubled so that text
// keeps its shape.

enum TFaxFont { ffStandard, ffSmall };

struct FaxFont
{
    static constexpr unsigned kMaxGlyphBytes = 96;

    bool loaded = false;
    unsigned bytesPerGlyph = 0; // 16 or 48, doubled at fine resolution
    unsigned bytesPerRow = 0; // 2 or 3
    unsigned rows = 0; // 8 or 16, doubled at fine resolution
    unsigned advance = 0; // 12 or 20 pixels
    std::array<std::uint8_t, 256 * kMaxGlyphBytes> glyphs{}; // bytesPerGlyph apart

    // The rows of one glyph: `rows` rows of `bytesPerRow` bytes.
    const std::uint8_t *glyph(std::uint8_t code) const
    {
        return glyphs.data() + code * bytesPerGlyph;
    }
    // Pixel x of row `row` (both 0-based) of a glyph; true = black.
    bool pixel(std::uint8_t code, unsigned row, unsigned x) const;
};

// The size of the compiled-in font data in bytes (16384).
constexpr std::size_t kFaxFontDataSize = 16384;
// The compiled-in font data: the small font at offset 0, the standard font at 4096.
std::span<const std::uint8_t, kFaxFontDataSize> FaxFontData();

// Loads the standard or small font; with `fine` the rows are doubled. The font always comes from
// the compiled-in data; `fontFile` is accepted for callers that carry a font file name and is
// not used.
FaxFont LoadFaxFont(TFaxFont type, bool fine, std::string_view fontFile = {});

// Draws pixel row `row` (1-based) of `text` (glyph codes, see TextToGlyphCodes) into `raster`
// (1 = black, leftmost pixel in the top bit), from pixel `firstPixel`, glyph after glyph, each
// glyph taking `advance` pixels. Black pixels are set; the others are left as they are. Glyphs
// that do not fit into the raster are cut off. Draws nothing when the font is not loaded or `row`
// is 0 or beyond the font's rows.
void RenderTextRow(const FaxFont &font, std::span<const std::uint8_t> text, unsigned row,
                   std::span<std::uint8_t> raster, unsigned firstPixel = 0);

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or code points above
// U+10FFFF).
bool IsValidUtf8(std::string_view text);

// Turns one line of text into the glyph codes of the fax font. Text that is valid UTF-8 is
// decoded character by character ("Müller" gives M ü l l e r) and characters outside ISO 8859-1
// become '?'; any other text is taken byte by byte as ISO 8859-1.
std::vector<std::uint8_t> TextToGlyphCodes(std::string_view text);
