#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// "Received Fax Notes": the user's note on a received fax.
class TEditReceiveNotes : public QDialog
{
    Q_OBJECT

public:
    explicit TEditReceiveNotes(QWidget *parent = nullptr);

    QLabel *Descript;
    QLineEdit *Notes;
    QPushButton *AcceptButton;
    QPushButton *Cancelbutton;
};
