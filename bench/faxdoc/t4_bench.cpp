// Timed figures of the T.4 coder and decoder beside libtiff's CCITT Group 3 codec on the same
// pages, one- and two-dimensional (MR), the cost of recoding stored MH pages to MR on the way out
// against their line time, and the memory a page-by-page unpack of a 100-page file holds.
// Prints its figures; not a test.
#include "apf.h"
#include "faxtestutil.h"
#include "t4decoder.h"
#include "t4encoder.h"
#include "t4mr.h"
#include "t4mrdecoder.h"
#include "t4mrtranscoder.h"
#include "unpacker.h"

#include <tiffio.h>

#include <sys/resource.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace faxtest;

namespace {

constexpr int kWidth = 1728;
constexpr int kHeight = 2200;
using Bytes = std::vector<std::uint8_t>;

// Processor time of this thread in seconds: steadier than the wall clock on a busy machine.
double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Pages per second of processor time for `work` in one round of at least 0.2 seconds.
double roundRate(const std::function<void()> &work)
{
    int runs = 0;
    const double start = cpuSeconds();
    double seconds = 0;
    do {
        work();
        ++runs;
        seconds = cpuSeconds() - start;
    } while (seconds < 0.2);
    return runs / seconds;
}

// Pages per second of processor time for `work`: the best of five rounds.
double pagesPerSecond(const std::function<void()> &work)
{
    work(); // warm up
    double best = 0;
    for (int round = 0; round < 5; ++round)
        best = std::max(best, roundRate(work));
    return best;
}

// The same for two pieces of work to compare, their rounds taking turns: a machine whose speed
// changes (a shared host, a clock that steps) then weighs on both alike.
std::pair<double, double> pagesPerSecond(const std::function<void()> &ours,
                                         const std::function<void()> &theirs)
{
    ours();
    theirs();
    std::pair<double, double> best{ 0, 0 };
    for (int round = 0; round < 5; ++round) {
        best.first = std::max(best.first, roundRate(ours));
        best.second = std::max(best.second, roundRate(theirs));
    }
    return best;
}

// ---- ours

Bytes encodeOurs(const MonoBitmap &page)
{
    Bytes code;
    code.reserve(page.bits().size());
    std::uint8_t line[kMaxCodedLine];
    for (int y = 0; y < page.height(); ++y) {
        const std::size_t n = CompressRasterLine(page.scanLine(y), kWidth, 0, false, line);
        code.insert(code.end(), line, line + n);
    }
    std::uint8_t eop[kEndOfPageLength];
    code.insert(code.end(), eop, eop + MakeEndOfPage(eop));
    return code;
}

struct PageSink : T4PageDecoder::LineSink
{
    MonoBitmap *page = nullptr;
    int row = 0;
    void line(const std::uint8_t *data, std::size_t bytes) override
    {
        if (row < page->height())
            std::memcpy(page->scanLine(row++), data, std::min(bytes, page->bytesPerLine()));
    }
};

void decodeOurs(const Bytes &code, MonoBitmap &page)
{
    PageSink sink;
    sink.page = &page;
    T4PageDecoder decoder(sink);
    decoder.feed(code.data(), code.size());
    decoder.finish();
}

// MR at fine resolution (K = 4), as the transmitter sends it.
Bytes encodeOursMr(const MonoBitmap &page)
{
    T4MrEncoder encoder(kWidth, 4);
    T4BitWriter out;
    for (int y = 0; y < page.height(); ++y)
        encoder.encodeLine(page.scanLine(y), out);
    encoder.encodeEndOfPage(out);
    return out.bytes();
}

// Into the page's bitmap line by line, as the receiver decodes a page while it arrives.
void decodeOursMr(const Bytes &code, MonoBitmap &page)
{
    PageSink sink;
    sink.page = &page;
    T4MrDecoder decoder(kWidth, true, sink);
    decoder.feed(code.data(), code.size());
    decoder.finish();
}

// A stored MH page recoded to MR, with no minimum line time.
Bytes transcodeToMr(const Bytes &mh)
{
    T4MrTranscoder transcoder(kWidth, 4);
    Bytes out;
    out.reserve(mh.size());
    transcoder.add(mh.data(), mh.size(), out);
    transcoder.finishPage(out);
    return out;
}

// ---- libtiff, in memory

struct MemoryFile
{
    Bytes data;
    toff_t position = 0;
};

tmsize_t memRead(thandle_t h, void *buf, tmsize_t size)
{
    auto *f = static_cast<MemoryFile *>(h);
    const tmsize_t n = std::min<tmsize_t>(
            size, static_cast<tmsize_t>(f->data.size()) - static_cast<tmsize_t>(f->position));
    if (n <= 0)
        return 0;
    std::memcpy(buf, f->data.data() + f->position, static_cast<std::size_t>(n));
    f->position += static_cast<toff_t>(n);
    return n;
}
tmsize_t memWrite(thandle_t h, void *buf, tmsize_t size)
{
    auto *f = static_cast<MemoryFile *>(h);
    if (f->position + static_cast<toff_t>(size) > f->data.size())
        f->data.resize(f->position + static_cast<toff_t>(size));
    std::memcpy(f->data.data() + f->position, buf, static_cast<std::size_t>(size));
    f->position += static_cast<toff_t>(size);
    return size;
}
toff_t memSeek(thandle_t h, toff_t off, int whence)
{
    auto *f = static_cast<MemoryFile *>(h);
    if (whence == SEEK_SET)
        f->position = off;
    else if (whence == SEEK_CUR)
        f->position += off;
    else
        f->position = f->data.size() + off;
    return f->position;
}
int memClose(thandle_t)
{
    return 0;
}
toff_t memSize(thandle_t h)
{
    return static_cast<MemoryFile *>(h)->data.size();
}
int memMap(thandle_t, void **, toff_t *)
{
    return 0;
}
void memUnmap(thandle_t, void *, toff_t) { }

TIFF *openMemory(MemoryFile &file, const char *mode)
{
    file.position = 0;
    return TIFFClientOpen("memory", mode, &file, memRead, memWrite, memSeek, memClose, memSize,
                          memMap, memUnmap);
}

void encodeLibtiff(const MonoBitmap &page, MemoryFile &file, bool twoDim = false)
{
    file.data.clear();
    TIFF *tif = openMemory(file, "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(page.width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(page.height()));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
    TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, twoDim ? GROUP3OPT_2DENCODING : 0);
    // Fine resolution: libtiff's 2-D coder then puts a 1-D line every 4 lines, as ours does.
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 204.0);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 196.0);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(page.height()));
    TIFFWriteEncodedStrip(tif, 0, const_cast<std::uint8_t *>(page.bits().data()),
                          static_cast<tmsize_t>(page.bits().size()));
    TIFFClose(tif);
}

