#include "app/listpane.h"
#include "app/mainscreen.h"
#include "app/records/faxeditor.h"
#include "app/records/recordcommands.h"
#include "common/enteredit.h"
#include "common/folders.h"
#include "common/uihelpers.h"

#include <QCoreApplication>
#include <QFileInfo>

void ForwardButtonClick(TMainScreen &window)
{
    ListPane &received = *window.receivedList();
    const QString faxFile = received.currentValue(QStringLiteral("FAXFILE")).toString();
    if (faxFile.isEmpty())
        return;
    const QString source = ResolvePathCase(ReceiveFolder() + faxFile);
    if (!QFileInfo(source).isFile())
        return;
    const QString from = received.currentValue(QStringLiteral("FROM")).toString();
    if (!AskYesNoDefaultNo(QObject::tr("Forward the current fax to be sent?\n(from: %1)").arg(from),
                           QObject::tr("Forward")))
        return;

    TFaxEditor editor(&window);
    editor.setWindowTitle(QStringLiteral("Forward fax from: ") + from);
    editor.adjustSize();
    CentreForm(&editor);
    if (editor.exec() != QDialog::Accepted)
        return;
    const QString copy = NextSendFileName(QStringLiteral("FWD"));
    CopyFileBlocks(source, copy);
    window.outgoingList()->table()->append({
            { QStringLiteral("RECIPIENT"), editor.Recipient->text() },
            { QStringLiteral("SUBJECT"), editor.Subject->text() },
            { QStringLiteral("PHONE"), editor.FaxNumber->text() },
            { QStringLiteral("NOTES"), editor.Notes->text() },
            { QStringLiteral("CODES"), editor.Codes->text() },
            { QStringLiteral("FAXDOC"), QFileInfo(copy).fileName() },
    });
    window.showTab(TMainScreen::OutgoingTab);
    QCoreApplication::processEvents();
    window.FaxTableCloseAndOpen();
    window.SetButtons();
}
