// The fax printer printing into PDF files through Qt's print support, read back with poppler:
// the pages, their header and footer lines, the print log, the events and the Abort button.
#include "faxerrors.h"
#include "faxprinter.h"
#include "faxprinterstatus.h"
#include "faxtestutil.h"
#include "margintokens.h"
#include "printlayout.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

using namespace faxtest;

namespace {

int pdfPages(const std::string &pdf)
{
    const std::string info = commandOutput("pdfinfo " + pdf + " 2>/dev/null");
    const std::size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

QString readText(const std::string &file)
{
    QFile f(QString::fromStdString(file));
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

// A grey-level PGM (P5, 8 bits) as pdftoppm -gray writes it.
struct GreyImage
{
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
    unsigned char at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

GreyImage readPgm(const std::string &file)
{
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    GreyImage image;
    in >> magic >> image.width >> image.height >> maxValue;
    in.get();
    image.pixels.resize(std::size_t(image.width) * image.height);
    in.read(reinterpret_cast<char *>(image.pixels.data()), std::streamsize(image.pixels.size()));
    return image;
}

// A printer that writes a PDF file on whole A4 sheets (no margins kept free), so that printer
// pixels map straight onto the rendered page.
void printIntoPdf(TVfFaxPrinter &printer, const std::string &pdf)
{
    printer.Printer().setOutputFormat(QPrinter::PdfFormat);
    printer.Printer().setOutputFileName(QString::fromStdString(pdf));
    printer.Printer().setPageSize(QPageSize(QPageSize::A4));
    printer.Printer().setFullPage(true);
}

// Standard-resolution pages: the printer shows every line twice.
std::vector<MonoBitmap> testPages(int count)
{
    std::vector<MonoBitmap> pages;
    for (int i = 0; i < count; ++i)
        pages.push_back(textLikePage(1728, 1000 + 40 * i, 70 + unsigned(i)));
    return pages;
}

// Samples the rendered page at the centre of every fax pixel, where the printer put the page
// image below the header and above the footer. Pixels at the edge of a stroke may come out
// either way after scaling and smoothing; a pixel whose neighbours all have its colour must come
// out in that colour. Returns the share of such pixels that differ.
double differingShare(const GreyImage &rendered, int renderDpi, TVfFaxPrinter &printer,
                      const MonoBitmap &page)
{
    const int printerDpi = printer.Printer().resolution();
    const QSize sheet(printer.Printer().width(), printer.Printer().height());
    const int top = printer.FaxHeader.TextHeight + 3;
    const int bottom = sheet.height() - printer.FaxFooter.TextHeight - 3;
    const QSize image(page.width(), page.height() * 2);
    const QSize size = PrintImageSize(image, QSize(sheet.width(), bottom - top), psFitToPage);
    auto faxPixel = [&](int x, int y) {
        return page.pixel(std::clamp(x, 0, page.width() - 1),
                          std::clamp(y, 0, image.height() - 1) / 2);
    };
    std::size_t differing = 0, compared = 0;
    for (int y = 0; y < image.height(); ++y) {
        const double py = top + (y + 0.5) * size.height() / image.height();
        const int ry = int(py * renderDpi / printerDpi);
        for (int x = 0; x < image.width(); ++x) {
            const bool black = faxPixel(x, y);
            if (faxPixel(x - 1, y) != black || faxPixel(x + 1, y) != black
                || faxPixel(x, y - 1) != black || faxPixel(x, y + 1) != black)
                continue;
            const double px = (x + 0.5) * size.width() / image.width();
            const int rx = int(px * renderDpi / printerDpi);
            ++compared;
            differing += (rendered.at(rx, ry) < 128) != black;
        }
    }
    return compared ? double(differing) / double(compared) : 1.0;
}

} // namespace

TEST(FaxPrinter, MarginTokens)
{
    MarginTokenValues values;
    values.date = QStringLiteral("15/12/2026");
    values.fileName = QStringLiteral("/home/ann/FAX00012.APF");
    values.totalPages = 5;
    values.page = 2;
    values.time = QStringLiteral("11:52");
    const struct
    {
        const char *caption;
        const char *printed;
    } cases[] = {
        { "PAGE: $P of $N", "PAGE: 2 of 5" },
        { "FILE: $F", "FILE: /home/ann/FAX00012.APF" },
        { "$P/$N", "2" }, // one token up to the space
        { "Sent $d at $t", "Sent 15/12/2026 at 11:52" },
        { "Cost: 5$", "Cost: 5" }, // a lone "$" at the end goes
        { "To: ACME, Subject: $Price list", "To: ACME, Subject: 2 list" },
        { "$Xmas offer", " offer" },
        { "$", "" },
        { "no tokens", "no tokens" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExpandMarginTokens(QString::fromLatin1(c.caption), values),
                  QString::fromLatin1(c.printed))
                << c.caption;
}

TEST(FaxPrinter, ImageSizeOnTheSheet)
{
    const struct
    {
        QSize bitmap, area;
        TFaxPrintScale scale;
        QSize printed;
    } cases[] = {
        { { 1728, 2200 }, { 4800, 6600 }, psFitToPage, { 4800, 6111 } },
        { { 1728, 4400 }, { 4800, 6600 }, psFitToPage, { 2592, 6600 } },
        { { 1728, 3 }, { 4800, 6600 }, psFitToPage, { 4800, 8 } },
        // True size at 204 x 196 per inch on a 600-dpi printer, cut at the area's height.
        { { 1728, 2200 }, { 4800, 6600 }, psNone, { 5082, 6600 } },
        { { 1728, 980 }, { 4800, 6600 }, psNone, { 5082, 3000 } },
    };
    for (const auto &c : cases)
        EXPECT_EQ(PrintImageSize(c.bitmap, c.area, c.scale, QSize(204, 196), 600), c.printed)
                << c.bitmap.width() << 'x' << c.bitmap.height() << " scale " << c.scale;
}

TEST(FaxPrinter, PrintsEveryPageWithHeaderAndFooterIntoAPdf)
{
    TempDir dir;
    const std::vector<MonoBitmap> pages = testPages(3);
    writeCodedApf(dir.path("fax.apf"), pages, false);
    TVfFaxPrinter printer;
    printIntoPdf(printer, dir.path("out.pdf"));
    printer.SetFileName(QString::fromStdString(dir.path("fax.apf")));
    ASSERT_EQ(printer.TotalPages(), 3u);
    EXPECT_EQ(printer.StartPage, 1u);
    EXPECT_EQ(printer.EndPage, 3u);
    printer.PrintPages();
    EXPECT_EQ(printer.PrintingPage(), 0u);
    ASSERT_EQ(pdfPages(dir.path("out.pdf")), 3);

    for (int p = 1; p <= 3; ++p) {
        SCOPED_TRACE("sheet " + std::to_string(p));
        const std::string sheet = std::to_string(p);
        const std::string text = commandOutput("pdftotext -layout -f " + sheet + " -l " + sheet
                                               + " " + dir.path("out.pdf") + " -");
        EXPECT_NE(text.find("FILE: " + dir.path("fax.apf")), std::string::npos) << text;
        EXPECT_NE(text.find("PAGE: " + sheet + " of 3"), std::string::npos) << text;
        ASSERT_EQ(run("pdftoppm -gray -r 300 -singlefile -f " + sheet + " -l " + sheet + " "
                      + dir.path("out.pdf") + " " + dir.path("sheet")),
                  0);
        const GreyImage rendered = readPgm(dir.path("sheet.pgm"));
        EXPECT_LT(differingShare(rendered, 300, printer, pages[std::size_t(p - 1)]), 0.005);
    }
}

TEST(FaxPrinter, OnePageOfARangeWithLogAndEvents)
{
    TempDir dir;
    writeCodedApf(dir.path("fax.apf"), testPages(5), false);
    QObject owner;
    auto *log = new TVfFaxPrinterLog(&owner);
    log->LogFileName = QString::fromStdString(dir.path("FAXPRINT.LOG"));
    auto *printer = new TVfFaxPrinter(&owner); // finds the log made beside it
    ASSERT_EQ(printer->FaxPrinterLog(), log);
    printIntoPdf(*printer, dir.path("out.pdf"));
    printer->SetFileName(QString::fromStdString(dir.path("fax.apf")));
    printer->StartPage = printer->EndPage = 3;
    QSignalSpy pages(printer, &TVfFaxPrinter::NextPage);
    QSignalSpy logs(printer, &TVfFaxPrinter::FaxPrintLog);
    QSignalSpy progress(printer, &TVfFaxPrinter::FaxPrintStatus);
    printer->PrintPages();

    EXPECT_EQ(pdfPages(dir.path("out.pdf")), 1);
    ASSERT_EQ(pages.count(), 1);
    EXPECT_EQ(pages[0][0].toUInt(), 3u);
    EXPECT_EQ(pages[0][1].toUInt(), 5u);
    QList<int> codes, steps;
    for (const QList<QVariant> &signal : logs)
        codes << signal[0].toInt();
    for (const QList<QVariant> &signal : progress)
        steps << signal[0].toInt();
    EXPECT_EQ(codes, (QList<int>{ plStart, plFinish }));
    EXPECT_EQ(steps,
              (QList<int>{ ppIdle, ppConverting, ppComposing, ppRendering, ppSubmitting, ppIdle }));
    const QString name = QString::fromStdString(dir.path("fax.apf"));
    const QRegularExpression entries(
            QStringLiteral(
                    "^Printing %1 started at [^\\n]+\\nPrinting %1 finished at [^\\n]+\\n\\n$")
                    .arg(QRegularExpression::escape(name)));
    // The log is appended to: a second job adds its own pair of lines.
    EXPECT_TRUE(entries.match(readText(dir.path("FAXPRINT.LOG"))).hasMatch())
            << readText(dir.path("FAXPRINT.LOG")).toStdString();
    printer->PrintPages();
    EXPECT_EQ(readText(dir.path("FAXPRINT.LOG")).count(QStringLiteral(" finished at ")), 2);
}

TEST(FaxPrinter, AbortButtonEndsTheJobAndTheNextJobPrintsWhole)
{
    TempDir dir;
    writeCodedApf(dir.path("fax00042.apf"), testPages(5), true);
    TVfFaxPrinter printer;
    TVfFaxPrinterStatus status;
    TVfFaxPrinterLog log;
    log.LogFileName = QString::fromStdString(dir.path("FAXPRINT.LOG"));
    printer.SetStatusDisplay(&status);
    printer.SetFaxPrinterLog(&log);
    printIntoPdf(printer, dir.path("out.pdf"));
    printer.SetFileName(QString::fromStdString(dir.path("fax00042.apf")));

    QStringList seen;
    QObject::connect(&printer, &TVfFaxPrinter::FaxPrintStatus, [&](TFaxPrintProgress step) {
        // Read once the window has been refreshed, when the printer lets events run.
        if (step == ppRendering && status.Form())
            QTimer::singleShot(0, [&] { seen << status.Form()->StatusLabel->text(); });
    });
    // The user clicks Abort while page 2 is on its way; the click arrives through the event
    // loop that the printer lets run between its steps.
    QObject::connect(&printer, &TVfFaxPrinter::NextPage, [&](unsigned page, unsigned) {
        if (page == 2)
            QTimer::singleShot(0, [&] {
                ASSERT_TRUE(status.Visible());
                EXPECT_EQ(status.Form()->windowTitle(), QStringLiteral("Print Status"));
                EXPECT_EQ(status.Form()->FileNameLabel->text(), QStringLiteral("FAX00042.APF"));
                EXPECT_EQ(status.Form()->ResolutionLabel->text(), QStringLiteral("high"));
                EXPECT_EQ(status.Form()->WidthLabel->text(), QStringLiteral("1728"));
                QTest::mouseClick(status.Form()->AbortButton, Qt::LeftButton);
            });
    });
    QSignalSpy logs(&printer, &TVfFaxPrinter::FaxPrintLog);
    printer.PrintPages();

    EXPECT_EQ(seen.value(0), QStringLiteral("Rendering 1 of 5"));
    EXPECT_EQ(seen.size(), 1); // page 2 never got to rendering
    ASSERT_EQ(logs.count(), 2);
    EXPECT_EQ(logs[1][0].toInt(), plAbort);
    EXPECT_FALSE(status.Visible());
    EXPECT_EQ(printer.PrintingPage(), 0u);
    EXPECT_EQ(printer.Progress(), ppIdle);
    const QString text = readText(dir.path("FAXPRINT.LOG"));
    EXPECT_TRUE(text.contains(QStringLiteral(" aborted at "))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral(" finished at "))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("\n\n")));
    // The pages sent before the click stay printed.
    EXPECT_GE(pdfPages(dir.path("out.pdf")), 1);
    EXPECT_LE(pdfPages(dir.path("out.pdf")), 2);

    // The abort was for that job only.
    QObject::disconnect(&printer, &TVfFaxPrinter::NextPage, nullptr, nullptr);
    printer.PrintPages();
    EXPECT_EQ(pdfPages(dir.path("out.pdf")), 5);
    EXPECT_TRUE(readText(dir.path("FAXPRINT.LOG")).contains(QStringLiteral(" finished at ")));
}

TEST(FaxPrinter, UnreadablePageFailsWithItsErrorAndAFailureEntry)
{
    TempDir dir;
    writeCodedApf(dir.path("fax.apf"), testPages(3), false);
    std::vector<std::uint8_t> bytes = readFile(dir.path("fax.apf"));
    bytes.resize(bytes.size() / 2); // page 2 is cut off
    writeFile(dir.path("cut.apf"), bytes);
    TVfFaxPrinter printer;
    TVfFaxPrinterStatus status;
    TVfFaxPrinterLog log;
    log.LogFileName = QString::fromStdString(dir.path("FAXPRINT.LOG"));
    printer.SetStatusDisplay(&status);
    printer.SetFaxPrinterLog(&log);
    printIntoPdf(printer, dir.path("out.pdf"));
    printer.SetFileName(QString::fromStdString(dir.path("cut.apf")));
    EXPECT_THROW(printer.PrintPages(), EFaxError);
    EXPECT_TRUE(readText(dir.path("FAXPRINT.LOG")).contains(QStringLiteral(" failed at ")));
    EXPECT_FALSE(status.Visible());
    EXPECT_FALSE(printer.Printing());
    EXPECT_EQ(printer.PrintingPage(), 0u);

    // A log that cannot be written stops the job before anything is printed.
    log.LogFileName = QString::fromStdString(dir.path("no/FAXPRINT.LOG"));
    printer.SetFileName(QString::fromStdString(dir.path("fax.apf")));
    EXPECT_THROW(printer.PrintPages(), EInOutError);
    EXPECT_FALSE(status.Visible());
}
