#include "bmpreader.h"
#include "dither.h"
#include "faxtestutil.h"
#include "faxerrors.h"
#include "imagelinereader.h"
#include "imagesource.h"
#include "imagetestutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <tuple>

namespace {

struct ToolCase
{
    const char *name;
    ImageFileType type;
    const char *command; // %s = the PBM source, %o = the file to write
};

std::string expand(std::string command, const std::string &source, const std::string &output)
{
    for (const auto &[mark, path] : { std::pair{ "%s", source }, std::pair{ "%o", output } })
        for (std::size_t at; (at = command.find(mark)) != std::string::npos;)
            command.replace(at, 2, "'" + path + "'");
    return command + " 2>/dev/null";
}

// Files written by libtiff and netpbm read back to exactly the page they were made from.
TEST(ImageReaders, ReadFilesOfIndependentWriters)
{
    const ToolCase tools[] = {
        { "tiff min-is-black", ImageFileType::Tiff, "pnmtotiff %s > %o" },
        { "tiff min-is-white", ImageFileType::Tiff, "pnmtotiff -miniswhite %s > %o" },
        { "tiff packbits", ImageFileType::Tiff, "pnmtotiff -packbits %s > %o" },
        { "tiff packbits min-is-white, strips of 7", ImageFileType::Tiff,
          "pnmtotiff -packbits -miniswhite -rowsperstrip=7 %s > %o" },
        { "tiff big-endian, strips of 1", ImageFileType::Tiff,
          "pnmtotiff %s > %o.tmp && tiffcp -B -r 1 -c none %o.tmp %o" },
        { "tiff big-endian packbits, strips of 3", ImageFileType::Tiff,
          "pnmtotiff %s > %o.tmp && tiffcp -B -r 3 -c packbits %o.tmp %o" },
        { "pcx", ImageFileType::Pcx, "ppmtopcx %s > %o" },
        { "bmp", ImageFileType::Bmp, "ppmtobmp -bpp=1 %s > %o" },
    };
    TempDir dir;
    const std::string pbm = dir.file("page.pbm");
    for (int width : { 1, 7, 8, 9, 300, 1728, 2100 }) {
        const MonoBitmap page = makePattern(width, 23, unsigned(width));
        writePbm(page, pbm);
        for (const ToolCase &tool : tools) {
            SCOPED_TRACE(testing::Message() << tool.name << ", width " << width);
            const std::string file = dir.file("page.img");
            ASSERT_TRUE(run(expand(tool.command, pbm, file)));
            const auto pages = ReadImagePages(tool.type, file);
            ASSERT_EQ(pages.size(), 1u);
            EXPECT_TRUE(pages[0] == page);
        }
    }
}

TEST(ImageReaders, DcxGivesEveryPageInTurn)
{
    TempDir dir;
    std::vector<MonoBitmap> pages;
    std::vector<std::vector<std::uint8_t>> pcx;
    for (int width : { 40, 1728, 9 }) {
        pages.push_back(makePattern(width, 10 + width % 7, unsigned(width)));
        writePbm(pages.back(), dir.file("p.pbm"));
        ASSERT_TRUE(run("ppmtopcx '" + dir.file("p.pbm") + "' > '" + dir.file("p.pcx")
                        + "' 2>/dev/null"));
        pcx.push_back(readBytes(dir.file("p.pcx")));
    }
    writeBytes(dir.file("three.dcx"), faxtest::makeDcx(pcx));
    EXPECT_EQ(ReadImagePages(ImageFileType::Dcx, dir.file("three.dcx")), pages);

    const auto source = OpenImageSource(ImageFileType::Dcx, dir.file("three.dcx"));
    std::uint64_t total = 0;
    for (const auto &p : pcx)
        total += p.size() - 128;
    EXPECT_EQ(source->bytesToRead(), total);
}

// The thresholds of the 16 x 16 matrix: a few worked out by hand, all as written out once.
TEST(Dither, MatrixAndThreshold)
{
    const TDitherMatrix &t = DitherMatrix();
    EXPECT_EQ(t[0][0], 0);
    EXPECT_EQ(t[1][0], 127); // rank 128
    EXPECT_EQ(t[0][1], 191); // rank 192
    EXPECT_EQ(t[1][1], 63); // rank 64
    EXPECT_EQ(t[0][15], 254); // rank 255
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j)
            EXPECT_EQ(t[i][j], kDitherThresholds[i][j]) << i << ',' << j;
}

