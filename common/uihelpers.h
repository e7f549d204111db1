#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

// Shows the widget's text in bold (its own font, otherwise unchanged).
void MakeBold(QWidget *widget);

// The window that dialogs centre over (the main window of the program).
void SetMainForm(QWidget *window);
QWidget *MainForm();

// Information box with an OK button, titled "Information".
void ShowInformation(const QString &text);
// Yes/No question; Yes is the default button.
bool AskYesNo(const QString &text, const QString &title);
// Yes/No question; No is the default button. Asked before every destructive command.
bool AskYesNoDefaultNo(const QString &text, const QString &title);

// A message whose lines end in CR (the engine's and the port's texts) with line feeds instead,
// for labels, which would show a CR as a space.
QString DisplayLines(const QString &text);

// Centres a dialog over the main window, or on the screen for the main window itself or when the
// main window is maximised.
void CentreForm(QWidget *window);

// Window positions kept in VN.INI under "<class>_Placement", with the screen's logical dpi
// appended above 96 so large-font displays keep their own positions.
void RestorePlacement(QWidget *window);
void SavePlacement(QWidget *window);

QString PlacementSection(const QString &className, int logicalDpi);
// Where a window saved at `saved` comes back among the screens attached now (their geometries,
// the primary screen first): onto the screen that holds the most of it, or onto the primary
// screen when none holds any of it, moved just far enough to lie on that screen. Its size stays;
// when it is larger than the screen, its top-left corner is the part kept on screen.
QRect PlaceOnScreens(QRect saved, const QList<QRect> &screens);
