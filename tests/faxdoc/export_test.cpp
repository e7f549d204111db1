// Fax pages saved as PDF and TIFF Class F, read back by independent tools: poppler's pdftoppm
// and pdfinfo, libtiff's tiffinfo, tifftopnm and tiff2pdf. Every page must come back pixel for
// pixel at its true resolution.
#include "faxerrors.h"
#include "faxexport.h"
#include "faxtestutil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace faxtest;

namespace {

// The value comes from a macro set when the tests are built. It is pasted unquoted into shell
// command lines, so the path must hold no spaces or shell characters.
const std::string kVnfax = VNFAX_PATH;

// Black at both edges, runs ending on the last pixel, whole black lines, and lines that change
// colour every second pixel: the corners of two-dimensional coding. (libtiff's one-dimensional
// decoder has room for fewer runs than a line changing at every pixel has.)
MonoBitmap edgePage(int width)
{
    MonoBitmap page(width, 64);
    for (int y = 0; y < page.height(); ++y) {
        page.setPixel(0, y, true);
        // The right edge is white on rows 0, 3, 6 and so on. The loop below only adds black, so a
        // row it fills stays whole: row 21 is a multiple of 3, but 21 % 16 is 5, and its last
        // pixel ends up black.
        page.setPixel(width - 1, y, y % 3 != 0);
        for (int x = 0; x < width; ++x) {
            // Apart from the edge pixels, rows 9 and 10 of each 16 are opposites, two black then
            // two white against two white then two black. Their colour changes fall at the same
            // columns with the colours swapped, which a coder that refers to the line above must
            // tell apart.
            if (y % 16 == 5 || (y % 16 == 9 && x % 4 < 2) || (y % 16 == 10 && x % 4 >= 2)
                || (y % 16 == 12 && (x / (1 + y % 7)) % 2 == 0))
                page.setPixel(x, y, true);
        }
    }
    return page;
}

struct ExportCase
{
    const char *name;
    // Decides both the flag written to the fax file and the vertical resolution the tests expect:
    // 196 lines per inch when set, 98 when not.
    bool fine;
    std::vector<MonoBitmap> pages;
};

std::vector<ExportCase> exportCases()
{
    // Both cases hold three pages, and the page numbers 0-3 and 2-3 in the TIFF test depend on
    // that. The second case mixes 1728 and 2048 pixel pages, so a width taken once for the whole
    // document would fail.
    return {
        { "fine text, halftone and edges",
          true,
          { textLikePage(1728, 900, 3), halftonePage(1728, 300), edgePage(1728) } },
        { "standard pages, one wide",
          false,
          { textLikePage(1728, 500, 4), allRunLengthsPage(2048), edgePage(2048) } },
    };
}

// Expects files named by the prefix and a page number from 1, such as pdf-1.pbm. A failed ASSERT
// leaves only this function, so the calling test still goes on to its next step.
void expectSamePages(const std::vector<MonoBitmap> &pages, const std::string &prefix)
{
    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        const MonoBitmap back = readPbm(prefix + std::to_string(i + 1) + ".pbm");
        // The sizes must agree before the rows are compared: std::equal takes its length from the
        // page read back and would run past the expected row if that page were wider.
        ASSERT_EQ(back.width(), pages[i].width());
        ASSERT_EQ(back.height(), pages[i].height());
        for (int y = 0; y < back.height(); ++y)
            ASSERT_TRUE(std::equal(back.scanLine(y), back.scanLine(y) + back.bytesPerLine(),
                                   pages[i].scanLine(y)))
                    << "row " << y;
    }
}

} // namespace

