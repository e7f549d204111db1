#pragma once

#include "common/driverhandover.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QProcess;
class QPushButton;

// The fax printer driver's window, "Varnelion Printer Driver": who gets the fax (number, name,
// subject; "Phone Book" picks them with vnpick), a preview of the first page, and Send to
// Varnelion or Cancel. It only asks: the caller converts before and delivers after.
class TDriverWindow : public QDialog
{
    Q_OBJECT

public:
    explicit TDriverWindow(const QString &faxFile, int pages, QWidget *parent = nullptr);

    FaxDescriptor descriptor() const;
    void setDescriptor(const FaxDescriptor &descriptor);

    // The phone-number picker this window starts (vnpick beside this program).
    static QString PickerProgram();

private:
    void PhoneBookButtonClick();
    void pickerFinished(int exitCode);
    void SetButtons();

    QLineEdit *FaxNumber;
    QLineEdit *RecipientName;
    QLineEdit *Subject;
    QPushButton *PhoneBookButton;
    QPushButton *SendButton;
    QPushButton *CancelButton;
    QLabel *Preview;
    QLabel *Pages;
    QProcess *m_picker = nullptr;
};