// Black pixels of a flat grey over one whole 16 x 16 tile of the matrix.
int blackShareOfGrey(std::uint8_t grey)
{
    std::vector<std::uint8_t> rgb(3 * 16, grey), mono(2);
    int black = 0;
    for (std::uint32_t y = 0; y < 16; ++y) {
        DitherRgbRow(rgb.data(), 16, y, mono.data());
        black += std::popcount(unsigned(mono[0])) + std::popcount(unsigned(mono[1]));
    }
    return black;
}

// Every grey keeps its weight: the share of black falls steadily from all to none across the
// whole range, within a few percent of the grey level; black is solid and white stays clean.
TEST(Dither, EveryGreyKeepsItsTone)
{
    EXPECT_EQ(blackShareOfGrey(0), 256);
    EXPECT_EQ(blackShareOfGrey(255), 0);
    int previous = 257;
    for (int grey = 0; grey <= 255; ++grey) {
        const int black = blackShareOfGrey(std::uint8_t(grey));
        EXPECT_NEAR(black / 256.0, (255 - grey) / 255.0, 0.02) << "grey " << grey;
        EXPECT_LT(black, previous) << "grey " << grey;
        previous = black;
    }
}

// Printed pages are dithered from 32-bit pixels a row at a time, eight pixels at once where the
// paper is white or solidly black. Whatever pixel of the line the row starts at and however long
// it is, every pixel comes out as the threshold table says; the unused top byte of each pixel is
// ignored and the line's other pixels are left alone.
TEST(Dither, Rgb32RowsFollowTheThresholds)
{
    struct Case
    {
        std::uint32_t x0, width, y;
    };
    const Case cases[] = {
        { 0, 64, 0 }, { 21, 1686, 7 }, { 3, 5, 15 }, { 8, 8, 1 },
        { 7, 1, 2 },  { 5, 300, 31 },  { 0, 0, 3 },  { 0, 1728, 200 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "x0 " << c.x0 << " width " << c.width << " y " << c.y);
        // Runs of white, black, near white, greys and colours, of 1 to 20 pixels.
        std::vector<std::uint32_t> pixels(c.width);
        std::uint32_t seed = 7 + c.x0 + c.y;
        const auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
        for (std::size_t i = 0; i < pixels.size();) {
            const std::uint32_t run = 1 + next() % 20, kind = next() % 5;
            for (std::uint32_t k = 0; k < run && i < pixels.size(); ++k, ++i) {
                const std::uint32_t random = next(), grey = (random >> 8) & 0xFF;
                const std::uint32_t rgb[] = { 0xFFFFFF, 0, 0xFFFFFF ^ (1u << (random % 24)),
                                              grey * 0x010101, random & 0xFFFFFF };
                pixels[i] = (random & 0xFF000000) | rgb[kind];
            }
        }
        std::vector<std::uint8_t> expected((c.x0 + c.width + 7) / 8 + 1);
        for (std::uint32_t i = 0; i < c.width; ++i) {
            const std::uint32_t p = pixels[i], x = c.x0 + i;
            const unsigned average = ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) / 3;
            if (!(kDitherThresholds[x % 16][c.y % 16] < average))
                expected[x / 8] |= std::uint8_t(0x80 >> (x % 8));
        }
        std::vector<std::uint8_t> mono(expected.size());
        DitherRgb32Row(pixels.data(), c.width, c.x0, c.y, mono.data());
        EXPECT_EQ(mono, expected);
    }
}

// A grey ramp written by netpbm as an 8-bit and a 24-bit BMP keeps its tones through the BMP
// reader: each band of the ramp is as dark as its grey asks, from solid black to clean white.
TEST(ImageReaders, GreyRampBmpKeepsItsTones)
{
    TempDir dir;
    const int width = 512, height = 32;
    const auto grey = greyRamp(width, height);
    writePgm(grey, width, height, dir.file("ramp.pgm"));
    for (const char *bpp : { "8", "24" }) {
        SCOPED_TRACE(testing::Message() << bpp << " bits");
        ASSERT_TRUE(run(std::string("pgmtoppm white '") + dir.file("ramp.pgm")
                        + "' | ppmtobmp -bpp=" + bpp + " > '" + dir.file("ramp.bmp")
                        + "' 2>/dev/null"));
        const MonoBitmap page = ReadImagePages(ImageFileType::Bmp, dir.file("ramp.bmp")).at(0);
        ASSERT_EQ(page.width(), width);
        double previous = 1.01;
        for (const ToneBand &band : toneBands(page, grey)) {
            EXPECT_NEAR(band.black, band.expected, 0.03) << "columns from " << band.firstColumn;
            EXPECT_LT(band.black, previous) << "columns from " << band.firstColumn;
            previous = band.black;
        }
    }
}

