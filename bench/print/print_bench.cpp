// A 10-page PDF of text and pictures to a fax file: our renderer and converter against
// Ghostscript's own fax device on the same PDF in the same run. Prints both times; not a test.
// Our pages are drawn on worker threads while the converter codes, so the wall-clock time is
// what the user waits for; the processor time adds up the work of every thread.
#include "anydocument.h"
#include "faxconverter.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include <sys/resource.h>

namespace {

// Each page: a heading, forty lines of text, a grey ramp picture and a mid-grey box.
void writeTenPages(const std::string &path)
{
    std::ofstream ps(path);
    ps << "%!PS-Adobe-3.0\n%%Pages: 10\n";
    for (int page = 1; page <= 10; ++page) {
        ps << "%%Page: " << page << ' ' << page << "\n<< /PageSize [595 842] >> setpagedevice\n"
           << "/Helvetica-Bold findfont 20 scalefont setfont 72 780 moveto (Page " << page
           << " of the benchmark) show\n/Times-Roman findfont 10 scalefont setfont\n";
        for (int line = 0; line < 40; ++line)
            ps << "72 " << 750 - 12 * line
               << " moveto (Line text of a letter that is faxed: the quick brown fox jumps over "
                  "the lazy dog.) show\n";
        ps << "gsave 72 100 translate 300 150 scale /ramp 256 string def 0 1 255 { ramp exch "
              "dup put } for 256 1 8 [256 0 0 1 0 0] { ramp } image grestore\n"
              "0.7 setgray 400 100 120 150 rectfill 0 setgray showpage\n";
    }
    ps << "%%EOF\n";
}

struct Timing
{
    double wall = 1e9, cpu = 1e9;
};

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Keeps the best wall-clock and processor time of `work`; the processor time is that of this
// process and of the programs it ran, which a machine busy with other work does not distort.
void measure(Timing &best, const std::function<void()> &work)
{
    const double cpu = cpuSeconds(RUSAGE_SELF) + cpuSeconds(RUSAGE_CHILDREN);
    const auto start = std::chrono::steady_clock::now();
    work();
    best.wall = std::min(
            best.wall,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    best.cpu = std::min(best.cpu, cpuSeconds(RUSAGE_SELF) + cpuSeconds(RUSAGE_CHILDREN) - cpu);
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const std::string ps = dir.filePath("ten.ps").toStdString();
    const std::string pdf = dir.filePath("ten.pdf").toStdString();
    writeTenPages(ps);
    if (std::system(("ps2pdf -sPAPERSIZE=a4 '" + ps + "' '" + pdf + "'").c_str()) != 0) {
        std::fprintf(stderr, "ps2pdf failed\n");
        return 1;
    }
    const int rounds = 3;
    Timing ours, ghostscript;
    for (int round = 0; round < rounds; ++round) {
        measure(ours, [&] {
            TVfFaxConverter converter;
            converter.SetDocumentFile(pdf);
            converter.SetOutFileName(dir.filePath("ours.apf").toStdString());
            converter.SetResolution(frHigh);
            ConvertDocument(converter, DocumentType::Pdf);
        });
        measure(ghostscript, [&] {
            const std::string command = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=faxg3 "
                                        "-r204x196 -sOutputFile='"
                    + dir.filePath("gs-%d.g3").toStdString() + "' '" + pdf + "'";
            if (std::system(command.c_str()) != 0)
                std::fprintf(stderr, "gs failed\n");
        });
    }
    std::printf("10-page PDF to fax pages, fine resolution, best of %d:\n", rounds);
    std::printf("                                              wall s   processor s\n");
    std::printf("  Varnelion (poppler + dithering + T.4 + APF): %7.3f   %7.3f\n", ours.wall,
                ours.cpu);
    std::printf("  Ghostscript -sDEVICE=faxg3 -r204x196:        %7.3f   %7.3f\n", ghostscript.wall,
                ghostscript.cpu);
    std::printf("  ratio ours / Ghostscript: wall %.2f, processor %.2f\n",
                ours.wall / ghostscript.wall, ours.cpu / ghostscript.cpu);
    return 0;
}
