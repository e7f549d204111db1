/*
 * Makes fax pages and fax files for the tests, runs outside programs and reads back what they
 * wrote. The page builders depend only on their arguments, so a test can keep the bitmap it fed in
 * and compare it bit for bit with the result. Bitmaps become fax files through CompressRasterLine
 * and ApfWriter, and come back from other tools through readPbm. The APF helpers and readPbm throw
 * on failures they detect, which fails the running test at that point.
 */
#include "faxtestutil.h"

#include "apf.h"
#include "t4encoder.h"

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <fstream>
#include <stdexcept>

namespace faxtest {

TempDir::TempDir()
{
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate =
                std::filesystem::temp_directory_path() / ("vnfaxdoc-" + std::to_string(rd()));
        // create_directory returns false when the folder already exists, so a name taken by
        // another process leads to a new try and a folder is never shared. Other errors, such as a
        // missing parent, throw at once.
        if (std::filesystem::create_directory(candidate)) {
            m_path = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir()
{
    // With an error code remove_all reports a failure instead of throwing, as an exception leaving
    // a destructor would end the whole test program.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

MonoBitmap textLikePage(int width, int height, unsigned seed)
{
    MonoBitmap page(width, height);
    // The standard fixes the output of mt19937, so one seed gives the same page on every platform.
    std::mt19937 rng(seed);
    // Rows of "characters": short black strokes with gaps, like 10-point text at fax resolution.
    for (int y = 0; y < height; ++y) {
        // Text fills 18 rows of each 48: rows 0 to 17 are drawn, 18 to 47 stay white, and 48
        // starts the next line of text.
        if ((y / 24) % 2 == 1 || y % 24 > 17)
            continue; // line spacing
        int x = 60;
        while (x < width - 60) {
            // Strokes are 1 to 4 pixels and gaps 1 to 7. A gap is never 0, so neighbouring strokes
            // cannot merge into a longer run.
            const int stroke = 1 + static_cast<int>(rng() % 4);
            const int gap = 1 + static_cast<int>(rng() % 7);
            for (int i = 0; i < stroke && x + i < width; ++i)
                page.setPixel(x + i, y, true);
            x += stroke + gap;
            if (rng() % 9 == 0)
                x += 12; // a space between words
        }
    }
    return page;
}

MonoBitmap halftonePage(int width, int height)
{
    MonoBitmap page(width, height);
    // A checkerboard is inverted in some of its 3 by 5 pixel cells, with != acting as exclusive
    // or. Where a cell border flips the pattern, two equal pixels meet: on row 0, pixels 2 and 3
    // are both white, while 1 and 4 are black.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            page.setPixel(x, y, ((x + y) % 2 == 0) != ((x / 3 + y / 5) % 4 == 0));
    return page;
}

MonoBitmap allRunLengthsPage(int width)
{
    std::vector<std::vector<int>> lines; // alternating runs, white first
    std::vector<int> runs;
    int total = 0;
    // Ends a line, filling it up to the full width with one more run. At width 2048 the first line
    // reaches 2025 pixels with the first run of 45; a second would make 2070, so 23 pixels of
    // filling are added.
    auto flush = [&] {
        if (total < width)
            runs.push_back(width - total);
        lines.push_back(runs);
        runs.clear();
        total = 0;
    };
    auto add = [&](int run) {
        if (total + run > width)
            flush();
        runs.push_back(run);
        total += run;
    };
    // Every terminating length for both colours: white i, black i.
    for (int i = 1; i < 64; ++i) {
        add(i);
        add(i);
    }
    flush();
    // Every make-up length up to the width, for white (even positions) and black.
    for (int colour = 0; colour < 2; ++colour) {
        for (int m = 64; m <= width; m += 64) {
            // The two extras give each make-up length once with terminating length 0 and once with
            // 17. The limit of width - 1 leaves at least one pixel for the other colour.
            for (int extra : { 0, 17 }) {
                const int run = std::min(m + extra, width - 1);
                // Lines start with white, so an empty white run is needed to make the real run
                // black.
                if (colour == 1)
                    runs.push_back(0);
                runs.push_back(run);
                // These runs bypass add, so the total is set by hand; flush relies on it to work
                // out the filling.
                total = run;
                flush();
            }
        }
    }
    MonoBitmap page(width, static_cast<int>(lines.size()));
    for (std::size_t y = 0; y < lines.size(); ++y) {
        int x = 0;
        bool black = false;
        for (int run : lines[y]) {
            for (int i = 0; i < run && x < width; ++i, ++x)
                page.setPixel(x, static_cast<int>(y), black);
            black = !black;
        }
    }
    return page;
}

void writePbm(const std::string &fileName, const MonoBitmap &bitmap)
{
    std::ofstream out(fileName, std::ios::binary);
    out << "P4\n" << bitmap.width() << ' ' << bitmap.height() << '\n';
    // The pixel buffer goes out unchanged, which requires MonoBitmap to use the raw PBM layout: 1
    // for black, the leftmost pixel in the high bit, rows padded to whole bytes.
    out.write(reinterpret_cast<const char *>(bitmap.bits().data()),
              static_cast<std::streamsize>(bitmap.bits().size()));
}

MonoBitmap readPbm(const std::string &fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    std::string magic;
    int width = 0, height = 0;
    in >> magic >> width >> height;
    // Exactly one whitespace character ends the header. Skipping more could swallow pixel bytes
    // that happen to look like spaces.
    in.get();
    if (magic != "P4" || width <= 0 || height <= 0)
        throw std::runtime_error("not a raw PBM: " + fileName);
    MonoBitmap bitmap(width, height);
    in.read(reinterpret_cast<char *>(bitmap.bits().data()),
            static_cast<std::streamsize>(bitmap.bits().size()));
    return bitmap;
}

std::vector<std::uint8_t> readFile(const std::string &fileName)
{
    // A file that cannot be opened gives an empty vector, not an error.
    std::ifstream in(fileName, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string &fileName, const std::vector<std::uint8_t> &bytes)
{
    std::ofstream out(fileName, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> makeDcx(const std::vector<std::vector<std::uint8_t>> &pcxPages)
{
    // The header is a 4-byte mark and 1024 page offsets, 4100 bytes in all. Unused offsets stay 0,
    // which ends the list.
    std::vector<std::uint8_t> dcx(4 + 4 * 1024, 0);
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            dcx[at + i] = std::uint8_t(v >> (8 * i));
    };
    put32(0, 987654321);
    for (std::size_t i = 0; i < pcxPages.size(); ++i) {
        // The offset is the size before the page is appended, so the first page starts at 4100.
        put32(4 + 4 * i, std::uint32_t(dcx.size()));
        dcx.insert(dcx.end(), pcxPages[i].begin(), pcxPages[i].end());
    }
    return dcx;
}

int run(const std::string &command)
{
    const int status = std::system(command.c_str());
    // The exit code is valid only after a normal exit; a shell killed by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string commandOutput(const std::string &command)
{
    std::string text;
    if (std::FILE *pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            text.append(buffer, n);
        pclose(pipe);
    }
    return text;
}

std::vector<std::uint8_t> pageCode(const std::string &apfFile, unsigned page)
{
    ApfReader reader;
    if (reader.open(apfFile) != 0)
        throw std::runtime_error("cannot open " + apfFile);
    ApfPageHeader header;
    if (reader.seekPage(page, header) != 0)
        throw std::runtime_error("no page " + std::to_string(page));
    std::vector<std::uint8_t> code;
    for (;;) {
        const std::uint8_t *data = nullptr;
        std::size_t size = 0;
        // A nonzero result is an error, while success with size 0 marks the end of the page.
        if (reader.nextChunk(data, size) != 0)
            throw std::runtime_error("bad page data");
        if (size == 0)
            break;
        code.insert(code.end(), data, data + size);
    }
    return code;
}

void writeRawApf(const std::string &fileName, const std::vector<std::vector<std::uint8_t>> &pages,
                 std::uint16_t flags)
{
    ApfWriter writer;
    if (writer.create(fileName) != 0)
        throw std::runtime_error("cannot create " + fileName);
    for (const auto &code : pages) {
        writer.beginPage(flags);
        // The bytes go in as they are, with no line records and no end-of-page code added, unlike
        // in writeCodedApf.
        writer.writeRaw(code.data(), code.size());
        writer.endPage();
    }
    if (writer.finish("RAW", 0) != 0)
        throw std::runtime_error("cannot write " + fileName);
}

void writeCodedApf(const std::string &fileName, const std::vector<MonoBitmap> &pages, bool fine)
{
    ApfWriter writer;
    if (writer.create(fileName) != 0)
        throw std::runtime_error("cannot create " + fileName);
    std::vector<std::uint8_t> coded(kMaxCodedLine);
    for (const MonoBitmap &page : pages) {
        // Only a width of 2048 sets the wide flag, so other pages should be 1728 pixels wide to
        // match their header.
        const bool wide = page.width() == 2048;
        // The line record flag must agree with the use of writeLine below, which stores each coded
        // line as its own record.
        writer.beginPage(static_cast<std::uint16_t>(apfLineRecords | (fine ? apfFine : 0)
                                                    | (wide ? apfWide : 0)));
        for (int y = 0; y < page.height(); ++y) {
            const std::size_t n = CompressRasterLine(
                    page.scanLine(y), static_cast<unsigned>(page.width()), 0, false, coded.data());
            writer.writeLine(coded.data(), n);
        }
        writer.writeEndOfPage();
    }
    if (writer.finish("TEST", DosDateTimeNow()) != 0)
        throw std::runtime_error("cannot write " + fileName);
}

} // namespace faxtest
