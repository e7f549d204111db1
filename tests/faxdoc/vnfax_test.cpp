// The vnfax command as users run it: convert a text file, TIFFs, PDF, PostScript and a colour PNG, then
// check the pages with vnfax unpack and with libtiff.
#include "apf.h"
#include "faxtestutil.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace faxtest;

namespace {

const std::string kVnfax = VNFAX_PATH;

std::string quiet(const std::string &command)
{
    return command + " > /dev/null 2>&1";
}

// The page through vnfax unpack (PBM) and through fax2tiff + tiffcp + tifftopnm (libtiff).
void expectSameInBoth(TempDir &dir, const std::string &apf, unsigned pages)
{
    for (unsigned page = 1; page <= pages; ++page) {
        SCOPED_TRACE(page);
        const std::string ours = dir.path("ours.pbm");
        ASSERT_EQ(run(quiet(kVnfax + " unpack " + apf + " --page " + std::to_string(page) + " -o "
                            + ours)),
                  0);
        writeFile(dir.path("page.g3"), pageCode(apf, page));
        ApfReader reader;
        ASSERT_EQ(reader.open(apf), 0);
        ApfPageHeader header;
        ASSERT_EQ(reader.seekPage(page, header), 0);
        ASSERT_EQ(run(quiet("fax2tiff -1 -L -X " + std::to_string(header.lineWidth()) + " -o "
                            + dir.path("page.tif") + " " + dir.path("page.g3"))),
                  0);
        ASSERT_EQ(run(quiet("tiffcp -c none -f msb2lsb " + dir.path("page.tif") + " "
                            + dir.path("plain.tif"))),
                  0);
        ASSERT_EQ(run("tifftopnm " + dir.path("plain.tif") + " > " + dir.path("libtiff.pbm")
                      + " 2>/dev/null"),
                  0);
        const MonoBitmap unpacked = readPbm(ours);
        const MonoBitmap libtiff = readPbm(dir.path("libtiff.pbm"));
        ASSERT_EQ(unpacked.width(), libtiff.width());
        // Standard pages are unpacked at double height; libtiff adds blank rows for the end of
        // page.
        const int factor = header.isFine() ? 1 : 2;
        ASSERT_GE(libtiff.height() * factor, unpacked.height());
        for (int y = 0; y < unpacked.height(); ++y)
            ASSERT_TRUE(std::equal(unpacked.scanLine(y),
                                   unpacked.scanLine(y) + unpacked.bytesPerLine(),
                                   libtiff.scanLine(y / factor)))
                    << "row " << y;
    }
}

void expectTiffPage(TempDir &dir, const std::string &apf, unsigned page, const MonoBitmap &picture);

// A 1-bit TIFF comes back shifted by the margin and the centring, every pixel as it was.
void expectTiffPicture(TempDir &dir, const std::string &apf, const MonoBitmap &picture)
{
    expectTiffPage(dir, apf, 1, picture);
}

void expectTiffPage(TempDir &dir, const std::string &apf, unsigned page, const MonoBitmap &picture)
{
    ASSERT_EQ(run(quiet(kVnfax + " unpack " + apf + " --page " + std::to_string(page) + " -o "
                        + dir.path("tiff.pbm"))),
              0);
    const MonoBitmap back = readPbm(dir.path("tiff.pbm"));
    ASSERT_EQ(back.height(), picture.height());
    const int shift = 50 + (1728 - picture.width()) / 16 * 8;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ASSERT_EQ(back.pixel(x + shift, y), picture.pixel(x, y)) << x << ',' << y;
}

} // namespace

// TIFF files as scanners and fax programs write them: G3 one- and two-dimensional and G4 pages
// in one file, joined by libtiff's tiffcp, become a fax of as many pages, every pixel in place.
TEST(Vnfax, ConvertsCompressedMultiPageTiff)
{
    TempDir dir;
    const char *codings[] = { "-g3", "-g3 -2d", "-g4" };
    std::vector<MonoBitmap> pages;
    std::string files;
    for (int i = 0; i < 3; ++i) {
        pages.push_back(textLikePage(1600, 100 + 20 * i, unsigned(30 + i)));
        const std::string pbm = dir.path("p" + std::to_string(i) + ".pbm");
        writePbm(pbm, pages.back());
        ASSERT_EQ(run("pnmtotiff " + std::string(codings[i]) + " " + pbm + " > " + pbm
                      + ".tif 2>/dev/null"),
                  0);
        files += " " + pbm + ".tif";
    }
    ASSERT_EQ(run("tiffcp" + files + " " + dir.path("multi.tif")), 0);
    ASSERT_EQ(run(quiet(kVnfax + " convert " + dir.path("multi.tif") + " --fine")), 0);
    const std::string apf = dir.path("multi.APF");
    ApfReader reader;
    ASSERT_EQ(reader.open(apf), 0);
    EXPECT_EQ(reader.header().pageCount(), 3);
    for (unsigned page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        expectTiffPage(dir, apf, page, pages[page - 1]);
    }
}

