// Our T.4 coder against coders we did not write: netpbm (g3topbm/pbmtog3 -reversebits) and
// libtiff (fax2tiff, and the library's CCITT Group 3 one-dimensional codec).
#include "apf.h"
#include "faxtestutil.h"
#include "t4decoder.h"
#include "t4encoder.h"
#include "unpacker.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>

using namespace faxtest;

namespace {

// Pairs a page with the label that the tests put into SCOPED_TRACE, so that a failure inside the
// loop says which page it was.
struct NamedPage
{
    const char *name;
    MonoBitmap page;
};

// Widths are limited to 1728 and 2048, and the test that reads foreign code relies on this when it
// picks the APF width flag.
std::vector<NamedPage> testPages()
{
    std::vector<NamedPage> pages;
    pages.push_back({ "text", textLikePage(1728, 300, 7) });
    pages.push_back({ "blank", MonoBitmap(1728, 40) });
    pages.push_back({ "halftone", halftonePage(1728, 120) });
    pages.push_back({ "runs1728", allRunLengthsPage(1728) });
    pages.push_back({ "runs2048", allRunLengthsPage(2048) });
    MonoBitmap black(2048, 3);
    // A set bit is black. A 2048-pixel row is exactly 256 bytes, so filling whole bytes touches
    // nothing past the right edge. In T.4 a line that begins with black has to open with a white
    // run of length 0, which this page exercises.
    std::fill(black.bits().begin(), black.bits().end(), 0xFF);
    pages.push_back({ "black2048", black });
    return pages;
}

// Collects the rows the unpacker hands to its output callback and builds a bitmap from them. The
// checks are EXPECTs because ASSERT cannot be used in a function that returns a value. A page that
// yields no rows comes back empty and fails the caller's comparison.
MonoBitmap decodeWithOurs(const std::string &apfFile, unsigned page)
{
    std::unique_ptr<UnpackerState> state;
    EXPECT_EQ(InitUnpacker(state), 0);
    // The result is compared with the source pixel for pixel, so options that would change the
    // number or width of the rows have to be off.
    ClearUnpackFlags(*state, ufDoubleHeight | ufHalfWidth | ufYield);
    MonoBitmap rows;
    std::vector<std::vector<std::uint8_t>> lines;
    // Only output of kind 0 is taken as a pixel row. Each row is copied, since the bitmap is built
    // after UnpackPage has returned.
    state->outputLine = [&](UnpackerState &, int kind, const std::uint8_t *data,
                            std::size_t length) {
        if (kind == 0)
            lines.emplace_back(data, data + length);
    };
    EXPECT_EQ(UnpackPage(*state, apfFile, page), 0);
    if (lines.empty())
        return rows;
    // The first row sets the width: 216 bytes give 1728 pixels, 256 give 2048. A page decoded at
    // the wrong width therefore fails the caller's comparison.
    rows.resize(static_cast<int>(lines[0].size() * 8), static_cast<int>(lines.size()));
    for (std::size_t y = 0; y < lines.size(); ++y) {
        EXPECT_EQ(lines[y].size(), rows.bytesPerLine());
        // The EXPECT above lets the loop go on after a row of another length, so the smaller size
        // keeps the copy within both buffers.
        std::memcpy(rows.scanLine(static_cast<int>(y)), lines[y].data(),
                    std::min(lines[y].size(), rows.bytesPerLine()));
    }
    return rows;
}

// Gives the image with 1 bits as black whichever way the TIFF stores it. A file that cannot be
// opened gives an empty bitmap, which the width check in expectSameThenBlank then rejects.
MonoBitmap readTiff(const std::string &fileName)
{
    TIFF *tif = TIFFOpen(fileName.c_str(), "r");
    if (!tif)
        return {};
    std::uint32_t width = 0, height = 0;
    // TIFFGetField leaves the variable alone when the tag is absent, so this value is the default.
    std::uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    MonoBitmap bitmap(static_cast<int>(width), static_cast<int>(height));
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t *line = bitmap.scanLine(static_cast<int>(y));
        TIFFReadScanline(tif, line, y, 0);
        if (photometric == PHOTOMETRIC_MINISBLACK)
            for (std::size_t i = 0; i < bitmap.bytesPerLine(); ++i)
                line[i] = static_cast<std::uint8_t>(~line[i]);
    }
    TIFFClose(tif);
    return bitmap;
}

// fax2tiff turns each EOL of the return to control into one more blank row: the page must come
// first, exactly, and nothing but those blank rows may follow.
void expectSameThenBlank(const MonoBitmap &decoded, const MonoBitmap &page)
{
    // Equal widths mean equal row lengths, so the flat byte comparison below lines up row by row.
    // The height check keeps std::equal from reading past the end of decoded. A failed ASSERT
    // leaves only this helper; the calling test goes on.
    ASSERT_EQ(decoded.width(), page.width());
    ASSERT_GE(decoded.height(), page.height());
    // The return to control is six EOLs, so up to six blank rows are expected, and the limit
    // leaves room for one more.
    EXPECT_LE(decoded.height(), page.height() + 7);
    const std::size_t pageBytes = page.bits().size();
    EXPECT_TRUE(std::equal(page.bits().begin(), page.bits().end(), decoded.bits().begin()));
    EXPECT_TRUE(std::all_of(decoded.bits().begin() + static_cast<long>(pageBytes),
                            decoded.bits().end(), [](std::uint8_t b) { return b == 0; }));
}

