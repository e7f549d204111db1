#pragma once

#include <QObject>

class QWidget;
class QWindow;

// Tells when the user comes back to a window: when focus moves to it from another window of the
// program, and when the program as a whole comes back to the front (from another program, or
// woken by a later start). A return from another program is reported by the application and
// then again by the window it activates; it counts once.
class ActivationWatch : public QObject
{
    Q_OBJECT

public:
    explicit ActivationWatch(QWidget *window);

    // Reports from now on.
    void start();
    // A later start of the program brings the window to the front.
    void wake();

signals:
    void activated();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applicationStateChanged(int state);
    void focusWindowChanged(QWindow *focus);
    void report();

    QWidget *m_window;
    bool m_started = false;
    // The program has just come back and reported it; the window's own activation, which may
    // follow, belongs to the same return.
    bool m_returnReported = false;
};
