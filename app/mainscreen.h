#pragma once

#include <QMainWindow>

// The main window of VN.
class TMainScreen : public QMainWindow
{
    Q_OBJECT

public:
    explicit TMainScreen(QWidget *parent = nullptr);

public slots:
    // A later start of the program asked this one to come to the front.
    void wakeUp();
};
