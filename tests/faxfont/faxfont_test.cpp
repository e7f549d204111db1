/*
 * Tests the fax fonts from the bottom up: the metrics and glyph bits that LoadFaxFont gives, then
 * RenderTextRow, which draws one pixel row of a text into a packed raster, and TextToGlyphCodes,
 * which turns text bytes into ISO 8859-1 glyph codes. The drawing test takes FaxFont::pixel as its
 * reference, so it relies on the glyph tests. Rows count from 0 in pixel but from 1 in
 * RenderTextRow. The generator test also needs /usr/bin/python3, the source tree and a writable
 * temporary directory.
 */
#include "font/faxfont.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

// Each char becomes one glyph code modulo 256, so "\xFC" gives 0xFC even where char is signed. A
// plain literal ends at its first NUL, so code 0 cannot be passed that way.
std::vector<std::uint8_t> codes(std::string_view latin1)
{
    return { latin1.begin(), latin1.end() };
}

TEST(FaxFont, MetricsOfEachFontAndResolution)
{
    struct Case
    {
        TFaxFont type;
        bool fine;
        unsigned bytesPerGlyph, bytesPerRow, rows, advance;
    };
    // A glyph takes bytesPerRow * rows bytes, such as 3 * 16 = 48. Fine resolution doubles the
    // rows only; the advance stays below the stored row width, 12 of 16 bits or 20 of 24.
    for (const Case &c :
         { Case{ ffSmall, false, 16, 2, 8, 12 }, Case{ ffSmall, true, 32, 2, 16, 12 },
           Case{ ffStandard, false, 48, 3, 16, 20 }, Case{ ffStandard, true, 96, 3, 32, 20 } }) {
        const FaxFont font = LoadFaxFont(c.type, c.fine, "VFFAX.FNT");
        SCOPED_TRACE(testing::Message() << "type " << c.type << " fine " << c.fine);
        EXPECT_TRUE(font.loaded);
        EXPECT_EQ(font.bytesPerGlyph, c.bytesPerGlyph);
        EXPECT_EQ(font.bytesPerRow, c.bytesPerRow);
        EXPECT_EQ(font.rows, c.rows);
        EXPECT_EQ(font.advance, c.advance);
    }
}

TEST(FaxFont, FineResolutionDoublesEveryRow)
{
    for (TFaxFont type : { ffSmall, ffStandard }) {
        const FaxFont standard = LoadFaxFont(type, false);
        const FaxFont fine = LoadFaxFont(type, true);
        // Integer division pairs the rows: fine rows 6 and 7 must both equal standard row 3.
        for (unsigned code = 0; code < 256; ++code)
            for (unsigned row = 0; row < fine.rows; ++row)
                for (unsigned x = 0; x < standard.advance; ++x)
                    ASSERT_EQ(fine.pixel(code, row, x), standard.pixel(code, row / 2, x))
                            << "code " << code << " row " << row << " x " << x;
    }
}

// Printable ISO 8859-1 characters have ink, codes without a character are blank, and no glyph
// reaches beyond its advance (those bits would never be drawn).
TEST(FaxFont, GlyphCoverageAndAdvance)
{
    for (TFaxFont type : { ffSmall, ffStandard }) {
        const FaxFont font = LoadFaxFont(type, false);
        for (unsigned code = 0; code < 256; ++code) {
            bool ink = false;
            for (unsigned row = 0; row < font.rows; ++row)
                for (unsigned x = 0; x < font.bytesPerRow * 8; ++x) {
                    if (font.pixel(code, row, x)) {
                        ink = true;
                        EXPECT_LT(x, font.advance) << "code " << code;
                    }
                }
            // Codes 0x20 and 0xAD fall into neither group, so their ink is not checked; 0xA0 must
            // be blank.
            const bool printable = (code > 0x20 && code < 0x7F) || (code > 0xA0 && code != 0xAD);
            const bool blank = code < 0x20 || (code >= 0x7F && code <= 0xA0);
            if (printable) {
                EXPECT_TRUE(ink) << "type " << type << " code " << code;
            }
            if (blank) {
                EXPECT_FALSE(ink) << "type " << type << " code " << code;
            }
        }
    }
}

// The checked-in font is exactly what the generator makes from the X11 fonts.
TEST(FaxFont, CheckedInFontMatchesGenerator)
{
    // The environment variable takes precedence over the path compiled in.
    const char *source = std::getenv("VN_SOURCE_DIR");
    if (source == nullptr)
        source = VN_SOURCE_TREE;
    // The process ID keeps test runs going on at the same time from sharing one output file.
    const std::filesystem::path out = std::filesystem::temp_directory_path()
            / ("faxfont-" + std::to_string(::getpid()) + ".bin");
    const std::string command = "/usr/bin/python3 '" + std::string(source)
            + "/tools/fontgen/faxfontgen.py' '" + out.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(out, std::ios::binary);
    const std::vector<std::uint8_t> generated{ std::istreambuf_iterator<char>(in), {} };
    in.close();
    std::filesystem::remove(out);
    const auto compiled = FaxFontData();
    // Must stop the test on a mismatch: std::equal with three iterators reads as many compiled
    // bytes as were generated, whatever the compiled size.
    ASSERT_EQ(generated.size(), compiled.size());
    EXPECT_TRUE(std::equal(generated.begin(), generated.end(), compiled.begin()));
}