// A colour picture of at most 128 colours (so that an 8-bit palette holds it exactly): steps of
// red across, green down, blue on a diagonal pattern.
std::vector<std::uint8_t> makeRgb(int width, int height)
{
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            rgb.push_back(std::uint8_t(x % 8 * 36));
            rgb.push_back(std::uint8_t(y % 8 * 30));
            rgb.push_back(std::uint8_t((x + y) % 3 == 0 ? 10 : 90));
        }
    return rgb;
}

void writePpm(const std::vector<std::uint8_t> &rgb, int width, int height, const std::string &path)
{
    const std::string header =
            "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::vector<std::uint8_t> ppm(header.begin(), header.end());
    ppm.insert(ppm.end(), rgb.begin(), rgb.end());
    writeBytes(path, ppm);
}

// netpbm's colour BMPs (palette and true colour, odd widths for row padding) are dithered to
// exactly what the same pixels give.
TEST(ImageReaders, ColourBmpIsDithered)
{
    TempDir dir;
    struct Case
    {
        int width, height;
        const char *bpp;
    };
    for (const Case &c : { Case{ 1, 19, "8" }, Case{ 5, 19, "8" }, Case{ 33, 21, "8" },
                           Case{ 1, 19, "24" }, Case{ 5, 19, "24" }, Case{ 33, 21, "24" } }) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << " bpp " << c.bpp);
        const auto rgb = makeRgb(c.width, c.height);
        writePpm(rgb, c.width, c.height, dir.file("c.ppm"));
        ASSERT_TRUE(run(std::string("ppmtobmp -bpp=") + c.bpp + " '" + dir.file("c.ppm") + "' > '"
                        + dir.file("c.bmp") + "' 2>/dev/null"));
        EXPECT_EQ(ReadImagePages(ImageFileType::Bmp, dir.file("c.bmp")).at(0),
                  expectedDither(rgb, c.width, c.height));
    }
    // Four bits: a palette of two greys.
    const std::vector<std::uint8_t> rgb = { 30,  30,  30,  200, 200, 200, 30,  30,  30,
                                            200, 200, 200, 30,  30,  30,  200, 200, 200 };
    writePpm(rgb, 3, 2, dir.file("g.ppm"));
    ASSERT_TRUE(run("ppmtobmp -bpp=4 '" + dir.file("g.ppm") + "' > '" + dir.file("g.bmp")
                    + "' 2>/dev/null"));
    EXPECT_EQ(ReadImagePages(ImageFileType::Bmp, dir.file("g.bmp")).at(0),
              expectedDither(rgb, 3, 2));
}

// A small TIFF writer for files no tool makes: entries are (tag, type, count, value), values of
// arrays that do not fit into four bytes go after the directory.
struct TiffEntry
{
    std::uint16_t tag, type;
    std::vector<std::uint32_t> values;
};

std::vector<std::uint8_t> makeTiff(bool bigEndian, const std::vector<TiffEntry> &entries,
                                   const std::vector<std::uint8_t> &data,
                                   std::uint32_t dataOffset = 8)
{
    std::vector<std::uint8_t> file(8, 0);
    const auto put = [&](std::vector<std::uint8_t> &to, std::size_t at, std::uint32_t v, int size) {
        if (to.size() < at + size)
            to.resize(at + size);
        for (int i = 0; i < size; ++i)
            to[at + i] = std::uint8_t(v >> (8 * (bigEndian ? size - 1 - i : i)));
    };
    file[0] = file[1] = bigEndian ? 'M' : 'I';
    put(file, 2, 42, 2);
    file.resize(dataOffset, 0);
    file.insert(file.end(), data.begin(), data.end());
    const std::uint32_t ifd = std::uint32_t(file.size() + 1) & ~1u;
    put(file, 4, ifd, 4);
    file.resize(ifd);
    put(file, ifd, std::uint32_t(entries.size()), 2);
    std::size_t extra = ifd + 2 + 12 * entries.size() + 4;
    file.resize(extra, 0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TiffEntry &e = entries[i];
        const std::size_t at = ifd + 2 + 12 * i;
        const int size = e.type == 3 ? 2 : 4;
        put(file, at, e.tag, 2);
        put(file, at + 2, e.type, 2);
        put(file, at + 4, std::uint32_t(e.values.size()), 4);
        std::size_t where = at + 8;
        if (e.values.size() * size > 4) {
            put(file, at + 8, std::uint32_t(extra), 4);
            where = extra;
            extra += e.values.size() * size;
        }
        for (std::size_t k = 0; k < e.values.size(); ++k)
            put(file, where + k * size, e.values[k], size);
    }
    return file;
}

