/*
 * Makes a new outgoing fax from a received one by copying its file and appending a record that
 * names the copy. Every early return comes before the copy, so a refused or cancelled forward
 * leaves no file and no record behind.
 */
#include "app/listpane.h"
#include "app/mainscreen.h"
#include "app/records/faxeditor.h"
#include "app/records/recordcommands.h"
#include "common/enteredit.h"
#include "common/folders.h"
#include "common/uihelpers.h"

#include <QFileInfo>

int ForwardButtonClick(TMainScreen &window)
{
    ListPane &received = *window.receivedList();
    const QString faxFile = received.currentValue(QStringLiteral("FAXFILE")).toString();
    if (faxFile.isEmpty())
        return 0;
    const QString source = ResolvePathCase(ReceiveFolder() + faxFile);
    // A record can outlive its file, so this is checked before the user is asked anything.
    if (!QFileInfo(source).isFile())
        return 0;
    const QString from = received.currentValue(QStringLiteral("FROM")).toString();
    if (!AskYesNoDefaultNo(QObject::tr("Forward the current fax to be sent?\n(from: %1)").arg(from),
                           QObject::tr("Forward")))
        return 0;

    TFaxEditor editor(&window);
    editor.setWindowTitle(QStringLiteral("Forward fax from: ") + from);
    editor.adjustSize();
    CentreForm(&editor);
    if (editor.exec() != QDialog::Accepted)
        return 0;
    const QString copy = NextSendFileName(QStringLiteral("FWD"));
    CopyFileBlocks(source, copy);
    // FAXDOC gets the bare file name without its folder, because readers such as DeleteFromSend
    // put SendFolder() in front.
    return window.outgoingList()->table()->append({
            { QStringLiteral("RECIPIENT"), editor.Recipient->text() },
            { QStringLiteral("SUBJECT"), editor.Subject->text() },
            { QStringLiteral("PHONE"), editor.FaxNumber->text() },
            { QStringLiteral("NOTES"), editor.Notes->text() },
            { QStringLiteral("CODES"), editor.Codes->text() },
            { QStringLiteral("FAXDOC"), QFileInfo(copy).fileName() },
    });
}
