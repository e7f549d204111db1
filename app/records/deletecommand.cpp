/*
 * Deletes the fax that is current on the active tab, with the files its record names; an outgoing
 * fax can also lose just its cover or just its body. Both paths note the record number, ask the
 * user, and then act on that number rather than on whatever is current by then. The table is
 * changed first and the files are removed after it.
 */
#include "app/covers/covervaluesfile.h"
#include "app/listpane.h"
#include "app/mainscreen.h"
#include "app/receivemode.h"
#include "app/records/beep.h"
#include "app/records/deletewhat.h"
#include "app/records/recordcommands.h"
#include "common/folders.h"
#include "common/radiogroup.h"
#include "common/uihelpers.h"

#include <QFile>

namespace {

// Fax files that cannot be deleted are left alone; the record no longer names them.
void removeFile(const QString &path)
{
    // DeleteFromSend passes names it has turned to upper case, so the path goes through
    // ResolvePathCase before the file is removed.
    QFile::remove(ResolvePathCase(path));
}

// What to delete of the current outgoing fax: a choice of TDeleteWhat, or -1 for nothing.
int askWhatToDelete(TMainScreen &window, bool hasDocument, bool hasCover, const QString &subject)
{
    // The dialog is needed only when there are two parts to choose between. Otherwise a yes/no
    // question will do, and Yes gives DeleteBoth, which removes the whole record.
    if (hasDocument && hasCover) {
        TDeleteWhat dialog(&window);
        dialog.adjustSize();
        CentreForm(&dialog);
        return dialog.exec() == QDialog::Accepted ? dialog.WhatToDelete->itemIndex() : -1;
    }
    return AskYesNoDefaultNo(QObject::tr("Delete the current fax?\n(subject: \"%1\")").arg(subject),
                             QObject::tr("Delete"))
            ? TDeleteWhat::DeleteBoth
            : -1;
}

} // namespace

void DeleteButtonClick(TMainScreen &window)
{
    if (window.currentTab() == TMainScreen::IncomingTab)
        DeleteFromRec(window);
    else
        DeleteFromSend(window);
}

void DeleteFromSend(TMainScreen &window)
{
    ListPane &list = *window.outgoingList();
    if (!list.hasCurrent()) {
        CommandBeep();
        return;
    }
    const int record = list.currentRecord();
    // The file names are read before the question, because the update below clears the field that
    // holds them.
    const QString document = list.currentValue(QStringLiteral("FAXDOC")).toString().toUpper();
    const QString cover = list.currentValue(QStringLiteral("FAXCOVER")).toString().toUpper();
    const int choice = askWhatToDelete(window, !document.isEmpty(), !cover.isEmpty(),
                                       list.currentValue(QStringLiteral("SUBJECT")).toString());
    RecordTable *table = list.table();
    switch (choice) {
    // The record stays, with its body. The values file belongs to the cover and goes with it.
    case TDeleteWhat::DeleteCover:
        table->update(record, { { QStringLiteral("FAXCOVER"), QString() } });
        if (!cover.isEmpty()) {
            removeFile(SendFolder() + cover);
            removeFile(CoverValuesPath(SendFolder() + cover));
        }
        break;
    case TDeleteWhat::DeleteBody:
        table->update(record, { { QStringLiteral("FAXDOC"), QString() } });
        if (!document.isEmpty())
            removeFile(SendFolder() + document);
        break;
    case TDeleteWhat::DeleteBoth:
        table->markDeleted(record);
        if (!document.isEmpty())
            removeFile(SendFolder() + document);
        if (!cover.isEmpty()) {
            removeFile(SendFolder() + cover);
            removeFile(CoverValuesPath(SendFolder() + cover));
        }
        break;
    // The -1 of a refused question ends here, before the table or a file is touched.
    default:
        return;
    }
}

void DeleteFromRec(TMainScreen &window)
{
    ListPane &list = *window.receivedList();
    // Nothing is deleted from the received list while a fax is coming in.
    if (!list.hasCurrent() || window.receiveMode()->faxIncoming()) {
        CommandBeep();
        return;
    }
    const int record = list.currentRecord();
    const QString from = list.currentValue(QStringLiteral("FROM")).toString();
    if (AskYesNoDefaultNo(QObject::tr("Delete the current fax?\n(from: \"%1\")").arg(from),
                          QObject::tr("Delete"))) {
        // The file name is looked up by record number after the question, so it belongs to the
        // record being deleted even if another fax has become current.
        const QString faxFile =
                list.table()
                        ->value(list.table()->rowOfRecord(record), QStringLiteral("FAXFILE"))
                        .toString();
        list.table()->markDeleted(record);
        if (!faxFile.isEmpty())
            removeFile(ReceiveFolder() + faxFile);
    }
}
