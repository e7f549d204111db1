/*
 * Checks, before a send, that the current outgoing fax has a number to dial.
 */
#include "app/listpane.h"
#include "app/mainscreen.h"
#include "app/records/recordcommands.h"
#include "common/uihelpers.h"

bool CurrentFaxHasNumber(TMainScreen &window)
{
    ListPane &list = *window.outgoingList();
    // With no current fax the answer is true, which leaves that case to SendButtonClick and its
    // beep.
    if (!list.hasCurrent()
        || !list.currentValue(QStringLiteral("PHONE")).toString().trimmed().isEmpty())
        return true;
    ShowInformation(QObject::tr("This fax has no fax number to dial.\nUse Edit to enter the "
                                "recipient's fax number, then send it."));
    return false;
}
