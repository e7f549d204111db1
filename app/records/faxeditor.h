#pragma once

#include <QDialog>

class QPushButton;
class TEnterEdit;

// "Fax Information Editor": recipient, number, subject and the user's own notes and codes of an
// outgoing fax, each limited to its field's width.
class TFaxEditor : public QDialog
{
    Q_OBJECT

public:
    explicit TFaxEditor(QWidget *parent = nullptr);

    TEnterEdit *Recipient;
    TEnterEdit *FaxNumber;
    TEnterEdit *Subject;
    TEnterEdit *Notes;
    TEnterEdit *Codes;
    QPushButton *PhonebookButton;
    QPushButton *Helpbutton;
    QPushButton *AcceptButton;
    QPushButton *Cancelbutton;

    // Accept closes the editor only with a fax number to dial; else it says so and waits there.
    void AcceptButtonClick();
    void PhonebookButtonClick();
};
