// Timed figures of writing one cover sheet (template to APF file) with each shipped template:
// drawing the page, and drawing plus writing the fax file. Target: under 50 ms a cover. Prints
// its figures; not a test.
#include "coverbuilder.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <vector>

namespace {

// Called inside the timed work below, so filling these fields is part of the figures.
TCoverValues values()
{
    TCoverValues v;
    v.Date = QStringLiteral("Tuesday, 15 December 2026");
    v.Time = QStringLiteral("11:52");
    v.Regarding = QStringLiteral("Delivery schedule for January");
    v.Recipient = QStringLiteral("Jane Whitfield");
    v.RecipientFax = QStringLiteral("+44 20 7946 0321");
    v.SenderName = QStringLiteral("Peter Varga");
    v.SenderCompany = QStringLiteral("Northwind Supplies Ltd");
    v.Urgent = v.PleaseReply = true;
    return v;
}

// Processor time counts on a machine shared with other builds; wall time would not.
double cpuMs()
{
    timespec now{};
    // This clock adds up the time of all threads of the process, so work handed to other threads
    // counts too.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    // Seconds and nanoseconds both become milliseconds: 2 s and 500,000,000 ns give 2000 + 500 =
    // 2500.
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Runs the work the given number of times and returns the middle figure, so a slow first run or a
// single outlier hardly matters. runs has to be at least 1, as an empty list has no middle
// element.
template <typename F>
double medianMs(int runs, F &&work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double start = cpuMs();
        work();
        times.push_back(cpuMs() - start);
    }
    std::sort(times.begin(), times.end());
    // For 21 runs this is index 10, with ten figures on either side. An even count would give the
    // upper of the two middle ones.
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir out;
    // Twelve copies of one long line, so that each template has to wrap and place a full message.
    const QStringList message(12,
                              QStringLiteral("A line of the cover message, long enough to "
                                             "wrap in the narrower message blocks."));
    const QDir covers(QStringLiteral(COVERS_DIR));
    std::printf("%-20s %10s %10s %10s %14s\n", "template", "draw", "to 1-bit", "save APF",
                "whole cover");
    for (const QString &name : covers.entryList({ QStringLiteral("*.fct") }, QDir::Files)) {
        const QString templateFile = covers.filePath(name);
        // Includes creating the page. Each run draws on a new one, and the painter, declared after
        // the image, is destroyed before it.
        const double draw = medianMs(21, [&] {
            QImage page = NewCoverPage();
            QPainter canvas(&page);
            DrawCoverTemplate(canvas, templateFile, values(), message);
        });
        // Drawn once outside the timing, as the common input of the two stages measured next. The
        // inner block ends the painter before the image is read.
        QImage drawn = NewCoverPage();
        {
            QPainter canvas(&drawn);
            DrawCoverTemplate(canvas, templateFile, values(), message);
        }
        const double toMono = medianMs(21, [&] { CoverPageToMonoBitmap(drawn); });
        // Starts from the drawn page, not from the result of the step above. Each run writes to
        // the same file name, so the folder does not fill up.
        const double save = medianMs(
                21, [&] { SaveCoverBitmap(out.filePath(QStringLiteral("COV00001.APF")), drawn); });
        // Timed as one call of its own rather than added up from the stages, so the figure need
        // not equal their sum.
        const double whole = medianMs(21, [&] {
            MakeCoverFax(out.filePath(QStringLiteral("COV00000.APF")), templateFile, values(),
                         message);
        });
        std::printf("%-20s %10.1f %10.1f %10.1f %14.1f\n", qPrintable(name), draw, toMono, save,
                    whole);
    }
    // The target is only printed; a slower result does not change the exit code.
    std::printf(
            "processor milliseconds, median of 21 runs each; target under 50 ms a whole cover\n");
    return 0;
}
