#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// "Phone Book Editor": one phone book entry, a name of at most 35 and a fax number of at most
// 25 characters (the widths of the table's fields).
class TPhoneBookEditor : public QDialog
{
    Q_OBJECT

public:
    explicit TPhoneBookEditor(QWidget *parent = nullptr);

    QLineEdit *Name;
    QLineEdit *Number;
    QPushButton *OKButton;
    QPushButton *Cancelbutton;
    QPushButton *Helpbutton;
};
