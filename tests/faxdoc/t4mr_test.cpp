// Our two-dimensional (MR) coder against libtiff's CCITT Group 3 2-D codec, both ways, the
// repair of damaged lines, and the recoding of stored MH pages into MR on the way out.
#include "faxtestutil.h"
#include "t4encoder.h"
#include "t4mr.h"
#include "t4mrtranscoder.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>

using namespace faxtest;

namespace {

// The factor k goes to our encoder: line numbers divisible by k are coded one-dimensionally, the
// others against the line above. The test that reads libtiff's code does not use it.
struct NamedPage
{
    const char *name;
    MonoBitmap page;
    unsigned k;
};

std::vector<NamedPage> testPages()
{
    std::vector<NamedPage> pages;
    pages.push_back({ "text k=4", textLikePage(1728, 300, 7), 4 });
    pages.push_back({ "text k=2", textLikePage(1728, 200, 3), 2 });
    pages.push_back({ "blank", MonoBitmap(1728, 20), 4 });
    pages.push_back({ "halftone", halftonePage(1728, 80), 4 });
    pages.push_back({ "runs1728", allRunLengthsPage(1728), 4 });
    pages.push_back({ "runs2048", allRunLengthsPage(2048), 2 });
    MonoBitmap black(2048, 5);
    std::fill(black.bits().begin(), black.bits().end(), 0xFF);
    pages.push_back({ "black2048", black, 4 });
    // Every line shifted against the one above: all vertical offsets, passes and long runs.
    MonoBitmap stairs(1728, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 1728; ++x)
            stairs.setPixel(x, y, ((x + y * (y % 7)) / (1 + y % 5)) % 3 == 0);
    pages.push_back({ "stairs", stairs, 8 });
    // Lines like the one above with changes in them (rules, table columns), in two runs.
    MonoBitmap bars(1728, 60);
    // Rows 0 to 29 have 5 black pixels in every 15, rows 30 to 59 have 7 in every 21. Row 30 is
    // not a multiple of k = 4, so it is coded two-dimensionally against a row of the other
    // pattern.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 1728; ++x)
            bars.setPixel(x, y, (x / (y < 30 ? 5 : 7)) % 3 == 0);
    pages.push_back({ "bars", bars, 4 });
    return pages;
}

// The encoder carries the previous line and its place in the cycle of k from call to call, so each
// page needs a fresh encoder and its lines in order from the top.
std::vector<std::uint8_t> encodeWithOurs(const MonoBitmap &page, unsigned k, bool alignEol,
                                         bool rtc)
{
    T4MrEncoder encoder(static_cast<unsigned>(page.width()), k);
    T4BitWriter out;
    for (int y = 0; y < page.height(); ++y)
        encoder.encodeLine(page.scanLine(y), out, alignEol);
    if (rtc)
        encoder.encodeEndOfPage(out);
    return out.bytes();
}

// Takes as many rows as were decoded, so a lost or extra line shows up as a different height when
// bitmaps are compared. Each decoded line must hold at least the bytes of one row of the given
// width.
MonoBitmap bitmapOf(const T4MrPage &decoded, int width)
{
    MonoBitmap bitmap(width, static_cast<int>(decoded.lines.size()));
    for (std::size_t y = 0; y < decoded.lines.size(); ++y)
        std::memcpy(bitmap.scanLine(static_cast<int>(y)), decoded.lines[y].data(),
                    bitmap.bytesPerLine());
    return bitmap;
}

// A TIFF of one G3 2-D strip, bits least significant first, as libtiff takes fax pages.
TIFF *openFaxTiff(const std::string &file, const MonoBitmap &page, const char *mode)
{
    TIFF *tiff = TIFFOpen(file.c_str(), mode);
    // Tags are set only on a file being written; the caller checks for a null result.
    if (!tiff || mode[0] == 'r')
        return tiff;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, page.width());
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, page.height());
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    // The compression has to be set before GROUP3OPTIONS, because libtiff knows that tag only once
    // the fax codec is in place.
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
    TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, GROUP3OPT_2DENCODING);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
    // One strip for the whole page, so that callers can write or read all of its code as raw strip
    // 0.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, page.height());
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // libtiff's encoder picks how many 2-D lines may follow a 1-D line from the vertical
    // resolution, so this value affects the code it produces.
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 196.0);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 204.0);
    return tiff;
}

