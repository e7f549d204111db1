#pragma once

#include "platform/helpwindow.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// Runs handler on the next modal window of type T once it is on screen (it is the topmost modal
// window). Gives up after ten seconds so that a missing window fails the test instead of hanging.
template <class T>
QPointer<QTimer> WhenModal(std::function<void(T *)> handler)
{
    auto *timer = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, handler, clock] {
        auto *window = qobject_cast<T *>(QApplication::activeModalWidget());
        if ((window && window->isVisible()) || clock->elapsed() > 10000) {
            timer->stop();
            timer->deleteLater();
            if (window)
                handler(window);
        }
    });
    timer->start();
    return timer;
}

// What a message box said, and how it was answered. While it lives, the next box is answered;
// when it goes, so does the watch (a box that never came cannot catch a later test's box).
struct SeenBox
{
    ~SeenBox() { delete watch.data(); }
    QPointer<QTimer> watch;
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Answers the next message box with its default button (or with the given one).
inline std::shared_ptr<SeenBox>
AnswerNextBox(QMessageBox::StandardButton answer = QMessageBox::NoButton)
{
    auto seen = std::make_shared<SeenBox>();
    std::weak_ptr<SeenBox> weak = seen;
    seen->watch = WhenModal<QMessageBox>([weak, answer](QMessageBox *box) {
        auto seen = weak.lock();
        if (!seen)
            return;
        seen->shown = true;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->defaultButton = box->standardButton(box->defaultButton());
        box->done(answer != QMessageBox::NoButton ? answer : seen->defaultButton);
    });
    return seen;
}

// The visible top-level window of a class (the help window, say), or nullptr.
template <class T>
T *VisibleTopLevel()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<T *>(top); window && window->isVisible())
            return window;
    return nullptr;
}

// Scrolls the help window down with the keyboard and then clicks its Close button, both
// delivered the way the window system delivers input, so that a window blocked by a modal
// dialog gets none of it. Returns how far the page scrolled.
inline int ScrollThenCloseHelp(QWidget *help)
{
    auto *page = help->findChild<QAbstractScrollArea *>();
    QPushButton *close = nullptr;
    for (QPushButton *button : help->findChildren<QPushButton *>())
        if (button->text() == QLatin1String("C&lose"))
            close = button;
    if (!page || !close || !help->windowHandle())
        return -1;
    help->resize(360, 160); // short enough that every page scrolls
    QApplication::processEvents();
    page->setFocus();
    const int before = page->verticalScrollBar()->value();
    QTest::keyClick(help->windowHandle(), Qt::Key_PageDown);
    const int scrolled = page->verticalScrollBar()->value() - before;
    QTest::mouseClick(help->windowHandle(), Qt::LeftButton, {},
                      close->mapTo(help, close->rect().center()));
    return scrolled;
}

// Clicks a Help button, then scrolls and closes the help window it opened. Returns how far the
// page scrolled, or -1 when no help window came or it could not be closed.
inline int UseHelpFrom(QPushButton *helpButton)
{
    helpButton->click();
    QPointer<HelpWindow> help = VisibleTopLevel<HelpWindow>();
    if (!help)
        return -1;
    const int scrolled = ScrollThenCloseHelp(help);
    return help && help->isVisible() ? -1 : scrolled;
}
