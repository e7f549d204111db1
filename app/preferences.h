#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QCheckBox;
class QPushButton;
class TRadioGroup;

// "Preferences": the sender's details, the modem's port and class, dialling, the transfer rate,
// the ring to answer on and the sound played when a fax arrives.
class TPreferences : public QDialog
{
    Q_OBJECT

public:
    explicit TPreferences(QWidget *parent = nullptr);

    // Set by the opener when no serial port was ever chosen: the dialog then says once what
    // to fill in.
    bool FirstRun = false;

    // Only the sender, dialling and modem details (the cover editor's Change Sender Info): the
    // speed, the sound, the ring to answer on, ignoring busy and the time-out are left out of
    // the preset and the read-back, and their controls are disabled.
    bool SenderInfoOnly = false;

    // Fills the controls from ProgramSettings, and reads them back into it.
    void presetFromSettings();
    // False (with the reason shown and the field focused) when a number box holds no number or
    // a sender field holds a letter faxes cannot carry; ProgramSettings is then unchanged.
    bool readBackIntoSettings();

    // The file dialog of the Choose button; tests answer it themselves. It receives the folder
    // to start in and the file to preselect (empty for none) and returns the chosen file or an
    // empty text.
    std::function<QString(const QString &folder, const QString &preselect)> chooseWaveFile;

    // The modem tools hook in here; their buttons show only when a tool is installed.
    struct ModemTools
    {
        std::function<void(TPreferences &)> findModem;
        std::function<void(TPreferences &)> checkFaxClass;
        std::function<void(TPreferences &)> modemReset;
    };
    static void SetModemTools(const ModemTools &tools);

    TRadioGroup *ComPort;
    TRadioGroup *FaxClass;
    TRadioGroup *ToneOrPulse;
    TRadioGroup *AnswerOnRing;
    QCheckBox *CheckBlindDial;
    QCheckBox *CheckIgnoreBusy;
    QLineEdit *Name;
    QLineEdit *Company;
    QLineEdit *FaxNumber;
    QLineEdit *Voicenumber;
    QLineEdit *DialPrefix;
    QLineEdit *ModemInit;
    QLineEdit *DialAttempts;
    QLineEdit *RetryWait;
    QLineEdit *TimeOut;
    QComboBox *TransferRate;
    QLineEdit *WaveFileEdit;
    QPushButton *SelectWavButton;
    QPushButton *BitBtn2; // Play Now
    QPushButton *BitBtn1; // None
    QPushButton *Helpbutton;
    QPushButton *FindModemButton;
    QPushButton *CheckFaxClassButton;
    QPushButton *ExplorerButton2; // Modem Reset
    QPushButton *OkButton;
    QPushButton *Cancelbutton;
    QLabel *status;

    void AcceptbuttonClick();
    void SelectWavButtonClick();
    void BitBtn2Click();
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormActivate();
    bool readWholeNumber(QLineEdit *edit, const QString &label, int *value);
    bool readFaxText(QLineEdit *edit, const QString &label);
};

// Runs Preferences over the settings in memory and writes VN.INI when it is accepted. The
// first-run message shows when firstRun is set. Returns whether it was accepted.
bool ExecutePreferences(QWidget *parent, bool firstRun);
// Runs Preferences for the sender details only (SenderInfoOnly) and writes VN.INI when it is
// accepted. Returns whether it was accepted.
bool ExecuteSenderInfo(QWidget *parent);
