/*
 * Builds the fax status window and keeps it in step with a running session. Reports arrive at
 * UpdateDisplay(): the first one restarts the clock, clears the connection state and shows the
 * window, each one copies the session's current values into the labels through refresh(), and the
 * last one hides the window. The values are read afresh from Fax() each time; only the clock and
 * m_connected carry over between reports. Control flows back through the Cancel button, whose
 * signal reaches CancelButtonClick() and from there the session.
 */
#include "app/faxstatusform.h"

#include "faxengine/components/faxcomponents.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {

// The object name repeats the member's name, so a label can also be found by name among the form's
// children.
QLabel *valueLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Room for a 20-character station identifier.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 16);
    return label;
}

// Whether a session's progress says the call is connected (true), not yet or no longer connected
// (false), or nothing about it (the state before holds).
std::optional<bool> connectedAt(int progress)
{
    switch (progress) {
    case FaxStatus::GettingConnectionParams:
    case FaxStatus::SendingPageData:
    case FaxStatus::SendingEop:
    case FaxStatus::ErrorSendingPage:
    case FaxStatus::PageAccepted:
    case FaxStatus::GettingPageData:
    case FaxStatus::GettingEndOfPage:
    case FaxStatus::GettingEndOfDocument:
        return true;
    // These codes blank the line's settings in refresh(), so that while dialing, for example, the
    // values of an earlier call do not show.
    case FaxStatus::InitializingModem:
    case FaxStatus::Dialing:
    case FaxStatus::BusyWaitingRedial:
    case FaxStatus::WaitingForCall:
    case FaxStatus::NoConnect:
    case FaxStatus::Answering:
    case FaxStatus::CallValidated:
        return false;
    // Codes not listed must not change the state; refresh() then keeps the m_connected it had.
    default:
        return std::nullopt;
    }
}