TEST(RenderTextRow, DrawsGlyphAfterGlyphAtTheAdvance)
{
    for (bool fine : { false, true }) {
        for (TFaxFont type : { ffSmall, ffStandard }) {
            const FaxFont font = LoadFaxFont(type, fine);
            const auto text = codes("Ag\xFC|");
            for (unsigned row = 1; row <= font.rows; ++row) {
                // 216 bytes are 1728 pixels, far more than four glyphs fill, so the white rest of
                // the line is checked too.
                std::vector<std::uint8_t> raster(216, 0);
                RenderTextRow(font, text, row, raster);
                for (std::size_t x = 0; x < raster.size() * 8; ++x) {
                    // The leftmost pixel is the top bit of its byte: x = 10 is byte 1, shifted
                    // right by 5.
                    const bool black = (raster[x / 8] >> (7 - x % 8)) & 1;
                    const std::size_t glyph = x / font.advance;
                    // Testing the glyph index first keeps text[glyph] in range. With an advance of
                    // 20, x = 45 is column 5 of glyph 2, and from x = 80 on white is expected.
                    const bool expected = glyph < text.size()
                            && font.pixel(text[glyph], row - 1, unsigned(x % font.advance));
                    ASSERT_EQ(black, expected) << "type " << type << " row " << row << " x " << x;
                }
            }
        }
    }
}

TEST(RenderTextRow, RowsOutsideTheFontDrawNothingAndBlackIsKept)
{
    const FaxFont font = LoadFaxFont(ffStandard, false);
    const auto text = codes("HHHH");
    // This font has rows 1 to 16, so 0 and 17 lie just outside.
    for (unsigned row : { 0u, 17u, 1000u }) {
        std::vector<std::uint8_t> raster(20, 0);
        RenderTextRow(font, text, row, raster);
        EXPECT_EQ(raster, std::vector<std::uint8_t>(20, 0)) << "row " << row;
    }
    // Starting from black shows that drawing only sets bits: writing the white parts of an H would
    // clear some.
    std::vector<std::uint8_t> raster(20, 0xFF);
    RenderTextRow(font, text, 8, raster);
    EXPECT_EQ(raster, std::vector<std::uint8_t>(20, 0xFF));

    // A font that is not loaded draws nothing, even with its glyphs in place; loaded, the same
    // row has ink.
    FaxFont unloaded = font;
    unloaded.loaded = false;
    std::vector<std::uint8_t> clear(20, 0);
    RenderTextRow(unloaded, text, 8, clear);
    EXPECT_EQ(clear, std::vector<std::uint8_t>(20, 0));
    RenderTextRow(font, text, 8, clear);
    EXPECT_NE(clear, std::vector<std::uint8_t>(20, 0));
}

TEST(RenderTextRow, TextWiderThanTheRasterIsCutOff)
{
    const FaxFont font = LoadFaxFont(ffStandard, true);
    const std::vector<std::uint8_t> text(300, 'W');
    // Glyphs are 20 pixels wide, so 1 and 2 bytes cut the first one, 3 hold it whole and 5 end
    // exactly after the second.
    for (std::size_t size : { 0, 1, 2, 3, 5, 216 }) {
        // Exactly sized buffers: AddressSanitizer catches a write past the end.
        std::vector<std::uint8_t> raster(size, 0);
        for (unsigned row = 1; row <= font.rows; ++row)
            RenderTextRow(font, text, row, raster);
        // The raster is not cleared between rows, so ink from whichever row counts.
        if (size >= 3) {
            bool ink = false;
            for (std::uint8_t b : raster)
                ink = ink || b != 0;
            EXPECT_TRUE(ink) << size;
        }
    }
}

TEST(TextToGlyphCodes, Utf8IsDecodedAndAnythingElseTakenByteByByte)
{
    struct Case
    {
        const char *name;
        std::string text;
        std::string glyphs; // ISO 8859-1
    };
    // The choice between UTF-8 and single bytes is made for the whole text, so one stray 0xFC also
    // leaves the valid pair before it undecoded. A character above U+00FF becomes a single '?',
    // however many bytes it takes. The malformed samples would decode to 0x2F (C0 AF), U+D800 (ED
    // A0 80) and U+110000 (F4 90 80 80).
    const Case cases[] = {
        { "ascii", "Fax 42", "Fax 42" },
        { "empty", "", "" },
        { "utf-8 umlaut", "M\xC3\xBCller", "M\xFCller" },
        { "utf-8 latin-1 edge", "\xC2\xA0\xC3\xBF", "\xA0\xFF" },
        { "outside latin-1", "5 \xE2\x82\xAC \xF0\x9F\x93\xA0", "5 ? ?" },
        { "latin-1 text", "M\xFCller", "M\xFCller" },
        { "one bad byte spoils the line", "\xC3\xBC \xFC", "\xC3\xBC \xFC" },
        { "overlong slash", "a\xC0\xAF", "a\xC0\xAF" },
        { "surrogate", "\xED\xA0\x80", "\xED\xA0\x80" },
        { "beyond U+10FFFF", "\xF4\x90\x80\x80", "\xF4\x90\x80\x80" },
        { "cut sequence", "ab\xE2\x82", "ab\xE2\x82" },
        { "lone continuation", "\x80x", "\x80x" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(TextToGlyphCodes(c.text), codes(c.glyphs)) << c.name;
    // Validity does not depend on having a glyph: the four-byte character passes here though it is
    // drawn as '?'.
    EXPECT_TRUE(IsValidUtf8("M\xC3\xBCller \xF0\x9F\x93\xA0"));
    for (const char *bad :
         { "M\xFCller", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82" })
        EXPECT_FALSE(IsValidUtf8(bad)) << bad;
}

} // namespace