void decodeLibtiff(MemoryFile &file, MonoBitmap &page)
{
    TIFF *tif = openMemory(file, "r");
    TIFFReadEncodedStrip(tif, 0, page.bits().data(), static_cast<tmsize_t>(page.bits().size()));
    TIFFClose(tif);
}

long maxRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Named
{
    const char *name;
    MonoBitmap page;
};

// Prints our coder's and decoder's pages per second beside libtiff's on each page, after
// checking that both decode the page exactly.
void compareWithLibtiff(const std::vector<Named> &pages, bool twoDim)
{
    const auto encode = [twoDim](const MonoBitmap &page) {
        return twoDim ? encodeOursMr(page) : encodeOurs(page);
    };
    const auto decode = [twoDim](const Bytes &code, MonoBitmap &page) {
        twoDim ? decodeOursMr(code, page) : decodeOurs(code, page);
    };
    std::printf("%-12s %12s %12s %7s | %12s %12s %7s\n", "page", "encode ours", "libtiff", "ratio",
                "decode ours", "libtiff", "ratio");
    double worst = 1e9;
    for (const Named &p : pages) {
        const Bytes code = encode(p.page);
        MemoryFile tiff;
        encodeLibtiff(p.page, tiff, twoDim);
        MonoBitmap decoded(kWidth, kHeight);
        decode(code, decoded);
        if (!(decoded == p.page))
            throw std::runtime_error(std::string("our decoder disagrees on the ") + p.name
                                     + " page");
        MonoBitmap viaTiff(kWidth, kHeight);
        decodeLibtiff(tiff, viaTiff);
        if (!(viaTiff == p.page))
            throw std::runtime_error(std::string("libtiff disagrees on the ") + p.name + " page");

        const auto [encOurs, encTiff] = pagesPerSecond(
                [&] { encode(p.page); }, [&] { encodeLibtiff(p.page, tiff, twoDim); });
        const auto [decOurs, decTiff] = pagesPerSecond(
                [&] { decode(code, decoded); }, [&] { decodeLibtiff(tiff, viaTiff); });
        std::printf("%-12s %12.0f %12.0f %6.2fx | %12.0f %12.0f %6.2fx\n", p.name, encOurs, encTiff,
                    encOurs / encTiff, decOurs, decTiff, decOurs / decTiff);
        worst = std::min({ worst, encOurs / encTiff, decOurs / decTiff });
    }
    std::printf("lowest ratio: %.2fx (target: 2x)\n\n", worst);
}

} // namespace

