#include "app/sendcommand.h"

#include "app/combinedfax.h"
#include "app/listpane.h"
#include "app/mainscreen.h"
#include "app/sendfaxform.h"
#include "common/runaside.h"
#include "common/settings.h"
#include "common/uihelpers.h"
#include "faxdoc/faxerrors.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>

namespace {
void (*g_watcher)(TSendFaxForm &) = nullptr;

// Removes the temporary file whatever way the command ends.
struct RemoveOnExit
{
    QString path;
    ~RemoveOnExit()
    {
        if (!path.isEmpty())
            QFile::remove(path);
    }
};

// The cursor and the status panel come back as they were, whatever way the command ends.
struct RestoreOnExit
{
    TMainScreen &window;
    ~RestoreOnExit()
    {
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        window.HideStatus();
    }
};
} // namespace

void SetSendFormWatcher(void (*watcher)(TSendFaxForm &form))
{
    g_watcher = watcher;
}

QString SendDescription(const QString &recipient, const QString &subject)
{
    QString description;
    if (!recipient.isEmpty())
        description = QStringLiteral("To: ") + recipient + QLatin1Char(' ');
    if (!subject.isEmpty())
        description += (description.isEmpty() ? QStringLiteral("Subject: ")
                                              : QStringLiteral(",   Subject: "))
                + subject;
    return description;
}

void SendButtonClick(TMainScreen &window)
{
    ListPane &list = *window.outgoingList();
    if (!list.hasCurrent()) {
        QApplication::beep();
        return;
    }
    const int record = list.currentRecord();
    RestoreOnExit restore{ window };
    window.ShowStatus(QObject::tr("Preparing fax files..."));
    QCoreApplication::processEvents();

    RemoveOnExit combined;
    const QString document = list.currentValue(QStringLiteral("FAXDOC")).toString();
    const QString cover = list.currentValue(QStringLiteral("FAXCOVER")).toString();
    try {
        // Long faxes take a while to rewrite: the window paints on meanwhile.
        RunAside([&] { combined.path = BuildCombinedFaxFile(document, cover); });
    } catch (const EFaxError &) {
        ShowInformation(QObject::tr("Error opening fax file"));
        return;
    }
    // Closed meanwhile: the file goes again, and nothing is sent.
    if (!window.isVisible())
        return;
    if (combined.path.isEmpty()) {
        ShowInformation(QObject::tr("Error - No fax file to send"));
        return;
    }
    const QString description =
            SendDescription(list.currentValue(QStringLiteral("RECIPIENT")).toString(),
                            list.currentValue(QStringLiteral("SUBJECT")).toString());

    window.ShowStatus(QObject::tr("Preparing Send Fax form..."));
    QCoreApplication::processEvents();
    QString result;
    QDateTime sentAt;
    {
        TSendFaxForm form(&window);
        form.FaxFileName = combined.path;
        form.CoverFileName.clear();
        form.setWindowTitle(QObject::tr("Send Fax: [") + description + QLatin1Char(']'));
        form.DialNumber = list.currentValue(QStringLiteral("PHONE")).toString();
        form.presetFromSettings();
        CentreForm(&form);
        window.HideStatus();
        if (g_watcher)
            g_watcher(form);
        form.exec();
        result = form.SendResult;
        sentAt = form.SentAt;
        // The window's edits are for this fax, unless the user asked to keep them.
        if (form.keepsSettings()) {
            form.readBackIntoSettings();
            WriteSettings();
        }
    }

    // A fax that went out is recorded as sent, with the time it went, whatever came after.
    QVariantMap values{ { QStringLiteral("LASTRESULT"), result } };
    if (sentAt.isValid()) {
        values.insert(QStringLiteral("DATESENT"), sentAt.date());
        values.insert(QStringLiteral("TIMESENT"), sentAt.time().toString(QStringLiteral("hh:mm")));
    }
    // The list follows the table by itself and keeps the fax current.
    if (!list.table()->update(record, values))
        ShowInformation(QObject::tr("The result could not be written to the fax list: ")
                        + list.table()->errorString());
}
