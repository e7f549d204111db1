// vnprint run as scripts run it (--to), on documents made by independent tools: Ghostscript's
// ps2pdf, netpbm and libtiff's tiffcp. Fax pages are decoded by netpbm's g3topbm and compared
// with Ghostscript's own rendering of the same page at fax resolution.
#include "apf.h"
#include "faxtestutil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace faxtest;
namespace fs = std::filesystem;

namespace {

// A4, two pages: text in two fonts, a mid-grey square, a light grey box and a thick rule; then a
// heading.
const char TestPostScript[] = R"(%!PS-Adobe-3.0
%%Pages: 2
%%Page: 1 1
<< /PageSize [595 842] >> setpagedevice
/Helvetica findfont 24 scalefont setfont
72 760 moveto (Varnelion test page one) show
/Times-Roman findfont 12 scalefont setfont
72 730 moveto (The quick brown fox jumps over the lazy dog 0123456789) show
0.5 setgray 72 400 200 200 rectfill
0.8 setgray 300 400 200 100 rectfill
0 setgray 4 setlinewidth 72 380 moveto 500 380 lineto stroke
showpage
%%Page: 2 2
/Helvetica findfont 36 scalefont setfont
0 setgray 100 600 moveto (Page two) show
showpage
%%EOF
)";

class VnprintTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories(dir.path("SEND"));
        fs::create_directories(dir.path("config"));
        // VN stand-in: notes what the SEND folder held when it was started.
        std::ofstream(dir.path("vn.sh"))
                << "#!/bin/sh\nls '" << dir.path("SEND") << "' > '" << dir.path("started") << "'\n";
        fs::permissions(dir.path("vn.sh"), fs::perms::owner_all);
        std::ofstream(dir.path("config/VNPD.INI"))
                << "[Location]\nVNOutPath=" << dir.path("SEND")
                << "/\nVNExecutable=" << dir.path("vn.sh") << "\n";
        std::ofstream(dir.path("doc.ps")) << TestPostScript;
    }

    // Runs vnprint with the given arguments; its standard error goes to dir/stderr.
    int vnprint(const std::string &arguments)
    {
        return run("XDG_CONFIG_HOME='" + dir.path("config") + "' " VNPRINT_PATH " " + arguments
                   + " > '" + dir.path("stdout") + "' 2> '" + dir.path("stderr") + "'");
    }
    std::string fileText(const std::string &name)
    {
        std::ifstream in(dir.path(name));
        return { std::istreambuf_iterator<char>(in), {} };
    }
    std::vector<std::string> sendFolder()
    {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(dir.path("SEND")))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Page `page` of a fax file as netpbm's decoder reads it.
    MonoBitmap decoded(const std::string &apf, unsigned page)
    {
        writeFile(dir.path("page.g3"), pageCode(apf, page));
        EXPECT_EQ(run("g3topbm -reversebits '" + dir.path("page.g3") + "' > '"
                      + dir.path("page.pbm") + "' 2>/dev/null"),
                  0);
        return readPbm(dir.path("page.pbm"));
    }

    TempDir dir;
};

// Share of 16 x 16 blocks whose darkness differs by more than a quarter, between a fax page and
// a reference drawn `shift` pixels further left. Different renderers draw glyph edges and
// halftones differently; blocks compare what the page shows.
double differingBlocks(const MonoBitmap &fax, const MonoBitmap &reference, int shift)
{
    int differing = 0, blocks = 0;
    for (int y0 = 0; y0 + 16 <= std::min(fax.height(), reference.height()); y0 += 16)
        for (int x0 = 0; x0 + 16 <= reference.width() && x0 + shift + 16 <= fax.width(); x0 += 16) {
            int a = 0, b = 0;
            for (int y = y0; y < y0 + 16; ++y)
                for (int x = x0; x < x0 + 16; ++x) {
                    a += fax.pixel(x + shift, y);
                    b += reference.pixel(x, y);
                }
            differing += std::abs(a - b) > 64;
            ++blocks;
        }
    return blocks ? double(differing) / blocks : 1.0;
}

TEST_F(VnprintTest, PdfAndPostScriptPagesMatchGhostscript)
{
    ASSERT_EQ(
            run("ps2pdf -sPAPERSIZE=a4 '" + dir.path("doc.ps") + "' '" + dir.path("doc.pdf") + "'"),
            0);
    ASSERT_EQ(run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pbmraw -r204x196 -sOutputFile='"
                  + dir.path("gs-%d.pbm") + "' '" + dir.path("doc.pdf") + "'"),
              0);
    for (const char *document : { "doc.pdf", "doc.ps" }) {
        SCOPED_TRACE(document);
        fs::remove_all(dir.path("SEND"));
        fs::create_directories(dir.path("SEND"));
        ASSERT_EQ(vnprint("--to '555 0100' --name Smith --subject Offer '" + dir.path(document)
                          + "'"),
                  0)
                << fileText("stderr");
        EXPECT_EQ(sendFolder(), (std::vector<std::string>{ "PRN00000.APF", "PRN00000.VFD" }));
        EXPECT_EQ(fileText("SEND/PRN00000.VFD"), "555 0100\r\nSmith\r\nOffer\r\n");
        const std::string fax = dir.path("SEND/PRN00000.APF");
        ApfReader reader;
        ASSERT_EQ(reader.open(fax), 0);
        ASSERT_EQ(reader.header().pageCount(), 2);
        for (unsigned page = 1; page <= 2; ++page) {
            const MonoBitmap ours = decoded(fax, page);
            const std::string gsPage = dir.path("gs-" + std::to_string(page) + ".pbm");
            // Ghostscript puts a comment into the header; netpbm writes it plain.
            ASSERT_EQ(run("pamtopnm < '" + gsPage + "' > '" + gsPage + ".plain'"), 0);
            const MonoBitmap reference = readPbm(gsPage + ".plain");
            EXPECT_EQ(ours.width(), 1728);
            EXPECT_NEAR(ours.height(), reference.height(), 1) << "page " << page;
            // The A4 page (1686 pixels) sits in the middle of the 1728-pixel line.
            const int shift = (1728 - reference.width()) / 2;
            EXPECT_LT(differingBlocks(ours, reference, shift), 0.002) << "page " << page;
            // The same measure sees a page drawn one block off.
            EXPECT_GT(differingBlocks(ours, reference, shift + 16), 0.002) << "page " << page;
        }
        // VN was started after both files were in place.
        EXPECT_EQ(fileText("started"), "PRN00000.APF\nPRN00000.VFD\n");
    }
}

