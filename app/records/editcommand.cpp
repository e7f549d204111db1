/*
 * Edits the current fax in a dialog picked by the active tab and, for an outgoing fax, by whether
 * its record names a cover. The two editors here copy the fields into a dialog and write them back
 * in one update after Accept; Cancel leaves the table untouched.
 */
#include "app/covers/editaddquickfax.h"
#include "app/listpane.h"
#include "app/mainscreen.h"
#include "app/receivemode.h"
#include "app/records/beep.h"
#include "app/records/editreceivenotes.h"
#include "app/records/faxeditor.h"
#include "app/records/recordcommands.h"
#include "common/enteredit.h"
#include "common/uihelpers.h"

#include <QLabel>

namespace {

// The order pairs with the edits array in EditAPFFax, where both are walked by the same index up
// to 5. A new field needs a place in both and a higher count.
const char *const EditedFields[] = { "RECIPIENT", "SUBJECT", "PHONE", "NOTES", "CODES" };

} // namespace

void EditButtonClick(TMainScreen &window)
{
    if (window.currentTab() == TMainScreen::IncomingTab) {
        EditReceivedFax(window);
        return;
    }
    if (window.outgoingList()->currentValue(QStringLiteral("FAXCOVER")).toString().isEmpty())
        EditAPFFax(window);
    else
        EditAddQuickFax(window, false);
}

void EditAPFFax(TMainScreen &window)
{
    ListPane &list = *window.outgoingList();
    const int record = list.currentRecord();
    // A record number of 0 or less means there is no fax to edit.
    if (record <= 0) {
        CommandBeep();
        return;
    }
    TFaxEditor editor(&window);
    TEnterEdit *edits[] = { editor.Recipient, editor.Subject, editor.FaxNumber, editor.Notes,
                            editor.Codes };
    for (int i = 0; i < 5; ++i)
        edits[i]->setText(list.currentValue(QLatin1String(EditedFields[i])).toString());
    editor.adjustSize();
    CentreForm(&editor);
    if (editor.exec() == QDialog::Accepted) {
        // The five fields are written whether or not they were changed.
        QVariantMap values;
        for (int i = 0; i < 5; ++i)
            values.insert(QLatin1String(EditedFields[i]), edits[i]->text());
        list.table()->update(record, values);
    }
}

void EditReceivedFax(TMainScreen &window)
{
    ListPane &list = *window.receivedList();
    const int record = list.currentRecord();
    // Editing is refused while a fax is coming in, as deleting is.
    if (window.receiveMode()->faxIncoming() || record <= 0) {
        CommandBeep();
        return;
    }
    TEditReceiveNotes editor(&window);
    editor.Notes->setText(list.currentValue(QStringLiteral("NOTES")).toString());
    editor.Descript->setText(QStringLiteral("From: ")
                             + list.currentValue(QStringLiteral("FROM")).toString());
    editor.adjustSize();
    CentreForm(&editor);
    if (editor.exec() == QDialog::Accepted) {
        list.table()->update(record, { { QStringLiteral("NOTES"), editor.Notes->text() } });
    }
}
