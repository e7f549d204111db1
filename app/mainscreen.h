#pragma once

#include <QKeySequence>
#include <QMainWindow>

class ActivationWatch;
class ListPane;
class QAction;
class QLabel;
class QStackedWidget;
class QTabBar;
class QToolBar;
class ReceiveMode;

// The main window of VN: the outgoing and the received faxes on two tabs, the commands as
// actions shared by the tool bar and the menus, enabled according to the current record and to
// receive mode.
class TMainScreen : public QMainWindow
{
    Q_OBJECT

public:
    // Messages the window posts to itself; they run as queued calls.
    enum Message : int {
        CloseProgramMessage = 0x42A, // a table could not be opened
        FaxReceivedMessage = 0x42B, // play the sound of a received fax
    };

    explicit TMainScreen(QWidget *parent = nullptr);
    ~TMainScreen() override;

    // Derives the enabling of every command from the lists, the tab and receive mode; runs
    // whenever one of them changes.
    void SetButtons();
    void SetArchiveCaptions();
    // Closes and reopens the outgoing table keeping the current record, the order and the
    // filter, after records were added by other paths.
    void FaxTableCloseAndOpen();
    // The outgoing list's column order (name.gco) and widths (name.gcs) in HomeFolder.
    void SaveGridOrders(const QString &name);
    void LoadGridOrders(const QString &name);
    void PostMessage(int message);

    // Hand-over from fax printer drivers: VNPD.INI names the SEND folder and this program; every
    // fax file with a descriptor beside it becomes a new outgoing fax (true when a descriptor
    // was found).
    void WriteDriverIni();
    bool ProcessExtraPDFaxFiles();
    void ProcessPDFaxFile(const QString &faxPath);

    // Status panel under the tab strip, shown only while a long operation reports progress.
    void ShowStatus(const QString &text);
    void HideStatus();
    bool isStatusShown() const;

    // True while the received faxes are on screen, false for the outgoing ones.
    bool receivedTabShown() const;

    // The tabs of the two lists; the record commands act on the list of the active one.
    enum Tab : int { OutgoingTab = 0, IncomingTab = 1 };
    int currentTab() const;
    // Shows a tab as a click on it would.
    void showTab(int tab);

    ListPane *outgoingList() const { return m_outgoing; }
    ListPane *receivedList() const { return m_received; }
    ReceiveMode *receiveMode() const { return m_receiveMode; }
    // True once the start-up steps of the first activation have run.
    bool isStarted() const { return !m_firstActivation; }

public slots:
    // A later start of the program asked this one to come to the front.
    void wakeUp();
    // Brings the window to the front with the received list showing this record.
    void showReceivedFax(int recordNumber);

signals:
    // The user came back to the window or to the program (after the first activation); once
    // per return, however many parts of the system report it.
    void activated();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QAction *addCommand(const QString &name, const QString &menuText, const QString &buttonText,
                        const char *iconName, const QString &hint, QKeySequence key = {});
    void buildCommands();
    void buildToolBar();
    void buildLists();
    void buildMenus();
    void wireCommands();

    void FormCreate();
    void firstActivation();
    void FormActivate();
    void TabSet1Click(int index);
    // A command made this outgoing fax (0: none): it becomes the current one, on its tab.
    void showMadeFax(int recordNumber);
    bool currentFaxHasNoCover() const;
    void handleMessage(int message);
    bool closeQuery();

    ListPane *m_outgoing;
    ListPane *m_received;
    ReceiveMode *m_receiveMode;
    ActivationWatch *m_activation;

    QToolBar *ToolBar;
    QStackedWidget *Notebook1;
    QTabBar *TabSet1;
    QLabel *Status;

    // Commands: each one action, in the tool bar and in the menus alike.
    QAction *mnuNew;
    QAction *mnuAddCover;
    QAction *mnuEdit;
    QAction *mnuClone;
    QAction *mnuForward;
    QAction *mnuDelete;
    QAction *mnuArchive;
    QAction *actSort; // tool bar only: opens the sort menu of the list shown
    QAction *mnuSend;
    QAction *mnuReceive;
    QAction *mnuViewPrint;
    QAction *mnuExit;
    // The place of Clone and Forward in the tool bar; one of them shows, by tab.
    QAction *cloneSlot;
    QAction *forwardSlot;
    // Menu entries only.
    QAction *mnuShowArchived;
    QAction *mnuModemReset;
    QAction *mnuPhoneBook;
    QAction *mnuRebuildIndexes;
    QAction *mnuPreferences;
    QAction *mnuContents;
    QAction *mnuAbout;
    QAction *mnuTroubleshooting;
    QAction *mnuShowHints;

    bool m_firstActivation = true;
    bool m_firstShow = true;
    bool m_closed = false;
    bool m_closeAfterReceiveMode = false;
};