TEST_F(VnprintTest, PicturesAndMultiPageG4TiffBecomeFaxPages)
{
    // Three 1728-pixel pages, G4-coded and joined by libtiff's tools.
    std::string tiffs;
    std::vector<MonoBitmap> pages;
    for (int i = 0; i < 3; ++i) {
        pages.push_back(textLikePage(1728, 300 + 50 * i, unsigned(i + 1)));
        const std::string pbm = dir.path("p" + std::to_string(i) + ".pbm");
        writePbm(pbm, pages.back());
        ASSERT_EQ(run("pnmtotiff -g4 '" + pbm + "' > '" + pbm + ".tif' 2>/dev/null"), 0);
        tiffs += " '" + pbm + ".tif'";
    }
    ASSERT_EQ(run("tiffcp -c g4" + tiffs + " '" + dir.path("multi.tif") + "'"), 0);
    ASSERT_EQ(vnprint("--to 1 '" + dir.path("multi.tif") + "'"), 0) << fileText("stderr");
    const std::string fax = dir.path("SEND/PRN00000.APF");
    for (unsigned page = 1; page <= 3; ++page) {
        const MonoBitmap ours = decoded(fax, page);
        EXPECT_TRUE(ours == pages[page - 1]) << "page " << page;
    }

    // A colour picture from netpbm: one page, with its colours dithered rather than lost.
    ASSERT_EQ(run("ppmmake rgb:ff/c0/40 400 300 | pnmtopng > '" + dir.path("colour.png") + "'"), 0);
    ASSERT_EQ(vnprint("--to 2 '" + dir.path("colour.png") + "'"), 0) << fileText("stderr");
    const MonoBitmap picture = decoded(dir.path("SEND/PRN00001.APF"), 1);
    int black = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            black += picture.pixel(x, y);
    // (255 + 192 + 64) / 3 = 170: about a third of the picture's dots are black.
    EXPECT_NEAR(double(black) / (400.0 * picture.height()), 85.0 / 255, 0.05);
}

TEST_F(VnprintTest, TheDescriptorAppearsOnlyBesideACompleteFaxFile)
{
    // Ten pages take long enough to watch the folder while vnprint works.
    std::string pages;
    for (int i = 0; i < 10; ++i)
        pages += " '" + dir.path("doc.ps") + "'";
    std::atomic<bool> done = false;
    std::thread watcher([&] {
        while (!done) {
            if (fs::exists(dir.path("SEND/PRN00000.VFD"))) {
                ApfReader reader;
                EXPECT_EQ(reader.open(dir.path("SEND/PRN00000.APF")), 0);
                EXPECT_EQ(reader.header().pageCount(), 20);
                return;
            }
            // The fax never shows under its own name before it is complete.
            if (fs::exists(dir.path("SEND/PRN00000.APF"))) {
                ApfReader reader;
                if (reader.open(dir.path("SEND/PRN00000.APF")) == 0) {
                    EXPECT_EQ(reader.header().pageCount(), 20);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    EXPECT_EQ(vnprint("--to 1" + pages), 0) << fileText("stderr");
    done = true;
    watcher.join();
    EXPECT_TRUE(fs::exists(dir.path("SEND/PRN00000.VFD")));
}

TEST_F(VnprintTest, ADocumentItCannotReadLeavesNothingInSend)
{
    struct Case
    {
        const char *what, *file, *content, *reason;
    };
    const Case cases[] = {
        { "a broken PDF", "broken.pdf", "%PDF-1.4\n1 0 obj << /Type /Catalog", "damaged" },
        { "broken PostScript", "broken.ps", "%!PS\n/undefinedname 12 mul showpage\n",
          "Ghostscript" },
        { "a missing file", "missing.pdf", nullptr, "File not found" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.content)
            std::ofstream(dir.path(c.file)) << c.content;
        // The good document first: a later failure must not leave it behind either.
        EXPECT_EQ(vnprint("--to 1 '" + dir.path("doc.ps") + "' '" + dir.path(c.file) + "'"), 1);
        const std::string message = fileText("stderr");
        EXPECT_NE(message.find(c.file), std::string::npos) << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        EXPECT_TRUE(sendFolder().empty());
        EXPECT_FALSE(fs::exists(dir.path("started")));
    }
}

} // namespace
