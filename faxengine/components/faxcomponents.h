#pragma once

#include "faxdoc/faxerrors.h"
#include "faxengine/faxclass.h"
#include "faxengine/vfcomport.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <atomic>
#include <memory>

class TVfAbstractFaxStatus;
class TVfFaxLog;
struct FaxSession;
struct TransmitData;
struct ReceiveData;
class FaxComponentBridge;

// A component error raised by a direct call (FaxError::NoComPort, OutputBufferTooSmall):
// carries the code and its text.
class EFaxComponentError : public EFaxError
{
public:
    using EFaxError::EFaxError;
};

// What the component last heard of its session. The engine runs in its own thread; every report
// it sends carries a copy of the session's fields, so the component answers its run-time members
// without touching the engine's records.
struct FaxSessionSnapshot
{
    QString remoteId;
    QString faxFile;
    QString phoneNumber;
    QString coverFile;
    int progress = 0;
    int error = 0;
    int bps = 0;
    bool fine = false;
    bool wide = false;
    bool ecm = false;
    bool twoDim = false;
    int hangupCode = 0;
    int currentPage = 0;
    int documentPages = 0;
    int coverPages = 0;
    bool coverNow = false;
    qint64 pageBytesDone = 0;
    qint64 pageLength = 0;
    int outputQueued = 0;
    int attemptCount = 0;
    int faxClass = 0;
    bool busy = false;
    QString portError; // the port's own words once its line went away
};

// Base of the send and receive components: the engine records, the links to a serial port, a
// status display and a history log, the common properties and the events.
//
// The component lives in the user-interface thread; its serial port lives in the engine thread
// (the port's thread), where the session runs. Reports come back as queued calls in the order the
// engine sent them. The next-fax, accept and file-name questions wait for the user-interface
// thread while the port reads on: during a call as long as T.30 lets the far end wait, between
// faxes much longer. A question left unanswered ends the call with an error, never as a "no".
//
// The events are signals, emitted in the component's thread; CP is the component. The linked
// status display and history log are served first, then the event goes out. The questions
// (OnFaxNext, OnFaxAccept, OnFaxName) pass their answers by reference, so their handlers must
// be connected directly (a receiver in the component's thread, or none).
class TVfCustomAbstractFax : public QObject
{
    Q_OBJECT
public:
    enum Direction { dirSend = 1, dirReceive = 2 };

    ~TVfCustomAbstractFax() override;

    Direction direction() const { return m_direction; }
    bool IsSender() const { return m_direction == dirSend; }

    // ---- Published properties
    int InitBaud() const { return m_initBaud; }
    // Stores the rate; with an open port the port switches to it in the engine thread, without
    // waiting here, and InitBaudSet follows.
    void SetInitBaud(int baud);
    int NormalBaud() const { return m_normalBaud; }
    void SetNormalBaud(int baud) { m_normalBaud = baud; }
    TFaxClass FaxClass() const { return m_faxClass; }
    void SetFaxClass(TFaxClass faxClass) { m_faxClass = faxClass; }
    QString ModemInit() const { return m_modemInit; }
    // At most 40 characters, upper case; a text not starting with "A" gets "AT" in front.
    void SetModemInit(const QString &text);
    QString StationID() const { return m_stationId; }
    void SetStationID(const QString &id) { m_stationId = id.left(20); }
    TVfComPort *ComPort() const { return m_comPort; }
    // Links a serial port and sets it to 8N1, 19200 baud, buffers of 8192 bytes, RTS/CTS.
    void SetComPort(TVfComPort *port);
    TVfAbstractFaxStatus *StatusDisplay() const;
    void SetStatusDisplay(TVfAbstractFaxStatus *display);
    TVfFaxLog *FaxLog() const;
    void SetFaxLog(TVfFaxLog *log);
    QString FaxFile() const { return m_faxFile; }
    void SetFaxFile(const QString &file) { m_faxFile = file.left(255); }
    bool AbortNoConnect() const { return m_abortNoConnect; }
    void SetAbortNoConnect(bool on) { m_abortNoConnect = on; }
    bool ExitOnError() const { return m_exitOnError; }
    void SetExitOnError(bool on) { m_exitOnError = on; }
    bool SoftwareFlow() const { return m_softwareFlow; }
    void SetSoftwareFlow(bool on) { m_softwareFlow = on; }
    int StatusInterval() const { return m_statusInterval; }
    void SetStatusInterval(int seconds) { m_statusInterval = qBound(0, seconds, 65535); }
    int DesiredBPS() const { return m_desiredBps; }
    void SetDesiredBPS(int bps) { m_desiredBps = qBound(0, bps, 65535); }
    bool DesiredECM() const { return m_desiredEcm == '1'; }
    void SetDesiredECM(bool on) { m_desiredEcm = on ? '1' : '0'; }
    // Two-dimensional (MR) page coding, offered when receiving and used when sending to a far
    // end that takes it (on by default). Off keeps both directions MH, for a far end that claims
    // MR and gets it wrong.
    bool TwoDimCoding() const { return m_twoDimCoding; }
    void SetTwoDimCoding(bool on) { m_twoDimCoding = on; }
    QString FaxFileExt() const { return m_faxFileExt; }
    void SetFaxFileExt(const QString &ext) { m_faxFileExt = ext.left(255); }