// Reads exactly the given number of lines and ignores whatever code follows them. When the file
// does not open or a line fails, the empty bitmap makes the caller's comparison fail.
MonoBitmap decodeWithLibtiff(const std::string &file, int width, int height)
{
    MonoBitmap page(width, height);
    TIFF *tiff = TIFFOpen(file.c_str(), "r");
    if (!tiff)
        return {};
    for (int y = 0; y < height; ++y)
        if (TIFFReadScanline(tiff, page.scanLine(y), static_cast<std::uint32_t>(y)) < 0) {
            TIFFClose(tiff);
            return {};
        }
    TIFFClose(tiff);
    return page;
}

} // namespace

TEST(T4Mr, OurCodeDecodesExactlyWithLibtiff)
{
    TempDir dir;
    for (const NamedPage &p : testPages()) {
        for (bool aligned : { false, true }) {
            const std::string file = dir.path("ours.tif");
            // Written without the return to control: the strip holds the coded lines and nothing
            // else.
            std::vector<std::uint8_t> code = encodeWithOurs(p.page, p.k, aligned, false);
            TIFF *tiff = openFaxTiff(file, p.page, "w");
            ASSERT_TRUE(tiff);
            // Replaces the options set by openFaxTiff, so that the file declares the fill bits
            // that put the EOLs on byte boundaries. It has to come before TIFFClose, which writes
            // the tags out.
            if (aligned)
                TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS,
                             GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS);
            ASSERT_EQ(TIFFWriteRawStrip(tiff, 0, code.data(), static_cast<tmsize_t>(code.size())),
                      static_cast<tmsize_t>(code.size()));
            // The file is complete only after closing, and decodeWithLibtiff opens it anew.
            TIFFClose(tiff);
            EXPECT_EQ(decodeWithLibtiff(file, p.page.width(), p.page.height()), p.page)
                    << p.name << (aligned ? " aligned" : "");
        }
    }
}

TEST(T4Mr, LibtiffCodeDecodesExactlyWithOurs)
{
    TempDir dir;
    for (const NamedPage &p : testPages()) {
        const std::string file = dir.path("theirs.tif");
        TIFF *tiff = openFaxTiff(file, p.page, "w");
        ASSERT_TRUE(tiff);
        for (int y = 0; y < p.page.height(); ++y) {
            MonoBitmap row = p.page; // libtiff may scribble on the row it is given
            ASSERT_EQ(TIFFWriteScanline(tiff, row.scanLine(y), static_cast<std::uint32_t>(y)), 1);
        }
        TIFFClose(tiff);

        // The file is reopened to fetch the coded bytes as they are, so that our decoder and not
        // libtiff's does the decoding.
        tiff = TIFFOpen(file.c_str(), "r");
        ASSERT_TRUE(tiff);
        const tmsize_t size = TIFFRawStripSize(tiff, 0);
        std::vector<std::uint8_t> code(static_cast<std::size_t>(size));
        ASSERT_EQ(TIFFReadRawStrip(tiff, 0, code.data(), size), size);
        TIFFClose(tiff);

        const T4MrPage decoded =
                DecodeT4MrPage(code.data(), code.size(), static_cast<unsigned>(p.page.width()));
        // Checked apart from the pixels, since a replaced line could happen to look like the right
        // one, as on the blank page.
        EXPECT_EQ(decoded.damagedLines, 0u) << p.name;
        EXPECT_EQ(bitmapOf(decoded, p.page.width()), p.page) << p.name;
    }
}

TEST(T4Mr, RoundTripEndsAtRtc)
{
    const MonoBitmap page = textLikePage(1728, 120, 11);
    std::vector<std::uint8_t> code = encodeWithOurs(page, 4, true, true);
    // Trailing bytes must neither add a line nor count as damage; the height and the damage count
    // below would show either.
    code.insert(code.end(), { 0xFF, 0x12, 0x34 }); // after the page: ignored
    const T4MrPage decoded = DecodeT4MrPage(code.data(), code.size(), 1728);
    EXPECT_TRUE(decoded.endOfPage);
    EXPECT_EQ(decoded.damagedLines, 0u);
    EXPECT_EQ(bitmapOf(decoded, 1728), page);
}