std::vector<std::vector<std::uint8_t>> rowsOf(const MonoBitmap &page)
{
    std::vector<std::vector<std::uint8_t>> rows;
    for (int y = 0; y < page.height(); ++y)
        rows.emplace_back(page.scanLine(y), page.scanLine(y) + page.bytesPerLine());
    return rows;
}

// What the tools above do not write: SHORT strip offsets held in the entry itself, big-endian
// SHORT arrays, the PackBits no-operation code 128, and runs longer than a row.
TEST(ImageReaders, TiffDetails)
{
    TempDir dir;
    const std::string file = dir.file("x.tif");
    // Two strips of one row, 12 pixels (min-is-white: 1 = black), stored at 8 and 10.
    for (bool bigEndian : { false, true }) {
        writeBytes(file,
                   makeTiff(bigEndian,
                            { { 256, 3, { 12 } },
                              { 257, 3, { 2 } },
                              { 258, 3, { 1 } },
                              { 262, 3, { 0 } },
                              { 273, 3, { 8, 10 } },
                              { 278, 3, { 1 } },
                              { 279, 3, { 2, 2 } } },
                            { 0xF0, 0xFF, 0x0A, 0x5F }));
        const auto pages = ReadImagePages(ImageFileType::Tiff, file);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(rowsOf(pages[0]),
                  (std::vector<std::vector<std::uint8_t>>{ { 0xF0, 0xF0 }, { 0x0A, 0x50 } }))
                << "big-endian " << bigEndian;
    }
    // PackBits: 128 does nothing, -3 (253) repeats 4 times, the surplus of a run is dropped.
    writeBytes(file,
               makeTiff(false,
                        { { 256, 4, { 16 } },
                          { 257, 4, { 2 } },
                          { 259, 3, { 32773 } },
                          { 262, 3, { 1 } },
                          { 273, 4, { 8 } } },
                        { 128, 0x01, 0x0F, 0xF0, 253, 0xFF }));
    const auto pages = ReadImagePages(ImageFileType::Tiff, file);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(rowsOf(pages[0]),
              (std::vector<std::vector<std::uint8_t>>{ { 0xF0, 0x0F }, { 0x00, 0x00 } }));
}

int errorOf(const std::function<void()> &step)
{
    try {
        step();
    } catch (const EFaxError &e) {
        return e.code();
    }
    return 0;
}

