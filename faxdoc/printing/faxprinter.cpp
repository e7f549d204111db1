/*
 * Prints a range of pages of a fax file through a QPrinter, with optional header and footer lines,
 * a status display and a log. PrintPages sets up the job, printRange walks the pages, and
 * printPage unpacks a page, draws the margins and fits the image into what is left. Qt events run
 * between these steps, so CancelPrinting can be called in the middle of a job; for that reason the
 * code asks Printing() or m_aborted again after each such point before it touches the painter.
 */
#include "faxprinter.h"

#include "faxerrors.h"
#include "margintokens.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QPrintDialog>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

// Fax pages are 204 pixels per inch across; the unpacker doubles the lines of standard pages,
// so every page bitmap has about 196 lines per inch.
const QSize kPageBitmapDpi(204, 196);

QImage toImage(const MonoBitmap &bitmap, int lineWidth)
{
    // The page bitmap is as wide as its used part; the sheet shows the whole line, so that
    // every page of a fax prints at the same scale.
    QImage image(std::max(bitmap.width(), lineWidth), bitmap.height(), QImage::Format_Mono);
    image.setColorTable({ qRgb(255, 255, 255), qRgb(0, 0, 0) }); // bit 1 = black
    image.fill(0);
    // Copied line by line because the strides differ: QImage pads lines to 4 bytes, MonoBitmap to
    // one. A 1700-pixel line takes 213 bytes in the bitmap and 216 in the image. The bit order is
    // the same, and the part right of the bitmap stays white from the fill.
    for (int y = 0; y < bitmap.height(); ++y)
        std::memcpy(image.scanLine(y), bitmap.scanLine(y), bitmap.bytesPerLine());
    return image;
}

} // namespace

QString PrintProgressWord(TFaxPrintProgress progress)
{
    switch (progress) {
    case ppIdle:
        return QStringLiteral("Idle");
    case ppComposing:
        return QStringLiteral("Composing");
    case ppRendering:
        return QStringLiteral("Rendering");
    case ppSubmitting:
        return QStringLiteral("Submitting");
    case ppConverting:
        return QStringLiteral("Converting");
    }
    return {};
}

TVfFaxPrinter::TVfFaxPrinter(QObject *parent) : QObject(parent)
{
    SetCaption(QStringLiteral("Varnelion Fax Printer"));
    FaxHeader.Caption = QStringLiteral("FILE: $F");
    FaxHeader.Enabled = true;
    FaxFooter.Caption = QStringLiteral("PAGE: $P of $N");
    FaxFooter.Enabled = true;
    // A status window and a print log made beside the printer are attached to it.
    if (parent) {
        if (auto *status = parent->findChild<TVfAbstractFaxPrinterStatus *>(
                    QString(), Qt::FindDirectChildrenOnly))
            SetStatusDisplay(status);
        if (auto *log =
                    parent->findChild<TVfFaxPrinterLog *>(QString(), Qt::FindDirectChildrenOnly))
            SetFaxPrinterLog(log);
    }
    // Events also run from the unpacker's callback, so a cancel can arrive while PageToBitmap is
    // still working.
    m_unpacker.YieldCallback = [this] {
        letMessagesRun();
        return 0;
    };
}

TVfFaxPrinter::~TVfFaxPrinter()
{
    // Painting must end while the printer it draws on still exists, that is, before the members
    // are destroyed.
    if (m_painter && m_painter->isActive())
        m_painter->end();
}

QString TVfFaxPrinter::Caption() const
{
    return m_printer.docName();
}

void TVfFaxPrinter::SetCaption(const QString &caption)
{
    m_printer.setDocName(caption);
}

void TVfFaxPrinter::SetFaxPrinterLog(TVfFaxPrinterLog *log)
{
    m_log = log;
    if (log)
        log->FaxPrinter = this;
}

void TVfFaxPrinter::SetStatusDisplay(TVfAbstractFaxPrinterStatus *status)
{
    m_status = status;
    if (status)
        status->FaxPrinter = this;
}

void TVfFaxPrinter::SetFileName(const QString &fileName)
{
    // Setting the same name again keeps the page range chosen so far and does not read the file
    // again.
    if (fileName == m_fileName)
        return;
    m_fileName = fileName;
    m_unpacker.SetInFileName(fileName.toStdString());
    m_totalPages = m_unpacker.GetPageCount();
    m_fine = m_wide = false;
    if (m_totalPages > 0) {
        try {
            m_fine = m_unpacker.FaxIsFine();
            m_wide = m_unpacker.FaxIsWide();
        } catch (const EFaxError &) {
            // A file whose first page header cannot be read shows as standard and narrow; the
            // error comes when the page is printed.
        }
    }
    // A fax without pages gets the range 0 to 0, which printRange treats as empty.
    StartPage = m_totalPages ? 1 : 0;
    EndPage = m_totalPages;
    m_printer.setPrintRange(QPrinter::AllPages);
    m_printer.setFromTo(StartPage, EndPage);
}