// Whole seconds as h:mm:ss, fractions dropped: 3725900 ms is 3725 s, shown as 1:02:05. Hours are
// not padded and do not wrap at 24.
QString elapsedText(qint64 ms)
{
    const qint64 seconds = ms / 1000;
    return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

TFaxStatusForm::TFaxStatusForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FaxStatusForm"));
    setWindowTitle(tr("Fax Status"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowCloseButtonHint, false);

    auto *call = new QGroupBox(tr("Fax"), this);
    PhoneNumber = valueLabel(call, "PhoneNumber");
    FaxFile = valueLabel(call, "FaxFile");
    CoverFile = valueLabel(call, "CoverFile");
    TotalPages = valueLabel(call, "TotalPages");
    DialAttempt = valueLabel(call, "DialAttempt");
    auto *callForm = new QFormLayout(call);
    callForm->addRow(tr("Phone number:"), PhoneNumber);
    callForm->addRow(tr("Fax file:"), FaxFile);
    callForm->addRow(tr("Cover file:"), CoverFile);
    callForm->addRow(tr("Total pages:"), TotalPages);
    callForm->addRow(tr("Dial attempt:"), DialAttempt);

    auto *line = new QGroupBox(tr("Connection"), this);
    RemoteID = valueLabel(line, "RemoteID");
    ConnectBPS = valueLabel(line, "ConnectBPS");
    Resolution = valueLabel(line, "Resolution");
    Width = valueLabel(line, "Width");
    ErrorControl = valueLabel(line, "ErrorControl");
    auto *lineForm = new QFormLayout(line);
    lineForm->addRow(tr("Remote ID:"), RemoteID);
    lineForm->addRow(tr("Connect BPS:"), ConnectBPS);
    lineForm->addRow(tr("Resolution:"), Resolution);
    lineForm->addRow(tr("Width:"), Width);
    lineForm->addRow(tr("Error control:"), ErrorControl);

    auto *page = new QGroupBox(tr("Progress"), this);
    CurrentPage = valueLabel(page, "CurrentPage");
    PageLength = valueLabel(page, "PageLength");
    BytesTransferred = valueLabel(page, "BytesTransferred");
    ElapsedTime = valueLabel(page, "ElapsedTime");
    PageProgress = new QProgressBar(page);
    PageProgress->setObjectName(QStringLiteral("PageProgress"));
    // The bar counts in percent; refresh() does the conversion, so byte counts never have to fit
    // the bar's int range.
    PageProgress->setRange(0, 100);
    PageProgress->setValue(0);
    auto *pageForm = new QFormLayout(page);
    pageForm->addRow(tr("Current page:"), CurrentPage);
    pageForm->addRow(tr("Page length:"), PageLength);
    pageForm->addRow(tr("Bytes transferred:"), BytesTransferred);
    pageForm->addRow(tr("Elapsed time:"), ElapsedTime);
    pageForm->addRow(tr("Page:"), PageProgress);

    StatusText = new QLabel(this);
    StatusText->setObjectName(QStringLiteral("StatusText"));
    StatusText->setFrameShape(QFrame::StyledPanel);
    StatusText->setFrameShadow(QFrame::Sunken);
    StatusText->setWordWrap(true);
    // Reserves two lines for the wrapped status text, since the window cannot grow later.
    StatusText->setMinimumHeight(StatusText->fontMetrics().height() * 2 + 8);

    CancelButton = new QPushButton(tr("&Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    connect(CancelButton, &QPushButton::clicked, this, &TFaxStatusForm::cancelClicked);

    auto *columns = new QHBoxLayout;
    columns->addWidget(call);
    columns->addWidget(line);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CancelButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addWidget(page);
    layout->addWidget(StatusText);
    layout->addLayout(buttons);
    // Has to come after all rows and layouts are in place, because the size is taken from them
    // once. Fixing it keeps the window from changing size as the labels' texts change during a
    // session.
    setFixedSize(sizeHint());
}

// QDialog sends both Escape and a close request here, and the empty body leaves the window open.
// Hiding it with hide() does not pass through reject(), so UpdateDisplay() can still take it away.
void TFaxStatusForm::reject() { }

TVfFaxStatus::TVfFaxStatus(QObject *owner) : TVfAbstractFaxStatus(owner)
{
    // Virtual calls made while the base class is being constructed would not reach this class's
    // overrides, so the display is set up from this body.
    InitDisplay();
}

TVfFaxStatus::~TVfFaxStatus()
{
    // Must run here for the same reason: once the base destructor runs, the overrides of this
    // class are out of reach.
    DoneDisplay();
}

void TVfFaxStatus::CreateDisplay()
{
    // An owner that is not a widget gives a null parent, and the form is then a top-level window
    // of its own.
    m_form = new TFaxStatusForm(qobject_cast<QWidget *>(parent()));
    connect(m_form, &TFaxStatusForm::cancelClicked, this, &TVfFaxStatus::CancelButtonClick);
}

void TVfFaxStatus::DestroyDisplay()
{
    // A parent widget may already have deleted the form. The QPointer is null in that case, and
    // deleting null does nothing.
    delete m_form.data();
}

void TVfFaxStatus::ApplyDisplaySettings()
{
    if (!m_form)
        return;
    if (Visible())
        m_form->show();
    else
        m_form->hide();
}

void TVfFaxStatus::CancelButtonClick()
{
    if (TVfCustomAbstractFax *fax = Fax()) {
        // Written before the request, so that a report the request may cause can replace it; the
        // next refresh() overwrites it with the session's own text.
        m_form->StatusText->setText(tr("Cancelling..."));
        fax->RequestCancel();
    }
}

void TVfFaxStatus::UpdateDisplay(bool first, bool last)
{
    // refresh() uses m_form without a check of its own and relies on this one.
    if (!m_form)
        return;
    if (first) {
        m_elapsed.start();
        // A new call starts as not connected, whatever state the previous one ended in.
        m_connected = false;
        // Other position settings leave the window where it is.
        if (Position() == poScreenCenter || Position() == poDesktopCenter) {
            QScreen *screen =
                    m_form->parentWidget() ? m_form->parentWidget()->screen() : m_form->screen();
            // The frame's rectangle is centred, not the client area, because move() places a
            // window by the corner of its frame. The available geometry leaves out task bars and
            // the like.
            QRect frame = m_form->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            m_form->move(frame.topLeft());
        }
        m_form->show();
        m_form->raise();
    }
    // Comes before the hiding, so the labels also take the values of the last report. A report
    // that is both first and last shows, fills and hides the window in one call.
    refresh();
    if (last)
        m_form->hide();
}

void TVfFaxStatus::refresh()
{
    TVfCustomAbstractFax *fax = Fax();
    if (!fax)
        return;
    TFaxStatusForm &f = *m_form;
    if (fax->IsSender()) {
        // The cast is unchecked: it depends on IsSender() being true only for components derived
        // from TVfCustomSendFax.
        auto *send = static_cast<TVfCustomSendFax *>(fax);
        f.PhoneNumber->setText(send->PhoneNumber());
        f.CoverFile->setText(QFileInfo(send->CoverFile()).fileName());
        f.DialAttempt->setText(QString::number(send->DialAttempt()));
    }
    f.FaxFile->setText(QFileInfo(fax->FaxFile()).fileName());
    f.TotalPages->setText(QString::number(fax->TotalPages()));
    f.RemoteID->setText(fax->RemoteID());
    // A listed code sets the state and others keep it: after SendingPageData it stays true through
    // unlisted codes until, say, Dialing makes it false.
    m_connected = connectedAt(fax->ProgressCode()).value_or(m_connected);
    // A speed of 0 also counts as not connected, so the four line settings below are filled or
    // blanked together.
    const bool connected = m_connected && fax->SessionBPS() > 0;
    f.ConnectBPS->setText(connected ? QString::number(fax->SessionBPS()) : QString());
    f.Resolution->setText(!connected                         ? QString()
                                  : fax->SessionResolution() ? tr("Fine")
                                                             : tr("Standard"));
    f.Width->setText(!connected ? QString() : fax->SessionWidth() ? tr("2048") : tr("1728"));
    f.ErrorControl->setText(!connected ? QString() : fax->SessionECM() ? tr("ECM") : tr("None"));
    // Page 0 of a connected sender is the cover sheet; before the connection the same 0 is shown
    // as a number.
    f.CurrentPage->setText(fax->IsSender() && fax->CurrentPage() == 0 && connected
                                   ? tr("Cover")
                                   : QString::number(fax->CurrentPage()));
    const qint64 length = fax->PageLength();
    const qint64 done = fax->BytesTransferred();
    f.PageLength->setText(QString::number(length));
    f.BytesTransferred->setText(QString::number(done));
    // Multiplies before dividing, as whole numbers would otherwise give 0 until the page is done:
    // 45000 of 60000 bytes is 75. A length of 0 gives 0 instead of a division by zero, and a count
    // beyond the length stops at 100.
    f.PageProgress->setValue(length > 0 ? int(std::clamp<qint64>(done * 100 / length, 0, 100)) : 0);
    // The timer is invalid until a first report has started it, and the time then shows as
    // 0:00:00.
    f.ElapsedTime->setText(elapsedText(m_elapsed.isValid() ? m_elapsed.elapsed() : 0));
    f.StatusText->setText(fax->ProgressText());
}