TEST(FaxExport, PdfPagesRenderedAtTheFaxResolutionEqualTheFaxPages)
{
    for (const ExportCase &c : exportCases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeCodedApf(dir.path("fax.apf"), c.pages, c.fine);
        // No page range is given, so the job's defaults must cover the whole document; the page
        // count from pdfinfo checks that.
        FaxExportJob job{ dir.path("fax.apf"), dir.path("fax.pdf"), FaxExportFormat::Pdf };
        ASSERT_EQ(ExportFax(job), 0);
        const std::string info = commandOutput("pdfinfo " + dir.path("fax.pdf") + " 2>&1");
        EXPECT_NE(info.find("Pages:           " + std::to_string(c.pages.size())),
                  std::string::npos)
                << info;
        // Rendering at the fax's own resolution gives one output pixel for each fax pixel: 1728
        // pixels at 204 per inch come out as 1728 again. Any other value would resample the page
        // and break the exact comparison.
        const std::string dpi = c.fine ? "196" : "98";
        for (std::size_t i = 0; i < c.pages.size(); ++i) {
            const std::string page = std::to_string(i + 1);
            // With -singlefile pdftoppm adds no page number of its own, so the names come out as
            // pdf-1.pbm, pdf-2.pbm and so on, as expectSamePages needs them.
            ASSERT_EQ(run("pdftoppm -mono -rx 204 -ry " + dpi + " -singlefile -f " + page + " -l "
                          + page + " " + dir.path("fax.pdf") + " " + dir.path("pdf-" + page)),
                      0);
        }
        expectSamePages(c.pages, dir.path("pdf-"));
    }
}

TEST(FaxExport, PdfPagesHaveTheTrueSizeAndStaySmall)
{
    TempDir dir;
    // Ten pages of text as vnfax converts it, at fine resolution.
    std::string text;
    for (int page = 0; page < 10; ++page) {
        for (int line = 0; line < 60; ++line)
            text += "Line " + std::to_string(line) + " of page " + std::to_string(page + 1)
                    + ": the quick brown fox jumps over the lazy dog 0123456789.\n";
        // The form feed forces a new page after 60 lines instead of leaving the break to the
        // converter's page length.
        text += "\f";
    }
    writeFile(dir.path("letter.txt"), std::vector<std::uint8_t>(text.begin(), text.end()));
    ASSERT_EQ(run(kVnfax + " convert " + dir.path("letter.txt") + " --fine -o "
                  + dir.path("fine.apf") + " >/dev/null"),
              0);
    ASSERT_EQ(ExportFax({ dir.path("fine.apf"), dir.path("fine.pdf"), FaxExportFormat::Pdf }), 0);
    const std::string info = commandOutput("pdfinfo " + dir.path("fine.pdf"));
    // 1728 pixels at 204 per inch are 8.47 inches, as wide as A4 and Letter paper take a fax;
    // the fine page's lines at 196 per inch give its height.
    EXPECT_NE(info.find("Page size:       609.882 x "), std::string::npos) << info;
    // Group 4 codes text to a fraction of the one-dimensional code the fax file holds.
    EXPECT_LT(std::filesystem::file_size(dir.path("fine.pdf")) * 2,
              std::filesystem::file_size(dir.path("fine.apf")));

    // A standard page keeps its shape: the same lines at 98 per inch are twice as tall.
    const MonoBitmap page = textLikePage(1728, 1100, 5);
    // One bitmap is written twice and only the fine flag differs, so a difference in the PDF page
    // sizes can come only from that flag.
    writeCodedApf(dir.path("fine1.apf"), { page }, true);
    writeCodedApf(dir.path("standard1.apf"), { page }, false);
    ASSERT_EQ(ExportFax({ dir.path("fine1.apf"), dir.path("fine1.pdf"), FaxExportFormat::Pdf }), 0);
    ASSERT_EQ(ExportFax({ dir.path("standard1.apf"), dir.path("standard1.pdf"),
                          FaxExportFormat::Pdf }),
              0);
    // PDF sizes are in points, 72 to the inch: 1728 / 204 * 72 is 609.882 and 1100 / 196 * 72 is
    // 404.082. The standard page below has 1100 / 98 * 72, or 808.163.
    EXPECT_NE(commandOutput("pdfinfo " + dir.path("fine1.pdf")).find("609.882 x 404.082 pts"),
              std::string::npos);
    EXPECT_NE(commandOutput("pdfinfo " + dir.path("standard1.pdf")).find("609.882 x 808.163 pts"),
              std::string::npos);
}

