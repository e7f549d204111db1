// vnprint, the fax printer driver: turns documents into a fax for VN.
#include "driverwindow.h"
#include "printjob.h"

#include "apf.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>

#include <cstdio>
#include <vector>
#include <memory>

namespace {

// Scripts rely on these numbers, which Help lists; change both together.
enum Exit { Delivered = 0, Failed = 1, WrongArguments = 2, Cancelled = 3 };

const char Help[] = R"(Usage: vnprint [FILE...] [--to NUMBER [--name NAME] [--subject TEXT]]

Turns documents (PDF, PostScript, pictures, TIFF, PCX, DCX, BMP, text) into one fax and hands it
to Varnelion, which lists it among the outgoing faxes. Without files the document is read from
standard input.

Without --to the window "Varnelion Printer Driver" asks for the recipient; with --to no window
opens (for scripts). Exit codes: 0 the fax is with Varnelion, 1 the documents could not be
turned into a fax, 2 wrong arguments, 3 cancelled.
)";

// A file that cannot be opened counts as 0 pages, since open() returns nonzero on failure.
int pageCount(const QString &faxFile)
{
    ApfReader reader;
    return reader.open(faxFile.toStdString()) ? 0 : reader.header().pageCount();
}

// VNPRINT_SNAPSHOT=FOLDER: instead of waiting for the user, the window is drawn once into
// FOLDER/DOCUMENT.png (DOCUMENT: the first file's name without its extension) and the job is
// cancelled. The picture carries the window's title, its pages line and where the preview is,
// so a test can check what arrived through the print queue.
bool saveSnapshot(TDriverWindow &window, const QString &folder, const QString &document)
{
    // Showing the window and handling its events once lays it out, so the positions read below are
    // final.
    window.show();
    QApplication::processEvents();
    QImage image = window.grab().toImage();
    image.setText(QStringLiteral("Title"), window.windowTitle());
    image.setText(QStringLiteral("Pages"),
                  window.findChild<QLabel *>(QStringLiteral("Pages"))->text());
    const QLabel *preview = window.findChild<QLabel *>(QStringLiteral("Preview"));
    // Without a preview the pixmap is empty and the place gets width and height 0.
    const QSize page = preview->pixmap().size();
    const QRect contents = preview->contentsRect();
    // The label draws the page at the top, across its middle.
    const QPoint topLeft = preview->mapTo(
            &window, QPoint(contents.x() + (contents.width() - page.width()) / 2, contents.y()));
    // Across, half the spare width lies left of the page: contents 340 wide and a page 300 wide
    // give an offset of 20.
    const QRect place(topLeft, page);
    image.setText(QStringLiteral("Preview"),
                  QStringLiteral("%1 %2 %3 %4")
                          .arg(place.x())
                          .arg(place.y())
                          .arg(place.width())
                          .arg(place.height()));
    // completeBaseName() drops only the last extension, so "a.b.pdf" gives "a.b.png".
    const QString name =
            document.isEmpty() ? QStringLiteral("stdin") : QFileInfo(document).completeBaseName();
    return image.save(QDir(folder).filePath(name + QLatin1String(".png")));
}

// Reports where the user can see it, in a box with a window and on standard error without, and
// returns Failed so that callers can return the call itself.
int fail(bool window, const QString &text)
{
    if (window)
        QMessageBox::warning(nullptr, QObject::tr("Varnelion Printer Driver"), text);
    else
        std::fprintf(stderr, "vnprint: %s\n", qPrintable(text));
    return Failed;
}

} // namespace

