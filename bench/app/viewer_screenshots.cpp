// Screenshots of the fax viewer window for the README, taken headless on a letter converted to a
// fine fax page by the program's own converter.
//
//   vn_viewer_screenshots [folder]      (default: docs/screenshots of the source tree)
#include "app/view/faxviewerform.h"
#include "bench/app/screenshot.h"
#include "faxdoc/faxconverter.h"
#include "faxdoc/widgets/faxviewer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// A raw string keeps line breaks and runs of spaces as typed, and the table columns depend on
// them. The text is plain ASCII, so its bytes do not depend on an encoding. The amounts add up (8
// 400 + 4 640 + 2 940 + 4 080 = 20 060); keep that when editing a row.
const char *const Letter = R"(Lindqvist Design AB                              Sveavagen 41
                                                 113 59 Stockholm
                                                 Fax +46 8 555 0142

Nordic Paper Supply
Attn. Purchasing
Industrigatan 7
652 21 Karlstad

                                                 Stockholm, 3 March 2026

QUARTERLY ORDER - SECOND QUARTER

Dear Mr Berg,

Thank you for the samples you sent last week. We have tested both
grades in our studio and would like to place the following order for
delivery in the first week of April:

  Item   Description                      Qty     Unit      Total
  -----  -------------------------------  -----   -------   --------
  P-120  Uncoated offset, 120 g, A4       40 000  0.21 SEK   8 400.00
  P-160  Uncoated offset, 160 g, A3        8 000  0.58 SEK   4 640.00
  C-300  Folding board, 300 g, B1            600  4.90 SEK   2 940.00
  E-C5   Envelopes C5, window right       12 000  0.34 SEK   4 080.00
                                                            --------
                                           Total           20 060.00

Please confirm the delivery date by fax. The goods should be delivered
to our warehouse at the back entrance (Rehnsgatan 3), Monday to Friday
between 7 and 15.

Terms as agreed: 30 days net, prices excluding VAT.

If any item cannot be delivered in full, please let us know before you
ship, so that we can plan the print runs accordingly.

With kind regards,


Maria Lindqvist
Production manager
)";

} // namespace

// Writes the letter to a temporary file, converts it in this process and shows the fax in one
// viewer window. The three pictures are taken from that window one after another, so each starts
// from the zoom and position the previous one left.
int main(int argc, char *argv[])
{
    // The plugin choice is read when QApplication is constructed, so a default has to be in place
    // before that.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                    : QStringLiteral(VN_SOURCE_DIR "/docs/screenshots");
    QDir().mkpath(folder);

    // Declared before the viewer, so the folder is removed only after the window that shows a file
    // in it is gone.
    QTemporaryDir work;
    const QString text = work.filePath(QStringLiteral("letter.txt"));
    const QString fax = work.filePath(QStringLiteral("letter.apf"));
    {
        // The inner block closes the file, which flushes the text to disk before the converter
        // opens it by name.
        QFile file(text);
        if (!file.open(QIODevice::WriteOnly) || file.write(Letter) < 0)
            return 1;
    }
    // The converter reports failure by exception; it is caught here to give a message and exit
    // code 1. The converter is also destroyed at the end of the block, before the viewer opens its
    // output.
    try {
        TVfFaxConverter converter;
        // Input type, resolution and both file names have to be set before ConvertToFaxFile, which
        // takes no arguments.
        converter.SetInputDocumentType(idText);
        converter.SetResolution(frHigh);
        converter.SetDocumentFile(text.toStdString());
        converter.SetOutFileName(fax.toStdString());
        converter.ConvertToFaxFile();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "cannot convert the letter: %s\n", error.what());
        return 1;
    }

    TFaxViewer window;
    window.setFaxFile(fax);
    window.setTitle(QStringLiteral("To: Nordic Paper Supply ,   Subject: Quarterly order"));
    window.resize(900, 760);
    window.show();
    // The file is loaded from the event loop after show(), so a grab made at once could miss the
    // page. A non-empty file name marks the end of loading.
    while (window.viewer()->FileName().isEmpty())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    bool ok = SaveScreenshot(&window, folder, "viewer-page.png");

    window.ZoomTo(100);
    // Has to follow the zoom: a scroll bar limits its value to the current range, and the range
    // depends on the size of the zoomed page.
    window.viewer()->verticalScrollBar()->setValue(300);
    ok &= SaveScreenshot(&window, folder, "viewer-zoomed.png");

    // Replaces the zoom of the previous picture before the page is turned.
    window.ZoomTo(50);
    window.RotateTo(1);
    ok &= SaveScreenshot(&window, folder, "viewer-turned.png");
    return ok ? 0 : 1;
}