TEST(FaxExport, TiffClassFPagesReadBackByLibtiff)
{
    for (const ExportCase &c : exportCases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeCodedApf(dir.path("fax.apf"), c.pages, c.fine);
        ASSERT_EQ(ExportFax({ dir.path("fax.apf"), dir.path("fax.tif"), FaxExportFormat::Tiff }),
                  0);
        // libtiff's warnings go to standard error, so it is merged in; otherwise the search for
        // "Warning" below would miss them.
        const std::string info = commandOutput("tiffinfo " + dir.path("fax.tif") + " 2>&1");
        const std::string dpi = c.fine ? "196" : "98";
        // Each text has to turn up once somewhere in the output for the whole file, not on each
        // page. TIFF page numbers count from 0, so 0-3 and 2-3 are the first and last of three
        // pages.
        const std::vector<std::string> expectedLines = { "Compression Scheme: CCITT Group 3",
                                                         "FillOrder: lsb-to-msb",
                                                         "Photometric Interpretation: min-is-white",
                                                         "Subfile Type: multi-page document",
                                                         "Bits/Sample: 1",
                                                         "Group 3 Options: EOL padding",
                                                         "Resolution: 204, " + dpi + " pixels/inch",
                                                         "Page Number: 0-3",
                                                         "Page Number: 2-3" };
        for (const std::string &expected : expectedLines)
            EXPECT_NE(info.find(expected), std::string::npos) << expected << "\n" << info;
        EXPECT_EQ(info.find("Warning"), std::string::npos) << info;
        // tifftopnm writes the pages one after another to a single stream, which pnmsplit cuts
        // into separate files. A pipeline returns the status of its last command, so a failure in
        // tifftopnm shows only through missing or different pages.
        ASSERT_EQ(run("tifftopnm -byrow " + dir.path("fax.tif") + " 2>/dev/null | pnmsplit - "
                      + dir.path("tif-%d.pbm") + " 2>/dev/null"),
                  0);
        // pnmsplit numbers from 0.
        for (std::size_t i = c.pages.size(); i-- > 0;)
            std::filesystem::rename(dir.path("tif-" + std::to_string(i) + ".pbm"),
                                    dir.path("tif-" + std::to_string(i + 1) + ".pbm"));
        // The renaming ran from the last page down, 2 to 3, 1 to 2, then 0 to 1, because going
        // upwards would have overwritten page 1 with page 0 before it was moved.
        expectSamePages(c.pages, dir.path("tif-"));
        // Other fax software takes it as a fax: tiff2pdf turns it into a PDF of as many pages.
        ASSERT_EQ(run("tiff2pdf -o " + dir.path("t2p.pdf") + " " + dir.path("fax.tif")
                      + " 2>/dev/null"),
                  0);
        EXPECT_NE(commandOutput("pdfinfo " + dir.path("t2p.pdf"))
                          .find("Pages:           " + std::to_string(c.pages.size())),
                  std::string::npos);
    }
}

TEST(FaxExport, PageRangesAndFailuresLeaveNoHalfFile)
{
    TempDir dir;
    // The three heights differ, so a wrong or swapped page already fails on its size.
    const std::vector<MonoBitmap> pages = { textLikePage(1728, 100, 1), textLikePage(1728, 120, 2),
                                            textLikePage(1728, 140, 3) };
    writeCodedApf(dir.path("fax.apf"), pages, true);

    // The range counts from 1 and includes both ends: 2 to 3 means pages[1] and pages[2], which
    // pnmsplit names r-0 and r-1. That r-2 does not exist shows nothing more was exported.
    FaxExportJob range{ dir.path("fax.apf"), dir.path("range.tif"), FaxExportFormat::Tiff, 2, 3 };
    ASSERT_EQ(ExportFax(range), 0);
    ASSERT_EQ(run("tifftopnm -byrow " + dir.path("range.tif") + " 2>/dev/null | pnmsplit - "
                  + dir.path("r-%d.pbm") + " 2>/dev/null"),
              0);
    EXPECT_EQ(readPbm(dir.path("r-0.pbm")), pages[1]);
    EXPECT_EQ(readPbm(dir.path("r-1.pbm")), pages[2]);
    EXPECT_FALSE(std::filesystem::exists(dir.path("r-2.pbm")));

    struct Failure
    {
        const char *name;
        FaxExportJob job;
        // 0 accepts any negative result and makes the loop expect the input file as the one at
        // fault, whatever failedFile holds here.
        int code;
        std::string failedFile;
    };
    // A fax file cut off in its second page.
    std::vector<std::uint8_t> bytes = readFile(dir.path("fax.apf"));
    // The pages have 40, 54 and 54 rows with strokes, which take up most of the code. Two fifths
    // of these 148 rows is about row 59, past the first page and well inside the second.
    bytes.resize(bytes.size() * 2 / 5);
    writeFile(dir.path("cut.apf"), bytes);
    // The input is at fault for a bad range or a missing fax, the output for a missing folder or a
    // stopped export. The callback accepts page 1 and refuses page 2, so that export ends with
    // work already under way.
    const Failure failures[] = {
        { "range beyond the file",
          { dir.path("fax.apf"), dir.path("out.pdf"), FaxExportFormat::Pdf, 2, 4 },
          FaxError::BadArgument,
          dir.path("fax.apf") },
        { "no such fax file",
          { dir.path("none.apf"), dir.path("out.pdf"), FaxExportFormat::Pdf },
          FaxError::FileNotFound,
          dir.path("none.apf") },
        { "no such folder",
          { dir.path("fax.apf"), dir.path("none/out.pdf"), FaxExportFormat::Pdf },
          FaxError::FileNotFound,
          dir.path("none/out.pdf") },
        { "stopped after the first page",
          { dir.path("fax.apf"), dir.path("out.pdf"), FaxExportFormat::Pdf, 1, 0,
            [](unsigned page, unsigned, unsigned) { return page < 2; } },
          FaxError::ConvertAbort,
          dir.path("out.pdf") },
        { "a page that is cut off",
          { dir.path("cut.apf"), dir.path("out.tif"), FaxExportFormat::Tiff },
          0,
          "" },
    };
    for (const Failure &f : failures) {
        SCOPED_TRACE(f.name);
        std::string failedFile;
        const int rc = ExportFax(f.job, &failedFile);
        if (f.code) {
            EXPECT_EQ(rc, f.code);
            EXPECT_EQ(failedFile, f.failedFile);
        } else {
            EXPECT_LT(rc, 0);
            EXPECT_EQ(failedFile, f.job.inFileName);
        }
        EXPECT_FALSE(std::filesystem::exists(f.job.outFileName));
    }
}

