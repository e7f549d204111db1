/*
 * Offers printing, printer choice and export to PDF or TIFF as actions on whatever fax the window
 * shows. No file name is kept here: the callbacks given to the constructor are asked again at each
 * command, and an empty name ends it quietly. The print commands share one printer object whose
 * page range lasts between calls, so prepare() sets it back to the whole fax and PrintRange()
 * narrows it afterwards. Saving bypasses the printer and runs an export job with a progress
 * window. Failures from both routes are shown through showError().
 */
#include "viewprintactions.h"

#include "faxerrors.h"
#include "faxprinter.h"
#include "faxprinterstatus.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QWidget>

#include <stdexcept>

ViewPrintActions::ViewPrintActions(QWidget *window, FileNameSource currentFile,
                                   PageSource currentPage)
    : QObject(window),
      m_window(window),
      m_currentFile(std::move(currentFile)),
      m_currentPage(std::move(currentPage))
{
    m_printerStatus = new TVfFaxPrinterStatus(this);
    m_faxPrinter = new TVfFaxPrinter(this);
    m_faxPrinter->SetCaption(QStringLiteral("VN Fax Printer"));
    QFont font(QStringLiteral("Arial"));
    font.setBold(false);
    font.setPixelSize(11);
    // This caption holds only until SetTitle() replaces it; prepare() leaves header and footer
    // alone, so a title stays in force for later print jobs.
    m_faxPrinter->FaxHeader.Caption = QStringLiteral("FILE: $F");
    m_faxPrinter->FaxHeader.Font = font;
    m_faxPrinter->FaxHeader.Enabled = true;
    m_faxPrinter->FaxFooter.Caption = QStringLiteral("Page: $P of $N");
    m_faxPrinter->FaxFooter.Font = font;
    m_faxPrinter->FaxFooter.Enabled = true;
    m_faxPrinter->MultiPage = false;
    m_faxPrinter->SetStatusDisplay(m_printerStatus);

    // The three printer commands share this helper because their slots take no argument. Each
    // action is a child of this object, which is itself a child of the window, so they all go when
    // the window is destroyed.
    auto make = [this](const QString &text, const QString &icon, void (ViewPrintActions::*run)()) {
        auto *action = new QAction(QIcon::fromTheme(icon), text, this);
        action->setToolTip(text);
        connect(action, &QAction::triggered, this, run);
        return action;
    };
    m_printerSetup = make(QStringLiteral("Printer setup"), QStringLiteral("document-print-setup"),
                          &ViewPrintActions::printerSetup);
    m_print = make(QStringLiteral("Print"), QStringLiteral("document-print"),
                   &ViewPrintActions::printAll);
    m_print->setShortcut(QKeySequence::Print);
    m_printCurrentPage =
            make(QStringLiteral("Print current page"), QStringLiteral("document-print-preview"),
                 &ViewPrintActions::printCurrentPage);
    // The save actions must pass a format, which the helper's slot type cannot carry, so they are
    // connected through lambdas.
    m_saveAsPdf = new QAction(QStringLiteral("Save as &PDF..."), this);
    connect(m_saveAsPdf, &QAction::triggered, this, [this] { askAndSave(FaxExportFormat::Pdf); });
    m_saveAsTiff = new QAction(QStringLiteral("Save as &TIFF..."), this);
    connect(m_saveAsTiff, &QAction::triggered, this, [this] { askAndSave(FaxExportFormat::Tiff); });
    // Has to follow the creation of the three print actions, whose pointers it uses. The save
    // actions stay enabled without a printer.
    SetPrinterAvailable(SystemHasPrinter());
}

bool ViewPrintActions::SystemHasPrinter()
{
    return !QPrinterInfo::availablePrinterNames().isEmpty();
}

void ViewPrintActions::SetPrinterAvailable(bool available)
{
    m_print->setEnabled(available);
    m_printCurrentPage->setEnabled(available);
    m_printerSetup->setEnabled(available);
}

void ViewPrintActions::SetTitle(const QString &title)
{
    m_faxPrinter->FaxHeader.Caption = title;
}

bool ViewPrintActions::prepare()
{
    const QString file = m_currentFile();
    if (file.isEmpty())
        return false;
    m_faxPrinter->PrintScale = psFitToPage;
    m_faxPrinter->SetFileName(file);
    // The page count is read after the file is set, so that it belongs to this fax. Five pages
    // give the range 1 to 5; no pages give 0 to 0.
    m_faxPrinter->StartPage = m_faxPrinter->TotalPages() ? 1 : 0;
    m_faxPrinter->EndPage = m_faxPrinter->TotalPages();
    return true;
}

void ViewPrintActions::showError(const QString &text)
{
    QMessageBox::critical(m_window, QStringLiteral("Error"), text);
}

