#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The About box: product logo, version and the platform the program runs on.
class TSplashform : public QDialog
{
    Q_OBJECT

public:
    explicit TSplashform(QWidget *parent = nullptr);

    QLabel *Image1;
    QLabel *Label4; // version
    QLabel *Label3216; // platform line
    QPushButton *Okbutton;
};

// "64-bit version for Linux, Qt 6.4": word size, operating system and Qt of the running program.
QString PlatformLine();
// The product logo, drawn at the given size.
QPixmap ProductLogo(int size);
