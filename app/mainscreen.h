#pragma once

#include "common/recordtable.h"

#include <QMainWindow>

#include <memory>

class RecordListModel;
class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QStackedWidget;
class QTabBar;
class QTableView;
class QToolButton;

// The main window of VN: the outgoing and the received faxes on two tabs, the commands on a
// tool bar and in the menus, enabled according to the current record and to receive mode.
class TMainScreen : public QMainWindow
{
    Q_OBJECT

public:
    // Messages the window posts to itself; they run as queued calls.
    enum Message : int {
        CloseProgramMessage = 0x42A,   // a table could not be opened
        FaxReceivedMessage = 0x42B,    // play the sound of a received fax
    };

    explicit TMainScreen(QWidget *parent = nullptr);
    ~TMainScreen() override;

    // Recomputes the enabling of every command; called after every command that changes
    // records or modes.
    void SetButtons();
    void SetArchiveCaptions();
    // Closes and reopens the outgoing table keeping the current record and the filter, after
    // records were added by other paths.
    void FaxTableCloseAndOpen();
    // The outgoing list's column order (name.gco) and widths (name.gcs) in HomeFolder.
    void SaveGridOrders(const QString &name);
    void LoadGridOrders(const QString &name);
    void PostMessage(int message);

    // Status panel under the tab strip, shown only while a long operation reports progress.
    void ShowStatus(const QString &text);
    void HideStatus();

    RecordTable *faxTable() const { return FaxTable.get(); }
    RecordTable *recTable() const { return RecTable.get(); }
    RecordListModel *faxModel() const { return FaxModel; }
    RecordListModel *recModel() const { return RecModel; }
    // Row of the current record of a list, or -1 when the list has none.
    int currentFaxRow() const;
    int currentRecRow() const;

    bool FirstActivation = true;
    bool ReceiveModeOn = false;
    bool FaxIncoming = false;
    int LastReceiveError = 0;
    int PagesReceived = 0;

    // Tool bar
    QToolButton *Newbutton;
    QToolButton *AddCoverButton;
    QToolButton *EditButton;
    QToolButton *CloneButton;
    QToolButton *ForwardButton;
    QToolButton *DeleteButton;
    QToolButton *Archivebutton;
    QToolButton *OrderButton;
    QToolButton *SendButton;
    QToolButton *ReceiveButton;
    QToolButton *ButtonviewPrint;
    QToolButton *Exitbutton;

    // Lists
    QStackedWidget *Notebook1;
    QTableView *FaxGrid;
    QTableView *RecFaxGrid;
    QTabBar *TabSet1;
    QLabel *Status;

    // Menus
    QAction *mnuNew;
    QAction *mnuAddCover;
    QAction *mnuEdit;
    QAction *mnuClone;
    QAction *mnuDelete;
    QAction *mnuArchive;
    QAction *mnuForward;
    QAction *mnuShowArchived;
    QAction *mnuSend;
    QAction *mnuReceive;
    QAction *mnuViewPrint;
    QAction *mnuModemReset;
    QAction *mnuPhoneBook;
    QAction *mnuRebuildIndexes;
    QAction *mnuPreferences;
    QAction *mnuExit;
    QAction *mnuContents;
    QAction *mnuAbout;
    QAction *mnuTroubleshooting;
    QAction *mnuShowHints;
    QMenu *FaxSortMenu;
    QMenu *RecSortMenu;
    QAction *mnuSortDateSent;
    QAction *mnuSortSubject;
    QAction *mnuSortRecipient;
    QAction *mnuSortDateReceived;
    QAction *mnuSortFrom;

public slots:
    // A later start of the program asked this one to come to the front.
    void wakeUp();

    void TabSet1Click(int index);
    void mnuShowArchivedClick();
    void mnuShowHintsClick();
    void mnuPhoneBookClick();
    void mnuRebuildIndexesClick();
    void mnuPreferencesClick();
    void About1Click();

    // Commands whose work lives with the record commands, sending, receiving and viewing.
    void NewbuttonClick();
    void AddCoverButtonClick();
    void EditButtonClick();
    void CloneButtonClick();
    void ForwardButtonClick();
    void DeleteButtonClick();
    void ArchivebuttonClick();
    void SendButtonClick();
    void ReceiveButtonClick();
    void ButtonviewPrintClick();
    void mnuModemResetClick();

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();
    void FormActivate();
    void firstActivation();
    void handleMessage(int message);
    bool closeQuery();
    void closeTables();

    void buildToolBar();
    void buildLists();
    void buildMenus();
    QTableView *makeGrid(RecordListModel *model);

    void setFaxOrder(const QString &tag, QAction *tick);
    void setRecOrder(const QString &tag, QAction *tick);
    // Reloads a list after its table changed, keeping the record that was current.
    void reloadKeepingRecord(QTableView *grid, RecordListModel *model);
    void goToRecord(QTableView *grid, RecordListModel *model, int recordNumber);
    void goToFirst(QTableView *grid);
    void FaxDataChange();
    bool currentFaxHasNoCover() const;

    // Taken over by the printer-driver hand-over: returns how many documents were taken.
    int ProcessExtraPDFaxFiles();
    void WriteHandOverFile();

    std::unique_ptr<RecordTable> FaxTable;
    std::unique_ptr<RecordTable> RecTable;
    RecordListModel *FaxModel;
    RecordListModel *RecModel;
    bool m_closed = false;
    bool m_firstShow = true;
};
