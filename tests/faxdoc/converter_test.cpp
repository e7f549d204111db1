/*
 * Runs the fax converter on text, bitmaps, picture files and a user-supplied line source, and
 * checks the APF files it writes down to single records and pixels. convertText or a converter set
 * up in the test makes a file; readPages splits it into pages and records, and decodeLines turns
 * these back into raster lines for blackPixels and lineCounts. Some tests also decode with
 * netpbm's g3topbm, so that an error shared by our coder and decoder does not go unnoticed; for
 * picture files the expected page comes from placedOnFaxLines.
 */
#include "apf.h"
#include "faxconverter.h"
#include "faxerrors.h"
#include "faxtestutil.h"
#include "faxunpacker.h"
#include "t4decoder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <tuple>

using namespace faxtest;
using Bytes = std::vector<std::uint8_t>;

namespace {

// One page as read from the file. The records include the end-of-page record at the back, so a
// page of n raster lines has n + 1 of them.
struct Page
{
    ApfPageHeader header;
    std::vector<Bytes> records;
};

// Every page of an APF file as its line records.
std::vector<Page> readPages(const std::string &file)
{
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void; a failure here is
    // recorded and the reading goes on.
    ApfReader reader;
    EXPECT_EQ(reader.open(file), 0);
    std::vector<Page> pages;
    for (unsigned p = 1; p <= reader.header().pageCount(); ++p) {
        Page page;
        EXPECT_EQ(reader.seekPage(p, page.header), 0);
        for (;;) {
            // nextChunk sets data and size for one record; a size of 0 marks the end of the page.
            // The bytes are copied into records, as the returned pages outlive the reader.
            const std::uint8_t *data = nullptr;
            std::size_t size = 0;
            EXPECT_EQ(reader.nextChunk(data, size), 0);
            if (size == 0)
                break;
            page.records.emplace_back(data, data + size);
        }
        pages.push_back(page);
    }
    return pages;
}

// The raster lines a page decodes to.
std::vector<Bytes> decodeLines(const Page &page)
{
    // The decoder reports finished lines through this callback. The sink is declared before the
    // decoder, so it is still there when the decoder is destroyed. The end-of-page record gives no
    // line, which is why the line counts in the tests need no correction.
    struct Sink : T4PageDecoder::LineSink
    {
        std::vector<Bytes> lines;
        void line(const std::uint8_t *data, std::size_t bytes) override
        {
            lines.emplace_back(data, data + bytes);
        }
    } sink;
    T4PageDecoder decoder(sink);
    for (const Bytes &record : page.records)
        decoder.feed(record.data(), record.size());
    return sink.lines;
}

bool pixel(const Bytes &line, int x)
{
    // The highest bit is the leftmost pixel: x = 10 is in byte 1, shifted right by 7 - 2 = 5.
    return (line[static_cast<std::size_t>(x) / 8] >> (7 - x % 8)) & 1;
}

std::vector<int> blackPixels(const Bytes &line)
{
    std::vector<int> xs;
    // Looks at whole bytes, so padding bits behind the last pixel would count as pixels; 1728 and
    // 2048 are multiples of 8 and have none.
    for (int x = 0; x < static_cast<int>(line.size() * 8); ++x)
        if (pixel(line, x))
            xs.push_back(x);
    return xs;
}

// Writes text to a file, converts it with the default resolution, width and margin, and returns
// the name of the fax file. No output name is set, so it follows the input: doc.txt gives doc.APF,
// and a second call with the same name replaces both.
std::string convertText(TempDir &dir, const std::string &text, unsigned linesPerPage = 60,
                        const std::string &name = "doc.txt")
{
    const std::string input = dir.path(name);
    writeFile(input, Bytes(text.begin(), text.end()));
    TVfFaxConverter converter;
    converter.SetInputDocumentType(idText);
    converter.SetDocumentFile(input);
    converter.SetLinesPerPage(linesPerPage);
    converter.ConvertToFaxFile();
    return converter.OutFileName();
}

std::vector<std::size_t> lineCounts(const std::string &apf)
{
    std::vector<std::size_t> counts;
    for (const Page &page : readPages(apf))
        counts.push_back(decodeLines(page).size());
    return counts;
}

} // namespace