// The raw strip libtiff's CCITT Group 3 one-dimensional coder makes of a page, least
// significant bit first, with an EOL before every line and the return to control at the end.
std::vector<std::uint8_t> libtiffG3Code(const std::string &tiffFile, const MonoBitmap &page)
{
    TIFF *tif = TIFFOpen(tiffFile.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(page.width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(page.height()));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
    // 0 selects one-dimensional coding without fill bits before the EOLs.
    TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, 0);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
    // With the whole page in one strip, raw strip 0 read back below is the complete code.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(page.height()));
    std::vector<std::uint8_t> row(page.bytesPerLine());
    for (int y = 0; y < page.height(); ++y) {
        std::memcpy(row.data(), page.scanLine(y), row.size());
        TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0);
    }
    // Closing writes out the strip and the directory. Only then can the file be opened again and
    // the coded bytes be read without decoding them.
    TIFFClose(tif);
    tif = TIFFOpen(tiffFile.c_str(), "r");
    const tmsize_t size = TIFFRawStripSize(tif, 0);
    std::vector<std::uint8_t> code(static_cast<std::size_t>(size));
    TIFFReadRawStrip(tif, 0, code.data(), size);
    TIFFClose(tif);
    return code;
}

} // namespace

TEST(T4Interop, OurPagesDecodeExactlyInNetpbmAndLibtiff)
{
    TempDir dir;
    for (const NamedPage &p : testPages()) {
        SCOPED_TRACE(p.name);
        const std::string apf = dir.path("page.apf");
        writeCodedApf(apf, { p.page }, true);
        writeFile(dir.path("page.g3"), pageCode(apf, 1));

        // Fax code is sent least significant bit first here, which is what -reversebits tells
        // netpbm.
        ASSERT_EQ(run("g3topbm -reversebits " + dir.path("page.g3") + " > " + dir.path("netpbm.pbm")
                      + " 2>/dev/null"),
                  0);
        EXPECT_TRUE(readPbm(dir.path("netpbm.pbm")) == p.page);

        // Raw Group 3 code does not carry its width, so -X has to supply it; -1 and -L say that
        // the code is one-dimensional and least significant bit first.
        ASSERT_EQ(run("fax2tiff -1 -L -X " + std::to_string(p.page.width()) + " -o "
                      + dir.path("libtiff.tif") + " " + dir.path("page.g3") + " 2>/dev/null"),
                  0);
        // Turns the result into uncompressed rows with the leftmost pixel in the top bit, the
        // layout that readTiff copies straight into a MonoBitmap.
        ASSERT_EQ(run("tiffcp -c none -f msb2lsb " + dir.path("libtiff.tif") + " "
                      + dir.path("plain.tif") + " 2>/dev/null"),
                  0);
        expectSameThenBlank(readTiff(dir.path("plain.tif")), p.page);
    }
}

TEST(T4Interop, NetpbmAndLibtiffPagesDecodeExactlyInOurs)
{
    TempDir dir;
    for (const NamedPage &p : testPages()) {
        SCOPED_TRACE(p.name);
        writePbm(dir.path("page.pbm"), p.page);
        // Without -nofixedwidth pbmtog3 would force the page to the standard fax width and the
        // 2048-pixel pages would not survive.
        ASSERT_EQ(run("pbmtog3 -reversebits -nofixedwidth " + dir.path("page.pbm") + " > "
                      + dir.path("netpbm.g3") + " 2>/dev/null"),
                  0);
        const std::uint16_t wideFlag = p.page.width() == 2048 ? apfWide : 0;
        writeRawApf(dir.path("netpbm.apf"), { readFile(dir.path("netpbm.g3")) },
                    static_cast<std::uint16_t>(apfFine | wideFlag));
        EXPECT_TRUE(decodeWithOurs(dir.path("netpbm.apf"), 1) == p.page);

        // libtiff ends the strip after the last line; a fax page ends with the return to control.
        std::vector<std::uint8_t> code = libtiffG3Code(dir.path("libtiff.tif"), p.page);
        ASSERT_FALSE(code.empty());
        std::uint8_t rtc[kEndOfPageLength];
        // MakeEndOfPage runs while the arguments are evaluated, so rtc is filled before insert
        // copies from it; its return value is the number of bytes to append.
        code.insert(code.end(), rtc, rtc + MakeEndOfPage(rtc));
        writeRawApf(dir.path("libtiff.apf"), { code },
                    static_cast<std::uint16_t>(apfFine | wideFlag));
        EXPECT_TRUE(decodeWithOurs(dir.path("libtiff.apf"), 1) == p.page);
    }
}

