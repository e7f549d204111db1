#pragma once

#include "faxengine/components/faxstatusdisplay.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>

class QLabel;
class QProgressBar;
class QPushButton;

// The window that shows a fax session going: who is called, which files, the line's settings,
// the page under way with a progress bar, the elapsed time and the engine's status text. Cancel
// asks the session to stop; the session then ends through its finish event as any failure does.
class TFaxStatusForm : public QDialog
{
    Q_OBJECT

public:
    explicit TFaxStatusForm(QWidget *parent = nullptr);

    QLabel *PhoneNumber;
    QLabel *FaxFile;
    QLabel *CoverFile;
    QLabel *TotalPages;
    QLabel *DialAttempt;
    QLabel *RemoteID;
    QLabel *ConnectBPS;
    QLabel *Resolution;
    QLabel *Width;
    QLabel *ErrorControl;
    QLabel *CurrentPage;
    QLabel *PageLength;
    QLabel *BytesTransferred;
    QLabel *ElapsedTime;
    QLabel *StatusText;
    QProgressBar *PageProgress;
    QPushButton *CancelButton;

signals:
    void cancelClicked();

protected:
    // The window goes with its session, not with the Escape key or the close box.
    void reject() override;
};

// The ready-made status display: linked to a fax component, it shows TFaxStatusForm on the
// session's first report, refreshes it on every report and hides it after the last one.
class TVfFaxStatus : public TVfAbstractFaxStatus
{
    Q_OBJECT

public:
    explicit TVfFaxStatus(QObject *owner = nullptr);
    ~TVfFaxStatus() override;

    void UpdateDisplay(bool first, bool last) override;
    TFaxStatusForm *form() const { return m_form; }

protected:
    void CreateDisplay() override;
    void DestroyDisplay() override;
    void ApplyDisplaySettings() override;

private:
    void refresh();
    void CancelButtonClick();

    QPointer<TFaxStatusForm> m_form;
    QElapsedTimer m_elapsed;
    // The line's settings of this call are known (the engine keeps the last call's until the
    // far end has told its own).
    bool m_connected = false;
};
