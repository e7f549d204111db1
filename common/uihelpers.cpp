/*
 * Message boxes, dialog centring and window positions kept between runs, built around one
 * remembered main window. SetMainForm() stores that window; the boxes take it as parent and
 * CentreForm() as the area to centre in, and until it is set the boxes have no parent and dialogs
 * centre on the screen. SavePlacement() writes a window's normal rectangle and maximised state to
 * the INI file and RestorePlacement() reads them back, both finding their section through
 * sectionFor(). A saved rectangle goes through PlaceOnScreens() first, since the screens may have
 * changed in between.
 */
#include "uihelpers.h"

#include "common/folders.h"
#include "common/settings.h"
#include "platform/inifile.h"

#include <QFont>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace {

// The QPointer turns null by itself when the window is destroyed, so MainForm() then gives nullptr
// and not a dangling pointer.
QPointer<QWidget> &mainForm()
{
    static QPointer<QWidget> window;
    return window;
}

bool askQuestion(const QString &text, const QString &title,
                 QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                    MainForm());
    box.setDefaultButton(defaultButton);
    // Escape counts as No whichever button is the default.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QScreen *screenOf(const QWidget *window)
{
    QScreen *screen = window->screen();
    return screen ? screen : QGuiApplication::primaryScreen();
}

QString sectionFor(const QWidget *window)
{
    const QScreen *screen = screenOf(window);
    // Without a screen the dpi counts as 96, which gives the section name without a number.
    const int dpi = screen ? qRound(screen->logicalDotsPerInch()) : 96;
    return PlacementSection(QString::fromLatin1(window->metaObject()->className()), dpi);
}

} // namespace

void SetMainForm(QWidget *window)
{
    mainForm() = window;
}

QWidget *MainForm()
{
    return mainForm();
}

QString DisplayLines(const QString &text)
{
    QString lines = text;
    // CR LF pairs go first: replacing single CRs first would turn each pair into two line breaks.
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return lines;
}

void ShowInformation(const QString &text)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Information"), text, QMessageBox::Ok,
                    MainForm());
    box.exec();
}

bool AskYesNo(const QString &text, const QString &title)
{
    return askQuestion(text, title, QMessageBox::Yes);
}

bool AskYesNoDefaultNo(const QString &text, const QString &title)
{
    return askQuestion(text, title, QMessageBox::No);
}

void CentreForm(QWidget *window)
{
    const QWidget *main = MainForm();
    QRect area;
    if (!main || main == window || main->isMaximized()) {
        const QScreen *screen = screenOf(window);
        area = screen ? screen->geometry() : QRect();
    } else {
        area = main->frameGeometry();
    }
    // No screen to centre on: the window stays where it is.
    if (area.isNull())
        return;
    const QSize size = window->frameGeometry().size();
    // Integer division truncates toward zero, as the placement arithmetic always has.
    window->move(area.left() + (area.width() - size.width()) / 2,
                 area.top() + (area.height() - size.height()) / 2);
}

QString PlacementSection(const QString &className, int logicalDpi)
{
    // At 96 dpi or less a class Foo gives Foo_Placement, at 120 dpi Foo_Placement120.
    QString section = className + QLatin1String("_Placement");
    if (logicalDpi > 96)
        section += QString::number(logicalDpi);
    return section;
}

QRect PlaceOnScreens(QRect saved, const QList<QRect> &screens)
{
    if (screens.isEmpty())
        return saved;
    QRect target = screens.first();
    qint64 mostShown = 0;
    for (const QRect &screen : screens) {
        const QRect shown = screen.intersected(saved);
        const qint64 area = shown.isEmpty() ? 0 : qint64(shown.width()) * shown.height();
        // Strictly greater, so on a tie the earlier screen wins.
        if (area > mostShown) {
            mostShown = area;
            target = screen;
        }
    }
    // Right and bottom come before left and top, so that the left and top edges win for an
    // oversized window. On a screen 0..1919, a window at 1800 that is 400 wide moves to
    // 1520..1919; one 2400 wide first moves to -480, then back to 0.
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

void RestorePlacement(QWidget *window)
{
    const IniFile ini(IniFilePath());
    const QString section = sectionFor(window);
    const int left = ini.readInteger(section, QStringLiteral("Left"), 0);
    const int top = ini.readInteger(section, QStringLiteral("Top"), 0);
    const int right = ini.readInteger(section, QStringLiteral("Right"), 0);
    const int bottom = ini.readInteger(section, QStringLiteral("Bottom"), 0);
    const bool maximized =
            ini.readBool(section, QStringLiteral("Maximized"), window->isMaximized());

    // Missing keys read as 0, so a window never saved is centred, as is one with an empty or
    // reversed rectangle.
    if (bottom == 0 || right <= left || bottom <= top) {
        CentreForm(window);
    } else {
        QList<QRect> screens;
        const QScreen *primary = QGuiApplication::primaryScreen();
        if (primary)
            screens.append(primary->geometry());
        for (const QScreen *screen : QGuiApplication::screens())
            if (screen != primary)
                screens.append(screen->geometry());
        // Right and Bottom are stored one past the edge, while QRect's corners are inclusive: Left
        // 100 and Right 500 make 100..499, 400 wide.
        window->setGeometry(
                PlaceOnScreens(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)), screens));
    }
    // Maximising comes after the geometry, so that the window can later return to the saved
    // rectangle.
    if (maximized)
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

void SavePlacement(QWidget *window)
{
    IniFile ini(IniFilePath());
    const QString section = sectionFor(window);
    const QRect normal = window->isMaximized() || window->isMinimized() ? window->normalGeometry()
                                                                        : window->geometry();
    ini.writeInteger(section, QStringLiteral("Left"), normal.left());
    ini.writeInteger(section, QStringLiteral("Top"), normal.top());
    ini.writeInteger(section, QStringLiteral("Right"), normal.left() + normal.width());
    ini.writeInteger(section, QStringLiteral("Bottom"), normal.top() + normal.height());
    ini.writeBool(section, QStringLiteral("Maximized"), window->isMaximized());
    if (!ini.save())
        qWarning("Cannot save the window position in %s: %s", qPrintable(IniFilePath()),
                 qPrintable(ini.errorString()));
}

void MakeBold(QWidget *widget)
{
    QFont bold = widget->font();
    bold.setBold(true);
    widget->setFont(bold);
}
