/*
 * Turns the arrival of a fax into a notice while the window is in the background. faxArrived
 * builds the text, hands it to the presenter and, once that reports success, keeps the record
 * number; a click on the icon or the notice then emits showFax with it. As one number is kept, a
 * click leads to the fax of the latest notice that went out.
 */
#include "app/arrivalnotice.h"

#include <QSystemTrayIcon>
#include <QWidget>

ArrivalNotice::ArrivalNotice(QWidget *window)
    : QObject(window),
      m_window(window),
      m_presenter(
              [this](const QString &title, const QString &text) { return showInTray(title, text); })
{ }

bool ArrivalNotice::WindowInBackground(const QWidget *window)
{
    return !window->isVisible() || window->isMinimized() || !window->isActiveWindow();
}

QString ArrivalNotice::PageCount(int pages)
{
    return pages == 1 ? tr("1 page") : tr("%1 pages").arg(pages);
}

QString ArrivalNotice::Text(const QString &from, int pages)
{
    const QString count = PageCount(pages);
    // An identification made only of blanks counts as none.
    if (from.trimmed().isEmpty())
        return tr("Fax received, %1").arg(count);
    // Both values go in with one call, so a "%2" inside the identification is not taken for a
    // placeholder.
    return tr("Fax received from %1, %2").arg(from.trimmed(), count);
}

bool ArrivalNotice::faxArrived(const QString &from, int pages, int recordNumber)
{
    if (!WindowInBackground(m_window))
        return false;
    if (!m_presenter(m_window->windowTitle(), Text(from, pages)))
        return false;
    m_lastRecord = recordNumber;
    return true;
}

void ArrivalNotice::clicked()
{
    emit showFax(m_lastRecord);
}

bool ArrivalNotice::showInTray(const QString &title, const QString &text)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable() || !QSystemTrayIcon::supportsMessages())
        return false;
    if (!m_tray) {
        // The icon stays in the tray from the first notice on; clicking it or the notice shows
        // the fax.
        m_tray = new QSystemTrayIcon(m_window->windowIcon(), this);
        m_tray->setToolTip(m_window->windowTitle());
        connect(m_tray, &QSystemTrayIcon::messageClicked, this, &ArrivalNotice::clicked);
        connect(m_tray, &QSystemTrayIcon::activated, this, &ArrivalNotice::clicked);
        m_tray->show();
    }
    m_tray->showMessage(title, text, QSystemTrayIcon::Information);
    return true;
}