    // ---- Run-time members
    // The classes the modem offers: while a session runs, the set found last; otherwise the
    // modem is asked (AT+FCLASS=?, no reset). Raises EFaxComponentError for a missing port.
    // This waits for the modem (about 10 s on a silent one): windows use
    // RequestOfferedFaxClasses instead.
    TFaxClassSet OfferedFaxClasses();
    // The same question without waiting: OfferedFaxClassesFound follows with the set (empty when
    // the modem did not answer). While a session runs the set found last comes back at once (as
    // a queued signal as well). Raises EFaxComponentError for a missing port.
    void RequestOfferedFaxClasses();
    QString RemoteID() const { return m_snapshot.remoteId; }
    int ProgressCode() const { return m_snapshot.progress; }
    int LastError() const { return m_snapshot.error; }
    int SessionBPS() const { return m_snapshot.bps; }
    bool SessionResolution() const { return m_snapshot.fine; }
    bool SessionWidth() const { return m_snapshot.wide; }
    bool SessionECM() const { return m_snapshot.ecm; }
    // The pages of the session go (or came) two-dimensionally coded.
    bool SessionTwoDim() const { return m_snapshot.twoDim; }
    int HangUpReportCode() const { return m_snapshot.hangupCode; }
    // The last hang-up report of a Class 2 or 2.0 call and what it means ("+FHS:11, no fax
    // machine answered ..."), empty without one, or for a normal end (code 0).
    QString HangUpReportText() const;
    // The port's own words once the device under it went away (a USB modem unplugged); empty
    // while the line works. SessionErrorText (faxengine/portwords.h) shows it for PortIoError.
    QString PortError() const { return m_snapshot.portError; }
    int CurrentPage() const;
    int TotalPages() const;
    qint64 BytesTransferred() const;
    qint64 PageLength() const;
    static QString StatusText(int code);
    // The status text of the session's progress; a hang-up report comes with what it means.
    QString ProgressText() const;
    // True from the start of a session until its finish event.
    bool Busy() const { return m_busy; }
    // Asks the running session to stop (FaxStatus::UserAbort, FaxError::CancelRequested);
    // nothing when idle.
    void RequestCancel();

signals:
    // A status report: First on the first report of a session, Last on its last one.
    void OnFaxStatus(TVfCustomAbstractFax *cp, bool first, bool last);
    // A log code (FaxLog) of the session, after the history log has written its entry.
    void OnFaxLog(TVfCustomAbstractFax *cp, TFaxLogCode logCode);
    // Every error the session reports, at once; also a history file that cannot be written.
    void OnFaxError(TVfCustomAbstractFax *cp, int errorCode);
    // The session has ended; the code is the last error reported during it, 0 when none was.
    void OnFaxFinish(TVfCustomAbstractFax *cp, int errorCode);
    // The answer to RequestOfferedFaxClasses.
    void OfferedFaxClassesFound(TVfCustomAbstractFax *cp, TFaxClassSet classes);
    // The port runs at the rate SetInitBaud gave; normalBaud is the rate it came from.
    void InitBaudSet(TVfCustomAbstractFax *cp, int normalBaud);

protected:
    TVfCustomAbstractFax(Direction direction, QObject *owner);

    virtual void DoStatus(bool first, bool last);
    virtual void DoLog(TFaxLogCode code);
    virtual void DoError(int code);
    virtual void DoFinish(int code);

    // Checks the port (raising EFaxComponentError) and starts the session in the engine thread.
    int BeginSession();
    // Copies the properties into the engine records before a start (engine thread).
    virtual void ApplySettings(FaxSession &session);
    virtual void StartupRoutine(FaxSession &session) = 0;
    virtual void StateMachine(FaxSession &session, int message, int handle) = 0;
    virtual void ResetDirectionRecord() = 0;
    // The direction's start-up routine and state machine as the session keeps them: bound to the
    // direction record, not to the component, so that a session stopped as the component goes
    // can run its error state to the end without it.
    virtual std::function<void(FaxSession &)> SessionStartup() = 0;
    virtual std::function<void(FaxSession &, int, int)> SessionMachine() = 0;
    virtual std::shared_ptr<void> DirectionRecord() = 0;

