// Start-up of VN's main window over 100 000 outgoing and 10 000 received faxes: the time from
// creating the window to its first painted list, the resident memory then, and the time to
// page through the list. Each start runs in a fresh process so that its memory is its own.
//
//   mainscreen_bench [outgoing received]      generate the tables, then start three times
#include "app/hints.h"
#include "app/listpane.h"
#include "app/mainscreen.h"
#include "bench/app/sampledata.h"
#include "common/folders.h"
#include "common/uihelpers.h"
#include "platform/inifile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Reads one figure from the process status: a line such as "VmRSS:  51200 kB" loses its key and
// gives 51200. Returns -1 when the file cannot be opened or has no such key.
long residentKb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Notes when a widget has finished painting.
class PaintWatch : public QObject
{
public:
    bool painted = false;

protected:
    // The filter runs before the viewport handles the paint, and the base class's false lets the
    // event go on. The flag is still a sound sign of a finished paint, because the waiting loop
    // looks at it only after processEvents() has returned.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            const bool result = QObject::eventFilter(watched, event);
            painted = true;
            return result;
        }
        return QObject::eventFilter(watched, event);
    }
};

// The measured part, run in a child process on tables the parent has already filled.
int startOnce(const QString &home)
{
    SetHomeFolderOverride(home);
    QElapsedTimer clock;
    // Started before the window is constructed, so that the construction counts as start-up time.
    clock.start();
    TMainScreen window;
    SetMainForm(&window);
    QTableView *list = window.outgoingList()->view();
    PaintWatch watch;
    list->viewport()->installEventFilter(&watch);
    window.show();
    // Waits for both the painted list and the window's own start-up, whichever comes last.
    while (!watch.painted || !window.isStarted())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double startMs = clock.nsecsElapsed() / 1e6;
    // Taken before paging, which could add to the resident memory.
    const long rssKb = residentKb("VmRSS:");

    // Page down through 500 screens of the list, painting each.
    QScrollBar *bar = list->verticalScrollBar();
    clock.restart();
    const int pages = 500;
    for (int i = 0; i < pages; ++i) {
        bar->setValue(bar->value() + bar->pageStep());
        // repaint() paints at once, whereas update() would only queue the work and leave it out of
        // the timing. On a short list the bar stops at its maximum and the remaining rounds
        // repaint the last screen.
        list->viewport()->repaint();
    }
    const double pageMs = clock.nsecsElapsed() / 1e6 / pages;
    clock.restart();
    bar->setValue(bar->maximum());
    list->viewport()->repaint();
    const double endMs = clock.nsecsElapsed() / 1e6;

    std::printf("start-up to first painted list: %.0f ms, resident %.0f MB; page down %.2f ms per "
                "screen; "
                "jump to the end %.1f ms (%d outgoing rows)\n",
                startMs, rssKb / 1024.0, pageMs, endMs, list->model()->rowCount());
    window.close();
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Set before the application object, which reads it when it picks its platform; the child
    // processes inherit it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallProgramStyle();
    const QStringList args = app.arguments();
    // Child mode. It has as many arguments as a call with two table sizes, so the first word has
    // to be checked before the numbers are parsed.
    if (args.size() == 3 && args[1] == QLatin1String("--start"))
        return startOnce(args[2]);

    // The sizes count only when both are given; a single argument leaves both defaults.
    const int outgoing = args.size() > 2 ? args[1].toInt() : 100000;
    const int received = args.size() > 2 ? args[2].toInt() : 10000;
    QTemporaryDir home;
    SetHomeFolderOverride(home.path());
    IniFile ini(IniFilePath());
    // With a port already chosen, the main window's first activation asks nothing that would hold
    // up the timing.
    ini.writeInteger(QStringLiteral("Modem"), QStringLiteral("ComPort"), 0);
    ini.save();
    QElapsedTimer clock;
    clock.start();
    QString error;
    if (!FillSampleTables(outgoing, received, 100, &error)) {
        std::fprintf(stderr, "cannot fill the tables: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("filled %d outgoing and %d received faxes in %.1f s\n", outgoing, received,
                clock.nsecsElapsed() / 1e9);
    // The children write to the same output, so buffered text has to go out first to keep the
    // lines in order.
    std::fflush(stdout);
    for (int run = 0; run < 3; ++run) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    { QStringLiteral("--start"), home.path() });
        // No time limit, as a start over large tables may take longer than the default 30 seconds.
        // The temporary folder outlives all three runs.
        child.waitForFinished(-1);
        if (child.exitCode() != 0)
            return 1;
    }
    return 0;
}