TEST(T4Decoder, TreesHaveTheDocumentedShape)
{
    for (bool black : { false, true }) {
        const T4DecodingTree tree = BuildDecodingTree(black);
        EXPECT_LE(tree.nodes.size(), 307u);
        // Eleven 0 bits lead to node 11, whose 0 child is itself.
        std::int32_t node = 0;
        // Each node holds the next node for a 0 bit and for a 1 bit, and node 0 is the root.
        for (int i = 0; i < 11; ++i)
            node = tree.nodes[static_cast<std::size_t>(node)][0];
        EXPECT_EQ(node, 11);
        // The loop back to itself absorbs fill: eleven 0 bits or fifty, the next 1 bit leads to
        // the same node, and that node's 0 entry marks the EOL.
        EXPECT_EQ(tree.nodes[11][0], 11);
        EXPECT_EQ(tree.nodes[static_cast<std::size_t>(tree.nodes[11][1])][0],
                  T4DecodingTree::kEolLeaf);
    }
}

namespace {
struct CollectLines : T4PageDecoder::LineSink
{
    std::vector<std::vector<std::uint8_t>> lines;
    void line(const std::uint8_t *data, std::size_t bytes) override
    {
        lines.emplace_back(data, data + bytes);
    }
};
} // namespace

TEST(T4Decoder, ResynchronisesAfterBadCodesAndDropsOnlyDamagedLines)
{
    const MonoBitmap page = textLikePage(1728, 60, 3);
    std::vector<std::uint8_t> stream;
    std::vector<std::uint8_t> coded(kMaxCodedLine);
    // Byte offsets are enough, because each coded line takes a whole number of bytes.
    std::vector<std::size_t> lineStart;
    for (int y = 0; y < page.height(); ++y) {
        lineStart.push_back(stream.size());
        const std::size_t n = CompressRasterLine(page.scanLine(y), 1728, 0, false, coded.data());
        stream.insert(stream.end(), coded.begin(), coded.begin() + static_cast<long>(n));
    }
    std::uint8_t eop[kEndOfPageLength];
    MakeEndOfPage(eop);
    stream.insert(stream.end(), eop, eop + kEndOfPageLength);
    // Damage lines 10 and 50 (text rows) inside their code.
    for (int damaged : { 10, 50 }) {
        // Eight bytes in is past the line's EOL, so the line still starts properly and only its
        // runs are spoilt. Sixteen 1 bits can pass for valid short codes (1111 is white 7, 11 is
        // black 2), so this damage alone need not count as a bad code.
        const std::size_t at = lineStart[static_cast<std::size_t>(damaged)] + 8;
        stream[at] = 0xFF;
        stream[at + 1] = 0xFF;
    }
    // And a bit string that is no code (eight 0 bits and a 1) right after the first EOL.
    const std::uint8_t badCode[] = { 0x00, 0x80, 0x00, 0x01 };
    stream.insert(stream.begin(), badCode, badCode + sizeof badCode);
    CollectLines sink;
    T4PageDecoder decoder(sink);
    // Feed in awkward pieces so that codes cross the piece boundaries.
    for (std::size_t i = 0; i < stream.size(); i += 7)
        decoder.feed(stream.data() + i, std::min<std::size_t>(7, stream.size() - i));
    EXPECT_TRUE(decoder.pageEnded());
    EXPECT_GT(decoder.badCodes(), 0u);
    std::vector<std::vector<std::uint8_t>> expected;
    for (int y = 0; y < page.height(); ++y)
        if (y != 10 && y != 50)
            expected.emplace_back(page.scanLine(y), page.scanLine(y) + 216);
    // A damaged line may by chance still decode to the full width; it must not take others along.
    ASSERT_GE(sink.lines.size(), expected.size());
    std::size_t matched = 0;
    for (const auto &line : sink.lines)
        if (matched < expected.size() && line == expected[matched])
            ++matched;
    EXPECT_EQ(matched, expected.size());
}

TEST(T4Decoder, IgnoresRunsBeforeTheFirstEolAndStopsAtTheThirdEolInARow)
{
    std::vector<std::uint8_t> coded(kMaxCodedLine);
    const MonoBitmap line = textLikePage(1728, 1, 9);
    // This run alone would fill a line, so a decoder that counted it would deliver a second line
    // and fail the size check below.
    std::vector<std::uint8_t> stream = { 0xB2, 0x59, 0x01 }; // a white run of 1728 without an EOL
    std::size_t n = CompressRasterLine(line.scanLine(0), 1728, 0, false, coded.data());
    stream.insert(stream.end(), coded.begin(), coded.begin() + static_cast<long>(n));
    std::uint8_t eop[kEndOfPageLength];
    MakeEndOfPage(eop);
    stream.insert(stream.end(), eop, eop + kEndOfPageLength);
    stream.insert(stream.end(), coded.begin(),
                  coded.begin() + static_cast<long>(n)); // after the page end
    CollectLines sink;
    T4PageDecoder decoder(sink);
    decoder.feed(stream.data(), stream.size());
    // One line proves both rules: neither the run before the first EOL nor the line after the page
    // end was delivered. It also has to hold before lines[0] is read.
    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_TRUE(std::equal(sink.lines[0].begin(), sink.lines[0].end(), line.scanLine(0)));
}
