// Timed figures of saving a 20-page fax as PDF: vnfax export (as users run it) and the export
// code alone, against libtiff's tiff2pdf on the same pages as a TIFF, in the same run. tiff2pdf
// gets the pages twice: as the TIFF Class F that vnfax writes (Group 3, which it re-codes) and
// as a Group 4 TIFF (which it copies into the PDF as it is, its best case). Prints its figures;
// not a test. Target: no slower than tiff2pdf, a file at most 1.2 times as large.
#include "faxexport.h"
#include "faxtestutil.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

using namespace faxtest;

namespace {

const std::string kVnfax = VNFAX_PATH;
constexpr int kRounds = 5;

double childCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

struct Timing
{
    double wall = 0, cpu = 0;
};

// The best of kRounds runs: wall-clock and processor seconds (the processor time is what counts
// on a busy machine).
Timing timeCommand(const std::string &command)
{
    Timing best{ 1e9, 1e9 };
    for (int round = 0; round < kRounds; ++round) {
        const double cpuBefore = childCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        if (run(command + " > /dev/null 2>&1") != 0)
            throw std::runtime_error("failed: " + command);
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
        best.wall = std::min(best.wall, wall.count());
        best.cpu = std::min(best.cpu, childCpuSeconds() - cpuBefore);
    }
    return best;
}

double timeInProcess(const FaxExportJob &job)
{
    double best = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        if (ExportFax(job) != 0)
            throw std::runtime_error("export failed");
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
        best = std::min(best, wall.count());
    }
    return best;
}

// 20 fine pages of dense typed text, as vnfax converts a letter.
void makeTextFax(TempDir &dir, const std::string &apf)
{
    std::string text;
    for (int page = 0; page < 20; ++page) {
        for (int line = 0; line < 52; ++line)
            text += "Page " + std::to_string(page + 1) + ", line " + std::to_string(line + 1)
                    + ": invoice 4711, 12 x widget at 3.50 EUR, delivery next week\n";
        text += "\f";
    }
    writeFile(dir.path("letter.txt"), std::vector<std::uint8_t>(text.begin(), text.end()));
    if (run(kVnfax + " convert --fine " + dir.path("letter.txt") + " -o " + apf + " > /dev/null")
        != 0)
        throw std::runtime_error("vnfax convert failed");
}

std::uintmax_t size(const std::string &file)
{
    return std::filesystem::file_size(file);
}

} // namespace

int main()
{
    TempDir dir;
    const std::string apf = dir.path("letter.apf");
    makeTextFax(dir, apf);
    const std::string classF = dir.path("classf.tif");
    const std::string g4 = dir.path("g4.tif");
    if (ExportFax({ apf, classF, FaxExportFormat::Tiff }) != 0
        || run("tiffcp -c g4 " + classF + " " + g4) != 0)
        throw std::runtime_error("cannot make the TIFF files");
    const std::string pages = std::to_string(20);

    const Timing ours = timeCommand(kVnfax + " export " + apf + " " + dir.path("ours.pdf"));
    const double inProcess = timeInProcess({ apf, dir.path("ours2.pdf"), FaxExportFormat::Pdf });
    const Timing fromClassF = timeCommand("tiff2pdf -o " + dir.path("t2p-g3.pdf") + " " + classF);
    const Timing fromG4 = timeCommand("tiff2pdf -o " + dir.path("t2p-g4.pdf") + " " + g4);

    std::printf("Saving %s fine pages of text as PDF (best of %d; seconds wall / processor)\n",
                pages.c_str(), kRounds);
    std::printf("%-34s | %17s | %10s\n", "", "time", "bytes");
    std::printf("%-34s | %7.3f / %7.3f | %10ju\n", "vnfax export APF -> PDF", ours.wall, ours.cpu,
                size(dir.path("ours.pdf")));
    std::printf("%-34s | %7.3f / %7s | %10ju\n", "export code alone", inProcess, "",
                size(dir.path("ours2.pdf")));
    std::printf("%-34s | %7.3f / %7.3f | %10ju\n", "tiff2pdf, TIFF Class F (G3)", fromClassF.wall,
                fromClassF.cpu, size(dir.path("t2p-g3.pdf")));
    std::printf("%-34s | %7.3f / %7.3f | %10ju\n", "tiff2pdf, Group 4 TIFF (copied)", fromG4.wall,
                fromG4.cpu, size(dir.path("t2p-g4.pdf")));
    std::printf(
            "Size against tiff2pdf's smallest: %.2f (target at most 1.20)\n",
            double(size(dir.path("ours.pdf")))
                    / double(std::min(size(dir.path("t2p-g3.pdf")), size(dir.path("t2p-g4.pdf")))));
    std::printf("Processor time against tiff2pdf on Class F: %.2f, on Group 4: %.2f (target at "
                "most 1)\n",
                ours.cpu / fromClassF.cpu, ours.cpu / fromG4.cpu);
    std::printf("APF %ju bytes, TIFF Class F %ju, Group 4 TIFF %ju\n", size(apf), size(classF),
                size(g4));
    return 0;
}
