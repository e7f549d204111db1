// The cover template file reader: every encoding of integers, strings and flags, and files that
// end or break in the middle of an element.
#include "coverelement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// An element whose values need different integer widths: -40 fits 8 bits, 300 needs 16 and 70000
// needs 32. Bold and Underline are set while Italic between them keeps its default.
CoverElement sample(int kind, const std::string &text)
{
    CoverElement e;
    e.Kind = kind;
    e.Left = -40;
    e.Top = 300;
    e.Width = 70000;
    e.Height = 12;
    e.Text = text;
    e.FontName = "Arial";
    e.FontSize = 14;
    e.Bold = true;
    e.Underline = true;
    e.Shape = 3;
    e.Fill = 2;
    e.PenWidth = 4;
    e.LineDirection = 1;
    e.RoundPercent = 25;
    e.FieldIndex = 265;
    return e;
}

// Bytes of an element whose values are written by hand in the given forms.
struct HandWritten
{
    // The begin byte is put in here, but end() has to be called by hand; leaving it out gives an
    // unfinished element, as the damage cases need.
    Bytes bytes{ 0x01 };
    // The cast keeps the low byte of the two's complement form, so -3 is stored as FD.
    HandWritten &i8(int v) { return add({ 0x02, std::uint8_t(v) }); }
    // Low byte first: -1200 is FB50 in 16 bits and goes out as 50 FB.
    HandWritten &i16(int v) { return add({ 0x03, std::uint8_t(v), std::uint8_t(v >> 8) }); }
    HandWritten &i32(std::int64_t v)
    {
        return add({ 0x04, std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                     std::uint8_t(v >> 24) });
    }
    // The length has one byte, so s may have at most 255 characters; longString takes longer ones.
    HandWritten &shortString(const std::string &s)
    {
        add({ 0x06, std::uint8_t(s.size()) });
        return add(Bytes(s.begin(), s.end()));
    }
    HandWritten &longString(const std::string &s)
    {
        const auto n = std::uint32_t(s.size());
        add({ 0x0C, std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(n >> 16),
              std::uint8_t(n >> 24) });
        return add(Bytes(s.begin(), s.end()));
    }
    HandWritten &flag(std::uint8_t type) { return add({ type }); }
    HandWritten &end() { return add({ 0x00 }); }
    // Returning the object lets calls chain, also on a temporary whose bytes are copied at the end
    // of the chain.
    HandWritten &add(const Bytes &b)
    {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
};

std::vector<CoverElement> read(const Bytes &bytes)
{
    return ReadCoverElements(bytes.data(), bytes.size());
}

} // namespace

TEST(CoverTemplateReader, ReadsEveryIntegerStringAndFlagForm)
{
    // Kind as int16, Left as a negative int8, Top as int32, Width as a negative int16, Height as
    // a negative int32; Text as a long string, FontName as a short one; flags 0x09 (true), 0x08
    // and 0x07 (both false).
    HandWritten file;
    // Values carry a type but no name, so their order decides the field: Kind, Left, Top, Width
    // and Height here, then the strings and the font size, the flags Bold, Italic and Underline,
    // and last Shape to FieldIndex.
    file.i16(5).i8(-3).i32(2000).i16(-1200).i32(-70000);
    file.longString("Long form").shortString("Arial").i8(12);
    file.flag(0x09).flag(0x08).flag(0x07);
    file.i8(4).i16(2).i32(3).i8(2).i8(25).i16(265).end();

    const std::vector<CoverElement> elements = read(file.bytes);
    ASSERT_EQ(elements.size(), 1u);
    const CoverElement &e = elements[0];
    EXPECT_EQ(e.Kind, 5);
    EXPECT_EQ(e.Left, -3);
    EXPECT_EQ(e.Top, 2000);
    EXPECT_EQ(e.Width, -1200);
    EXPECT_EQ(e.Height, -70000);
    EXPECT_EQ(e.Text, "Long form");
    EXPECT_EQ(e.FontName, "Arial");
    EXPECT_EQ(e.FontSize, 12);
    EXPECT_TRUE(e.Bold);
    EXPECT_FALSE(e.Italic);
    EXPECT_FALSE(e.Underline);
    EXPECT_EQ(e.Shape, 4);
    EXPECT_EQ(e.Fill, 2);
    EXPECT_EQ(e.PenWidth, 3);
    EXPECT_EQ(e.LineDirection, 2);
    EXPECT_EQ(e.RoundPercent, 25);
    EXPECT_EQ(e.FieldIndex, 265);
}