// Each kind of input separately, so that one that fails cannot hide the others.
TEST(Vnfax, ConvertsTextTiffAndPngThatUnpackAndLibtiffShowAlike)
{
    TempDir dir;
    const std::string letter = "Dear M\xC3\xBCller,\n\tthe fax test.\fSecond page.\n";
    writeFile(dir.path("letter.txt"), std::vector<std::uint8_t>(letter.begin(), letter.end()));
    const MonoBitmap picture = textLikePage(1600, 120, 21);
    writePbm(dir.path("picture.pbm"), picture);
    struct Case
    {
        const char *name;
        std::string makeInput; // a shell command, or empty
        std::string convert; // the vnfax convert arguments
        std::string apf;
        unsigned pages;
    };
    const Case cases[] = {
        { "text", "", dir.path("letter.txt") + " --station TESTSTATION", dir.path("letter.APF"),
          2 },
        { "tiff", "pnmtotiff " + dir.path("picture.pbm") + " > " + dir.path("picture.tif"),
          dir.path("picture.tif") + " --fine -o " + dir.path("tiff"), dir.path("tiff.APF"), 1 },
        { "pdf",
          "printf '%%!PS\\n/Helvetica findfont 30 scalefont setfont 72 700 moveto (One) show "
          "showpage 72 700 moveto (Two) show showpage\\n' > "
                  + dir.path("two.ps") + " && ps2pdf " + dir.path("two.ps") + " "
                  + dir.path("two.pdf"),
          dir.path("two.pdf") + " --fine", dir.path("two.APF"), 2 },
        { "postscript", "", dir.path("two.ps") + " -o " + dir.path("two-ps"),
          dir.path("two-ps.APF"), 2 },
        { "png",
          "ppmpat -g2 -color=rgb:ff/00/00,rgb:00/00/ff 300 200 2>/dev/null | pnmtopng > "
                  + dir.path("colour.png"),
          dir.path("colour.png"), dir.path("colour.APF"), 1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.makeInput.empty()) {
            EXPECT_EQ(run(c.makeInput + " 2>/dev/null"), 0);
        }
        EXPECT_EQ(run(quiet(kVnfax + " convert " + c.convert)), 0);
        EXPECT_TRUE(IsApfFile(c.apf));
        if (!IsApfFile(c.apf))
            continue;
        expectSameInBoth(dir, c.apf, c.pages);
        if (std::string(c.name) == "tiff")
            expectTiffPicture(dir, c.apf, picture);
    }
}

// Page `page` of a fax as netpbm's g3topbm reads its code: exactly the lines the page holds.
MonoBitmap pageLines(TempDir &dir, const std::string &apf, unsigned page)
{
    writeFile(dir.path("lines.g3"), pageCode(apf, page));
    if (run("g3topbm -reversebits -stop_error " + dir.path("lines.g3") + " > "
            + dir.path("lines.pbm") + " 2>/dev/null")
        != 0)
        return {};
    return readPbm(dir.path("lines.pbm"));
}

