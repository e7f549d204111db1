// The fax printer driver's window on a real document (a page made by Ghostscript's ps2pdf), for
// the README.
#include "driverwindow.h"
#include "printjob.h"


#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <fstream>

int main(int argc, char *argv[])
{
    // The offscreen platform is chosen only when the caller has set none, and it has to be set
    // before QApplication is constructed, which is when the variable is read.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString target = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                    : QStringLiteral(VN_SOURCE_DIR "/docs/screenshots/driver.png");
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("SEND"));
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // ps2pdf reads the file.
    std::ofstream(dir.filePath("letter.ps").toStdString()) << R"(%!PS
<< /PageSize [595 842] >> setpagedevice
/Helvetica-Bold findfont 26 scalefont setfont 72 750 moveto (Lindqvist Design AB) show
/Helvetica findfont 11 scalefont setfont 72 730 moveto (Storgatan 12, 411 38 Goteborg) show
0.85 setgray 72 690 450 2 rectfill 0 setgray
/Times-Roman findfont 13 scalefont setfont
72 650 moveto (Offer for the spring catalogue) show
72 620 moveto (Dear Mr Smith, thank you for your enquiry. Please find our prices below.) show
0 1 9 { /i exch def 0.1 i mul setgray 72 i 45 mul add 420 40 120 rectfill } for
0 setgray 72 380 moveto (Kind regards, Maria Lindqvist) show
showpage
)";
    const std::string pdf = dir.filePath("letter.pdf").toStdString();
    // The command goes through the shell, so the single quotes keep a temporary path with spaces
    // in one argument.
    if (std::system(
                ("ps2pdf '" + dir.filePath("letter.ps").toStdString() + "' '" + pdf + "'").c_str())
        != 0)
        return 1;
    PrintJob job(dir.filePath("SEND"));
    if (!job.convert({ QString::fromStdString(pdf) })) {
        std::fprintf(stderr, "%s\n", qPrintable(job.errorString()));
        return 1;
    }
    TDriverWindow window(job.faxFile(), 1);
    window.setDescriptor({ QStringLiteral("555 0100"), QStringLiteral("John Smith"),
                           QStringLiteral("Offer for the spring catalogue") });
    window.show();
    // One round of the event loop delivers the events queued by show(), so the window is laid out
    // before it is grabbed.
    QApplication::processEvents();
    // No format is given, so Qt picks it from the extension of the target name.
    if (!window.grab().save(target))
        return 1;
    std::printf("%s\n", qPrintable(target));
    return 0;
}
