#pragma once

#include <QDialog>

class QPushButton;
class TRadioGroup;

// "Delete Fax": what to delete of an outgoing fax that has both a cover and a body.
class TDeleteWhat : public QDialog
{
    Q_OBJECT

public:
    enum Choice : int { DeleteCover = 0, DeleteBody = 1, DeleteBoth = 2 };

    explicit TDeleteWhat(QWidget *parent = nullptr);

    TRadioGroup *WhatToDelete;
    QPushButton *OkButton;
    QPushButton *Cancelbutton;
    QPushButton *Helpbutton;
};
