// Timed figures of the xBase engine on a table of 100 000 outgoing faxes (the VNOUT layout and
// its five tags). Prints one line per figure; the work folder is removed afterwards.
#include "xbase/table.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <new>
#include <random>
#include <string>
#include <sys/resource.h>
#include <ctime>
#include <unistd.h>

// Heap bytes in use and their peak since the last reset, counted by the global allocation
// functions below, so that one step's memory can be told apart from the rest of the run.
namespace {
// Both counters are atomic because the allocation functions below can be called from more than one
// thread at once.
std::atomic<size_t> g_heapInUse{ 0 };
std::atomic<size_t> g_heapPeak{ 0 };
} // namespace

// Counts what malloc really handed out, not what was asked for, because operator delete can look
// up only that size. Both sides then use the same figure and the count comes back to its earlier
// value when a block is freed.
void *operator new(size_t size)
{
    // malloc(0) may return null, which the next test would take for a lack of memory, so a request
    // for nothing gets one byte.
    void *p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    size_t now = g_heapInUse += malloc_usable_size(p);
    size_t peak = g_heapPeak;
    // A failed exchange reloads `peak` with the current value, so the loop tries again only while
    // this thread's total is still the larger one. A higher peak set by another thread is never
    // lowered.
    while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now)) { }
    return p;
}

void operator delete(void *p) noexcept
{
    if (p) {
        // The size has to be read before the block is freed.
        g_heapInUse -= malloc_usable_size(p);
        std::free(p);
    }
}

// The sized form drops its size and uses the plain one, so that every block is subtracted by its
// usable size, as it was added.
void operator delete(void *p, size_t) noexcept
{
    operator delete(p);
}

using namespace xbase;
using Clock = std::chrono::steady_clock;