bool TVfFaxPrinter::Printing() const
{
    // True only between a successful begin() and the end or abort of the job. A cancel makes it
    // false at once, even though PrintPages has not returned yet.
    return m_painter && m_painter->isActive() && !m_aborted;
}

bool TVfFaxPrinter::ChoosePrinter(QWidget *parent)
{
    QPrintDialog dialog(&m_printer, parent);
    dialog.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintToFile
                      | QAbstractPrintDialog::PrintShowPageSize);
    dialog.setMinMax(m_totalPages ? 1 : 0, int(m_totalPages));
    // The dialog starts with the whole fax each time, not with the range chosen before.
    m_printer.setPrintRange(QPrinter::AllPages);
    m_printer.setFromTo(m_totalPages ? 1 : 0, int(m_totalPages));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Qt reports page 0 when no range was set; that case falls through to the whole fax.
    if (m_printer.printRange() == QPrinter::PageRange && m_printer.fromPage() > 0) {
        StartPage = unsigned(m_printer.fromPage());
        EndPage = unsigned(m_printer.toPage());
    } else {
        StartPage = m_totalPages ? 1 : 0;
        EndPage = m_totalPages;
    }
    // Qt would print the range itself again on top of ours.
    m_printer.setPrintRange(QPrinter::AllPages);
    return true;
}

void TVfFaxPrinter::letMessagesRun()
{
    QCoreApplication::processEvents();
}

void TVfFaxPrinter::setProgress(TFaxPrintProgress progress)
{
    // Listeners hear only of changes, but events run on each call, so each call is a point where
    // the job may be cancelled.
    if (progress != m_progress) {
        m_progress = progress;
        emit FaxPrintStatus(progress);
        if (m_status && m_status->Visible())
            m_status->UpdateDisplay(false, false);
    }
    letMessagesRun();
}

void TVfFaxPrinter::writeLog(TFaxPLCode code)
{
    emit FaxPrintLog(code);
    if (!m_log || m_log->LogFileName.isEmpty())
        return;
    // Indexed by the log code, so the order of the words must follow the values of TFaxPLCode.
    static const char *const kWords[] = { " started at ", " finished at ", " aborted at ",
                                          " failed at " };
    QString entry = QStringLiteral("Printing ") + m_fileName + QLatin1String(kWords[code])
            + QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat)
            + QLatin1Char('\n');
    // Entries other than the start get an empty line after them, which sets the jobs apart in the
    // log.
    if (code != plStart)
        entry += QLatin1Char('\n');
    const QByteArray name = QFile::encodeName(m_log->LogFileName);
    errno = 0;
    std::FILE *file = std::fopen(name.constData(), "ab");
    if (!file)
        throw EInOutError(IoErrorCode(errno, true));
    const QByteArray bytes = entry.toLocal8Bit();
    // A write error is dropped: the log never stops a print job.
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), file);
    std::fclose(file);
}

void TVfFaxPrinter::finishDisplay()
{
    if (m_status)
        m_status->UpdateDisplay(false, true);
}

QFont TVfFaxPrinter::printerFont(const QFont &font) const
{
    QFont scaled = font;
    // Pixel sizes are taken as meant for 96 dots per inch: 16 pixels become 100 on a 600 dpi
    // printer. Fonts sized in points report -1 and stay as they are, since their size already
    // follows the device.
    if (font.pixelSize() > 0)
        scaled.setPixelSize(std::max(1, font.pixelSize() * m_printer.resolution() / 96));
    return scaled;
}

QString TVfFaxPrinter::expand(const QString &caption, unsigned page) const
{
    // Date and time come from one reading of the clock, so they cannot fall on two sides of
    // midnight.
    const QDateTime now = QDateTime::currentDateTime();
    MarginTokenValues values;
    values.date = QLocale::system().toString(now.date(), QLocale::ShortFormat);
    values.fileName = m_fileName;
    values.totalPages = m_totalPages;
    values.page = page;
    values.time = QLocale::system().toString(now.time(), QLocale::ShortFormat);
    return ExpandMarginTokens(caption, values);
}

QRect TVfFaxPrinter::drawHeader(QRect area, unsigned page)
{
    const QFont font = printerFont(FaxHeader.Font);
    m_painter->setFont(font);
    const int h = QFontMetrics(font, &m_printer).height();
    FaxHeader.TextHeight = h;
    m_painter->drawText(QRect(area.left(), area.top(), area.width(), h),
                        Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                        expand(FaxHeader.Caption, page));
    // With the area starting at row 0 and text 100 rows high, the text takes rows 0 to 99, the
    // line is at 102 and the returned area starts at 103.
    area.setTop(area.top() + h + 2);
    m_painter->drawLine(area.left(), area.top(), area.right(), area.top());
    area.setTop(area.top() + 1);
    return area;
}

