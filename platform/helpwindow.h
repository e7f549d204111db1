#pragma once

#include <QString>
#include <QWidget>

class QTextBrowser;

// The program's help: HTML pages compiled into the program, one anchor per help context number.
namespace HelpContext {
enum : int {
    Contents = 1009,
    EditFax = 1015,
    SendFax = 1016,
    PhoneBookBrowser = 1019,
    PhoneBookEditor = 1020,
    FaxViewer = 1021,
    Preferences = 1022,
    ModemReset = 1027,
    CoverEditor = 1029,
    CoverChooser = 1030,
    DeleteFax = 1031,
    TroubleshootingTips = 1032,
};
}

// "page.html#1009" for a context number, or an empty text for an unknown one.
QString HelpPageForContext(int context);

// Opens (or raises) the help window at the topic of a context number; an unknown number shows
// the contents. Help can be read, scrolled and closed while a modal dialog is open.
void ShowHelp(int context);

// Makes the help key (F1) of a window open help at the topic of a context number.
void InstallHelpKey(QWidget *window, int context);

class HelpWindow : public QWidget
{
    Q_OBJECT

public:
    explicit HelpWindow(QWidget *parent = nullptr);
    void showContext(int context);
    QString currentSource() const;

protected:
    bool event(QEvent *event) override;

private:
    void followModalWindow();

    QTextBrowser *m_browser;
};