TEST(T4Mr, TwoDimensionalCodingShortensPagesWithShapes)
{
    // Rows of letter-like box outlines: lines repeat their neighbours, as on a printed page.
    MonoBitmap page(1728, 400);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 1728; ++x) {
            // Each cell is 24 by 40 pixels. The box covers cx 4 to 17 and cy 8 to 31 with an
            // outline two pixels thick, and cells whose column and row numbers add up to a
            // multiple of 5 stay empty.
            const int cx = x % 24, cy = y % 40;
            const bool inBox = cx >= 4 && cx < 18 && cy >= 8 && cy < 32;
            const bool edge = cx < 6 || cx >= 16 || cy < 10 || cy >= 30;
            page.setPixel(x, y, inBox && edge && (x / 24 + y / 40) % 5 != 0);
        }
    // With k = 1 every line is one-dimensional, so the same encoder provides the MH size to
    // compare with.
    const std::size_t mh = encodeWithOurs(page, 1, false, true).size();
    const std::size_t mr = encodeWithOurs(page, 4, false, true).size();
    // Whole-number form of "less than three quarters": if MH takes 1000 bytes, MR may take at most
    // 749.
    EXPECT_LT(mr * 4, mh * 3) << "MR " << mr << " bytes, MH " << mh << " bytes";
}

TEST(T4Mr, DamagedLineIsReplacedUpToTheNextOneDimensionalLine)
{
    // k = 4: lines 0, 4, 8, ... are 1-D. Damage line 5 (2-D): lines 5, 6, 7 show line 4.
    const MonoBitmap page = textLikePage(1728, 40, 5);
    T4MrEncoder encoder(1728, 4);
    T4BitWriter out;
    std::size_t line5Start = 0, line5End = 0;
    for (int y = 0; y < page.height(); ++y) {
        if (y == 5)
            line5Start = out.bitCount();
        encoder.encodeLine(page.scanLine(y), out, true);
        if (y == 5)
            line5End = out.bitCount();
    }
    encoder.encodeEndOfPage(out);
    std::vector<std::uint8_t> code = out.bytes();
    // Flip a run of bits in the middle of line 5's code (after its EOL and tag).
    const std::size_t middle = (line5Start + line5End) / 2 + 8;
    // Bits are numbered from the lowest bit of each byte, the order in which the code is read. XOR
    // makes sure that all six bits really change.
    for (std::size_t bit = middle; bit < middle + 6; ++bit)
        code[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));

    const T4MrPage decoded = DecodeT4MrPage(code.data(), code.size(), 1728);
    // A damaged line is replaced and not dropped, so the page keeps its height and the later rows
    // stay in place.
    ASSERT_EQ(decoded.lines.size(), static_cast<std::size_t>(page.height()));
    EXPECT_TRUE(decoded.endOfPage);
    EXPECT_GE(decoded.damagedLines, 1u);
    const MonoBitmap got = bitmapOf(decoded, 1728);
    auto row = [](const MonoBitmap &b, int y) {
        return std::vector<std::uint8_t>(b.scanLine(y), b.scanLine(y) + b.bytesPerLine());
    };
    for (int y = 0; y < 5; ++y)
        EXPECT_EQ(row(got, y), row(page, y)) << "line " << y;
    for (int y = 5; y < 8; ++y)
        EXPECT_EQ(row(got, y), row(page, 4)) << "line " << y << " should repeat line 4";
    for (int y = 8; y < page.height(); ++y)
        EXPECT_EQ(row(got, y), row(page, y)) << "line " << y;
}

namespace {

// A page as an APF file keeps it: MH line records with byte-aligned EOLs, then the RTC record.
std::vector<std::vector<std::uint8_t>> mhRecords(const MonoBitmap &page)
{
    // One record for each line, and a last one with only the return to control, so a page of 300
    // lines gives 301 records.
    std::vector<std::vector<std::uint8_t>> records;
    std::vector<std::uint8_t> coded(kMaxCodedLine);
    for (int y = 0; y < page.height(); ++y) {
        const std::size_t n = CompressRasterLine(
                page.scanLine(y), static_cast<unsigned>(page.width()), 0, false, coded.data());
        records.emplace_back(coded.begin(), coded.begin() + static_cast<std::ptrdiff_t>(n));
    }
    std::vector<std::uint8_t> end(kEndOfPageLength);
    MakeEndOfPage(end.data());
    records.push_back(end);
    return records;
}

// Where each EOL of MR code starts (its eleven 0 bits; fill before them belongs to the line
// before), and the tag bit after it.
struct Eol
{
    std::size_t start;
    unsigned tag;
};
// Scans the bits lowest first, counting 0 bits until a 1 ends the run. With fourteen 0 bits and
// the 1 at bit 20, the EOL starts at bit 9, the three 0 bits before it are fill, and the tag is
// bit 21.
std::vector<Eol> eolsOf(const std::vector<std::uint8_t> &code)
{
    std::vector<Eol> eols;
    unsigned zeros = 0;
    const std::size_t bits = code.size() * 8;
    for (std::size_t bit = 0; bit < bits; ++bit) {
        if (!((code[bit / 8] >> (bit % 8)) & 1)) {
            ++zeros;
            continue;
        }
        // Shorter runs of 0 bits belong to ordinary codes. An EOL at the very end without a tag
        // bit after it is left out, which also keeps the read inside the buffer.
        if (zeros >= 11 && bit + 1 < bits)
            eols.push_back({ bit - 11, (code[(bit + 1) / 8] >> ((bit + 1) % 8)) & 1u });
        zeros = 0;
    }
    return eols;
}

} // namespace

