// Timed figures of reading every page of fax files with many pages: vnfax info and vnfax unpack
// (as users run them) and the unpacker component, for files of 2 000 to 65 535 empty pages. The
// time per page should not grow with the page count. Prints its figures; not a test.
#include "apf.h"
#include "faxtestutil.h"
#include "faxunpacker.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>

using namespace faxtest;

namespace {

// Empty pages, as fast as the file allows: each page is only its end-of-page record.
void writeEmptyPages(const std::string &fileName, unsigned pages)
{
    ApfWriter writer;
    if (writer.create(fileName) != 0)
        throw std::runtime_error("cannot create " + fileName);
    for (unsigned page = 0; page < pages; ++page) {
        writer.beginPage(apfLineRecords | apfFine);
        writer.writeEndOfPage();
    }
    if (writer.finish("BENCH", 0) != 0)
        throw std::runtime_error("cannot write " + fileName);
}

double childCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

double selfCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

struct Timing
{
    double wall = 0, cpu = 0;
};

// Wall-clock and processor seconds of a command (the processor time counts on a busy machine).
Timing timeCommand(const std::string &command)
{
    const double cpuBefore = childCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    if (run(command + " > /dev/null") != 0)
        throw std::runtime_error("failed: " + command);
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    return { wall.count(), childCpuSeconds() - cpuBefore };
}

Timing timeComponent(const std::string &fileName, unsigned pages)
{
    TVfFaxUnpacker unpacker;
    unpacker.SetInFileName(fileName);
    const double cpuBefore = selfCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (unsigned page = 1; page <= pages; ++page)
        unpacker.PageToBitmap(page);
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    return { wall.count(), selfCpuSeconds() - cpuBefore };
}

} // namespace

int main()
{
    TempDir dir;
    const std::string vnfax = VNFAX_PATH;
    std::printf("Reading every page of a file of empty pages: seconds (wall / processor)\n");
    std::printf("%8s | %17s | %17s | %17s\n", "pages", "vnfax info", "vnfax unpack last",
                "PageToBitmap each");
    for (unsigned pages : { 2000u, 8000u, 65535u }) {
        const std::string file = dir.path("pages" + std::to_string(pages) + ".apf");
        writeEmptyPages(file, pages);
        const Timing info = timeCommand(vnfax + " info " + file);
        const Timing last = timeCommand(vnfax + " unpack " + file + " --page "
                                        + std::to_string(pages) + " -o " + dir.path("last.pbm"));
        const Timing component = timeComponent(file, pages);
        std::printf("%8u | %7.3f / %7.3f | %7.3f / %7.3f | %7.3f / %7.3f\n", pages, info.wall,
                    info.cpu, last.wall, last.cpu, component.wall, component.cpu);
    }
    return 0;
}
