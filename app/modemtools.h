#pragma once

#include "app/modemport.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class TRadioGroup;
class TVfComPort;
class TVfCustomAbstractFax;
class TVfSendFax;

// The modem tools: Find Modem, Check Fax Class and Modem Reset. Every wait for the modem runs in
// the port's thread (the fax engine's); the dialogs show what they are doing meanwhile and can
// be closed only when it is over.

// A serial device a USB modem shows up as, with its stable name under /dev/serial/by-id.
struct SerialCandidate
{
    QString device; // /dev/ttyACM0
    QString byIdName; // usb-Maker_Modem_1234-if00, or empty
};
// The /dev/ttyACM* and /dev/ttyUSB* devices of the machine.
QList<SerialCandidate> UsbSerialDevices();
// Where Find Modem takes the USB devices from (UsbSerialDevices unless set; tests give their own).
void SetUsbSerialDeviceSource(std::function<QList<SerialCandidate>()> source);

// Writes "AT&F" and waits up to 36 ticks for "OK" (letter case ignored) without running the event
// loop. Runs in the port's thread; false on any failure.
bool ResetModemToFactory(TVfComPort &port);

class TFindModemForm : public QDialog
{
    Q_OBJECT

public:
    // `preferredCom` is the port the calling window has chosen: a modem found only on a USB
    // device is offered as that port.
    TFindModemForm(TVfComPort &port, int preferredCom, QWidget *parent = nullptr);

    // Port number of the first modem found, or -1; known once the scan has ended.
    int Found = -1;
    bool scanning() const { return m_scanning; }

    QLabel *Label[6];
    QLabel *Label7;
    QPushButton *OkButton;

signals:
    void scanEnded();

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    void FormActivate();
    void testPort(int index);
    void testExtraDevice(int index);
    void endScan();
    void offerMapping(const SerialCandidate &candidate);

    TVfComPort &m_port;
    int m_preferredCom;
    bool m_started = false;
    bool m_scanning = false;
    bool m_inUseSeen = false;
    QList<SerialCandidate> m_extra;
    QList<QLabel *> m_extraLabels;
    int m_extraFound = -1;
    QVBoxLayout *m_portColumn;
};

class TCheckFaxClassForm : public QDialog
{
    Q_OBJECT

public:
    TCheckFaxClassForm(TVfComPort &port, TVfSendFax &fax, int comNumber, QWidget *parent = nullptr);

    // -1 none, 0 Class 1, 1 Class 2, 2 Class 2.0; and its name.
    int Recommended = -1;
    QString RecommendedName;
    bool checking() const { return m_checking; }

    QLabel *Label1;
    QLabel *Label2;
    QLabel *Label3;
    QLabel *Status;
    QPushButton *OkButton;

signals:
    void checkEnded();

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    void CheckTheFaxClasses();
    void DetermineFaxClassSupport();
    void classesFound(int classes);
    void showUnknown();
    void endCheck();

    TVfComPort &m_port;
    TVfSendFax &m_fax;
    int m_comNumber;
    bool m_started = false;
    bool m_checking = false;
};

class TResetModemForm : public QDialog
{
    Q_OBJECT

public:
    explicit TResetModemForm(QWidget *parent = nullptr);
    ~TResetModemForm() override;

    TRadioGroup *ComPort;
    QLineEdit *ResetString;
    QLineEdit *ResetAfterString;
    QPushButton *Button1;
    QPushButton *Button2;
    QPushButton *Button3;
    QPushButton *Button4;
    QLabel *Status;
    QPushButton *ExplorerButton1;
    QPushButton *OkButton;

    bool sending() const { return m_sending; }
    bool hasPort() const { return bool(m_port); }
    // The port the dialog opens; created on first use.
    TVfComPort &port();

    void Button3Click();
    void Button4Click();

signals:
    void sendEnded();

protected:
    void reject() override;

private:
    void sendNow(QLineEdit *edit);

    ModemPort m_port;
    bool m_sending = false;
};

// Runs Modem Reset over the settings read afresh and stores its two strings however it closes.
void ShowModemResetDialog(QWidget *parent);

// What the calling windows (Preferences, the send window) do around the dialogs: run Find Modem
// on their port and offer the port found; run Check Fax Class and offer the class recommended.
void FindModemFor(QWidget *parent, TVfComPort &port, TRadioGroup *comPort);
void CheckFaxClassFor(QWidget *parent, TVfComPort &port, TVfSendFax &fax, TRadioGroup *faxClass,
                      int comNumber);

// Puts the three tools into Preferences.
void InstallModemTools();
