#include "faxerrors.h"
#include "faxtestutil.h"
#include "faxunpacker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace faxtest;

namespace {

// A page with black pixels only in bytes [fromByte, toByte) of every `every`-th line.
MonoBitmap stripedPage(int width, int height, int fromByte, int toByte, int every = 1)
{
    MonoBitmap page(width, height);
    for (int y = 0; y < height; y += every)
        for (int b = fromByte; b < toByte; ++b)
            page.scanLine(y)[b] = 0xA5;
    return page;
}

TVfFaxUnpacker &unpackerFor(TVfFaxUnpacker &unpacker, const std::string &file)
{
    unpacker.SetInFileName(file);
    return unpacker;
}

} // namespace

TEST(FaxUnpacker, BitmapWidthIsTheUsedBytesRoundedUpToEven)
{
    TempDir dir;
    const std::string file = dir.path("fine.apf");
    writeCodedApf(file,
                  { stripedPage(1728, 20, 10, 13), MonoBitmap(1728, 7), textLikePage(1728, 50, 2) },
                  true);
    TVfFaxUnpacker unpacker;
    unpackerFor(unpacker, file);
    EXPECT_EQ(unpacker.GetPageCount(), 3u);
    EXPECT_TRUE(unpacker.FaxIsFine());
    EXPECT_FALSE(unpacker.FaxIsWide());

    MonoBitmap page = unpacker.PageToBitmap(1);
    EXPECT_EQ(page.width(), 14 * 8); // last black byte is 12: 13 bytes, rounded up to 14
    EXPECT_EQ(page.height(), 20);
    EXPECT_EQ(page.scanLine(0)[10], 0xA5);
    EXPECT_EQ(page.scanLine(0)[13], 0x00);

    page = unpacker.PageToBitmap(2);
    EXPECT_EQ(page.width(), 16);
    EXPECT_EQ(page.height(), 7);

    const MonoBitmap text = textLikePage(1728, 50, 2);
    page = unpacker.PageToBitmap(3);
    ASSERT_EQ(page.height(), 50);
    for (int y = 0; y < 50; ++y)
        for (int b = 0; b < static_cast<int>(page.bytesPerLine()); ++b)
            ASSERT_EQ(page.scanLine(y)[b], text.scanLine(y)[b]) << y << ',' << b;
}

TEST(FaxUnpacker, StandardPagesGetDoubleHeightOrHalfWidth)
{
    TempDir dir;
    const std::string file = dir.path("standard.apf");
    // Line 0 holds pixel pairs of every kind: 0xC3 0x3C = 11 00 00 11 | 00 11 11 00, 0xFF = four
    // black pairs, 0x99 = 10 01 10 01 (mixed only), and black bytes 200 and 201. Line 1 holds
    // mixed pairs (0xAA) only.
    MonoBitmap page(1728, 2);
    const std::uint8_t first[] = { 0xC3, 0x3C, 0xFF, 0x99 };
    std::copy(std::begin(first), std::end(first), page.scanLine(0));
    page.scanLine(0)[200] = page.scanLine(0)[201] = 0xFF;
    std::fill_n(page.scanLine(1), 202, 0xAA);
    writeCodedApf(file, { page }, false);
    TVfFaxUnpacker unpacker;
    unpackerFor(unpacker, file);
    EXPECT_FALSE(unpacker.FaxIsFine());
    const auto row = [](const MonoBitmap &bitmap, int y) {
        return std::vector<std::uint8_t>(bitmap.scanLine(y),
                                         bitmap.scanLine(y) + bitmap.bytesPerLine());
    };

    // As they are, and every line twice.
    unpacker.SetAutoScaleMode(asNone);
    const MonoBitmap plain = unpacker.PageToBitmap(1);
    ASSERT_EQ(plain.height(), 2);
    EXPECT_EQ(plain.width(), 202 * 8);
    unpacker.SetAutoScaleMode(asDoubleHeight);
    const MonoBitmap doubled = unpacker.PageToBitmap(1);
    ASSERT_EQ(doubled.height(), 4);
    EXPECT_EQ(doubled.width(), 202 * 8);
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(row(doubled, y), row(plain, y / 2)) << y;

    // Half width: a pixel pair stays black only when both are black (the page bitmap is made
    // with 1 = white, where either white pixel makes the pair white).
    unpacker.SetAutoScaleMode(asHalfWidth);
    const MonoBitmap half = unpacker.PageToBitmap(1);
    ASSERT_EQ(half.height(), 2);
    EXPECT_EQ(half.width(), 102 * 8); // the last black byte is 100: 101 bytes, made even
    std::vector<std::uint8_t> expected(102, 0x00);
    expected[0] = 0x96; // b w w b | w b b w
    expected[1] = 0xF0; // b b b b | mixed
    expected[100] = 0xFF;
    EXPECT_EQ(row(half, 0), expected);
    EXPECT_EQ(row(half, 1), std::vector<std::uint8_t>(102, 0x00));
}

