/*
 * Flips the ARCHIVED flag of the current record in the list that belongs to the open tab, after a
 * question that defaults to No. It beeps and changes nothing when the list has no current record
 * or, on the incoming tab, while a fax is arriving.
 */
#include "app/listpane.h"
#include "app/mainscreen.h"
#include "app/receivemode.h"
#include "app/records/beep.h"
#include "app/records/recordcommands.h"
#include "common/uihelpers.h"

void ArchivebuttonClick(TMainScreen &window)
{
    const bool incoming = window.currentTab() == TMainScreen::IncomingTab;
    ListPane &list = incoming ? *window.receivedList() : *window.outgoingList();
    if (!list.hasCurrent() || (incoming && window.receiveMode()->faxIncoming())) {
        CommandBeep();
        return;
    }
    // Number and state are read before the question, because events run while it is open and an
    // arriving fax can move the current record; the update still goes to the record asked about.
    const int record = list.currentRecord();
    const bool archived = list.currentIsArchived();
    QString question = archived ? QObject::tr("UnArchive the current fax?")
                                : QObject::tr("Archive the current fax?");
    question += QLatin1Char('\n');
    if (incoming) {
        const QString from = list.currentValue(QStringLiteral("FROM")).toString();
        if (!from.isEmpty())
            question += QObject::tr("(from: %1)").arg(from);
    } else {
        const QString subject = list.currentValue(QStringLiteral("SUBJECT")).toString();
        question += subject.isEmpty() ? QObject::tr("(no subject)")
                                      : QObject::tr("(subject: %1)").arg(subject);
    }
    if (AskYesNoDefaultNo(question, QObject::tr("Archive"))) {
        // A record that cannot be changed stays as it was; there is nothing to tell.
        list.table()->update(record, { { QStringLiteral("ARCHIVED"), !archived } });
    }
}