// Works in a fixed order: choose the platform, parse, convert, ask for the recipient if --to is
// missing, deliver, start VN. Conversion comes before the window because the window shows the
// finished pages.
int main(int argc, char *argv[])
{
    // Scripts and print spoolers run without a display: only the window needs one.
    bool headless = false;
    // Looked for by hand because QApplication picks its platform while it is constructed, before
    // the parser can run. Both "--to 555" and "--to=555" count; 5 is the length of "--to=".
    for (int i = 1; i < argc; ++i)
        headless = headless || qstrcmp(argv[i], "--to") == 0 || qstrncmp(argv[i], "--to=", 5) == 0
                || qstrcmp(argv[i], "--help") == 0;
    // Asked for on the command line, not through the environment: VN, started from here, must
    // get the user's own display.
    std::vector<char *> arguments(argv, argv + argc);
    // Writable arrays, as Qt takes char pointers, declared before app so that they outlive it.
    char platformOption[] = "-platform";
    char offscreen[] = "offscreen";
    // A platform the user has set in the environment wins.
    if (headless && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        arguments.push_back(platformOption);
        arguments.push_back(offscreen);
    }
    // Taken before the closing null pointer is added, since argv ends with a null that argc leaves
    // out: three arguments plus two give 5, with 6 entries in the vector. QApplication keeps a
    // reference to this count, so it must live as long as app.
    int argumentCount = int(arguments.size());
    arguments.push_back(nullptr);
    QApplication app(argumentCount, arguments.data());
    QApplication::setApplicationName(QStringLiteral("vnprint"));

    QCommandLineParser parser;
    const QCommandLineOption to(QStringLiteral("to"), QString(), QStringLiteral("number"));
    const QCommandLineOption name(QStringLiteral("name"), QString(), QStringLiteral("name"));
    const QCommandLineOption subject(QStringLiteral("subject"), QString(), QStringLiteral("text"));
    const QCommandLineOption help(QStringLiteral("help"));
    // Print jobs VN hands over: the files are removed once the job is done with.
    const QCommandLineOption removeInput(QStringLiteral("remove-input"));
    parser.addOptions({ to, name, subject, help, removeInput });
    // parse() rather than process(), which would print its own text and exit; here errors end with
    // WrongArguments and Help. QApplication has already taken out the options meant for Qt, such
    // as -platform.
    if (!parser.parse(QApplication::arguments())) {
        std::fprintf(stderr, "vnprint: %s\n\n%s", qPrintable(parser.errorText()), Help);
        return WrongArguments;
    }
    if (parser.isSet(help)) {
        std::fputs(Help, stdout);
        return Delivered;
    }
    const bool window = !parser.isSet(to);
    // Refused before anything is converted, and before the input files come under RemoveWhenDone.
    if (!window && parser.value(to).trimmed().isEmpty()) {
        std::fprintf(stderr, "vnprint: --to needs the fax number\n");
        return WrongArguments;
    }

    PrintJob job(PrintedFaxFolder());
    const QStringList documents = parser.positionalArguments();
    // The destructor runs on every return below, so failed and cancelled jobs lose their input
    // files too. Returns above this point leave them alone.
    struct RemoveWhenDone
    {
        QStringList files;
        ~RemoveWhenDone()
        {
            for (const QString &file : files)
                QFile::remove(file);
        }
    } spoolJobs{ parser.isSet(removeInput) ? documents : QStringList() };
    bool converted = false;
    if (documents.isEmpty()) {
        converted = job.convertStandardInput();
    } else if (window) {
        // The dialog appears only if the work is expected to take longer than half a second.
        QProgressDialog progress(QObject::tr("Preparing the fax..."), QObject::tr("Cancel"), 0,
                                 int(documents.size()));
        progress.setWindowTitle(QObject::tr("Varnelion Printer Driver"));
        progress.setMinimumDuration(500);
        // Called before each document, so three documents show 0, 1 and 2. Handling events here
        // lets a click on Cancel arrive; a document already being converted is finished first.
        converted = job.convert(documents, [&](int document, int) {
            progress.setValue(document);
            QApplication::processEvents();
            return !progress.wasCanceled();
        });
        // Tested before converted, because a cancelled conversion also returns false and would
        // bring up a warning.
        if (progress.wasCanceled())
            return Cancelled;
    } else {
        converted = job.convert(documents);
    }
    if (!converted)
        return fail(window, job.errorString());

    // --name and --subject given without --to fill in the window's fields beforehand.
    FaxDescriptor descriptor{ parser.value(to).trimmed(), parser.value(name).trimmed(),
                              parser.value(subject).trimmed() };
    if (window) {
        TDriverWindow driver(job.faxFile(), pageCount(job.faxFile()));
        driver.setDescriptor(descriptor);
        const QString snapshotFolder = qEnvironmentVariable("VNPRINT_SNAPSHOT");
        // A saved picture still ends as Cancelled: nothing is delivered, and job removes its work
        // file on the way out.
        if (!snapshotFolder.isEmpty())
            return saveSnapshot(driver, snapshotFolder, documents.value(0)) ? Cancelled : Failed;
        if (driver.exec() != QDialog::Accepted)
            return Cancelled;
        descriptor = driver.descriptor();
    }
    // Delivered before VN is started, so the fax is already in the folder when VN comes up.
    if (!job.deliver(descriptor))
        return fail(window, job.errorString());
    QString error;
    // The fax is delivered by now and stays in the folder even if VN does not start.
    if (!StartFaxManager(&error))
        return fail(window,
                    QObject::tr("The fax %1 is ready, but Varnelion could not be started: %2 "
                                "Start Varnelion; it takes the fax over.")
                            .arg(job.faxFile(), error));
    // Scripts get the path of the delivered fax on standard output.
    if (!window)
        std::printf("%s\n", qPrintable(job.faxFile()));
    return Delivered;
}