QRect TVfFaxPrinter::drawFooter(QRect area, unsigned page)
{
    const QFont font = printerFont(FaxFooter.Font);
    m_painter->setFont(font);
    const int h = QFontMetrics(font, &m_printer).height();
    FaxFooter.TextHeight = h;
    // QRect's bottom() is the last row inside; `bottom` is the row after it, as in the layout.
    const int bottom = area.top() + area.height();
    m_painter->drawText(QRect(area.left(), bottom - h, area.width(), h),
                        Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                        expand(FaxFooter.Caption, page));
    // In an area of rows 0 to 999 with text 100 rows high, the text takes rows 900 to 999, the
    // line is at 898 and the area that is left ends with row 896.
    const int lineY = bottom - h - 2;
    m_painter->drawLine(area.left(), lineY, area.right(), lineY);
    area.setBottom(lineY - 1 - 1);
    return area;
}

void TVfFaxPrinter::printPage(unsigned page)
{
    setProgress(ppConverting);
    MonoBitmap bitmap;
    try {
        bitmap = m_unpacker.PageToBitmap(page);
    } catch (const EFaxError &) {
        // An aborted unpacking may end in an exception. CancelPrinting has already written the log
        // by then, so it is not reported as a failure.
        if (m_aborted)
            return;
        writeLog(plFailure);
        throw;
    }
    if (m_aborted)
        return;
    setProgress(ppComposing);
    // An empty page is logged as a failure, but the job goes on with the next page.
    if (bitmap.isNull()) {
        writeLog(plFailure);
        return;
    }
    const QImage image = toImage(bitmap, m_wide ? 2048 : 1728);
    QRect area(0, 0, m_printer.width(), m_printer.height());
    // Header and footer are drawn first because each shrinks the area, and the image is sized to
    // the rest.
    if (Printing() && FaxHeader.Enabled)
        area = drawHeader(area, page);
    if (Printing() && FaxFooter.Enabled)
        area = drawFooter(area, page);
    const QSize size = PrintImageSize(image.size(), area.size(), PrintScale, kPageBitmapDpi,
                                      m_printer.resolution());
    setProgress(ppRendering);
    if (Printing() && !size.isEmpty())
        m_painter->drawImage(QRect(area.topLeft(), size), image);
    setProgress(ppSubmitting);
}

void TVfFaxPrinter::PrintPages()
{
    // A handler run by the event processing could call PrintPages again during a job; such a call
    // is ignored.
    if (m_printingPage != 0 || Printing())
        return;
    if (m_totalPages == 0) {
        m_printingPage = 0;
        return;
    }
    // An abort ends only the job it was meant for.
    m_unpacker.SetOptions(m_unpacker.Options() & ~uoAbort);
    m_aborted = false;
    m_progress = ppIdle;
    if (m_status)
        m_status->UpdateDisplay(true, false);
    emit FaxPrintStatus(m_progress);
    try {
        writeLog(plStart);
        m_painter = std::make_unique<QPainter>();
        if (!m_painter->begin(&m_printer)) {
            writeLog(plFailure);
            throw std::runtime_error("The printer could not start the print job. Check that "
                                     "the printer is installed and ready.");
        }
        m_painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
        printRange();
    } catch (...) {
        // Reached by failures of the log, the painter or a page. The state is put back before the
        // exception goes on, so that a later call is not taken for a second one during this job.
        if (m_painter && m_painter->isActive())
            m_painter->end();
        m_painter.reset();
        m_printingPage = 0;
        m_progress = ppIdle;
        finishDisplay();
        throw;
    }
    m_printingPage = 0;
}

void TVfFaxPrinter::printRange()
{
    bool firstSheet = true;
    // Stops at once for the range 0 to 0, and also ends the loop if the unsigned page number wraps
    // around.
    for (unsigned page = StartPage; page <= EndPage && page != 0; ++page) {
        m_printingPage = page;
        letMessagesRun();
        // begin() has already opened the first sheet, so a new one is asked for only before later
        // pages; otherwise a blank sheet would come first.
        if (!firstSheet && Printing())
            m_printer.newPage();
        if (!Printing())
            return; // aborted: CancelPrinting wrote the log and hid the status window
        firstSheet = false;
        emit NextPage(page, m_totalPages);
        printPage(page);
        if (!Printing())
            return;
    }
    // end() closes the job on the printer, so the finish entry is written only after it.
    m_painter->end();
    m_painter.reset();
    writeLog(plFinish);
    m_progress = ppIdle;
    finishDisplay();
    emit FaxPrintStatus(m_progress);
}

void TVfFaxPrinter::CancelPrinting()
{
    m_progress = ppIdle;
    // With no job running, only the progress is reset and the waiting events are handled.
    if (Printing()) {
        // Set on the unpacker as well as here, because the cancel may come from its callback in
        // the middle of a page. PrintPages clears both marks for the next job.
        m_unpacker.SetOptions(m_unpacker.Options() | uoAbort);
        m_aborted = true;
        // Print engines that cannot take back a job (PDF files, CUPS) get the pages drawn so far.
        m_printer.abort();
        // The painter is ended but not deleted, as printRange may still be on the call stack; the
        // next job replaces it.
        m_painter->end();
        m_printingPage = 0;
        writeLog(plAbort);
        finishDisplay();
    }
    letMessagesRun();
}