    FaxSession &session() { return *m_session; }
    const FaxSessionSnapshot &snapshot() const { return m_snapshot; }
    void setSnapshot(const FaxSessionSnapshot &snapshot) { m_snapshot = snapshot; }
    // Stops a running session without waiting for it (it winds down in the engine thread); the
    // direction's destructor calls it.
    void StopSession();
    // For the destructors: waits (at most 35 s) until a session stopped by StopSession has let go
    // of the port, which its owner may destroy right after this component.
    void WaitForStoppedSession();
    // Runs work in the port's thread and waits for it.
    void RunInEngineThread(const std::function<void()> &work);

    // Raises EFaxComponentError when no port is linked or its output buffer is too small.
    void CheckPort() const;

private:
    friend class FaxComponentBridge;
    void LinkFromOwner();
    void ApplyPortSettings();
    bool eventFilter(QObject *watched, QEvent *event) override;

    Direction m_direction;
    std::shared_ptr<FaxSession> m_session;
    std::shared_ptr<FaxComponentBridge> m_bridge;
    QPointer<TVfComPort> m_comPort;
    QPointer<TVfAbstractFaxStatus> m_statusDisplay;
    QPointer<TVfFaxLog> m_faxLog;
    FaxSessionSnapshot m_snapshot;
    TFaxClassSet m_offeredClasses;
    // Queries of the modem queued in the engine thread and not answered yet.
    int m_queriesPending = 0;
    // Set in the engine thread once the last stopped session has finished.
    std::shared_ptr<std::atomic<bool>> m_stoppedSessionEnded;
    bool m_busy = false;

    int m_initBaud = 0;
    int m_normalBaud = 0;
    TFaxClass m_faxClass = fcDetect;
    QString m_modemInit;
    QString m_stationId;
    QString m_faxFile;
    bool m_abortNoConnect = false;
    bool m_exitOnError = false;
    bool m_softwareFlow = false;
    int m_statusInterval = 1;
    int m_desiredBps = 9600;
    char m_desiredEcm = '0';
    bool m_twoDimCoding = true;
    QString m_faxFileExt = QStringLiteral("APF");

protected:
    // Whether the next-fax answer has been given since BeginTransmit (send only).
    bool m_nextFaxGiven = false;
};

using TVfAbstractFax = TVfCustomAbstractFax;

// Sends the faxes it is given: its own PhoneNumber, FaxFile and CoverFile once per start, or
// one fax after another from OnFaxNext.
class TVfCustomSendFax : public TVfCustomAbstractFax
{
    Q_OBJECT
public:
    explicit TVfCustomSendFax(QObject *owner = nullptr);
    ~TVfCustomSendFax() override;

    bool BlindDial() const { return m_blindDial; }
    void SetBlindDial(bool on) { m_blindDial = on; }
    bool DetectBusy() const { return m_detectBusy; }
    void SetDetectBusy(bool on) { m_detectBusy = on; }
    bool ToneDial() const { return m_toneDial; }
    void SetToneDial(bool on) { m_toneDial = on; }
    QString DialPrefix() const { return m_dialPrefix; }
    void SetDialPrefix(const QString &prefix) { m_dialPrefix = prefix.left(40); }
    // Seconds, kept in ticks of 55 ms.
    int DialWait() const;
    void SetDialWait(int seconds);
    int DialAttempts() const { return m_dialAttempts; }
    void SetDialAttempts(int attempts) { m_dialAttempts = qBound(0, attempts, 65535); }
    int DialRetryWait() const;
    void SetDialRetryWait(int seconds);
    int MaxSendCount() const { return m_maxSendCount; }
    void SetMaxSendCount(int count) { m_maxSendCount = qBound(1, count, 65535); }
    int BufferMinimum() const { return m_bufferMinimum; }
    void SetBufferMinimum(int bytes) { m_bufferMinimum = qBound(0, bytes, 65535); }
    QString HeaderLine() const { return m_headerLine; }
    void SetHeaderLine(const QString &text) { m_headerLine = text.left(255); }
    QString CoverFile() const { return m_coverFile; }
    void SetCoverFile(const QString &file) { m_coverFile = file.left(255); }
    QString PhoneNumber() const { return m_phoneNumber; }
    void SetPhoneNumber(const QString &number) { m_phoneNumber = number.left(255); }
    bool SafeMode() const { return m_safeMode; }
    void SetSafeMode(bool on) { m_safeMode = on; }
    QString HeaderSender() const { return m_headerSender; }
    void SetHeaderSender(const QString &text) { m_headerSender = text.left(255); }
    QString HeaderRecipient() const { return m_headerRecipient; }
    void SetHeaderRecipient(const QString &text) { m_headerRecipient = text.left(255); }
    QString HeaderTitle() const { return m_headerTitle; }
    void SetHeaderTitle(const QString &text) { m_headerTitle = text.left(255); }
    // The dial attempt in progress (attempt count + 1).
    int DialAttempt() const { return snapshot().attemptCount + 1; }