// Every prefix of a good file, and files with hostile headers, end in an error code or a
// shorter picture: never a crash, a hang or an allocation the file does not back.
TEST(ImageReaders, DamagedFilesGiveErrorCodes)
{
    TempDir dir;
    const MonoBitmap page = makePattern(100, 30, 7);
    writePbm(page, dir.file("p.pbm"));
    struct Source
    {
        ImageFileType type;
        std::string command;
    };
    const std::string pbm = "'" + dir.file("p.pbm") + "'";
    for (const Source &s :
         { Source{ ImageFileType::Tiff, "pnmtotiff -packbits -rowsperstrip=4 " + pbm },
           Source{ ImageFileType::Tiff, "pnmtotiff " + pbm },
           Source{ ImageFileType::Pcx, "ppmtopcx " + pbm },
           Source{ ImageFileType::Bmp, "ppmtobmp -bpp=1 " + pbm },
           Source{ ImageFileType::Bmp, "ppmtobmp -bpp=24 " + pbm } }) {
        ASSERT_TRUE(run(s.command + " > '" + dir.file("good") + "' 2>/dev/null"));
        const auto good = readBytes(dir.file("good"));
        for (std::size_t length = 0; length < good.size(); length += 1 + length / 16) {
            writeBytes(dir.file("cut"), { good.begin(), good.begin() + std::ptrdiff_t(length) });
            std::vector<MonoBitmap> pages;
            const int code = errorOf([&] { pages = ReadImagePages(s.type, dir.file("cut")); });
            if (code == 0)
                EXPECT_LE(pages.at(0).height(), page.height()) << s.command << " cut at " << length;
            else
                EXPECT_TRUE(code == FaxError::BadGraphicsFormat || code == FaxError::ReadPastEnd)
                        << s.command << " cut at " << length << ": " << code;
        }
    }

    struct Hostile
    {
        const char *name;
        ImageFileType type;
        std::vector<std::uint8_t> bytes;
        int code;
    };
    std::vector<std::uint8_t> hugePcx(128 + 4, 0);
    hugePcx[0] = 10, hugePcx[2] = 1, hugePcx[3] = 1, hugePcx[65] = 1;
    hugePcx[8] = hugePcx[9] = hugePcx[10] = hugePcx[11] = 0xFF; // 65536 x 65536
    hugePcx[66] = hugePcx[67] = 0xFF;
    hugePcx[128] = 0xFF, hugePcx[129] = 0x00; // one run of 63 black bytes
    std::vector<std::uint8_t> zeroLinePcx = hugePcx;
    zeroLinePcx[66] = zeroLinePcx[67] = 0;
    std::vector<std::uint8_t> deepPcx = hugePcx;
    deepPcx[3] = 8;
    std::vector<std::uint8_t> hugeBmp = { 'B',  'M',  0,    0,    0,    0,    0, 0, 0,    0,
                                          62,   0,    0,    0,    40,   0,    0, 0, 0xFF, 0xFF,
                                          0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 24,   0 };
    hugeBmp.resize(70, 0);
    std::vector<std::uint8_t> rleBmp = hugeBmp;
    rleBmp[18] = rleBmp[22] = 2,
    rleBmp[19] = rleBmp[20] = rleBmp[21] = rleBmp[23] = rleBmp[24] = rleBmp[25] = 0;
    rleBmp[28] = 8, rleBmp[30] = 1;
    // The strip offsets claim a billion entries that the file does not hold.
    std::vector<std::uint8_t> billionStrips =
            makeTiff(false, { { 256, 4, { 8 } }, { 257, 4, { 1 } }, { 273, 4, { 8 } } }, { 0 });
    billionStrips[billionStrips[4] + 2 + 12 * 2 + 7] = 0x40;
    std::vector<std::uint8_t> dcxLoop = { 0xB1, 0x68, 0xDE, 0x3A, 8, 0, 0, 0, 8, 0, 0, 0 };
    const std::vector<Hostile> hostile = {
        { "empty tiff", ImageFileType::Tiff, {}, FaxError::BadGraphicsFormat },
        { "not a tiff",
          ImageFileType::Tiff,
          { 'G', 'I', 'F', '8', '9', 'a', 0, 0 },
          FaxError::BadGraphicsFormat },
        { "directory past the end",
          ImageFileType::Tiff,
          { 'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F },
          FaxError::ReadPastEnd },
        { "no strips", ImageFileType::Tiff,
          makeTiff(false, { { 256, 3, { 8 } }, { 257, 3, { 8 } } }, {}),
          FaxError::BadGraphicsFormat },
        { "8 bits", ImageFileType::Tiff,
          makeTiff(false,
                   { { 256, 3, { 8 } }, { 257, 3, { 1 } }, { 258, 3, { 8 } }, { 273, 4, { 8 } } },
                   { 1, 2, 3, 4, 5, 6, 7, 8 }),
          FaxError::BadGraphicsFormat },
        { "group 3", ImageFileType::Tiff,
          makeTiff(false,
                   { { 256, 3, { 8 } }, { 257, 3, { 1 } }, { 259, 3, { 3 } }, { 273, 4, { 8 } } },
                   { 0 }),
          FaxError::BadGraphicsFormat },
        { "4 billion rows", ImageFileType::Tiff,
          makeTiff(false,
                   { { 256, 4, { 0xFFFFFFFF } },
                     { 257, 4, { 0xFFFFFFFF } },
                     { 259, 3, { 32773 } },
                     { 273, 4, { 8 } } },
                   { 0x81, 0 }),
          FaxError::ReadPastEnd },
        { "a billion strips", ImageFileType::Tiff, billionStrips, FaxError::ReadPastEnd },
        { "huge pcx with one run of data", ImageFileType::Pcx, hugePcx, 0 },
        { "pcx without line bytes", ImageFileType::Pcx, zeroLinePcx, FaxError::BadGraphicsFormat },
        { "8-bit pcx", ImageFileType::Pcx, deepPcx, FaxError::BadGraphicsFormat },
        { "huge bmp", ImageFileType::Bmp, hugeBmp, FaxError::ReadPastEnd },
        { "rle bmp", ImageFileType::Bmp, rleBmp, FaxError::BadGraphicsFormat },
        { "dcx pages on top of each other", ImageFileType::Dcx, dcxLoop,
          FaxError::BadGraphicsFormat },
        { "dcx without pages",
          ImageFileType::Dcx,
          { 0xB1, 0x68, 0xDE, 0x3A, 0, 0, 0, 0 },
          FaxError::BadGraphicsFormat },
    };
    for (const Hostile &h : hostile) {
        writeBytes(dir.file("bad"), h.bytes);
        const auto start = std::chrono::steady_clock::now();
        const int code = errorOf([&] { ReadImagePages(h.type, dir.file("bad")); });
        EXPECT_EQ(code, h.code) << h.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << h.name;
    }
    EXPECT_EQ(errorOf([&] { ReadImagePages(ImageFileType::Bmp, dir.file("missing.bmp")); }),
              FaxError::FileNotFound);
}

struct ReadResult
{
    int code = 0;
    std::vector<int> pageLines; // lines per page
    std::vector<std::uint32_t> centreOffsets; // per page
    std::vector<std::array<std::uint8_t, kConverterBufferSize>> firstRasters;
};

// Drives a converter reader the way the conversion loop does.
ReadResult convert(FaxLineReader &reader, ConverterState &state, const std::string &file)
{
    ReadResult result;
    if ((result.code = reader.open(state, file)) != 0)
        return result;
    bool more = true;
    while (more && result.code == 0) {
        int lines = 0, length = 0;
        bool end = false;
        result.centreOffsets.push_back(state.centreOffset);
        for (;;) {
            state.raster.fill(0);
            if ((result.code = reader.readLine(state, length, end, more)) != 0 || end)
                break;
            if (lines++ == 0)
                result.firstRasters.push_back(state.raster);
        }
        result.pageLines.push_back(lines);
    }
    reader.close(state);
    return result;
}

TEST(ImageLineReader, CentresPagesAndReportsCodes)
{
    TempDir dir;
    const MonoBitmap page = makePattern(300, 5, 3);
    writePbm(page, dir.file("p.pbm"));
    ASSERT_TRUE(run("ppmtobmp -bpp=1 '" + dir.file("p.pbm") + "' > '" + dir.file("p.bmp")
                    + "' 2>/dev/null"));
    const auto reader = MakeImageLineReader(ImageFileType::Bmp);
    EXPECT_EQ(reader->defaultExtension(), "BMP");

    // Centred without double width: (1728 - 300) / 16 = 89 bytes; with double width
    // (1728 - 600) / 32 = 35.
    for (const auto &[options, offset, doubleWidth] :
         { std::tuple{ std::uint16_t(cvoCenterImage), 89u, false },
           std::tuple{ kDefaultConverterOptions, 35u, true } }) {
        ConverterState state;
        state.options = options;
        const ReadResult r = convert(*reader, state, dir.file("p.bmp"));
        ASSERT_EQ(r.code, 0);
        EXPECT_EQ(r.pageLines, std::vector<int>{ 5 });
        EXPECT_EQ(r.centreOffsets, std::vector<std::uint32_t>{ offset });
        EXPECT_EQ(state.doubleWidth, doubleWidth);
        EXPECT_EQ(state.bytesToRead, 38u * 5);
        EXPECT_EQ(state.bytesRead, 38u * 5);
        std::array<std::uint8_t, kConverterBufferSize> expected{};
        std::copy_n(page.scanLine(0), 38, expected.begin() + offset);
        EXPECT_EQ(r.firstRasters.at(0), expected);
    }

    // A BMP wider than the fax line is refused; a missing file gives its I/O code.
    writePbm(makePattern(1729, 2, 1), dir.file("wide.pbm"));
    ASSERT_TRUE(run("ppmtobmp -bpp=1 '" + dir.file("wide.pbm") + "' > '" + dir.file("wide.bmp")
                    + "' 2>/dev/null"));
    ConverterState state;
    EXPECT_EQ(convert(*reader, state, dir.file("wide.bmp")).code, FaxError::BadGraphicsFormat);
    state.width = 2048;
    EXPECT_EQ(convert(*reader, state, dir.file("wide.bmp")).code, 0);
    EXPECT_EQ(convert(*reader, state, dir.file("missing.bmp")).code, FaxError::FileNotFound);
}

TEST(ImageLineReader, DcxPagesEndOneByOne)
{
    TempDir dir;
    std::vector<std::vector<std::uint8_t>> pcx;
    for (int height : { 3, 1, 4 }) {
        writePbm(makePattern(1728, height, unsigned(height)), dir.file("p.pbm"));
        ASSERT_TRUE(run("ppmtopcx '" + dir.file("p.pbm") + "' > '" + dir.file("p.pcx")
                        + "' 2>/dev/null"));
        pcx.push_back(readBytes(dir.file("p.pcx")));
    }
    writeBytes(dir.file("three.dcx"), faxtest::makeDcx(pcx));
    ConverterState state;
    const auto reader = MakeImageLineReader(ImageFileType::Dcx);
    const ReadResult r = convert(*reader, state, dir.file("three.dcx"));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.pageLines, (std::vector<int>{ 3, 1, 4 }));
    EXPECT_EQ(state.bytesRead, state.bytesToRead);
}