TEST(BitmapConversion, FullPageAtFineResolution)
{
    TempDir dir;
    MonoBitmap bitmap(1728, 2156);
    bitmap.scanLine(100)[0] = 0x80;
    TVfFaxConverter converter;
    converter.SetResolution(frHigh);
    converter.SetLeftMargin(0);
    // Without an extension the name gets .APF, as the file opened below shows.
    converter.SetOutFileName(dir.path("cover"));
    converter.SetStationID("+49 30 1234567");
    // BitmapToFaxFile takes its picture from memory; the type set here must come through the call
    // unchanged.
    converter.SetInputDocumentType(idText);
    converter.BitmapToFaxFile(bitmap);
    EXPECT_EQ(converter.InputDocumentType(), idText);

    const std::string file = dir.path("cover.APF");
    const std::vector<Page> pages = readPages(file);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].header.flags(), 5);
    ASSERT_EQ(pages[0].records.size(), 2156u + 1);
    EXPECT_EQ(pages[0].records[0], (Bytes{ 0x00, 0x80, 0xB2, 0x59, 0x01, 0x00 }));
    // A black first pixel with no margin: a white run of 0 (code 00110101) comes first.
    EXPECT_EQ(pages[0].records[100][2], 0xAC);
    EXPECT_EQ(pages[0].records.back(),
              (Bytes{ 0x00, 0x80, 0x00, 0x08, 0x80, 0x00, 0x08, 0x80, 0x00, 0x08, 0x80, 0x00 }));
    ApfReader reader;
    ASSERT_EQ(reader.open(file), 0);
    EXPECT_EQ(reader.header().senderId(), "+49 30 1234567");
    EXPECT_NE(reader.header().dateTime(), 0u);
}

