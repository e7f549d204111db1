#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QSystemTrayIcon;
class QWidget;

// Tells the user of a fax that arrived while they were looking elsewhere: a desktop notification
// through the system tray ("Fax received from +1 555 0100, 3 pages"). Clicking it asks for the
// fax to be shown (showFax). Without a system tray (offscreen, some desktops) nothing is shown.
class ArrivalNotice : public QObject
{
    Q_OBJECT

public:
    explicit ArrivalNotice(QWidget *window);

    // Whether the window is out of the user's sight: hidden, minimised, or not the active window.
    static bool WindowInBackground(const QWidget *window);
    // "Fax received from <from>, <n> pages"; without an identification "Fax received, <n> pages".
    static QString Text(const QString &from, int pages);
    // "1 page", "3 pages".
    static QString PageCount(int pages);

    // A fax was filed as this record of the received table. Returns whether a notice went out.
    bool faxArrived(const QString &from, int pages, int recordNumber);

    // What shows a notice; the default is the system tray, when there is one. Tests put their own
    // here (a presenter returns false when it cannot show anything).
    using Presenter = std::function<bool(const QString &title, const QString &text)>;
    void setPresenter(Presenter presenter) { m_presenter = std::move(presenter); }

public slots:
    // The user clicked the last notice.
    void clicked();

signals:
    void showFax(int recordNumber);

private:
    bool showInTray(const QString &title, const QString &text);

    QWidget *m_window;
    Presenter m_presenter;
    QSystemTrayIcon *m_tray = nullptr;
    int m_lastRecord = 0;
};
