/*
 * Unpacks the compiled-in glyph bitmaps into a FaxFont and draws text lines with it one pixel row
 * at a time. LoadFaxFont fills the glyph table and sets the loaded flag last; pixel and
 * RenderTextRow draw nothing from a font without it. A text line first goes through
 * TextToGlyphCodes, and its codes are then passed to RenderTextRow once for each pixel row of the
 * font. IsValidUtf8 and TextToGlyphCodes share one decoder, so what the first accepts the second
 * can step through.
 */
#include "faxfont.h"

#include <algorithm>
#include <cstring>

namespace {

struct FontLayout
{
    std::size_t offset;
    unsigned bytesPerGlyph;
    unsigned bytesPerRow;
    unsigned advance;
};

// The small font fills 256 * 16 = 4096 bytes, which is where the standard font starts; its 256 *
// 48 = 12288 bytes then end exactly at 16384, the size of the data.
constexpr FontLayout kSmall{ 0, 16, 2, 12 };
constexpr FontLayout kStandard{ 4096, 48, 3, 20 };

} // namespace

bool FaxFont::pixel(std::uint8_t code, unsigned row, unsigned x) const
{
    // The limit is the stored row width, not the advance, so x may lie in the columns that
    // RenderTextRow cuts off.
    if (!loaded || row >= rows || x >= bytesPerRow * 8)
        return false;
    const std::uint8_t *r = glyph(code) + row * bytesPerRow;
    return (r[x / 8] >> (7 - x % 8)) & 1;
}

FaxFont LoadFaxFont(TFaxFont type, bool fine, std::string_view /*fontFile*/)
{
    const FontLayout &layout = type == ffSmall ? kSmall : kStandard;
    const auto data = FaxFontData();
    const unsigned sourceRows = layout.bytesPerGlyph / layout.bytesPerRow;

    FaxFont font;
    font.bytesPerRow = layout.bytesPerRow;
    font.advance = layout.advance;
    font.rows = fine ? sourceRows * 2 : sourceRows;
    // The largest case, the standard font at fine resolution, gives 32 * 3 = 96 bytes, exactly
    // kMaxGlyphBytes. A bigger cell would overrun the glyph array.
    font.bytesPerGlyph = font.rows * font.bytesPerRow;
    for (unsigned code = 0; code < 256; ++code) {
        const std::uint8_t *src = data.data() + layout.offset + code * layout.bytesPerGlyph;
        std::uint8_t *dst = font.glyphs.data() + code * font.bytesPerGlyph;
        for (unsigned row = 0; row < font.rows; ++row) {
            // Rows 0 and 1 both come from source row 0, rows 2 and 3 from source row 1, and so on.
            const unsigned sourceRow = fine ? row / 2 : row;
            std::memcpy(dst + row * font.bytesPerRow, src + sourceRow * layout.bytesPerRow,
                        layout.bytesPerRow);
        }
    }
    font.loaded = true;
    return font;
}

void RenderTextRow(const FaxFont &font, std::span<const std::uint8_t> text, unsigned row,
                   std::span<std::uint8_t> raster, unsigned firstPixel)
{
    if (!font.loaded || row == 0 || row > font.rows)
        return;
    const std::size_t rasterBits = raster.size() * 8;
    std::size_t x = firstPixel;
    for (std::uint8_t code : text) {
        if (x >= rasterBits)
            break;
        // The glyph row, left-aligned in a 64-bit word, cut to the advance.
        const std::uint8_t *bits = font.glyph(code) + (row - 1) * font.bytesPerRow;
        std::uint64_t word = 0;
        for (unsigned i = 0; i < font.bytesPerRow; ++i)
            word |= std::uint64_t(bits[i]) << (56 - 8 * i);
        // An advance of 12 keeps the top 12 bits. The advance must stay within 1 to 64, as
        // shifting a 64-bit word by 64 is undefined.
        word &= ~std::uint64_t(0) << (64 - font.advance);
        // Shift it to the pixel's position within its byte and merge it byte by byte.
        word >>= x % 8;
        const std::size_t firstByte = x / 8;
        // With an advance of 12 the second glyph starts at pixel 12: its word is shifted by 4 and
        // merged from byte 1 on. That byte also holds the end of the first glyph, hence the OR.
        for (std::size_t i = 0; i < 8 && word != 0; ++i, word <<= 8) {
            if (firstByte + i >= raster.size())
                break;
            raster[firstByte + i] |= static_cast<std::uint8_t>(word >> 56);
        }
        x += font.advance;
    }
}

namespace {

// Decodes one UTF-8 sequence at text[pos]; returns its length, or 0 when it is malformed.
std::size_t decodeUtf8(std::string_view text, std::size_t pos, char32_t &cp)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    std::size_t length;
    char32_t min;
    if (lead < 0x80) {
        cp = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // Checked before the continuation bytes are read, so a sequence cut off by the end of the text
    // is malformed and not read past.
    if (pos + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (byte(pos + i) & 0x3F);
    }
    // The minimum for each length rejects overlong forms: C0 80 decodes to 0, which is below 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

bool IsValidUtf8(std::string_view text)
{
    char32_t cp = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = decodeUtf8(text, pos, cp);
        if (length == 0)
            return false;
        pos += length;
    }
    return true;
}

std::vector<std::uint8_t> TextToGlyphCodes(std::string_view text)
{
    std::vector<std::uint8_t> codes;
    codes.reserve(text.size());
    // One malformed sequence makes the whole line count as single bytes; the two readings are not
    // mixed within a line.
    if (!IsValidUtf8(text)) {
        for (char c : text)
            codes.push_back(static_cast<std::uint8_t>(c));
        return codes;
    }
    char32_t cp = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        // The length cannot be 0 here because the text was validated above; otherwise this loop
        // would never end.
        pos += decodeUtf8(text, pos, cp);
        codes.push_back(cp <= 0xFF ? static_cast<std::uint8_t>(cp) : std::uint8_t('?'));
    }
    return codes;
}
