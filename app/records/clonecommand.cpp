/*
 * Copies an outgoing fax into a new record of the same table. CloneButtonClick asks the user and
 * reads the current record; CloneAPFFax copies the files under new names and appends a record that
 * points to the copies, so both faxes can be changed or deleted separately. The result is the
 * number from append(), or 0 when there was nothing to clone or the user declined.
 */
#include "app/listpane.h"
#include "app/mainscreen.h"
#include "app/covers/covervaluesfile.h"
#include "app/records/beep.h"
#include "app/records/recordcommands.h"
#include "common/folders.h"
#include "common/uihelpers.h"

#include <QFileInfo>

namespace {

constexpr int SubjectWidth = 50;

} // namespace

int CloneButtonClick(TMainScreen &window)
{
    ListPane &list = *window.outgoingList();
    if (!list.hasCurrent()) {
        CommandBeep();
        return 0;
    }
    auto value = [&list](const char *field) {
        return list.currentValue(QLatin1String(field)).toString();
    };
    const QString subject = value("SUBJECT");
    if (!AskYesNoDefaultNo(QObject::tr("Clone the current fax?\n(subject: \"%1\")").arg(subject),
                           QObject::tr("Clone")))
        return 0;
    const QString document = value("FAXDOC");
    const QString cover = value("FAXCOVER");
    if (document.isEmpty() && cover.isEmpty())
        return 0;
    // The table holds bare file names, hence the SendFolder() prefix. An empty name stays empty,
    // since the folder alone would look like a path to a file.
    return CloneAPFFax(window, document.isEmpty() ? QString() : SendFolder() + document,
                       cover.isEmpty() ? QString() : SendFolder() + cover, value("PHONE"),
                       value("RECIPIENT"), subject);
}

int CloneAPFFax(TMainScreen &window, const QString &documentPath, const QString &coverPath,
                const QString &phone, const QString &recipient, const QString &subject)
{
    // The subject is cut after the prefix is added: "[clone]" takes 7 of the 50 characters, so at
    // most the first 43 of the old subject remain.
    QVariantMap fields{
        { QStringLiteral("RECIPIENT"), recipient },
        { QStringLiteral("SUBJECT"), (QStringLiteral("[clone]") + subject).left(SubjectWidth) },
        { QStringLiteral("PHONE"), phone },
    };
    const QString document = ResolvePathCase(documentPath);
    // A document that is not on disk only leaves FAXDOC out; the record is still appended.
    if (!documentPath.isEmpty() && QFileInfo(document).isFile()) {
        const QString copy = NextSendFileName(QStringLiteral("FAX"));
        CopyFileBlocks(document, copy);
        fields.insert(QStringLiteral("FAXDOC"), QFileInfo(copy).fileName());
    }
    const QString cover = ResolvePathCase(coverPath);
    if (!coverPath.isEmpty() && QFileInfo(cover).isFile()) {
        // Without its values the copy could not be edited again: the clone goes without it.
        const QString values = CoverValuesPath(cover);
        if (QFileInfo(values).isFile()) {
            const QString copy = NextSendFileName(QStringLiteral("COV"));
            CopyFileBlocks(cover, copy);
            CopyFileBlocks(values, CoverValuesPath(copy));
            fields.insert(QStringLiteral("FAXCOVER"), QFileInfo(copy).fileName());
        }
    }
    return window.outgoingList()->table()->append(fields);
}