std::string sourceTree()
{
    const char *dir = std::getenv("VN_SOURCE_DIR");
    return dir ? dir : VN_SOURCE_TREE;
}

// The fuzzers' checked-in seeds are small files of every variant the readers take.
TEST(ImageReaders, CheckedInSamples)
{
    struct Sample
    {
        ImageFileType type;
        const char *path;
        int pages, width, height;
    };
    const Sample samples[] = {
        { ImageFileType::Tiff, "fuzz_tiff_reader/plain.tif", 1, 21, 5 },
        { ImageFileType::Tiff, "fuzz_tiff_reader/packbits-strips.tif", 1, 21, 5 },
        { ImageFileType::Tiff, "fuzz_tiff_reader/bigendian.tif", 1, 21, 5 },
        { ImageFileType::Pcx, "fuzz_pcx_reader/page.pcx", 1, 21, 5 },
        { ImageFileType::Dcx, "fuzz_dcx_reader/two-pages.dcx", 2, 21, 5 },
        { ImageFileType::Bmp, "fuzz_bmp_reader/mono.bmp", 1, 21, 5 },
        { ImageFileType::Bmp, "fuzz_bmp_reader/colour4.bmp", 1, 5, 3 },
        { ImageFileType::Bmp, "fuzz_bmp_reader/colour8.bmp", 1, 6, 3 },
        { ImageFileType::Bmp, "fuzz_bmp_reader/colour24.bmp", 1, 6, 3 },
        { ImageFileType::Bmp, "fuzz_bmp_reader/bitfields32.bmp", 1, 3, 2 },
    };
    const std::string corpus = sourceTree() + "/fuzz/corpus/";
    const auto reference = ReadImagePages(ImageFileType::Tiff, corpus + samples[0].path).at(0);
    for (const Sample &s : samples) {
        SCOPED_TRACE(s.path);
        const auto pages = ReadImagePages(s.type, corpus + s.path);
        ASSERT_EQ(int(pages.size()), s.pages);
        for (const MonoBitmap &page : pages) {
            EXPECT_EQ(page.width(), s.width);
            EXPECT_EQ(page.height(), s.height);
            if (s.width == reference.width()) {
                EXPECT_EQ(page, reference);
            }
        }
    }
    // 32 bits with masks: the colours the sample was written with (red 0, 80, 160 across, green
    // 120 in the top row and 0 below, blue 40) come out of the masks and are dithered.
    const MonoBitmap masks =
            ReadImagePages(ImageFileType::Bmp, corpus + "fuzz_bmp_reader/bitfields32.bmp").at(0);
    std::vector<std::uint8_t> rgb;
    for (int y = 1; y >= 0; --y) // the file stores the bottom row first
        for (int x = 0; x < 3; ++x)
            rgb.insert(rgb.end(), { std::uint8_t(x * 80), std::uint8_t(y * 120), 40 });
    EXPECT_EQ(masks, expectedDither(rgb, 3, 2));
}

} // namespace
