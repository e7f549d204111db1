#include "receivemode.h"

#include "common/uihelpers.h"

#include <QAction>
#include <QApplication>

ReceiveMode::ReceiveMode(QAction *receiveAction, QObject *parent)
    : QObject(parent), m_receiveAction(receiveAction)
{ }

void ReceiveMode::setOn(bool on)
{
    m_on = on;
    emit changed();
}

void ReceiveMode::setFaxIncoming(bool incoming)
{
    m_faxIncoming = incoming;
    emit changed();
}

bool ReceiveMode::mayClose()
{
    return !m_faxIncoming
            || AskYesNo(tr("You are recieving a fax. Close the program?"), tr("ALERT!"));
}

void ReceiveMode::end()
{
    if (!m_on)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QCoreApplication::processEvents();
    m_on = false;
    m_faxIncoming = false;
    QApplication::restoreOverrideCursor();
    m_receiveAction->setIconText(tr("Receive"));
    m_receiveAction->setToolTip(tr("Start receiving faxes"));
}