// Without --fine or --standard a picture that gives its vertical resolution chooses the fax's
// (fine from 150 lines per inch up); a fine picture on a standard fax has its rows merged in
// pairs and a standard one on a fine fax every row twice, so that the page keeps its size.
TEST(Vnfax, ConvertTakesTheResolutionFromThePictureAndKeepsItsSize)
{
    TempDir dir;
    // A rule one row thick on an odd row: merging pairs keeps it, dropping every second row not.
    MonoBitmap picture = textLikePage(1600, 120, 44);
    std::fill_n(picture.scanLine(61), picture.bytesPerLine(), 0xFF);
    std::fill_n(picture.scanLine(60), picture.bytesPerLine(), 0);
    std::fill_n(picture.scanLine(62), picture.bytesPerLine(), 0);
    writePbm(dir.path("picture.pbm"), picture);
    MonoBitmap photo(1000, 80); // wider than half the line: never drawn at double width
    writePbm(dir.path("photo.pbm"), photo);
    writeFile(dir.path("note.txt"), { 'H', 'i', '\n' });

    enum Rows { Same, Halved, Doubled };
    struct Case
    {
        const char *name;
        std::string makeInput; // a shell command writing `input`, or empty
        std::string input;
        std::string options;
        bool fine;
        Rows rows; // how the TIFF picture's rows become lines
        int lines; // lines of the page, or 0 to check the picture row by row
    };
    const std::string tiff = "pnmtotiff " + dir.path("picture.pbm");
    const Case cases[] = {
        { "fine TIFF", tiff + " -xresolution=204 -yresolution=196", "a.tif", "", true, Same, 0 },
        { "fine TIFF asked standard", tiff + " -xresolution=204 -yresolution=196", "b.tif",
          "--standard", false, Halved, 0 },
        { "standard TIFF", tiff + " -xresolution=204 -yresolution=98", "c.tif", "", false, Same,
          0 },
        { "standard TIFF asked fine", tiff + " -xresolution=204 -yresolution=98", "d.tif", "--fine",
          true, Doubled, 0 },
        { "200 by 200 TIFF", tiff + " -xresolution=200 -yresolution=200", "e.tif", "", true, Same,
          0 },
        { "fine TIFF in dots per centimetre",
          tiff + " -xresolution=80 -yresolution=77 -resolutionunit=centimeter", "f.tif", "", true,
          Same, 0 },
        { "fine G4 TIFF (read by libtiff)", tiff + " -g4 -xresolution=204 -yresolution=196",
          "g.tif", "--standard", false, Halved, 0 },
        { "TIFF without resolution", tiff, "h.tif", "", false, Same, 0 },
        { "TIFF without resolution asked fine", tiff, "i.tif", "--fine", true, Same, 0 },
        { "PNG at 200 pixels per inch", "pnmtopng -size='7874 7874 1' " + dir.path("photo.pbm"),
          "j.png", "", true, Same, 80 },
        { "PNG without resolution", "pnmtopng " + dir.path("photo.pbm"), "k.png", "", false, Same,
          40 },
        { "text", "", "note.txt", "", false, Same, 16 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = dir.path(c.input);
        if (!c.makeInput.empty()) {
            ASSERT_EQ(run(c.makeInput + " > " + input + " 2>/dev/null"), 0);
        }
        const std::string apf = dir.path("out.apf");
        ASSERT_EQ(run(quiet(kVnfax + " convert " + input + " " + c.options + " -o " + apf)), 0);
        ApfReader reader;
        ASSERT_EQ(reader.open(apf), 0);
        ApfPageHeader header;
        ASSERT_EQ(reader.seekPage(1, header), 0);
        EXPECT_EQ(header.isFine(), c.fine);
        const MonoBitmap lines = pageLines(dir, apf, 1);
        if (c.lines > 0) {
            EXPECT_EQ(lines.height(), c.lines);
            continue;
        }
        const int height = c.rows == Halved ? 60 : c.rows == Doubled ? 240 : 120;
        ASSERT_EQ(lines.height(), height);
        const int shift = 50 + (1728 - picture.width()) / 16 * 8;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const bool ink = c.rows == Halved
                        ? picture.pixel(x, 2 * y) || picture.pixel(x, 2 * y + 1)
                        : picture.pixel(x, c.rows == Doubled ? y / 2 : y);
                ASSERT_EQ(lines.pixel(x + shift, y), ink) << x << ',' << y;
            }
    }
    EXPECT_EQ(run(quiet(kVnfax + " convert " + dir.path("a.tif") + " --fine --standard")), 2);
}

TEST(Vnfax, ErrorsGoToStderrWithAnExitStatus)
{
    TempDir dir;
    const std::string err = dir.path("err.txt");
    EXPECT_EQ(run(kVnfax + " info " + dir.path("none.apf") + " 2> " + err), 1);
    const std::vector<std::uint8_t> message = readFile(err);
    EXPECT_NE(std::string(message.begin(), message.end()).find("File not found"),
              std::string::npos);
    writeFile(dir.path("note.txt"), { 'x' });
    EXPECT_EQ(run(quiet(kVnfax + " info " + dir.path("note.txt"))), 1);
    EXPECT_EQ(run(quiet(kVnfax + " unpack " + dir.path("note.txt") + " -o " + dir.path("x.gif"))),
              2);
    EXPECT_EQ(run(quiet(kVnfax + " convert")), 2);
    EXPECT_EQ(run(quiet(kVnfax + " frobnicate")), 2);
    for (const char *command : { "convert", "info", "unpack", "send", "receive", "modem" })
        EXPECT_EQ(run(quiet(kVnfax + " " + command + " --help")), 0) << command;
    // Every command reads its command line alike: a wrong one exits 2, a port that cannot be
    // opened exits 3, before anything is dialled.
    const std::pair<std::string, int> commandLines[] = {
        { "info --frob " + dir.path("note.txt"), 2 },
        { "unpack " + dir.path("note.txt") + " --page=0 -o " + dir.path("p.png"), 2 },
        { "convert " + dir.path("note.txt") + " --type=fax", 2 },
        { "send 5550100", 2 },
        { "send --bps 9601 5550100 " + dir.path("note.txt"), 2 },
        { "send --coding mmr 5550100 " + dir.path("note.txt"), 2 },
        { "send 5550100 " + dir.path("missing.apf"), 2 },
        { "receive --rings=0", 2 },
        { "receive --class 3", 2 },
        { "modem --port=" + dir.path("no-such-port"), 3 },
        { "send --port " + dir.path("no-such-port") + " 5550100 " + dir.path("note.txt"), 3 },
    };
    for (const auto &[arguments, exitStatus] : commandLines)
        EXPECT_EQ(run(quiet(kVnfax + " " + arguments)), exitStatus) << arguments;
    ASSERT_EQ(
            run(quiet(kVnfax + " convert " + dir.path("note.txt") + " -o " + dir.path("note.apf"))),
            0);
    EXPECT_EQ(run(quiet(kVnfax + " unpack " + dir.path("note.apf") + " --page 2 -o "
                        + dir.path("p.png"))),
              1);
    EXPECT_EQ(run(quiet(kVnfax + " convert " + dir.path("note.apf"))), 1);
}