TEST(BitmapConversion, MarginsDoubleWidthHalfHeightAndCentring)
{
    TempDir dir;
    struct Case
    {
        const char *name;
        int bitmapWidth;
        unsigned options;
        TFaxResolution resolution;
        unsigned leftMargin;
        unsigned topMargin;
        std::size_t expectedLines;
        std::vector<int> expectedBlack; // in the first picture line
    };
    // The centre offset is counted in whole raster bytes with the remainder dropped, and the
    // margin is added to it: (1728 - 300) / 16 = 89, so the pixel lands at 50 + 712 = 762. With
    // doubling the 35 bytes are 280 raster pixels, or 560 on the fax, and 50 + 560 gives 610 and
    // 611. A full-width bitmap has nothing to centre.
    const Case cases[] = {
        // Default margin 50: the black first pixel lands at 50.
        { "margin", 1728, coCenterImage, frHigh, 50, 0, 10, { 50 } },
        // 300 pixels at standard resolution: doubled, centred by (1728 - 600) / 32 = 35 bytes.
        { "double width", 300, coDoubleWidth | coCenterImage, frNormal, 50, 0, 10, { 610, 611 } },
        // No doubling allowed: centred by (1728 - 300) / 16 = 89 bytes.
        { "centre", 300, coCenterImage, frHigh, 50, 0, 10, { 50 + 89 * 8 } },
        // Half height: only every second line is coded.
        { "half height", 300, coHalfHeight, frNormal, 0, 0, 5, { 0 } },
        // Top margin lines come first, each its own record.
        { "top margin", 1728, 0, frHigh, 0, 3, 13, { 0 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MonoBitmap bitmap(c.bitmapWidth, 10);
        for (int y = 0; y < 10; ++y)
            bitmap.setPixel(0, y, true);
        TVfFaxConverter converter;
        converter.SetOptions(c.options);
        converter.SetResolution(c.resolution);
        converter.SetLeftMargin(c.leftMargin);
        converter.SetTopMargin(c.topMargin);
        converter.SetOutFileName(dir.path("out.apf"));
        converter.BitmapToFaxFile(bitmap);
        const std::vector<Page> pages = readPages(dir.path("out.apf"));
        ASSERT_EQ(pages.size(), 1u);
        if (c.topMargin > 0) {
            // The top margin record has 4 bytes, a blank picture line at this width 6, so the two
            // can be told apart.
            EXPECT_EQ(pages[0].records[0], (Bytes{ 0x00, 0x28, 0x9B, 0x15 }));
        }
        const std::vector<Bytes> lines = decodeLines(pages[0]);
        ASSERT_EQ(lines.size(), c.expectedLines);
        // Margin lines are decoded as ordinary lines, so the first picture line has the index
        // topMargin.
        EXPECT_EQ(blackPixels(lines[c.topMargin]), c.expectedBlack);
    }
}

TEST(TextConversion, FormFeedsAndLinesPerPage)
{
    TempDir dir;
    const std::size_t rows = 16; // standard font at standard resolution
    struct Case
    {
        const char *name;
        std::string text;
        unsigned linesPerPage;
        std::vector<std::size_t> textLines; // per page
    };
    std::string sixtyOne;
    for (int i = 1; i <= 61; ++i)
        sixtyOne += "line " + std::to_string(i) + "\n";
    // A form feed starts a new page if text follows: a line break right behind it adds no empty
    // line to the next page, and a form feed at the end of the file adds no empty page. 61 lines
    // at 60 a page leave one for page 2, and 0 lines per page means no limit.
    const Case cases[] = {
        { "form feed in a line", "abc\fdef\n", 60, { 1, 1 } },
        { "form feed in the last line", "abc\fdef", 60, { 1, 1 } },
        { "form feed at the end of a line", "abc\f\ndef\n", 60, { 1, 1 } },
        { "form feed at the end of the file", "abc\f", 60, { 1 } },
        { "61 lines", sixtyOne, 60, { 60, 1 } },
        { "no limit", sixtyOne, 0, { 61 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::size_t> counts =
                lineCounts(convertText(dir, c.text, c.linesPerPage));
        std::vector<std::size_t> expected;
        // Pages end after their last text line and are not filled up: 60 lines give 960 rows, the
        // 61st gives 16 on its own page.
        for (std::size_t n : c.textLines)
            expected.push_back(n * rows);
        EXPECT_EQ(counts, expected);
    }
    // A file without characters still gives one page: one blank raster line.
    EXPECT_EQ(lineCounts(convertText(dir, "")), (std::vector<std::size_t>{ 1 }));
}

TEST(TextConversion, SameDrawingForTabsUtf8AndLatin1)
{
    TempDir dir;
    auto pageOf = [&](const std::string &text, const std::string &name) {
        return readPages(convertText(dir, text, 60, name))[0].records;
    };
    // a fills column 0 and three spaces bring b to column 4, the place the tab has to move to.
    EXPECT_EQ(pageOf("a\tb\n", "tab.txt"), pageOf("a   b\n", "spaces.txt"));
    // C3 BC is the UTF-8 form of the letter that is FC in Latin-1, and FC is not valid UTF-8. The
    // hex escapes end at the l, which is no hex digit; a following letter a to f would be taken
    // into the escape.
    EXPECT_EQ(pageOf("M\xC3\xBCller\n", "utf8.txt"), pageOf("M\xFCller\n", "latin1.txt"));
    // Text encoded to UTF-8 twice has two characters where the name has one; this would fail if
    // non-ASCII characters were dropped.
    EXPECT_NE(pageOf("M\xC3\xBCller\n", "utf8b.txt"),
              pageOf("M\xC3\x83\xC2\xBCller\n", "double.txt"));
    // The first pixel row of "abc" is drawn after the 50-pixel margin, nothing before it.
    const std::vector<Bytes> lines =
            decodeLines(readPages(convertText(dir, "|||\n", 60, "bars.txt"))[0]);
    ASSERT_EQ(lines.size(), 16u);
    bool anyBlack = false;
    for (const Bytes &line : lines) {
        const std::vector<int> xs = blackPixels(line);
        if (!xs.empty()) {
            anyBlack = true;
            EXPECT_GE(xs.front(), 50);
            // Three characters of at most 20 pixels each end before 110.
            EXPECT_LT(xs.back(), 50 + 3 * 20);
        }
    }
    // Without this a blank page would pass the checks in the loop.
    EXPECT_TRUE(anyBlack);
}

TEST(TextConversion, ConvertedPagesDecodeInNetpbmAsInOurs)
{
    TempDir dir;
    const std::string apf =
            convertText(dir, "Varnelion fax test\n\tindented line\nThe quick brown fox.\n");
    writeFile(dir.path("page.g3"), pageCode(apf, 1));
    // The APF code has its first bit in the lowest bit of each byte, the opposite of what g3topbm
    // reads by default, hence -reversebits.
    ASSERT_EQ(run("g3topbm -reversebits " + dir.path("page.g3") + " > " + dir.path("page.pbm")
                  + " 2>/dev/null"),
              0);
    const MonoBitmap netpbm = readPbm(dir.path("page.pbm"));
    const std::vector<Bytes> ours = decodeLines(readPages(apf)[0]);
    ASSERT_EQ(static_cast<std::size_t>(netpbm.height()), ours.size());
    for (std::size_t y = 0; y < ours.size(); ++y)
        EXPECT_TRUE(
                std::equal(ours[y].begin(), ours[y].end(), netpbm.scanLine(static_cast<int>(y))))
                << y;
}

TEST(ConverterFailures, AbortMissingInputAndNames)
{
    TempDir dir;
    const std::string input = dir.path("letter.txt");
    writeFile(input, { 'h', 'i', '\n' });
    // One converter is used throughout, so the later steps also run on the state that the failed
    // ones left behind; the order of the steps matters.
    TVfFaxConverter converter;
    converter.SetInputDocumentType(idText);
    converter.SetDocumentFile(input);
    EXPECT_EQ(converter.OutFileName(), dir.path("letter.APF"));
    converter.OnStatus = [](TVfFaxConverter &, bool starting, bool, int, int, long long, long long,
                            bool &abort) {
        EXPECT_TRUE(starting);
        abort = true;
    };
    EXPECT_THROW(converter.ConvertToFaxFile(), EConvertAbort);
    EXPECT_FALSE(std::filesystem::exists(dir.path("letter.APF")));

    // An abort in the middle also leaves nothing behind, and the ending report still comes.
    int reports = 0;
    bool sawEnding = false;
    converter.OnStatus = [&](TVfFaxConverter &, bool, bool ending, int, int, long long, long long,
                             bool &abort) {
        sawEnding = sawEnding || ending;
        // Set at the fifth report and cleared again at later ones, so the ending report that
        // follows is not another abort request. The short text has to give at least five reports
        // for this to work.
        abort = ++reports == 5;
    };
    EXPECT_THROW(converter.ConvertToFaxFile(), EConvertAbort);
    EXPECT_TRUE(sawEnding);
    EXPECT_FALSE(std::filesystem::exists(dir.path("letter.APF")));

    converter.OnStatus = nullptr;
    converter.SetDocumentFile(dir.path("missing")); // gets ".TXT", which is not there either
    try {
        converter.ConvertToFaxFile();
        ADD_FAILURE() << "no exception";
    } catch (const EInOutError &e) {
        EXPECT_EQ(e.code(), FaxError::FileNotFound);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path("missing.APF")));

    // A conversion that fails keeps the fax file that had the output name before.
    writeFile(dir.path("kept.APF"), { 'o', 'l', 'd' });
    // The document is still the missing one, so the conversion fails. The old file must stay
    // untouched and no .part file may be left.
    converter.SetOutFileName(dir.path("kept.APF"));
    EXPECT_THROW(converter.ConvertToFaxFile(), EInOutError);
    EXPECT_EQ(readFile(dir.path("kept.APF")), (Bytes{ 'o', 'l', 'd' }));
    EXPECT_FALSE(std::filesystem::exists(dir.path("kept.APF.part")));
    // An empty name brings back the one derived from the document, which the next step relies on.
    converter.SetOutFileName("");

    // "LETTER" finds letter.txt: names do not depend on letter case.
    converter.SetDocumentFile(dir.path("LETTER"));
    converter.ConvertToFaxFile();
    // The fax file takes its name from the document name as given, LETTER, and not from the file
    // found.
    EXPECT_TRUE(IsApfFile(dir.path("LETTER.APF")));

    // An empty output name gives the input's path with .APF; a given name is used without the
    // input's folder and gets .APF if it has no extension.
    EXPECT_EQ(ConverterOutputName("a/b.txt", ""), "a/b.APF");
    EXPECT_EQ(ConverterOutputName("a/b.txt", "out"), "out.APF");
    EXPECT_EQ(ConverterOutputName("a/b.txt", "out.fax"), "out.fax");

    // Converting a file onto itself would destroy it before it is read.
    converter.SetDocumentFile(input);
    converter.SetOutFileName(input);
    EXPECT_THROW(converter.ConvertToFaxFile(), EBadArgument);
    EXPECT_EQ(readFile(input), (Bytes{ 'h', 'i', '\n' }));

    converter.SetInputDocumentType(idNone);
    EXPECT_THROW(converter.ConvertToFaxFile(), EBadArgument);
}

TEST(ConverterEvents, UserSourceAndOutputLines)
{
    TempDir dir;
    TVfFaxConverter converter;
    converter.SetInputDocumentType(idUser);
    // The document name has no extension and gets this one. The test makes no such file: the
    // converter just hands the name to OnOpenUserFile.
    converter.SetDefUserExtension("RAW");
    converter.SetDocumentFile(dir.path("source"));
    converter.SetLeftMargin(0);
    std::string opened;
    bool closed = false;
    int given = 0;
    converter.OnOpenUserFile = [&](TVfFaxConverter &, const std::string &name) { opened = name; };
    converter.OnCloseUserFile = [&](TVfFaxConverter &) { closed = true; };
    converter.OnReadUserLine = [&](TVfFaxConverter &, std::uint8_t *data, int &, bool &endOfPage,
                                   bool &morePages) {
        ++given;
        // Calls 4 and 8 end a page, and the data written in them is not coded: 8 calls give 6
        // lines and 2 page ends. morePages is false at call 8, which stops the conversion.
        endOfPage = given % 4 == 0; // three lines a page
        morePages = given < 8;
        data[0] = 0xF0;
    };
    int lines = 0, pageEnds = 0;
    // The end-of-page record is reported through the same event, marked by endOfPage.
    converter.OnOutputLine = [&](TVfFaxConverter &, const std::uint8_t *, int, bool endOfPage,
                                 bool) { (endOfPage ? pageEnds : lines) += 1; };
    converter.ConvertToFaxFile();
    EXPECT_EQ(opened, dir.path("source.RAW"));
    EXPECT_TRUE(closed);
    EXPECT_EQ(lines, 6);
    EXPECT_EQ(pageEnds, 2);
    EXPECT_EQ(lineCounts(dir.path("source.APF")), (std::vector<std::size_t>{ 3, 3 }));
}

TEST(ConverterToUnpacker, PictureComesBack)
{
    TempDir dir;
    const MonoBitmap picture = textLikePage(1728, 200, 11);
    TVfFaxConverter converter;
    converter.SetResolution(frHigh);
    // Margin 0 and full width put the picture on the fax pixel for pixel; at fine resolution the
    // unpacker does not repeat lines, so the result has the same 200 rows.
    converter.SetLeftMargin(0);
    converter.SetOutFileName(dir.path("round.apf"));
    converter.BitmapToFaxFile(picture);
    TVfFaxUnpacker unpacker;
    unpacker.SetInFileName(dir.path("round.apf"));
    const MonoBitmap back = unpacker.PageToBitmap(1);
    ASSERT_EQ(back.height(), 200);
    for (int y = 0; y < 200; ++y)
        ASSERT_TRUE(std::equal(back.scanLine(y), back.scanLine(y) + back.bytesPerLine(),
                               picture.scanLine(y)))
                << y;
}

namespace {

// A PCX picture 8 pixels wide and `height` lines tall, all white, run-length coded: 63 lines a
// run, so that 65 535 lines take two kilobytes.
Bytes tallPcx(int height)
{
    Bytes pcx(128, 0);
    pcx[0] = 10, pcx[1] = 5, pcx[2] = 1, pcx[3] = 1, pcx[65] = 1, pcx[66] = 1;
    // The header holds the last column and row, so 7 means 8 pixels, and 65 535 lines are stored
    // as 65 534, low byte FE first.
    pcx[8] = 7;
    pcx[10] = std::uint8_t(height - 1), pcx[11] = std::uint8_t((height - 1) >> 8);
    // The two top bits mark a count of up to 63. A line is one byte, so a full run covers 63
    // lines: 65 535 lines take 1040 full runs and one of 15, which is 2082 bytes behind the
    // header.
    for (int left = height; left > 0; left -= 63) {
        pcx.push_back(std::uint8_t(0xC0 | std::min(left, 63)));
        pcx.push_back(0xFF); // PCX 1 = white
    }
    return pcx;
}

} // namespace

// No page comes out longer than three A4 lengths (6 876 lines fine, 3 438 standard), whatever
// the document: a 2 KB picture of 65 535 lines used to make a fax file of 655 KB. A page up to
// the limit converts; beyond it the conversion fails and leaves no fax file.
TEST(PageLength, NoPageLongerThanThreeA4Lengths)
{
    TempDir dir;
    writeFile(dir.path("tall.pcx"), tallPcx(65535));
    writeFile(dir.path("sixteen.dcx"), makeDcx(std::vector<Bytes>(16, tallPcx(65535))));
    writeFile(dir.path("limit.pcx"),
              tallPcx(3438)); // at standard resolution, not doubled in height
    writePbm(dir.path("tall.pbm"), textLikePage(64, 6877, 3));
    ASSERT_EQ(run("pnmtotiff " + dir.path("tall.pbm") + " > " + dir.path("tall.tif")
                  + " 2>/dev/null"),
              0);
    std::string longText;
    // 214 text lines would be 3 424 rows and still fit; the 215th goes over 3 438.
    for (int i = 0; i < 215; ++i) // 215 text lines of 16 rows: 3 440 lines
        longText += "line\n";
    writeFile(dir.path("long.txt"), Bytes(longText.begin(), longText.end()));

    struct Case
    {
        const char *name;
        TFaxInputDocumentType type;
        std::string input; // a file, or empty for a bitmap of `bitmapLines`
        int bitmapLines;
        TFaxResolution resolution;
        unsigned topMargin;
        bool converts;
    };
    // Margin lines count towards the length: 3437 + 1 reaches the standard limit of 3 438, 3438 +
    // 1 passes it.
    const Case cases[] = {
        { "65 535-line PCX", idPcx, "tall.pcx", 0, frNormal, 0, false },
        { "DCX of 16 such pages", idDcx, "sixteen.dcx", 0, frHigh, 0, false },
        { "PCX of the longest standard page", idPcx, "limit.pcx", 0, frNormal, 0, true },
        { "TIFF one line too long at fine", idTiff, "tall.tif", 0, frHigh, 0, false },
        { "text without page breaks", idText, "long.txt", 0, frNormal, 0, false },
        { "bitmap of the longest fine page", idBitmap, "", 6876, frHigh, 0, true },
        { "bitmap one line longer", idBitmap, "", 6877, frHigh, 0, false },
        { "longest standard page with a top margin", idBitmap, "", 3437, frNormal, 1, true },
        { "top margin one line too many", idBitmap, "", 3438, frNormal, 1, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string output = dir.path("out.apf");
        TVfFaxConverter converter;
        converter.SetResolution(c.resolution);
        converter.SetTopMargin(c.topMargin);
        // With page breaks by line count turned off, the long text stays one page.
        converter.SetLinesPerPage(0);
        converter.SetOutFileName(output);
        bool refused = false;
        try {
            if (c.input.empty()) {
                converter.BitmapToFaxFile(MonoBitmap(1728, c.bitmapLines));
            } else {
                converter.SetInputDocumentType(c.type);
                converter.SetDocumentFile(dir.path(c.input));
                converter.SetOutFileName(output);
                converter.ConvertToFaxFile();
            }
        } catch (const EPageTooLong &e) {
            EXPECT_EQ(e.code(), FaxError::PageTooLong);
            EXPECT_STREQ(e.what(),
                         "Page is longer than three A4 pages; split it into shorter pages");
            // Other exceptions are not caught, so they fail the test instead of passing as a
            // refusal.
            refused = true;
        }
        EXPECT_EQ(refused, !c.converts);
        EXPECT_EQ(std::filesystem::exists(output), c.converts);
        if (c.converts) {
            const std::vector<Page> pages = readPages(output);
            ASSERT_EQ(pages.size(), 1u);
            // The converting cases are exactly at the limit: MaxPageLines lines, margin included,
            // and the end-of-page record.
            EXPECT_EQ(pages[0].records.size(),
                      std::size_t(MaxPageLines(c.resolution == frHigh)) + 1);
        }
        // A refused conversion leaves an older file of this name in place, so it has to go before
        // the next case checks that none exists.
        std::filesystem::remove(output);
    }
}

namespace {

// Page `page` of an APF file as netpbm's g3topbm decodes its code: an independent decoder, strict
// about the line width.
MonoBitmap decodedByNetpbm(TempDir &dir, const std::string &apf, unsigned page, int width)
{
    // The file names are fixed, so a second call in the same folder overwrites the files of the
    // first; its result is already in memory by then.
    writeFile(dir.path("page.g3"), pageCode(apf, page));
    const std::string command = "g3topbm -reversebits -stop_error -width=" + std::to_string(width)
            + " " + dir.path("page.g3") + " > " + dir.path("page.pbm") + " 2>/dev/null";
    if (run(command) != 0)
        throw std::runtime_error("g3topbm failed on page " + std::to_string(page));
    return readPbm(dir.path("page.pbm"));
}

// Where a picture lands on a fax line: after `margin` white pixels, shifted right by
// `offsetBytes` of the raster, each pixel doubled with `doubleWidth`, cut at the line's end.
MonoBitmap placedOnFaxLines(const MonoBitmap &picture, int width, int margin, int offsetBytes,
                            bool doubleWidth)
{
    MonoBitmap page(width, picture.height());
    const int scale = doubleWidth ? 2 : 1;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            for (int k = 0; k < scale && picture.pixel(x, y); ++k) {
                // The centre offset is scaled with the picture, the margin is not. For a doubled
                // picture with margin 50 and an offset of 33 bytes, x = 10 covers 50 + 2 * (264 +
                // 10) = 598 and 599.
                const int faxX = margin + scale * (offsetBytes * 8 + x) + k;
                if (faxX < width)
                    page.setPixel(faxX, y, true);
            }
    return page;
}

// A failed ASSERT in here returns to the caller and not out of the test, so the caller's loop goes
// on with the next page.
void expectSamePicture(const MonoBitmap &actual, const MonoBitmap &expected)
{
    ASSERT_EQ(actual.width(), expected.width());
    ASSERT_EQ(actual.height(), expected.height());
    for (int y = 0; y < expected.height(); ++y)
        ASSERT_TRUE(std::equal(actual.scanLine(y), actual.scanLine(y) + actual.bytesPerLine(),
                               expected.scanLine(y)))
                << "row " << y;
}

} // namespace

// Picture files written by netpbm and libtiff, converted through the component and decoded
// again by netpbm: every page shows the picture where the options put it.
TEST(ImageConversion, PictureFilesEndToEnd)
{
    TempDir dir;
    // Widths of 700 and 333 are not multiples of 8, so ink in the padding bits of a row's last
    // byte would show up in the comparison.
    const MonoBitmap first = textLikePage(700, 37, 5);
    const MonoBitmap second = halftonePage(333, 21);
    const MonoBitmap wide = textLikePage(2000, 25, 8);
    writePbm(dir.path("first.pbm"), first);
    writePbm(dir.path("second.pbm"), second);
    writePbm(dir.path("wide.pbm"), wide);
    const auto make = [&](const std::string &command) {
        ASSERT_EQ(run(command + " 2>/dev/null"), 0) << command;
    };
    make("pnmtotiff -packbits " + dir.path("first.pbm") + " > " + dir.path("first.tif"));
    make("pnmtotiff " + dir.path("wide.pbm") + " > " + dir.path("wide.tif"));
    make("ppmtopcx " + dir.path("first.pbm") + " > " + dir.path("first.pcx"));
    make("ppmtopcx " + dir.path("second.pbm") + " > " + dir.path("second.pcx"));
    make("ppmtobmp -bpp=1 " + dir.path("first.pbm") + " > " + dir.path("first.bmp"));
    make("ppmtobmp -bpp=1 " + dir.path("second.pbm") + " > " + dir.path("second.bmp"));
    writeFile(dir.path("two.dcx"),
              makeDcx({ readFile(dir.path("first.pcx")), readFile(dir.path("second.pcx")) }));

    struct Case
    {
        const char *name;
        TFaxInputDocumentType type;
        const char *file;
        TFaxResolution resolution;
        TFaxWidth width;
        unsigned options;
        unsigned leftMargin;
        // Per page: the picture, the centre offset in bytes, double width.
        std::vector<std::tuple<const MonoBitmap *, int, bool>> pages;
    };
    // The offset formulas drop their remainder: 1028 / 16 = 64 bytes for the centred 700-pixel
    // picture, 328 / 32 = 10 when it is doubled, and 1062 / 32 = 33 for the doubled 333-pixel one.
    const Case cases[] = {
        { "tiff packbits", idTiff, "first.tif", frHigh, fwNormal, 0, 0, { { &first, 0, false } } },
        { "tiff on a wide page",
          idTiff,
          "wide.tif",
          frHigh,
          fwWide,
          0,
          0,
          { { &wide, 0, false } } },
        { "pcx centred",
          idPcx,
          "first.pcx",
          frHigh,
          fwNormal,
          coCenterImage,
          50,
          { { &first, (1728 - 700) / 16, false } } },
        { "dcx of two pages, doubled and centred",
          idDcx,
          "two.dcx",
          frNormal,
          fwNormal,
          coDoubleWidth | coCenterImage,
          50,
          { { &first, (1728 - 1400) / 32, true }, { &second, (1728 - 666) / 32, true } } },
        { "bmp", idBmp, "first.bmp", frHigh, fwNormal, 0, 20, { { &first, 0, false } } },
        { "bmp doubled and centred",
          idBmp,
          "second.bmp",
          frNormal,
          fwNormal,
          coDoubleWidth | coCenterImage,
          50,
          { { &second, (1728 - 666) / 32, true } } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TVfFaxConverter converter;
        converter.SetInputDocumentType(c.type);
        converter.SetDocumentFile(dir.path(c.file));
        converter.SetOutFileName(dir.path("picture.apf"));
        converter.SetResolution(c.resolution);
        converter.SetWidth(c.width);
        converter.SetOptions(c.options);
        converter.SetLeftMargin(c.leftMargin);
        converter.ConvertToFaxFile();
        const int lineWidth = c.width == fwWide ? 2048 : 1728;
        const std::vector<Page> pages = readPages(dir.path("picture.apf"));
        ASSERT_EQ(pages.size(), c.pages.size());
        for (std::size_t p = 0; p < pages.size(); ++p) {
            SCOPED_TRACE(p + 1);
            // The flags are compared as a whole, so a stray flag fails as well as a missing one.
            EXPECT_EQ(pages[p].header.flags(),
                      apfLineRecords | (c.resolution == frHigh ? apfFine : 0)
                              | (c.width == fwWide ? apfWide : 0));
            const auto &[picture, offset, doubled] = c.pages[p];
            expectSamePicture(
                    decodedByNetpbm(dir, dir.path("picture.apf"), unsigned(p + 1), lineWidth),
                    placedOnFaxLines(*picture, lineWidth, int(c.leftMargin), offset, doubled));
        }
    }
}

// 2048-pixel pages: the converter writes wide page flags and the wide forms of the blank and
// top-margin lines, netpbm reads the page at that width, and the unpacker gives the picture
// back, at fine resolution as it is and at standard with every line twice.
TEST(WidePages, ThroughConverterAndUnpacker)
{
    TempDir dir;
    MonoBitmap picture = textLikePage(2048, 40, 17);
    for (int y = 0; y < 40; ++y)
        picture.setPixel(2047, y, y % 3 == 0); // ink up to the last pixel
    // A row without ink, so that the wide blank-line record can be checked at its place behind the
    // margin record.
    std::fill_n(picture.scanLine(5), picture.bytesPerLine(), 0);
    for (TFaxResolution resolution : { frHigh, frNormal }) {
        SCOPED_TRACE(resolution == frHigh ? "fine" : "standard");
        const std::string apf = dir.path("wide.apf");
        TVfFaxConverter converter;
        converter.SetWidth(fwWide);
        converter.SetResolution(resolution);
        converter.SetLeftMargin(0);
        converter.SetTopMargin(1);
        converter.SetOutFileName(apf);
        converter.BitmapToFaxFile(picture);

        const std::vector<Page> pages = readPages(apf);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].header.flags(),
                  apfLineRecords | apfWide | (resolution == frHigh ? apfFine : 0));
        ASSERT_EQ(pages[0].records.size(), 1u + 40 + 1);
        EXPECT_EQ(pages[0].records[0], (Bytes{ 0x00, 0x08, 0xC8, 0xAC, 0x00 })); // top margin
        EXPECT_EQ(pages[0].records[1 + 5],
                  (Bytes{ 0x00, 0x80, 0x80, 0xCC, 0x0A, 0x00 })); // blank line

        const MonoBitmap netpbm = decodedByNetpbm(dir, apf, 1, 2048);
        // The top margin line is decoded as row 0, which is why picture row y is netpbm row y + 1.
        ASSERT_EQ(netpbm.height(), 41);
        for (int y = 0; y < 40; ++y)
            ASSERT_TRUE(std::equal(picture.scanLine(y), picture.scanLine(y) + 256,
                                   netpbm.scanLine(y + 1)))
                    << y;

        TVfFaxUnpacker unpacker;
        unpacker.SetInFileName(apf);
        EXPECT_TRUE(unpacker.FaxIsWide());
        const MonoBitmap back = unpacker.PageToBitmap(1);
        // At standard resolution the unpacked page has 82 rows. The margin takes the first factor
        // rows, so for factor 2 and y = 3, row 5 is compared with picture row 1.
        const int factor = resolution == frHigh ? 1 : 2;
        ASSERT_EQ(back.width(), 2048);
        ASSERT_EQ(back.height(), 41 * factor);
        for (int y = 0; y < 40 * factor; ++y)
            ASSERT_TRUE(std::equal(back.scanLine(factor + y), back.scanLine(factor + y) + 256,
                                   picture.scanLine(y / factor)))
                    << y;
    }
}

// Text at fine resolution: 32 pixel rows a text line, each row of the standard conversion twice,
// read alike by netpbm and by our decoder.
TEST(TextConversion, FineResolutionDoublesEveryRow)
{
    TempDir dir;
    const std::string text = "Fine text: Varnelion 0123\n\tM\xC3\xBCller & Co.\n";
    const std::string input = dir.path("fine.txt");
    writeFile(input, Bytes(text.begin(), text.end()));
    const auto convert = [&](TFaxResolution resolution, const std::string &output) {
        TVfFaxConverter converter;
        converter.SetInputDocumentType(idText);
        converter.SetDocumentFile(input);
        converter.SetOutFileName(output);
        converter.SetResolution(resolution);
        converter.ConvertToFaxFile();
        return readPages(output);
    };
    const std::vector<Page> fine = convert(frHigh, dir.path("fine.apf"));
    const std::vector<Page> standard = convert(frNormal, dir.path("standard.apf"));
    ASSERT_EQ(fine.size(), 1u);
    EXPECT_EQ(fine[0].header.flags(), apfLineRecords | apfFine);
    const std::vector<Bytes> fineLines = decodeLines(fine[0]);
    const std::vector<Bytes> standardLines = decodeLines(standard[0]);
    // Two text lines of 16 rows; without a form feed both stay on one page.
    ASSERT_EQ(standardLines.size(), 2u * 16);
    ASSERT_EQ(fineLines.size(), 2u * 32);
    bool ink = false;
    for (std::size_t y = 0; y < fineLines.size(); ++y) {
        // Fine rows 32 and 33 must both equal standard row 16, the first of the second text line.
        EXPECT_EQ(fineLines[y], standardLines[y / 2]) << y;
        ink = ink || !blackPixels(fineLines[y]).empty();
    }
    // Two blank pages would also be equal row by row.
    EXPECT_TRUE(ink);
    const MonoBitmap netpbm = decodedByNetpbm(dir, dir.path("fine.apf"), 1, 1728);
    ASSERT_EQ(std::size_t(netpbm.height()), fineLines.size());
    for (std::size_t y = 0; y < fineLines.size(); ++y)
        EXPECT_TRUE(std::equal(fineLines[y].begin(), fineLines[y].end(), netpbm.scanLine(int(y))))
                << y;
}
