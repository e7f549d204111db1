#pragma once

#include "faxexport.h"

#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QWidget;
class TVfFaxPrinter;
class TVfFaxPrinterStatus;

// The print and save commands of the fax view window: print all pages, print the current page,
// printer setup, and saving the fax as a PDF or a TIFF file. The window adds the actions to its
// buttons and menus and tells which file it shows and which page is current; an empty file name
// means no file is loaded, and the commands then do nothing.
class ViewPrintActions : public QObject
{
    Q_OBJECT
public:
    using FileNameSource = std::function<QString()>;
    using PageSource = std::function<int()>;

    ViewPrintActions(QWidget *window, FileNameSource currentFile, PageSource currentPage);

    QAction *PrintAction() const { return m_print; }
    QAction *PrintCurrentPageAction() const { return m_printCurrentPage; }
    QAction *PrinterSetupAction() const { return m_printerSetup; }
    QAction *SaveAsPdfAction() const { return m_saveAsPdf; }
    QAction *SaveAsTiffAction() const { return m_saveAsTiff; }

    TVfFaxPrinter &FaxPrinter() { return *m_faxPrinter; }
    TVfFaxPrinterStatus &PrinterStatus() { return *m_printerStatus; }

    // The title printed in the header of every page instead of the file name.
    void SetTitle(const QString &title);
    // Every print command needs a printer. Print (Ctrl+P) shows the print dialog first.
    void SetPrinterAvailable(bool available);
    static bool SystemHasPrinter();

    // Prints pages first..last of the current file; errors are shown in a message box.
    void PrintRange(int first, int last);
    // Saves the whole current file as `fileName`, with a progress window that can cancel.
    // Returns true when the file was written; errors are shown in a message box.
    bool SaveAs(const QString &fileName, FaxExportFormat format);

private:
    void printAll();
    void printCurrentPage();
    void printerSetup();
    void askAndSave(FaxExportFormat format);
    // Points the printer at the current file; false when no file is loaded.
    bool prepare();
    void showError(const QString &text);

    QWidget *m_window;
    FileNameSource m_currentFile;
    PageSource m_currentPage;
    TVfFaxPrinter *m_faxPrinter;
    TVfFaxPrinterStatus *m_printerStatus;
    QAction *m_print;
    QAction *m_printCurrentPage;
    QAction *m_printerSetup;
    QAction *m_saveAsPdf;
    QAction *m_saveAsTiff;
};