TEST(FaxExport, VnfaxExportsWithClearErrors)
{
    TempDir dir;
    writeCodedApf(
            dir.path("fax.apf"),
            { textLikePage(1728, 100, 1), textLikePage(1728, 120, 2), textLikePage(1728, 140, 3) },
            false);
    const std::string fax = dir.path("fax.apf");
    // The upper-case suffix checks that the format is recognised whatever the case of the letters.
    ASSERT_EQ(
            run(kVnfax + " export " + fax + " " + dir.path("two.PDF") + " --pages 2-3 >/dev/null"),
            0);
    EXPECT_NE(commandOutput("pdfinfo " + dir.path("two.PDF")).find("Pages:           2"),
              std::string::npos);
    // A single number selects one page, and the result is numbered afresh: page 3 of the fax
    // becomes 0-1 in the TIFF, not 2-3.
    ASSERT_EQ(run(kVnfax + " export " + fax + " " + dir.path("one.tiff") + " --pages 3 >/dev/null"),
              0);
    EXPECT_NE(commandOutput("tiffinfo " + dir.path("one.tiff")).find("Page Number: 0-1"),
              std::string::npos);

    struct Case
    {
        std::string arguments;
        int exitCode;
        std::string message;
    };
    // Code 2 goes with arguments that are wrong in themselves, code 1 with those that fail against
    // the files: 3-2 is never a range, while 2-7 is refused because this fax has only 3 pages.
    const Case cases[] = {
        { fax + " " + dir.path("x.png"), 2, "must end in .pdf, .tif or .tiff" },
        { fax, 2, "give the fax file and the file to write" },
        { fax + " " + dir.path("x.pdf") + " --pages 3-2", 2, "--pages needs a page range" },
        { fax + " " + dir.path("x.pdf") + " --pages 2-7", 1, "has 3 pages; there is no page 7" },
        { dir.path("none.apf") + " " + dir.path("x.pdf"), 1, "File not found" },
        { fax + " " + dir.path("no/x.pdf"), 1, dir.path("no/x.pdf") + ": File not found" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        // commandOutput returns text but no exit status, so the shell prints the status as a last
        // line.
        const std::string message =
                commandOutput(kVnfax + " export " + c.arguments + " 2>&1; echo rc=$?");
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_NE(message.find("rc=" + std::to_string(c.exitCode)), std::string::npos) << message;
        EXPECT_FALSE(std::filesystem::exists(dir.path("x.pdf")));
    }
}