TEST(CoverTemplateReader, WrittenFilesReadBack)
{
    const std::vector<CoverElement> elements = { sample(0, "Fax"), sample(6, std::string(300, 'm')),
                                                 sample(2, "") };
    const Bytes bytes = WriteCoverElements(elements);
    EXPECT_EQ(read(bytes), elements);
    // A string over 255 characters goes out with the 32-bit length.
    const Bytes longLength = { 0x0C, 0x2C, 0x01, 0, 0 };
    // The 300 characters are 0x12C, which gives 2C 01 00 00 low byte first after the type byte 0C.
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), longLength.begin(), longLength.end()),
              bytes.end());
}

TEST(CoverTemplateReader, FileCutAnywhereGivesTheCompleteElementsBeforeTheCut)
{
    const std::vector<CoverElement> elements = { sample(0, "One"), sample(3, "Two"),
                                                 sample(5, "Three") };
    const Bytes whole = WriteCoverElements(elements);
    std::vector<std::size_t> ends;
    for (std::size_t n = 1; n <= elements.size(); ++n)
        ends.push_back(WriteCoverElements({ elements.begin(), elements.begin() + n }).size());

    for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
        // ends[n - 1] is the file size after n elements, so upper_bound counts the ends at or
        // before the cut: a cut at ends[0] gives one complete element, a cut one byte earlier
        // none.
        const std::size_t complete =
                std::size_t(std::upper_bound(ends.begin(), ends.end(), cut) - ends.begin());
        const std::vector<CoverElement> got = read(Bytes(whole.begin(), whole.begin() + cut));
        // Has to stop the test on a mismatch: with more elements than were written, std::equal
        // would run past the end of elements.
        ASSERT_EQ(got.size(), complete) << "cut at " << cut;
        EXPECT_TRUE(std::equal(got.begin(), got.end(), elements.begin())) << "cut at " << cut;
    }
}

TEST(CoverTemplateReader, DamageStopsReadingForGood)
{
    const Bytes good = WriteCoverElements({ sample(0, "Kept") });
    struct Case
    {
        const char *what;
        Bytes damaged; // bytes of a second element
    };
    // The damaged bytes stand where the second element begins. The five i8(0) values fill Kind to
    // Height, so the bytes after them are read as Text. In the last case the good element that
    // follows puts its begin byte where the list end has to be.
    const Case cases[] = {
        { "list begin missing", Bytes{ 0x02, 0x00 } },
        { "integer with an unknown type byte", HandWritten().add({ 0x05, 0x00 }).bytes },
        { "wide-string type byte for Text",
          HandWritten().i8(0).i8(0).i8(0).i8(0).i8(0).add({ 0x12, 0, 0, 0, 0 }).bytes },
        { "string length beyond the file",
          HandWritten()
                  .i8(0)
                  .i8(0)
                  .i8(0)
                  .i8(0)
                  .i8(0)
                  .add({ 0x0C, 0xFF, 0xFF, 0xFF, 0x7F, 'a' })
                  .bytes },
        { "no list end", Bytes(good.begin(), good.end() - 1) },
    };
    for (const Case &c : cases) {
        Bytes file = good;
        file.insert(file.end(), c.damaged.begin(), c.damaged.end());
        // A complete element after the damage is not read either.
        file.insert(file.end(), good.begin(), good.end());
        // One element means the reader kept what came before the damage and did not look for a new
        // begin byte behind it.
        const std::vector<CoverElement> got = read(file);
        ASSERT_EQ(got.size(), 1u) << c.what;
        EXPECT_EQ(got[0].Text, "Kept") << c.what;
    }
}