TEST(FaxUnpacker, WhitespaceSqueezing)
{
    TempDir dir;
    const std::string file = dir.path("gaps.apf");
    // text, 9 blank, text, 4 blank, text
    MonoBitmap page(1728, 16);
    for (int y : { 0, 10, 15 })
        page.scanLine(y)[0] = 0xFF;
    writeCodedApf(file, { page }, true);
    TVfFaxUnpacker unpacker;
    unpackerFor(unpacker, file);
    unpacker.SetWhitespaceCompression(true);
    unpacker.SetWhitespaceFrom(5);
    unpacker.SetWhitespaceTo(2);
    const MonoBitmap bitmap = unpacker.PageToBitmap(1);
    ASSERT_EQ(bitmap.height(), 1 + 2 + 1 + 4 + 1);
    for (int y : { 0, 3, 8 })
        EXPECT_EQ(bitmap.scanLine(y)[0], 0xFF) << y;

    unpacker.SetWhitespaceFrom(1);
    EXPECT_THROW(unpacker.PageToBitmap(1), EBadArgument);
}

TEST(FaxUnpacker, ScalingAppliesOnlyWhenOn)
{
    TempDir dir;
    const std::string file = dir.path("scale.apf");
    writeCodedApf(file, { stripedPage(1728, 40, 0, 216) }, true);
    TVfFaxUnpacker unpacker;
    unpackerFor(unpacker, file);
    unpacker.SetHorizDiv(2);
    unpacker.SetVertMult(3);
    unpacker.SetVertDiv(0); // ignored
    EXPECT_EQ(unpacker.VertDiv(), 1u);
    EXPECT_EQ(unpacker.PageToBitmap(1).width(), 1728);
    unpacker.SetScaling(true);
    const MonoBitmap bitmap = unpacker.PageToBitmap(1);
    EXPECT_EQ(bitmap.width(), 864);
    EXPECT_EQ(bitmap.height(), 120);
    // 0xA5 = 10100101: halving keeps a pixel black when either is black: 1 1 1 1 -> 0xFF.
    EXPECT_EQ(bitmap.scanLine(0)[0], 0xFF);
}

TEST(FaxUnpacker, BadFilesAndPages)
{
    TempDir dir;
    const std::string text = dir.path("note.txt");
    writeFile(text, { 'h', 'e', 'l', 'l', 'o', '\n' });
    TVfFaxUnpacker unpacker;
    unpackerFor(unpacker, text);
    EXPECT_EQ(unpacker.GetPageCount(), 0u);
    EXPECT_THROW(unpacker.FaxIsFine(), EFaxBadFormat);
    unpackerFor(unpacker, dir.path("missing.apf"));
    EXPECT_EQ(unpacker.GetPageCount(), 0u);
    EXPECT_THROW(unpacker.PageToBitmap(1), EInOutError);

    const std::string two = dir.path("two.apf");
    writeCodedApf(two, { MonoBitmap(1728, 2), MonoBitmap(1728, 2) }, true);
    unpackerFor(unpacker, two);
    EXPECT_THROW(unpacker.PageToBitmap(3), EFaxBadFormat);
    try {
        unpacker.PageToBitmap(3);
    } catch (const EFaxError &e) {
        EXPECT_EQ(e.code(), FaxError::FaxBadFormat);
        EXPECT_STREQ(e.what(), "File is not an APF file");
    }
}

TEST(FaxUnpacker, InFileNameSetsOutFileName)
{
    TVfFaxUnpacker unpacker;
    unpacker.SetInFileName("/tmp/FAX00001.APF");
    EXPECT_EQ(unpacker.OutFileName(), "/tmp/FAX00001");
    unpacker.SetOutFileName("kept");
    unpacker.SetInFileName("/tmp/fax00001.apf");
    EXPECT_EQ(unpacker.OutFileName(), "kept");
}

