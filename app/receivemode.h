#pragma once

#include <QObject>
#include <QString>

class ArrivalNotice;
class ListPane;
class QAction;
class TMainScreen;
class TVfComPort;
class TVfCustomAbstractFax;
class TVfReceiveFax;

// The status line of receive mode: the engine's status text and, once the caller's
// identification is known, " [ from <id> page <n>]". A text with "ABORT" in it (a cancelled
// session) shows as an empty line.
QString ReceiveStatusLine(int progressCode, const QString &remoteId, int page);

// Receive mode of the main window: the receive component and its serial port, made with the
// window; the Receive command that switches the mode on and off; the status line; a record in the
// received table for every fax that arrives, with its sound and, when the window is out of sight,
// a desktop notice.
//
// Nothing here waits for the modem: the reset strings go out in the engine's thread, and
// switching off waits for the engine's finish report while the window keeps running, with the
// Receive command disabled and the status line saying that receive mode is ending.
class ReceiveMode : public QObject
{
    Q_OBJECT

public:
    ReceiveMode(TMainScreen *window, QAction *receiveAction, ListPane *received);
    ~ReceiveMode() override;

    // ReceiveModeOn: from the Receive command until receive mode has ended.
    bool isOn() const { return m_on; }
    // FaxIncoming: a call has been accepted and its fax is arriving right now.
    bool faxIncoming() const { return m_faxIncoming; }
    // Receive mode is being switched on or off (the Receive command waits meanwhile).
    bool isSwitching() const { return m_phase == Phase::Starting || m_phase == Phase::Stopping; }

    // The flags and captions alone, without a session (tests, screenshots).
    void setOn(bool on);
    void setFaxIncoming(bool incoming);

    // The Receive command: switches receive mode on or off.
    void ReceiveButtonClick();

    // Before the program closes: while a fax is arriving, the user decides.
    bool mayClose();
    // Ends receive mode for the program's close. True when it is off now; otherwise stopped()
    // follows once the engine has let go of the modem.
    bool end();

    TVfReceiveFax *component() const { return VfReceiveFax1; }
    // The window's serial port; it lives in the engine's thread.
    TVfComPort *port() const { return VfComPort1; }
    ArrivalNotice *notice() const { return m_notice; }

signals:
    // The mode or a fax's arrival changed what the window offers.
    void changed();
    // Receive mode has ended (after end() or the Receive command, or when the session stopped).
    void stopped();

private:
    enum class Phase { Off, Starting, On, Stopping };

    void start();
    void beginReceive();
    void failStart();
    void stop();
    void afterCancel();
    void closePortAndEnd();
    void switchedOff();
    void showCaptions(bool on);
    void setWaitCursor(bool on);
    void showFailure(const QString &text);

    void VfReceiveFax1FaxAccept(TVfCustomAbstractFax *cp, bool &accept);
    void VfReceiveFax1FaxError(TVfCustomAbstractFax *cp, int code);
    void VfReceiveFax1FaxLog(TVfCustomAbstractFax *cp, int code);
    void VfReceiveFax1FaxStatus(TVfCustomAbstractFax *cp, bool first, bool last);
    void VfReceiveFax1FaxFinish(TVfCustomAbstractFax *cp, int code);
    void UpdateValues();
    void faxReceived();
    void faxFailed();
    // A record in the received list for a fax file; notes say how the call went.
    void addReceivedRecord(const QString &file, int pages, const QString &notes);
    struct ReceivedPages
    {
        int all = 0;
        int whole = 0; // all but a page the call broke off inside
    };
    static ReceivedPages PagesInFile(const QString &file);

    TMainScreen *m_window;
    QAction *m_receiveAction;
    ListPane *m_received;
    ArrivalNotice *m_notice;
    TVfComPort *VfComPort1;
    TVfReceiveFax *VfReceiveFax1;

    Phase m_phase = Phase::Off;
    bool m_on = false;
    bool m_faxIncoming = false;
    bool m_waitCursor = false;
    // The program's close came while receive mode was starting.
    bool m_endWanted = false;
    int LastReceiveError = 0;
    int PagesReceived = 0;
};
