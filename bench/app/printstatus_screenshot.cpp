// A screenshot of the "Print Status" window while a fax prints, for the README.
//
//   vn_printstatus_screenshot [folder]      (default: docs/screenshots of the source tree)
#include "app/hints.h"
#include "app/view/viewprintactions.h"
#include "faxprinter.h"
#include "faxprinterstatus.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

// Converts a generated letter in a separate process, prints the result to a PDF file and grabs the
// status window from a signal handler while page 2 is rendered.
int main(int argc, char *argv[])
{
    // QApplication picks its platform plugin while it is constructed, so this has to come first. A
    // value already set by the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallProgramStyle();
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                    : QStringLiteral(VN_SOURCE_DIR "/docs/screenshots");
    QDir().mkpath(folder);

    // A three-page letter at fine resolution, made as users make one.
    QTemporaryDir work;
    const QString text = work.filePath(QStringLiteral("letter.txt"));
    QFile letter(text);
    if (!letter.open(QIODevice::WriteOnly))
        return 1;
    for (int page = 1; page <= 3; ++page) {
        for (int line = 1; line <= 40; ++line)
            letter.write(QStringLiteral("Page %1, line %2 of the quarterly order list.\n")
                                 .arg(page)
                                 .arg(line)
                                 .toLatin1());
        // The form feed ends a page, which gives PrintRange(1, 3) below its three pages.
        letter.write("\f");
    }
    // Closing flushes Qt's buffer; the converter is another process and reads the text from disk.
    letter.close();
    const QString fax = work.filePath(QStringLiteral("FAX00017.APF"));
    if (QProcess::execute(QStringLiteral(VNFAX_PATH),
                          { QStringLiteral("convert"), QStringLiteral("--fine"), text,
                            QStringLiteral("-o"), fax })
        != 0)
        return 1;

    QWidget window;
    ViewPrintActions actions(
            &window, [&] { return fax; }, [] { return 1; });
    TVfFaxPrinter &printer = actions.FaxPrinter();
    // Output goes to a PDF in the temporary folder, so no printer is needed and the file
    // disappears with it.
    printer.Printer().setOutputFormat(QPrinter::PdfFormat);
    printer.Printer().setOutputFileName(work.filePath(QStringLiteral("out.pdf")));
    bool saved = false;
    QObject::connect(&printer, &TVfFaxPrinter::FaxPrintStatus, [&](TFaxPrintProgress step) {
        if (saved || step != ppRendering || printer.PrintingPage() != 2)
            return;
        // Set before the grab is queued, so that further reports of page 2 do not queue another. A
        // failed save clears it again, which turns the exit code into 1.
        saved = true;
        // Once the window shows this step.
        QTimer::singleShot(0, [&] {
            const QString path = QDir(folder).filePath(QStringLiteral("print-status.png"));
            if (actions.PrinterStatus().Form()->grab().save(path))
                std::printf("%s\n", qPrintable(path));
            else
                saved = false;
        });
    });
    // No app.exec() follows: the status reports and the queued grab have to run while this call
    // processes events.
    actions.PrintRange(1, 3);
    return saved ? 0 : 1;
}