    // Starts sending. Returns 0; errors of the start arrive as OnFaxError and OnFaxFinish.
    // Raises EFaxComponentError when no port is linked or its output buffer is below 8192.
    int BeginTransmit();

signals:
    // Asked for every fax when connected: the handler fills in the next fax, and an empty phone
    // number ends the session. Without a handler the component sends its own fax once per start.
    void OnFaxNext(TVfCustomAbstractFax *cp, QString &phoneNumber, QString &faxFile,
                   QString &coverFile);

protected:
    virtual bool DoNextFax(QString &phoneNumber, QString &faxFile, QString &coverFile);
    void ApplySettings(FaxSession &session) override;
    void StartupRoutine(FaxSession &session) override;
    void StateMachine(FaxSession &session, int message, int handle) override;
    void ResetDirectionRecord() override;
    std::function<void(FaxSession &)> SessionStartup() override;
    std::function<void(FaxSession &, int, int)> SessionMachine() override;
    std::shared_ptr<void> DirectionRecord() override;

private:
    friend class FaxComponentBridge;
    std::shared_ptr<TransmitData> m_transmit;
    bool m_blindDial = false;
    bool m_detectBusy = true;
    bool m_toneDial = true;
    QString m_dialPrefix;
    int m_dialWaitTicks;
    int m_dialAttempts = 3;
    int m_dialRetryWaitTicks;
    int m_maxSendCount = 50;
    int m_bufferMinimum = 1000;
    QString m_headerLine;
    QString m_coverFile;
    QString m_phoneNumber;
    bool m_safeMode = true;
    QString m_headerSender;
    QString m_headerRecipient;
    QString m_headerTitle;
};

class TVfSendFax : public TVfCustomSendFax
{
    Q_OBJECT
public:
    using TVfCustomSendFax::TVfCustomSendFax;
};

// Answers calls and stores the received faxes as APF files.
class TVfCustomReceiveFax : public TVfCustomAbstractFax
{
    Q_OBJECT
public:
    explicit TVfCustomReceiveFax(QObject *owner = nullptr);
    ~TVfCustomReceiveFax() override;

    int AnswerOnRing() const { return m_answerOnRing; }
    void SetAnswerOnRing(int rings) { m_answerOnRing = qBound(0, rings, 65535); }
    bool FaxAndData() const { return m_faxAndData == '1'; }
    void SetFaxAndData(bool on) { m_faxAndData = on ? '1' : '0'; }
    bool OneFax() const { return m_oneFax; }
    void SetOneFax(bool on) { m_oneFax = on; }
    bool ConstantStatus() const { return m_constantStatus; }
    void SetConstantStatus(bool on) { m_constantStatus = on; }
    QString DestinationDir() const { return m_destinationDir; }
    void SetDestinationDir(const QString &dir) { m_destinationDir = dir.left(255); }
    // 1 counter names (FAX0001.APF), 2 month-day names (MMDD0001.APF).
    int NamingMode() const { return m_namingMode; }
    void SetNamingMode(int mode) { m_namingMode = mode; }

    // Starts receive mode. Returns 0; errors of the start arrive as OnFaxError and OnFaxFinish.
    int BeginReceive();

signals:
    // Whether to take the fax of the caller (RemoteID); it comes in as true.
    void OnFaxAccept(TVfCustomAbstractFax *cp, bool &accept);
    // The file for the fax; it comes in as the component's own next name.
    void OnFaxName(TVfCustomAbstractFax *cp, QString &name);

protected:
    virtual void DoAccept(bool &accept);
    // `name` comes in as the engine's own next name for the file.
    virtual void DoName(QString &name);
    void DoLog(TFaxLogCode code) override;
    void ApplySettings(FaxSession &session) override;
    void StartupRoutine(FaxSession &session) override;
    void StateMachine(FaxSession &session, int message, int handle) override;
    void ResetDirectionRecord() override;
    std::function<void(FaxSession &)> SessionStartup() override;
    std::function<void(FaxSession &, int, int)> SessionMachine() override;
    std::shared_ptr<void> DirectionRecord() override;

private:
    friend class FaxComponentBridge;
    std::shared_ptr<ReceiveData> m_receive;
    int m_answerOnRing = 1;
    char m_faxAndData = '0';
    bool m_oneFax = false;
    bool m_constantStatus = false;
    QString m_destinationDir;
    int m_namingMode = 1;
};

class TVfReceiveFax : public TVfCustomReceiveFax
{
    Q_OBJECT
public:
    using TVfCustomReceiveFax::TVfCustomReceiveFax;
};
