#include "activationwatch.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

ActivationWatch::ActivationWatch(QWidget *window) : QObject(window), m_window(window)
{
    window->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { applicationStateChanged(state); });
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &ActivationWatch::focusWindowChanged);
}

void ActivationWatch::start()
{
    m_started = true;
}

void ActivationWatch::wake()
{
    if (!m_started)
        return;
    if (!m_returnReported)
        report();
    // The window comes to the front next, and the platform may report the program active.
    m_returnReported = !m_window->isActiveWindow();
}

bool ActivationWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::WindowActivate && m_started) {
        if (m_returnReported)
            m_returnReported = false;
        else
            report();
    }
    return QObject::eventFilter(watched, event);
}

void ActivationWatch::applicationStateChanged(int state)
{
    if (!m_started)
        return;
    if (state != Qt::ApplicationActive) {
        m_returnReported = false;
    } else if (!m_returnReported && m_window->isVisible()) {
        report();
        m_returnReported = true;
    }
}

void ActivationWatch::focusWindowChanged(QWindow *focus)
{
    // Another window of the program took the return (a dialog in front): the window's next
    // activation is a move within the program.
    if (focus && focus != m_window->windowHandle())
        m_returnReported = false;
}

void ActivationWatch::report()
{
    emit activated();
}
