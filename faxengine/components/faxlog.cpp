/*
 * Keeps a fax component and its history log linked in both directions and turns the component's
 * log codes into text appended to the history file. SetFax maintains the link from this side and
 * calls the component to set or clear the other half. WriteLogEntry reads the linked component at
 * the moment of the call, so remote ID, last error and hang-up code are those current when the
 * code arrives.
 */
#include "faxengine/components/faxlog.h"

#include "faxengine/faxcodes.h"
#include "faxengine/components/faxcomponents.h"
#include "faxengine/faxsession.h"

#include <QFile>

TVfFaxLog::TVfFaxLog(QObject *owner) : QObject(owner) { }

TVfFaxLog::~TVfFaxLog()
{
    // Unlinks first, so that the component does not keep a pointer to a destroyed log.
    SetFax(nullptr);
}

TVfCustomAbstractFax *TVfFaxLog::Fax() const
{
    return m_fax;
}

void TVfFaxLog::SetFax(TVfCustomAbstractFax *fax)
{
    if (m_fax == fax)
        return;
    TVfCustomAbstractFax *old = m_fax;
    // Changed before either component is told, so that a nested SetFax with the same component
    // returns at once instead of recursing.
    m_fax = fax;
    if (old && old->FaxLog() == this)
        old->SetFaxLog(nullptr);
    if (fax && fax->FaxLog() != this)
        fax->SetFaxLog(this);
}

int TVfFaxLog::WriteLogEntry(TFaxLogCode code)
{
    // An empty history name turns logging off and counts as success.
    if (m_faxHistoryName.isEmpty())
        return 0;

    QString entry;
    if (m_fax) {
        // The date in the short form and the time in the long form, as the header line shows them.
        const QString dt = ExpandHeaderLine(FaxSession{}, QStringLiteral("$D $T"));
        const QString errorText = QString::fromStdString(ErrorText(m_fax->LastError()));
        const QString hangup = QString::number(m_fax->HangUpReportCode());
        const QString crlf = QStringLiteral("\r\n");
        // The direction decides which codes have a text: ReceiveStarted (4) from a sending
        // component falls to the default and leaves the entry empty. The cast below relies on
        // IsSender being true only for TVfCustomSendFax objects.
        if (m_fax->IsSender()) {
            const auto *send = static_cast<TVfCustomSendFax *>(m_fax.data());
            switch (code) {
            case FaxLog::TransmitStarted:
                entry = QStringLiteral("Transmit ") + send->FaxFile() + QStringLiteral(" to ")
                        + send->PhoneNumber() + QStringLiteral(" started at ") + dt + crlf;
                break;
            case FaxLog::TransmitFinished:
                // Closing entries end in two line breaks and starting ones in one, so the outcome
                // stands right under its start and a blank line separates faxes.
                entry = QStringLiteral("Transmit to ") + send->RemoteID()
                        + QStringLiteral(" finished OK at ") + dt + QLatin1Char(' ') + hangup + crlf
                        + crlf;
                break;
            case FaxLog::TransmitFailed:
                entry = QStringLiteral("Transmit failed at ") + dt + crlf + QStringLiteral("  (")
                        + errorText + QStringLiteral(") ") + hangup + crlf + crlf;
                break;
            default:
                break;
            }
        } else {
            switch (code) {
            case FaxLog::ReceiveStarted:
                entry = QStringLiteral("Receive ") + m_fax->FaxFile() + QStringLiteral(" from ")
                        + m_fax->RemoteID() + QStringLiteral(" started at ") + dt + crlf;
                break;
            case FaxLog::ReceiveFinished:
                entry = QStringLiteral("Receive finished OK at ") + dt + crlf + crlf;
                break;
            case FaxLog::ReceiveSkipped:
                entry = QStringLiteral("Receive skipped at ") + dt + crlf + crlf;
                break;
            case FaxLog::ReceiveFailed:
                entry = QStringLiteral("Receive failed at ") + dt + crlf + QStringLiteral("  (")
                        + errorText + QLatin1Char(')') + crlf + crlf;
                break;
            default:
                break;
            }
        }
    }

    // The file is opened (created when missing) and closed even for codes that write nothing.
    QFile file(m_faxHistoryName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return FaxError::AccessDenied;
    const QByteArray bytes = entry.toUtf8();
    // The count is in UTF-8 bytes, not characters. QFile buffers writes, so a full disk may show
    // only at the flush.
    if (file.write(bytes) != bytes.size() || !file.flush())
        return FaxError::DiskWrite;
    return 0;
}
