#pragma once

#include "faxunpacker.h"
#include "printlayout.h"

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QPrinter>
#include <QString>

#include <memory>

class QPainter;
class QWidget;
class TVfFaxPrinter;

// Print log codes.
enum TFaxPLCode { plStart = 0, plFinish = 1, plAbort = 2, plFailure = 3 };

// Progress of the page being printed, with the words the status window shows.
enum TFaxPrintProgress {
    ppIdle = 0,
    ppComposing = 1,
    ppRendering = 2,
    ppSubmitting = 3,
    ppConverting = 4
};
QString PrintProgressWord(TFaxPrintProgress progress);

// A header or footer line. A font given in pixels is taken as pixels of a 96-dpi screen and
// grows with the printer's resolution, so that the line reads the same on every printer.
struct TVfFaxPrinterMargin
{
    QString Caption; // may hold "$" tokens (margintokens.h)
    bool Enabled = false;
    QFont Font;
    int TextHeight = 0; // printer pixels of the text last drawn
};

// Where the start and end of every print job are written.
class TVfFaxPrinterLog : public QObject
{
    Q_OBJECT
public:
    explicit TVfFaxPrinterLog(QObject *parent = nullptr) : QObject(parent) { }
    QString LogFileName = QStringLiteral("FAXPRINT.LOG");
    TVfFaxPrinter *FaxPrinter = nullptr;
};

// A window that shows the progress of a print job. Start shows it, finish hides it, and
// every change of progress refreshes it.
class TVfAbstractFaxPrinterStatus : public QObject
{
    Q_OBJECT
public:
    explicit TVfAbstractFaxPrinterStatus(QObject *parent = nullptr) : QObject(parent) { }
    TVfFaxPrinter *FaxPrinter = nullptr;
    virtual void CreateDisplay() = 0;
    virtual void DestroyDisplay() = 0;
    virtual void UpdateDisplay(bool first, bool last) = 0;
    virtual bool Visible() const = 0;
};

// Prints the pages of an APF fax file, one fax page per sheet, with a header and a footer line.
// Printing lets the event loop run between its steps, so the window stays alive and the status
// window's Abort button works; a second PrintPages while a job runs does nothing.
class TVfFaxPrinter : public QObject
{
    Q_OBJECT
public:
    explicit TVfFaxPrinter(QObject *parent = nullptr);
    ~TVfFaxPrinter() override;

    // The job title in the print queue.
    QString Caption() const;
    void SetCaption(const QString &caption);
    TVfFaxPrinterMargin FaxHeader;
    TVfFaxPrinterMargin FaxFooter;
    TVfFaxPrinterLog *FaxPrinterLog() const { return m_log; }
    void SetFaxPrinterLog(TVfFaxPrinterLog *log);
    TVfAbstractFaxPrinterStatus *StatusDisplay() const { return m_status; }
    void SetStatusDisplay(TVfAbstractFaxPrinterStatus *status);
    QString FileName() const { return m_fileName; }
    // A new name reads the page count and the first page's resolution and width, and selects
    // all pages.
    void SetFileName(const QString &fileName);
    bool MultiPage = false;
    TFaxPrintScale PrintScale = psFitToPage;

    unsigned TotalPages() const { return m_totalPages; }
    unsigned StartPage = 0;
    unsigned EndPage = 0;
    unsigned PrintingPage() const { return m_printingPage; }
    bool FirstPageFine() const { return m_fine; }
    bool FirstPageWide() const { return m_wide; }
    TFaxPrintProgress Progress() const { return m_progress; }
    bool Printing() const;

    // The printer jobs go to; tests point it at a PDF file.
    QPrinter &Printer() { return m_printer; }

    // The print dialog; on OK its page range becomes StartPage..EndPage and its printer the
    // printer used. False when the user cancelled.
    bool ChoosePrinter(QWidget *parent);
    // Prints StartPage..EndPage of FileName. Throws EFaxError when a page cannot be read and
    // std::runtime_error when the printer cannot start the job.
    void PrintPages();
    // Ends a running job at its next step; the pages already sent stay printed.
    void CancelPrinting();

signals:
    void NextPage(unsigned page, unsigned totalPages);
    void FaxPrintLog(TFaxPLCode code);
    void FaxPrintStatus(TFaxPrintProgress progress);

private:
    void setProgress(TFaxPrintProgress progress);
    void writeLog(TFaxPLCode code);
    void letMessagesRun();
    void finishDisplay();
    QRect drawHeader(QRect area, unsigned page);
    QRect drawFooter(QRect area, unsigned page);
    QFont printerFont(const QFont &font) const;
    QString expand(const QString &caption, unsigned page) const;
    void printRange();
    void printPage(unsigned page);

    QPrinter m_printer{ QPrinter::HighResolution };
    TVfFaxUnpacker m_unpacker;
    QPointer<TVfFaxPrinterLog> m_log;
    QPointer<TVfAbstractFaxPrinterStatus> m_status;
    std::unique_ptr<QPainter> m_painter;
    QString m_fileName;
    unsigned m_totalPages = 0;
    unsigned m_printingPage = 0;
    bool m_fine = false;
    bool m_wide = false;
    bool m_aborted = false;
    TFaxPrintProgress m_progress = ppIdle;
};