void ViewPrintActions::PrintRange(int first, int last)
{
    if (!prepare())
        return;
    // Set after prepare(), which has just put the whole fax in the range. Negative numbers become
    // 0 here, as the conversion to unsigned would turn -1 into a huge page number.
    m_faxPrinter->StartPage = unsigned(std::max(first, 0));
    m_faxPrinter->EndPage = unsigned(std::max(last, 0));
    try {
        m_faxPrinter->PrintPages();
    } catch (const EFaxError &error) {
        showError(QStringLiteral("The fax could not be printed: %1 (%2).")
                          .arg(QString::fromStdString(error.what()))
                          .arg(error.code()));
    } catch (const std::exception &error) {
        showError(QString::fromStdString(error.what()));
    }
}

// Print asks first, as printing does everywhere: the printer, the pages and the copies.
void ViewPrintActions::printAll()
{
    // The range chosen in the dialog is copied into the int arguments before PrintRange() calls
    // prepare() again, which resets the printer's own fields. A false result from the dialog
    // prints nothing.
    if (prepare() && m_faxPrinter->ChoosePrinter(m_window))
        PrintRange(int(m_faxPrinter->StartPage), int(m_faxPrinter->EndPage));
}

void ViewPrintActions::printCurrentPage()
{
    // This check keeps the page callback from being asked when no file is loaded; PrintRange()
    // then prepares the printer once more. No dialog is shown.
    if (prepare())
        PrintRange(m_currentPage(), m_currentPage());
}

void ViewPrintActions::printerSetup()
{
    // A page range picked here does not last, since the next print command resets it in prepare().
    if (prepare())
        m_faxPrinter->ChoosePrinter(m_window);
}

void ViewPrintActions::askAndSave(FaxExportFormat format)
{
    const QString file = m_currentFile();
    if (file.isEmpty())
        return;
    const bool pdf = format == FaxExportFormat::Pdf;
    // Only the last suffix is replaced: call.1.apf suggests call.1.pdf.
    const QString suggested = QFileInfo(file).completeBaseName()
            + (pdf ? QStringLiteral(".pdf") : QStringLiteral(".tif"));
    const QString name = QFileDialog::getSaveFileName(
            m_window, pdf ? QStringLiteral("Save as PDF") : QStringLiteral("Save as TIFF"),
            suggested,
            pdf ? QStringLiteral("PDF files (*.pdf)")
                : QStringLiteral("TIFF files (*.tif *.tiff)"));
    // An empty name means the dialog was cancelled.
    if (!name.isEmpty())
        SaveAs(name, format);
}

bool ViewPrintActions::SaveAs(const QString &fileName, FaxExportFormat format)
{
    const QString file = m_currentFile();
    if (file.isEmpty())
        return false;
    // Compares the files rather than the spelling of their paths, since the job would otherwise
    // have the same file as input and output.
    if (QFileInfo(fileName) == QFileInfo(file)) {
        showError(QStringLiteral("%1 is the fax file itself. Choose another name.").arg(fileName));
        return false;
    }
    // The maximum of 1 is a placeholder until the first progress call, when the number of pages is
    // known.
    QProgressDialog progress(QStringLiteral("Saving %1...").arg(QFileInfo(fileName).fileName()),
                             QStringLiteral("Cancel"), 0, 1, m_window);
    progress.setWindowTitle(QStringLiteral("Saving"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    FaxExportJob job;
    job.inFileName = file.toStdString();
    job.outFileName = fileName.toStdString();
    job.format = format;
    // Called by the export as it goes; returning false asks it to stop. For page 5 of the range 3
    // to 7 the maximum is 5 and the value 2, the pages before this one. The value thus stays below
    // the maximum, which would make the dialog reset itself. Handling events here lets a click on
    // Cancel arrive.
    job.progress = [&progress](unsigned page, unsigned first, unsigned last) {
        progress.setMaximum(int(last - first + 1));
        progress.setValue(int(page - first));
        progress.setLabelText(QStringLiteral("Saving page %1 of %2...").arg(page).arg(last));
        QApplication::processEvents();
        return !progress.wasCanceled();
    };
    std::string failedFile;
    const int rc = ExportFax(job, &failedFile);
    // Closes the progress window before a message box can open.
    progress.reset();
    // Cancelling gets no message, but the caller still sees false.
    if (rc == FaxError::ConvertAbort)
        return false;
    if (rc != 0) {
        // The name reported by the export tells which side failed; the advice about the folder is
        // added only for the output file.
        const bool writing = failedFile == job.outFileName;
        showError(QStringLiteral("%1 could not be %2: %3 (%4).%5")
                          .arg(QString::fromStdString(failedFile),
                               writing ? QStringLiteral("written") : QStringLiteral("read"),
                               QString::fromStdString(FaxErrorText(rc)))
                          .arg(rc)
                          .arg(writing ? QStringLiteral(
                                       " Check that the folder exists, is writable and has room.")
                                       : QString()));
        return false;
    }
    return true;
}