namespace {

const std::vector<FieldDef> kFields = {
    { "SUBJECT", 'C', 50, 0 },   { "DATESENT", 'D', 8, 0 },  { "TIMESENT", 'C', 5, 0 },
    { "RECIPIENT", 'C', 35, 0 }, { "PHONE", 'C', 25, 0 },    { "LASTRESULT", 'C', 100, 0 },
    { "FAXDOC", 'C', 12, 0 },    { "FAXCOVER", 'C', 12, 0 }, { "NOTES", 'C', 50, 0 },
    { "CODES", 'C', 25, 0 },     { "ARCHIVED", 'L', 1, 0 },
};
// DTOS writes the date as year, month and day, so a fax sent on 5 March 2024 at 14:07 has the key
// 2024030514:07 and plain text order is order of time. The condition keeps deleted records out of
// each tag.
const std::vector<TagDef> kTags = {
    { "DATESENT", "DTOS(DATESENT)+TIMESENT", true, ".not. deleted()" },
    { "SUBJECT", "UPPER(SUBJECT)", false, ".not. deleted()" },
    { "RECIPIENT", "UPPER(RECIPIENT)", false, ".not. deleted()" },
    { "CODES", "UPPER(CODES)", false, ".not. deleted()" },
    { "ARCHIVED", "ARCHIVED", false, ".not. deleted()" },
};

// Processor time of the whole process, all threads together, in milliseconds: 1 s and 500 000 000
// ns give 1500.
double CpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// A stopwatch that reports wall-clock time and the process's CPU time (the second is the
// steadier figure on a busy machine).
double PeakMb()
{
    struct rusage usage
    { };
    // Linux gives ru_maxrss in kilobytes. It is a high-water mark that never falls, so a later
    // figure includes the peaks of the earlier steps; the heap counters above measure a single
    // step instead.
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Both clocks start when the object is made, so assigning a fresh Stopwatch restarts it. text()
// does not stop it and can be called again for a later reading.
struct Stopwatch
{
    Clock::time_point wall = Clock::now();
    double cpu = CpuMs();
    std::string text(int decimals = 0) const
    {
        char buf[96];
        std::snprintf(buf, sizeof buf, "%.*f ms (cpu %.*f ms)", decimals,
                      std::chrono::duration<double, std::milli>(Clock::now() - wall).count(),
                      decimals, CpuMs() - cpu);
        return buf;
    }
};

// Appends one made-up fax and posts it. `i` decides only the document name; everything else comes
// from `rng`, so the number and order of its calls shape all the later records.
void FillFax(Table &t, std::mt19937 &rng, int i)
{
    static const char *subjects[] = { "Quarterly report", "Invoice",       "Order confirmation",
                                      "Price list",       "Delivery note", "Contract draft",
                                      "Meeting minutes",  "Reminder" };
    static const char *people[] = { "Alice Smith", "bob jones",   "Carol Archive", "Dave",
                                    "ERIN MILLER", "Frank Ocean", "grace hopper",  "Heidi Klum",
                                    "Ivan Petrov", "Judy" };
    t.append();
    t.setFieldText("SUBJECT",
                   std::string(subjects[rng() % 8]) + " #" + std::to_string(rng() % 100000));
    t.setFieldText("RECIPIENT",
                   std::string(people[rng() % 10]) + " " + std::to_string(rng() % 1000));
    t.setFieldText("PHONE", "+1 555 " + std::to_string(1000 + rng() % 9000));
    // About one record in twenty keeps its date, time and result unset, which gives the DATESENT
    // tag keys without a date.
    if (rng() % 20 != 0) { // a few were never sent
        char date[16], time[16];
        // Days stop at 28 so that each date exists in every month. The years run from 2015 to
        // 2025.
        std::snprintf(date, sizeof date, "%04u%02u%02u", 2015 + unsigned(rng() % 11),
                      1 + unsigned(rng() % 12), 1 + unsigned(rng() % 28));
        std::snprintf(time, sizeof time, "%02u:%02u", unsigned(rng() % 24), unsigned(rng() % 60));
        t.setFieldDate("DATESENT", date);
        t.setFieldText("TIMESENT", time);
        t.setFieldText("LASTRESULT", "OK " + std::to_string(1 + rng() % 9) + " pages");
    }
    // Adding 100000 and dropping the first digit pads with zeros: 42 becomes 100042, then 00042,
    // and the name FAX00042.APF fills the 12 characters of FAXDOC. Names repeat after 100 000
    // records.
    std::string doc = std::to_string(100000 + i % 100000).substr(1);
    t.setFieldText("FAXDOC", "FAX" + doc + ".APF");
    // About two thirds of the records share the code ACME, so the CODES tag has to hold a very
    // long run of equal keys.
    t.setFieldText("CODES", rng() % 3 ? "ACME" : "Customer " + std::to_string(rng() % 50));
    t.setFieldBool("ARCHIVED", rng() % 4 == 0);
    t.post();
}

// Heap held at once while a step runs, above what was held before it.
template <typename Step>
double StepHeapMb(Step step)
{
    size_t before = g_heapInUse;
    // The peak is pulled down to the present level first; otherwise a higher peak from an earlier
    // step would be counted for this one. With 5.0 MB held before and a peak of 6.5 MB, the result
    // is 1.5.
    g_heapPeak = before;
    step();
    return double(g_heapPeak - before) / 1e6;
}

// Another engine's index carries none of this engine's stamp, so every open checks the whole
// index against the table. That check must not grow with the table.
constexpr double kForeignOpenHeapLimitMb = 4.0;

} // namespace

int main(int argc, char **argv)
{
    int records = argc > 1 ? std::atoi(argv[1]) : 100000;
    // The process id in the name keeps two runs at the same time out of each other's folder.
    std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("xbase-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string path = (dir / "VNOUT.DBF").string();
    // The fixed seed makes the same program draw the same records on each run, so that its figures
    // can be compared.
    std::mt19937 rng(2026);
    SetHideDeleted(true);
    try {
        Table::create(path, kFields);
        {
            // Each phase has its own block, so its Table is destroyed before the next phase opens
            // the same files.
            Table t;
            t.open(path);
            t.createTags(kTags);
            Stopwatch start;
            for (int i = 0; i < records; ++i)
                FillFax(t, rng, i);
            std::printf("append %d records, five tags kept current: %s\n", records,
                        start.text().c_str());
            std::printf("peak memory after the appends: %.1f MB\n", PeakMb());

            // The time covers both dropping the old index and building the tags again from the
            // records already in the table.
            start = Stopwatch();
            t.dropIndex();
            t.createTags(kTags);
            std::printf("re-index the five tags from scratch: %s\n", start.text().c_str());
            std::printf("peak memory after the re-index: %.1f MB\n", PeakMb());
        }
        {
            Stopwatch start;
            Table t;
            t.open(path);
            t.setOrder("DATESENT");
            std::string sink;
            int rows = 0;
            // Stops after 50 rows or at the end of a shorter table; `rows` is the number really
            // read. The text goes into `sink` so that the fields are fetched as a list on screen
            // would fetch them.
            for (bool ok = t.first(); ok && rows < 50; ok = t.next(), ++rows)
                for (const char *f :
                     { "DATESENT", "TIMESENT", "RECIPIENT", "SUBJECT", "LASTRESULT" })
                    sink += t.fieldText(f);
            std::printf("open and read the first %d rows in DATESENT order: %s\n", rows,
                        start.text(2).c_str());

            // Setting the filter is inside the timed part, so the figure is the full wait for a
            // filtered count.
            start = Stopwatch();
            t.setFilter(".not. archived");
            uint32_t count = t.visibleCount();
            std::printf("count the records that pass \".not. archived\": %s, %u records\n",
                        start.text().c_str(), count);

            start = Stopwatch();
            const std::vector<uint32_t> &rowsInOrder = t.visibleRecords();
            std::printf("list of those records in DATESENT order: %s, %zu rows\n",
                        start.text().c_str(), rowsInOrder.size());
        }
        {
            Table t;
            t.open(path, OpenMode::Shared);
            // Started after the open, so this figure is for the appends alone.
            Stopwatch start;
            for (int i = 0; i < 1000; ++i)
                FillFax(t, rng, i);
            std::printf("append 1000 records in shared mode, five tags kept current: %s\n",
                        start.text().c_str());
            std::string problem;
            // Times mean little if the tags went wrong, so the index is checked after the shared
            // appends and a mismatch ends the run with status 1.
            if (!t.verifyIndex(&problem)) {
                std::printf("INDEX CHECK FAILED: %s\n", problem.c_str());
                std::filesystem::remove_all(dir);
                return 1;
            }
        }
        {
            // As another engine leaves it: no stamp in bytes 464-475 of the index header.
            std::FILE *cdx = std::fopen((dir / "VNOUT.CDX").string().c_str(), "r+b");
            const char zeros[12] = {};
            // Mode r+b changes the 12 bytes in place without truncating the file. If a step fails,
            // the exception goes to the handler below, which removes the work folder.
            if (!cdx || std::fseek(cdx, 464, SEEK_SET) != 0 || std::fwrite(zeros, 1, 12, cdx) != 12)
                throw std::runtime_error("cannot remove the stamp of the index");
            std::fclose(cdx);
            Stopwatch start;
            uint32_t count = 0;
            // The table lives inside the step, so the peak includes the open and its check of the
            // index. The count is copied out because the table is gone when the step returns.
            double heap = StepHeapMb([&] {
                Table t;
                t.open(path, OpenMode::ReadOnly);
                count = t.recordCount();
            });
            std::printf("read-only open of %u records whose index has no stamp (checked whole): "
                        "%s, heap %.2f MB\n",
                        count, start.text().c_str(), heap);
            // This limit turns the figure into a check: a heap that grows with the table ends the
            // run with status 1.
            if (heap > kForeignOpenHeapLimitMb) {
                std::printf("FOREIGN OPEN TOO BIG: %.2f MB of heap, more than %.1f MB\n", heap,
                            kForeignOpenHeapLimitMb);
                std::filesystem::remove_all(dir);
                return 1;
            }
        }
    } catch (const std::exception &e) {
        std::printf("failed: %s\n", e.what());
        std::filesystem::remove_all(dir);
        return 1;
    }
    // The sizes have to be read before the work folder is removed.
    std::printf("table %.1f MB, index %.1f MB\n", double(std::filesystem::file_size(path)) / 1e6,
                double(std::filesystem::file_size(dir / "VNOUT.CDX")) / 1e6);
    std::printf("peak memory of the whole run (max resident set): %.1f MB\n", PeakMb());
    std::filesystem::remove_all(dir);
    return 0;
}
