#pragma once

#include "faxprinter.h"

#include <QDialog>

class QLabel;
class QPushButton;

// The "Print Status" window: what is printed, how far the job is, and an Abort button.
class FaxPrinterStatusForm : public QDialog
{
    Q_OBJECT
public:
    explicit FaxPrinterStatusForm(QWidget *parent = nullptr);
    // Shows the values of `printer` as they are now.
    void refresh(const TVfFaxPrinter &printer);

    QLabel *FileNameLabel;
    QLabel *TotalPagesLabel;
    QLabel *ResolutionLabel;
    QLabel *WidthLabel;
    QLabel *FirstPageLabel;
    QLabel *LastPageLabel;
    QLabel *StatusLabel;
    QPushButton *AbortButton;

signals:
    void abortClicked();

protected:
    // Closing the window asks to abort as the button does; the job ends at its next step.
    void reject() override;
};

// The standard status display of the fax printer, centred on the screen and modal while it
// shows, without blocking: the event loop that runs it is the printer's.
class TVfFaxPrinterStatus : public TVfAbstractFaxPrinterStatus
{
    Q_OBJECT
public:
    explicit TVfFaxPrinterStatus(QObject *parent = nullptr);
    ~TVfFaxPrinterStatus() override;

    void CreateDisplay() override;
    void DestroyDisplay() override;
    void UpdateDisplay(bool first, bool last) override;
    bool Visible() const override;
    FaxPrinterStatusForm *Form() const { return m_form; }

private:
    FaxPrinterStatusForm *m_form = nullptr;
};