// Stored MH pages recoded to MR decode to the same pixels with libtiff and with ours, as line
// records and as blocks cut anywhere, keep the minimum line length, and put a 1-D line every
// k lines.
TEST(T4MrTranscoder, RecodedPagesDecodeExactlyAndKeepLineTiming)
{
    struct Case
    {
        const char *name;
        MonoBitmap page;
        unsigned k;
        // The least distance in bits between the starts of successive EOLs, checked at the end of
        // the test; 0 sets no minimum.
        unsigned minimumLineBits;
        std::size_t blockSize; // 0: one record at a time
    };
    const Case cases[] = {
        { "text fine, records", textLikePage(1728, 300, 7), 4, 0, 0 },
        { "text standard, 10 ms at 14400", textLikePage(1728, 150, 9), 2, 144 * 8, 0 },
        { "halftone, 20 ms at 9600, blocks of 97", halftonePage(1728, 60), 4, 192 * 8, 97 },
        { "runs 2048, blocks of 1", allRunLengthsPage(2048), 2, 0, 1 },
        { "blank, 40 ms at 14400", MonoBitmap(1728, 30), 4, 576 * 8, 4096 },
    };
    TempDir dir;
    for (const Case &c : cases) {
        T4MrTranscoder transcoder(static_cast<unsigned>(c.page.width()), c.k);
        transcoder.setMinimumLineBits(c.minimumLineBits);
        std::vector<std::uint8_t> mr;
        std::vector<std::uint8_t> stored;
        for (const auto &record : mhRecords(c.page)) {
            // The records go in directly or are only joined into stored, to be cut up again below;
            // no page is given to the transcoder twice.
            if (c.blockSize == 0)
                transcoder.add(record.data(), record.size(), mr);
            stored.insert(stored.end(), record.begin(), record.end());
        }
        // The cuts ignore where records end, so blocks of 97 bytes or of a single byte can split a
        // line or its EOL. std::min shortens the last block.
        for (std::size_t at = 0; c.blockSize != 0 && at < stored.size(); at += c.blockSize)
            transcoder.add(stored.data() + at, std::min(c.blockSize, stored.size() - at), mr);
        transcoder.finishPage(mr);

        const T4MrPage ours = DecodeT4MrPage(mr.data(), mr.size(), unsigned(c.page.width()));
        EXPECT_TRUE(ours.endOfPage) << c.name;
        EXPECT_EQ(ours.damagedLines, 0u) << c.name;
        EXPECT_EQ(bitmapOf(ours, c.page.width()), c.page) << c.name;

        const std::string file = dir.path("recoded.tif");
        TIFF *tiff = openFaxTiff(file, c.page, "w");
        ASSERT_TRUE(tiff);
        // The strip includes the return to control here. That does no harm, as decodeWithLibtiff
        // stops after the page's own lines.
        ASSERT_EQ(TIFFWriteRawStrip(tiff, 0, mr.data(), static_cast<tmsize_t>(mr.size())),
                  static_cast<tmsize_t>(mr.size()));
        TIFFClose(tiff);
        EXPECT_EQ(decodeWithLibtiff(file, c.page.width(), c.page.height()), c.page) << c.name;

        const std::vector<Eol> eols = eolsOf(mr);
        // The return to control adds six EOLs. The exact count also guarantees that eols[line + 1]
        // below exists for the last line, whose length runs up to the first of those six.
        ASSERT_EQ(eols.size(), std::size_t(c.page.height()) + 6) << c.name; // lines, RTC
        for (std::size_t line = 0; line < std::size_t(c.page.height()); ++line) {
            // Fill counts towards the line it follows, so a short line must have been padded
            // before the next EOL. For 144 * 8 the distance must be at least 1152 bits.
            EXPECT_GE(eols[line + 1].start - eols[line].start, c.minimumLineBits)
                    << c.name << " line " << line;
            EXPECT_EQ(eols[line].tag, line % c.k == 0 ? 1u : 0u) << c.name << " line " << line;
        }
    }
}
