#pragma once

#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

// The window that dialogs centre over (the main window of the program).
void SetMainForm(QWidget *window);
QWidget *MainForm();

// Information box with an OK button, titled "Information".
void ShowInformation(const QString &text);
// Yes/No question; Yes is the default button.
bool AskYesNo(const QString &text, const QString &title);
// Yes/No question; No is the default button. Asked before every destructive command.
bool AskYesNoDefaultNo(const QString &text, const QString &title);

// Centres a dialog over the main window, or on the screen for the main window itself or when the
// main window is maximised.
void CentreForm(QWidget *window);

// Window positions kept in VN.INI under "<class>_Placement", with the screen's logical dpi
// appended above 96 so large-font displays keep their own positions.
void RestorePlacement(QWidget *window);
void SavePlacement(QWidget *window);

QString PlacementSection(const QString &className, int logicalDpi);
// A stored rectangle moved back onto a screen of the given size, keeping its width and height.
QRect ClampToScreen(QRect rect, QSize screen);
