/*
 * Builds the dialog that asks who gets a fax, shows a small grey picture of page one and runs the
 * phone book as a child process. The constructor decodes the page, lays out the fields and ends
 * with SetButtons, which then follows every change of the number. descriptor() and setDescriptor()
 * carry the three texts between caller and fields. A click on Phone Book starts the picker, and
 * its end or failed start comes back through signals; m_picker is null whenever no picker runs.
 */
#include "driverwindow.h"

#include "common/faxtext.h"
#include "common/uihelpers.h"
#include "unpacker.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int PreviewWidth = 300;

// Gives a null image when the file or its first page cannot be read, which the constructor shows
// as "No preview". A nonzero result means failure, and || stops there, so state is dereferenced
// only after InitUnpacker has succeeded.
QImage firstPage(const QString &faxFile)
{
    std::unique_ptr<UnpackerState> state;
    MonoBitmap page;
    if (InitUnpacker(state) || UnpackPageToBitmap(*state, faxFile.toStdString(), 1, true, page)
        || page.isNull())
        return {};
    // The bitmap holds the used part of the lines; the preview shows the whole line.
    const int lineWidth = std::max(page.width(), int(state->pageHeader.lineWidth()));
    QImage image(lineWidth, page.height(), QImage::Format_Mono);
    // A 1 bit is black and a 0 bit white, so fill(0) leaves everything beyond the used part of a
    // line white.
    image.setColorTable({ qRgb(255, 255, 255), qRgb(0, 0, 0) });
    image.fill(0);
    // Copied line by line because QImage pads its lines to 32 bits and the two strides can differ.
    for (int y = 0; y < page.height(); ++y)
        std::copy_n(page.scanLine(y), page.bytesPerLine(), image.scanLine(y));
    // Fine pages have square pixels only after halving the width (204 x 196 per inch is close
    // enough to square); smooth scaling shows the greys the dots stand for.
    return image.convertToFormat(QImage::Format_Grayscale8)
            .scaledToWidth(PreviewWidth, Qt::SmoothTransformation);
}

// width counts characters, not pixels. The field has no parent yet; the window's layout gives it
// one.
QLineEdit *lineEdit(const char *name, int width)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(QLatin1String(name));
    edit->setMaxLength(width);
    edit->setMinimumWidth(260);
    return edit;
}

} // namespace

TDriverWindow::TDriverWindow(const QString &faxFile, int pages, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("Varnelion Printer Driver"));
    FaxNumber = lineEdit("FaxNumber", FaxNumberWidth);
    RecipientName = lineEdit("RecipientName", RecipientWidth);
    Subject = lineEdit("Subject", SubjectWidth);
    PhoneBookButton = new QPushButton(tr("&Phone Book"));
    PhoneBookButton->setObjectName(QStringLiteral("PhoneBookButton"));
    PhoneBookButton->setToolTip(tr("Pick the recipient from Varnelion's phone book"));
    SendButton = new QPushButton(tr("&Send to Varnelion"));
    SendButton->setObjectName(QStringLiteral("SendButton"));
    SendButton->setDefault(true);
    CancelButton = new QPushButton(tr("Cancel"));
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    Preview = new QLabel;
    Preview->setObjectName(QStringLiteral("Preview"));
    Preview->setFrameShape(QFrame::Box);
    Preview->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    const QImage page = firstPage(faxFile);
    if (page.isNull())
        Preview->setText(tr("No preview"));
    else
        Preview->setPixmap(QPixmap::fromImage(page));
    // Room for the picture plus the frame on both sides, so the column keeps its width when it
    // shows only text.
    Preview->setMinimumSize(PreviewWidth + 2 * Preview->frameWidth(), 0);
    Pages = new QLabel(pages == 1 ? tr("1 page") : tr("%1 pages").arg(pages));
    Pages->setObjectName(QStringLiteral("Pages"));

    auto *form = new QFormLayout;
    form->addRow(tr("Fax &number:"), GuardFaxText(FaxNumber));
    form->addRow(tr("&Recipient:"), GuardFaxText(RecipientName));
    form->addRow(tr("S&ubject:"), GuardFaxText(Subject));
    auto *left = new QVBoxLayout;
    left->addLayout(form);
    left->addWidget(PhoneBookButton, 0, Qt::AlignLeft);
    left->addStretch();
    left->addWidget(Pages);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(SendButton);
    buttons->addWidget(CancelButton);
    left->addLayout(buttons);
    // Installing this layout on the window makes the window the parent of the widgets placed in
    // it, so they are deleted with it.
    auto *top = new QHBoxLayout(this);
    top->addLayout(left, 1);
    top->addWidget(Preview);

    connect(PhoneBookButton, &QPushButton::clicked, this, &TDriverWindow::PhoneBookButtonClick);
    connect(SendButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // textChanged also fires for setText(), so setDescriptor() and the picker update Send too. The
    // direct call below covers the empty start, before any signal.
    connect(FaxNumber, &QLineEdit::textChanged, this, &TDriverWindow::SetButtons);
    SetButtons();
}

FaxDescriptor TDriverWindow::descriptor() const
{
    return { FaxNumber->text().trimmed(), RecipientName->text().trimmed(),
             Subject->text().trimmed() };
}

// QLineEdit cuts texts longer than the field's maximum length.
void TDriverWindow::setDescriptor(const FaxDescriptor &descriptor)
{
    FaxNumber->setText(descriptor.number);
    RecipientName->setText(descriptor.recipient);
    Subject->setText(descriptor.subject);
}

QString TDriverWindow::PickerProgram()
{
    return QCoreApplication::applicationDirPath() + QLatin1String("/vnpick");
}

// A number of blanks alone counts as none, matching the trimming in descriptor().
void TDriverWindow::SetButtons()
{
    SendButton->setEnabled(!FaxNumber->text().trimmed().isEmpty());
}

// vnpick prints the chosen number and name on two lines and ends with 0; the window stays
// usable while it runs.
void TDriverWindow::PhoneBookButtonClick()
{
    if (m_picker)
        return;
    m_picker = new QProcess(this);
    m_picker->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A crash is passed on as -1, so its exit code cannot be taken for success.
    connect(m_picker, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        pickerFinished(status == QProcess::NormalExit ? exitCode : -1);
    });
    connect(m_picker, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // After a failed start QProcess sends no finished signal, so this handler cleans up. Other
        // errors are left to pickerFinished().
        if (error != QProcess::FailedToStart)
            return;
        ShowInformation(tr("Unable to start the phone book (%1). Type the fax number instead.")
                                .arg(PickerProgram()));
        // deleteLater() because the process is still sending this signal.
        m_picker->deleteLater();
        m_picker = nullptr;
        PhoneBookButton->setEnabled(true);
    });
    PhoneBookButton->setEnabled(false);
    m_picker->start(PickerProgram(), {});
}

void TDriverWindow::pickerFinished(int exitCode)
{
    // Read before the process is let go. "555-0100\nAlice\n" splits into the number, the name and
    // an empty last entry.
    const QStringList lines =
            QString::fromUtf8(m_picker->readAllStandardOutput()).split(QLatin1Char('\n'));
    m_picker->deleteLater();
    m_picker = nullptr;
    PhoneBookButton->setEnabled(true);
    // A cancelled or crashed picker leaves the fields as they were.
    if (exitCode != 0)
        return;
    // value() gives an empty text for a missing line, so a number without a name clears the old
    // name.
    FaxNumber->setText(lines.value(0).trimmed().left(FaxNumberWidth));
    RecipientName->setText(lines.value(1).trimmed().left(RecipientWidth));
    activateWindow();
}
