/*
 * Brings a window back to its saved place, adjusted to the screens attached now. The settings are
 * read from a section named after the window's class and the screen's DPI, then the rectangle is
 * fitted by PlaceOnScreens(), which works on plain rectangles and touches no window.
 */
#include "windowplacement.h"

#include "common/folders.h"
#include "common/uihelpers.h"
#include "platform/inifile.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

// Widened to 64 bits before multiplying, so that large rectangles cannot overflow an int.
qint64 area(const QRect &rect)
{
    return rect.isEmpty() ? 0 : qint64(rect.width()) * rect.height();
}

} // namespace

QRect PlaceOnScreens(QRect saved, const QList<QRect> &screens)
{
    if (screens.isEmpty())
        return saved;
    QRect target = screens.first();
    qint64 mostShown = 0;
    for (const QRect &screen : screens) {
        const qint64 shown = area(screen.intersected(saved));
        // Strictly greater, so on a tie the earlier screen wins, and with no overlap the first one
        // stays the target.
        if (shown > mostShown) {
            mostShown = shown;
            target = screen;
        }
    }
    // Right and bottom go first so that left and top have the last word when the window is too
    // large. On a screen spanning 0 to 1919, a window at 1800 to 2199 moves to 1520 to 1919.
    if (saved.right() > target.right())
        saved.moveRight(target.right());
    if (saved.bottom() > target.bottom())
        saved.moveBottom(target.bottom());
    if (saved.left() < target.left())
        saved.moveLeft(target.left());
    if (saved.top() < target.top())
        saved.moveTop(target.top());
    return saved;
}

void RestorePlacementOnScreens(QWidget *window)
{
    const QScreen *current = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const int dpi = current ? qRound(current->logicalDotsPerInch()) : 96;
    const QString section = PlacementSection(QString::fromLatin1(window->metaObject()->className()), dpi);
    const IniFile ini(IniFilePath());
    const int left = ini.readInteger(section, QStringLiteral("Left"), 0);
    const int top = ini.readInteger(section, QStringLiteral("Top"), 0);
    const int right = ini.readInteger(section, QStringLiteral("Right"), 0);
    const int bottom = ini.readInteger(section, QStringLiteral("Bottom"), 0);
    const bool maximized = ini.readBool(section, QStringLiteral("Maximized"), window->isMaximized());

    // Missing entries read as 0 and end up here, as do rectangles without width or height.
    if (bottom == 0 || right <= left || bottom <= top) {
        CentreForm(window);
    } else {
        QList<QRect> screens;
        if (const QScreen *primary = QGuiApplication::primaryScreen())
            screens.append(primary->geometry());
        for (const QScreen *screen : QGuiApplication::screens())
            if (screen != QGuiApplication::primaryScreen())
                screens.append(screen->geometry());
        // The stored right and bottom lie one past the edge, while QRect corners are inclusive:
        // 100 and 500 give 100 to 499, a width of 400.
        window->setGeometry(PlaceOnScreens(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)), screens));
    }
    if (maximized)
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
}