int main()
{
    TIFFSetWarningHandler(nullptr);
    const std::vector<Named> pages = {
        { "dense text", textLikePage(kWidth, kHeight, 1) },
        { "blank", MonoBitmap(kWidth, kHeight) },
        { "halftone", halftonePage(kWidth, kHeight) },
    };

    std::printf(
            "T.4 one-dimensional coding of a %d x %d page, pages per second of processor time\n",
            kWidth, kHeight);
    compareWithLibtiff(pages, false);
    std::printf("T.4 two-dimensional coding (MR, K = 4) of the same pages, pages per second of "
                "processor time\n");
    compareWithLibtiff(pages, true);

    std::printf("Recoding stored MH pages to MR on the way out, against the page's line time at "
                "14400 bps\n");
    std::printf("%-12s %10s %10s %12s %12s %9s\n", "page", "MH bytes", "MR bytes", "pages/s",
                "line time s", "CPU share");
    double highestShare = 0;
    for (const Named &p : pages) {
        const Bytes mh = encodeOurs(p.page);
        const Bytes mr = transcodeToMr(mh);
        MonoBitmap decoded(kWidth, kHeight);
        decodeOursMr(mr, decoded);
        if (!(decoded == p.page))
            throw std::runtime_error(std::string("recoding changed the ") + p.name + " page");
        const double rate = pagesPerSecond([&] { transcodeToMr(mh); });
        // A blank page is held up by the minimum scan-line time, not by its bits: 20 ms a line
        // at fine resolution counts as 10 ms.
        const double lineTime = std::max(double(mr.size()) * 8 / 14400, kHeight * 0.010);
        const double share = 1 / rate / lineTime;
        highestShare = std::max(highestShare, share);
        std::printf("%-12s %10zu %10zu %12.0f %12.2f %8.3f%%\n", p.name, mh.size(), mr.size(), rate,
                    lineTime, share * 100);
    }
    std::printf("highest CPU share: %.3f%% of the line time (target: under 1%%)\n\n",
                highestShare * 100);

    // A 100-page file unpacked page by page holds one page at a time.
    TempDir dir;
    const std::string file = dir.path("hundred.apf");
    std::vector<MonoBitmap> hundred(100, pages[0].page);
    writeCodedApf(file, hundred, true);
    std::unique_ptr<UnpackerState> state;
    InitUnpacker(state);
    MonoBitmap bitmap;
    UnpackPageToBitmap(*state, file, 1, true, bitmap);
    const long afterFirst = maxRssKb();
    for (unsigned page = 2; page <= 100; ++page)
        UnpackPageToBitmap(*state, file, page, true, bitmap);
    const long afterAll = maxRssKb();
    std::printf("Unpacking 100 pages one by one: peak memory %ld KB after page 1, %ld KB after "
                "page 100 "
                "(growth %ld KB; one page bitmap is %zu KB)\n",
                afterFirst, afterAll, afterAll - afterFirst, bitmap.bits().size() / 1024);
    return 0;
}
