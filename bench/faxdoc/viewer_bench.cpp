// Timed figures of the fax viewer on dense text pages in a laptop-sized window (offscreen):
// opening a 20-page fine fax and showing page 1, the next page, zooming and turning, each
// including the paint of the whole window; and the memory the viewer holds with the whole of a
// 100-page fax loaded. Prints its figures; not a test. Target: every step under 30 ms.
#include "faxtestutil.h"
#include "faxviewer.h"

#include <QApplication>
#include <QTest>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace faxtest;

namespace {

constexpr int kRounds = 7;

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// The heap in use (not what the allocator keeps for later).
double heapMegabytes()
{
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

double peakResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Times `step` (prepared by `before`, not timed) with the window painted at once after it;
// prints the median and the worst of the wall times and the median processor time.
void measure(const char *name, TVfFaxViewer &viewer, const std::function<void()> &before,
             const std::function<void()> &step)
{
    std::vector<double> wall, cpu;
    for (int round = 0; round < kRounds; ++round) {
        before();
        QCoreApplication::processEvents();
        const double cpuStart = cpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        step();
        viewer.viewport()->repaint();
        const auto end = std::chrono::steady_clock::now();
        cpu.push_back((cpuSeconds() - cpuStart) * 1000.0);
        wall.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf("%-44s %7.1f ms  (worst %6.1f, processor %6.1f)\n", name, wall[kRounds / 2],
                wall.back(), cpu[kRounds / 2]);
}

void writeTextFax(const std::string &fileName, int pages)
{
    std::vector<MonoBitmap> bitmaps;
    for (int i = 0; i < pages; ++i)
        bitmaps.push_back(textLikePage(1728, 2200, 100u + unsigned(i)));
    writeCodedApf(fileName, bitmaps, true);
}

void zoomTo(TVfFaxViewer &viewer, unsigned percent)
{
    viewer.StartUpdate();
    viewer.SetHorizMult(percent);
    viewer.SetVertMult(percent);
    viewer.SetHorizDiv(100);
    viewer.SetVertDiv(100);
    viewer.SetScaling(percent != 100);
    viewer.EndUpdate();
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TempDir dir;
    const std::string twenty = dir.path("twenty.apf");
    const std::string hundred = dir.path("hundred.apf");
    writeTextFax(twenty, 20);
    writeTextFax(hundred, 100);
    const QString twentyName = QString::fromStdString(twenty);

    TVfFaxViewer viewer;
    viewer.resize(1366, 680); // the viewer of a maximised window on a 1366 x 768 laptop screen
    viewer.show();
    if (!QTest::qWaitForWindowExposed(&viewer))
        return 1;
    std::printf("Fax viewer, 20 fine pages of dense text (1728 x 2200), window %d x %d\n",
                viewer.viewport()->width(), viewer.viewport()->height());

    // Memory first, while the heap holds nothing else of the viewer's.
    {
        const double before = heapMegabytes();
        viewer.SetFileName(QString::fromStdString(hundred));
        const double onePage = heapMegabytes();
        viewer.SetFileName(QString());
        viewer.SetLoadWholeFax(true);
        const auto start = std::chrono::steady_clock::now();
        viewer.SetFileName(QString::fromStdString(hundred));
        const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double whole = heapMegabytes();
        std::printf("100 pages: heap with one page shown %+.1f MB; with the whole fax loaded "
                    "%+.1f MB (%.2f MB a page), loaded in %.2f s; peak resident %.0f MB\n",
                    onePage - before, whole - before, (whole - before) / 100.0, seconds,
                    peakResidentMegabytes());
        viewer.SetFileName(QString());
        viewer.SetLoadWholeFax(false);
    }

    measure(
            "open and show page 1 (1:1)", viewer, [&] { viewer.SetFileName(QString()); },
            [&] { viewer.SetFileName(twentyName); });
    measure(
            "open and show page 1, zoomed to 50%", viewer,
            [&] {
                viewer.SetFileName(QString());
                zoomTo(viewer, 50);
            },
            [&] {
                viewer.SetFileName(twentyName);
                zoomTo(viewer, 50);
            });
    for (const unsigned percent : { 100u, 50u, 25u }) {
        char name[64];
        std::snprintf(name, sizeof name, "next page at %u%%", percent);
        measure(
                name, viewer,
                [&] {
                    viewer.SetFileName(twentyName);
                    zoomTo(viewer, percent);
                },
                [&] { viewer.GoNextPage(); });
    }
    for (const unsigned percent : { 75u, 50u, 25u }) {
        char name[64];
        std::snprintf(name, sizeof name, "zoom from 100%% to %u%%", percent);
        measure(
                name, viewer,
                [&] {
                    viewer.SetFileName(twentyName);
                    zoomTo(viewer, 100);
                },
                [&] { zoomTo(viewer, percent); });
    }
    for (const int turn : { 1, 2, 3 }) {
        char name[64];
        std::snprintf(name, sizeof name, "turn page 1 by %d quarter(s), at 50%%", turn);
        measure(
                name, viewer,
                [&] {
                    viewer.SetFileName(QString());
                    viewer.SetFileName(twentyName);
                    zoomTo(viewer, 50);
                },
                [&] { viewer.SetPageRotation(turn); });
    }
    measure(
            "scroll down one window (Page Down with Ctrl at 100%)", viewer,
            [&] {
                viewer.SetFileName(QString());
                viewer.SetFileName(twentyName);
                zoomTo(viewer, 100);
            },
            [&] { QTest::keyClick(&viewer, Qt::Key_Down, Qt::ControlModifier); });

    return 0;
}
