#pragma once

#include <QObject>

class QAction;

// Receive mode as the main window sees it: whether it runs, whether a fax is arriving right
// now, and how it ends when the program closes. The window's enabling follows changed().
class ReceiveMode : public QObject
{
    Q_OBJECT

public:
    // The Receive command, whose caption tells whether receive mode runs.
    ReceiveMode(QAction *receiveAction, QObject *parent);

    bool isOn() const { return m_on; }
    // An incoming call has been accepted and a fax is being received right now.
    bool faxIncoming() const { return m_faxIncoming; }
    void setOn(bool on);
    void setFaxIncoming(bool incoming);

    // Before the program closes: while a fax is arriving, the user decides.
    bool mayClose();
    // Ends receive mode for the program's close.
    void end();

signals:
    void changed();

private:
    QAction *m_receiveAction;
    bool m_on = false;
    bool m_faxIncoming = false;
};