TEST(FaxUnpacker, AbortFromTheStatusEventEndsThePageEarly)
{
    TempDir dir;
    const std::string file = dir.path("long.apf");
    writeCodedApf(file, { textLikePage(1728, 400, 4) }, true);
    TVfFaxUnpacker unpacker;
    unpackerFor(unpacker, file);
    int calls = 0;
    unpacker.OnStatus = [&](TVfFaxUnpacker &sender, const std::string &, int page, long long done,
                            long long total) {
        EXPECT_EQ(page, 1);
        EXPECT_LE(done, total);
        if (++calls == 50)
            sender.SetOptions(sender.Options() | uoAbort);
    };
    const MonoBitmap bitmap = unpacker.PageToBitmap(1);
    EXPECT_EQ(calls, 50);
    EXPECT_GT(bitmap.height(), 0);
    EXPECT_LT(bitmap.height(), 400);
    // The next call builds a new core without the abort flag.
    unpacker.OnStatus = nullptr;
    EXPECT_EQ(unpacker.PageToBitmap(1).height(), 400);
}

namespace {

// Page k of the index test: black in byte k of its only line, so each page tells which it is.
MonoBitmap numberedPage(int k)
{
    MonoBitmap page(1728, 1);
    page.scanLine(0)[k] = 0xFF;
    return page;
}

// Overwrites the image length of page 1 with one that points far beyond the file, keeping the
// file's size and modification time: a reader that walks from page 1 again cannot find any
// later page.
void breakFirstPageBehindTheReadersBack(const std::string &file)
{
    const auto modified = std::filesystem::last_write_time(file);
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(64);
    f.write("\x00\x00\x00\x70", 4);
    f.close();
    std::filesystem::last_write_time(file, modified);
}

} // namespace

// The pages of a file are found by walking from the first; the offsets once walked are kept, so
// that reading every page in turn (vnfax info, vnfax unpack, the viewer) reads each page
// header once instead of walking from page 1 for every page.
TEST(PageIndex, ReadingThePagesInTurnWalksTheFileOnce)
{
    constexpr int kPages = 60;
    std::vector<MonoBitmap> pages;
    for (int k = 1; k <= kPages; ++k)
        pages.push_back(numberedPage(k));

    // Reads page `page` the way each user does; true when it gave the page's picture.
    using PageRead = std::function<bool(const std::string &file, int page)>;
    std::unique_ptr<UnpackerState> state;
    ASSERT_EQ(InitUnpacker(state), 0);
    TVfFaxUnpacker component;
    const auto isPage = [](const MonoBitmap &bitmap, int page) {
        return bitmap.height() == 1 && bitmap.bytesPerLine() > std::size_t(page)
                && bitmap.scanLine(0)[page] == 0xFF;
    };
    struct Reader
    {
        const char *name;
        PageRead read;
        const ApfPageIndex *index; // null: the reader's own, not visible
    };
    const Reader readers[] = {
        { "lines (vnfax info)",
          [&](const std::string &file, int page) {
              int lines = 0;
              state->outputLine = [&](UnpackerState &, int kind, const std::uint8_t *data,
                                      std::size_t) { lines += kind == 0 && data[page] == 0xFF; };
              const int rc = UnpackPage(*state, file, unsigned(page));
              state->outputLine = nullptr;
              return rc == 0 && lines == 1;
          },
          state->pageIndex.get() },
        { "bitmaps (vnfax unpack)",
          [&](const std::string &file, int page) {
              MonoBitmap bitmap;
              return UnpackPageToBitmap(*state, file, unsigned(page), true, bitmap) == 0
                      && isPage(bitmap, page);
          },
          state->pageIndex.get() },
        { "component",
          [&](const std::string &file, int page) {
              component.SetInFileName(file);
              component.SetAutoScaleMode(asNone);
              return isPage(component.PageToBitmap(unsigned(page)), page);
          },
          nullptr },
    };
    for (const Reader &reader : readers) {
        SCOPED_TRACE(reader.name);
        TempDir dir;
        const std::string file = dir.path("many.apf");
        writeCodedApf(file, pages, true);
        const std::uint64_t before = reader.index ? reader.index->headersRead() : 0;
        for (int page = 1; page <= kPages; ++page)
            ASSERT_TRUE(reader.read(file, page)) << page;
        if (reader.index) {
            EXPECT_EQ(reader.index->headersRead() - before, std::uint64_t(kPages));
        }
        // Reading any page again does not walk over page 1.
        breakFirstPageBehindTheReadersBack(file);
        for (int page : { kPages, 2, kPages / 2 })
            EXPECT_TRUE(reader.read(file, page)) << page;

        // Another file under the same name is walked afresh: its first page is longer, so the
        // offsets of the old file would point into it.
        std::filesystem::remove(file);
        writeCodedApf(file, { textLikePage(1728, 40, 1), numberedPage(2), numberedPage(3) }, true);
        EXPECT_TRUE(reader.read(file, 3));
        EXPECT_TRUE(reader.read(file, 2));
    }
}
