/*
 * Shows the state of a print job in a small window and passes the user's abort on to the printer.
 * UpdateDisplay creates and shows the form on the first call, refreshes its labels from the
 * printer, and hides it on the last call, so one form can serve several jobs. The Abort button and
 * closing the window both emit abortClicked, which the connection made in CreateDisplay turns into
 * CancelPrinting.
 */
#include "faxprinterstatus.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

FaxPrinterStatusForm::FaxPrinterStatusForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Print Status"));
    auto *info = new QGroupBox(QStringLiteral("Fax Information"), this);
    auto *form = new QFormLayout(info);
    // Adds a captioned row and returns its empty value label, which refresh fills in later.
    auto value = [this, form](const QString &caption) {
        auto *label = new QLabel(this);
        label->setMinimumWidth(140);
        form->addRow(caption, label);
        return label;
    };
    FileNameLabel = value(QStringLiteral("Filename"));
    TotalPagesLabel = value(QStringLiteral("Total Pages"));
    ResolutionLabel = value(QStringLiteral("Resolution"));
    WidthLabel = value(QStringLiteral("Width"));
    FirstPageLabel = value(QStringLiteral("First Page to Print"));
    LastPageLabel = value(QStringLiteral("Last Page to Print"));

    auto *status = new QGroupBox(QStringLiteral("Status"), this);
    StatusLabel = new QLabel(status);
    StatusLabel->setAlignment(Qt::AlignCenter);
    (new QVBoxLayout(status))->addWidget(StatusLabel);

    AbortButton = new QPushButton(QStringLiteral("Abort"), this);
    connect(AbortButton, &QPushButton::clicked, this, &FaxPrinterStatusForm::abortClicked);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(AbortButton);
    buttons->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(info);
    layout->addWidget(status);
    layout->addLayout(buttons);
    // The size is fixed while the value labels are still empty, so their 140-pixel minimum width
    // is what reserves room for the text that refresh puts in.
    setFixedSize(sizeHint().expandedTo(QSize(300, 0)));
}

void FaxPrinterStatusForm::refresh(const TVfFaxPrinter &printer)
{
    FileNameLabel->setText(QFileInfo(printer.FileName()).fileName().toUpper());
    TotalPagesLabel->setText(QString::number(printer.TotalPages()));
    ResolutionLabel->setText(printer.FirstPageFine() ? QStringLiteral("high")
                                                     : QStringLiteral("standard"));
    WidthLabel->setText(printer.FirstPageWide() ? QStringLiteral("2048") : QStringLiteral("1728"));
    FirstPageLabel->setText(QString::number(printer.StartPage));
    LastPageLabel->setText(QString::number(printer.EndPage));
    // The last number is EndPage, not TotalPages: with pages 3 to 5 of 10 selected it reads "of
    // 5".
    StatusLabel->setText(QStringLiteral("%1 %2 of %3")
                                 .arg(PrintProgressWord(printer.Progress()))
                                 .arg(printer.PrintingPage())
                                 .arg(printer.EndPage));
}

// QDialog::reject is deliberately not called, so the window stays up after Escape or the close
// button until UpdateDisplay or DestroyDisplay takes it away.
void FaxPrinterStatusForm::reject()
{
    emit abortClicked();
}

TVfFaxPrinterStatus::TVfFaxPrinterStatus(QObject *parent) : TVfAbstractFaxPrinterStatus(parent) { }

TVfFaxPrinterStatus::~TVfFaxPrinterStatus()
{
    DestroyDisplay();
}

void TVfFaxPrinterStatus::CreateDisplay()
{
    if (m_form)
        return;
    // The form has no parent widget, so this object owns it and DestroyDisplay must delete it.
    m_form = new FaxPrinterStatusForm;
    // m_form is a plain pointer; a form that deleted itself on closing would leave it dangling.
    m_form->setAttribute(Qt::WA_DeleteOnClose, false);
    // While a job runs the program's windows keep painting, but only Abort takes input: a
    // window closed or a second print started in the middle of a job would pull the file and
    // the printer from under it.
    m_form->setWindowModality(Qt::ApplicationModal);
    connect(m_form, &FaxPrinterStatusForm::abortClicked, this, [this] {
        // FaxPrinter is looked up at the click, so it may be set or cleared after the form is
        // made.
        if (FaxPrinter)
            FaxPrinter->CancelPrinting();
    });
}

void TVfFaxPrinterStatus::DestroyDisplay()
{
    delete m_form;
    // Null lets a later CreateDisplay build a new form and makes a second call harmless.
    m_form = nullptr;
}

void TVfFaxPrinterStatus::UpdateDisplay(bool first, bool last)
{
    if (first) {
        CreateDisplay();
        if (QScreen *screen = QGuiApplication::primaryScreen()) {
            QRect frame = m_form->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            m_form->move(frame.topLeft());
        }
        m_form->show();
    }
    if (m_form && FaxPrinter)
        m_form->refresh(*FaxPrinter);
    if (last && m_form)
        m_form->hide();
}

bool TVfFaxPrinterStatus::Visible() const
{
    return m_form && m_form->isVisible();
}
