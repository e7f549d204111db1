#pragma once

#include "app/modemport.h"

#include <QDateTime>
#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TRadioGroup;
class TVfCustomAbstractFax;
class TVfFaxStatus;
class TVfSendFax;

// "Send Fax": the modem and dialling settings for one fax, Send Fax Now, and the outcome in
// SendResult. The port is opened for an attempt and closed when it ends; what the modem is
// waited for happens in the fax engine's thread, so the window stays alive throughout.
class TSendFaxForm : public QDialog
{
    Q_OBJECT

public:
    explicit TSendFaxForm(QWidget *parent = nullptr);
    ~TSendFaxForm() override;

    // Set by the caller.
    QString FaxFileName;
    QString CoverFileName;
    QString DialNumber;
    // "Cancelled" until an attempt ends, then that attempt's outcome ("Sent" or the error text);
    // once an attempt has sent the fax it stays "Sent", whatever a later attempt does.
    QString SendResult;
    // When an attempt sent the fax (invalid while none has).
    QDateTime SentAt;
    QString HeaderText;
    bool Sending = false;
    bool FirstShow = true;

    // Fills the controls from ProgramSettings, and copies them back (numbers that do not read
    // as numbers keep the setting they had). The edits are for this fax only unless the user
    // asks to keep them (keepsSettings).
    void presetFromSettings();
    void readBackIntoSettings() const;
    bool keepsSettings() const;

    // The header line for an attempt made at `now`, from the name and station edits.
    QString BuildHeader(const QDateTime &now) const;
    void ResetTracing();

    void SendFaxButtonClick();
    void CloseButtonClick();
    void FindModemButtonClick();
    void CheckFaxClassButtonClick();
    void ExplorerButton2Click();

    TVfComPort *port() const { return VfComPort1.get(); }
    TVfSendFax *sendFax() const { return VfSendFax1; }
    TVfFaxStatus *statusDisplay() const { return VfFaxStatus1; }

    TRadioGroup *ComPort;
    TRadioGroup *sfFaxClass;
    TRadioGroup *sfToneOrPulse;
    QLineEdit *sfusername;
    QLineEdit *sfStationID;
    QLineEdit *sfDialPrefix;
    QLineEdit *sfPhoneNumber;
    QLineEdit *sfModemInit;
    QLineEdit *sfDialAttempts;
    QLineEdit *sfRetryWait;
    QLineEdit *sfTimeOut;
    QComboBox *TransferRate;
    QCheckBox *CheckBlindDial;
    QCheckBox *CheckIgnoreBusy;
    QCheckBox *KeepSettings;
    QLabel *status;
    QPushButton *SendFaxButton;
    QPushButton *Helpbutton;
    QPushButton *ExplorerButton1; // Problems??
    QPushButton *FindModemButton;
    QPushButton *CheckFaxClassButton;
    QPushButton *ExplorerButton2; // Modem Reset
    QPushButton *CloseButton;

signals:
    // An attempt has ended and SendResult holds its outcome (the port is closed).
    void attemptEnded();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void FormActivate();
    void showStatus(const QString &text);
    void hideStatus();
    void portOpened(bool opened, const QString &message);
    void startTransmit();
    void VfSendFax1FaxFinish(TVfCustomAbstractFax *cp, int errorCode);
    // Closes the port and writes the trace and log out, then runs `done` here.
    void closePort(std::function<void()> done);
    void endAttempt();
    // After a success Close is the default and Send Fax Now is off: Enter held past the box of
    // the outcome must not call the number again.
    void offerCloseAfterSuccess();
    void setToolsEnabled(bool on);

    ModemPort VfComPort1;
    TVfFaxStatus *VfFaxStatus1;
    TVfSendFax *VfSendFax1;
    // The session reported a finished transmission (the only proof that the fax went out).
    bool m_transmitDone = false;
};
