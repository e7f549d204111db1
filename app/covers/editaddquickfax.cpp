/*
 * Creates or edits an outgoing fax that has a cover sheet. EditAddQuickFax fills the editor from
 * the current record and the values file beside its cover, or from defaults for a new fax, and
 * runs it. Once accepted, saveCover draws the page, stores the record and writes the values file,
 * in that order, so that a record is not stored before its page exists. Both functions return the
 * record number, or 0 when nothing was stored.
 */
#include "editaddquickfax.h"

#include "app/covers/createeditquickfax.h"
#include "app/covers/covervaluesfile.h"
#include "app/listpane.h"
#include "app/mainscreen.h"
#include "app/records/beep.h"
#include "common/enteredit.h"
#include "common/folders.h"
#include "common/settings.h"
#include "common/uihelpers.h"
#include "faxdoc/cover/coverbuilder.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTime>

#include <exception>

namespace {

// Used for a new fax, and for an old one whose values file is absent, unreadable or names no
// template.
const QString DefaultTemplate = QStringLiteral("vn0001.fct");

TCoverValues coverValues(const TCreateEditQuickFax &editor)
{
    const QLocale locale;
    TCoverValues values;
    // Date and time are those of the saving, so a cover edited later carries the new date, not its
    // first one.
    values.Date = locale.toString(QDate::currentDate(), QLocale::LongFormat);
    values.Time = locale.toString(QTime::currentTime(), QLocale::ShortFormat);
    values.Regarding = editor.Regarding->text();
    values.Recipient = editor.Recipient->text();
    values.RecipientFax = editor.RecipientFax->text();
    const TProgramSettings &s = ProgramSettings;
    values.SenderName = s.UserName;
    values.SenderCompany = s.Company;
    values.SenderFax = s.StationId;
    values.SenderVoice = s.VoiceNumber;
    editor.takeFlags(&values);
    return values;
}

// Writes the cover page, the record and the values file. Returns the record (the new one for a
// new fax), or 0 (with the reason shown) when the page or the record cannot be written; nothing
// is left half-done then.
int saveCover(TMainScreen &window, const TCreateEditQuickFax &editor, bool newFax, int record,
              const QString &existingCover)
{
    const TCoverValues values = coverValues(editor);
    const QStringList message = editor.messageLines();
    // existingCover is empty for a new fax and also for a record that had no cover; both get a
    // fresh name. Otherwise the page is written again under the name the record already holds.
    const QString cover =
            existingCover.isEmpty() ? NextSendFileName(QStringLiteral("COV")) : existingCover;
    try {
        MakeCoverFax(cover, ResolvePathCase(CoversFolder() + editor.templateName()), values,
                     message);
    } catch (const std::exception &error) {
        ShowInformation(QObject::tr("The cover sheet could not be written to %1:\n%2\n\nCheck "
                                    "that the SEND folder can be written to and save again.")
                                .arg(QDir::toNativeSeparators(cover),
                                     QString::fromLocal8Bit(error.what())));
        // Only a file that this call started is removed. An existing cover still belongs to its
        // record.
        if (existingCover.isEmpty())
            QFile::remove(cover);
        return 0;
    }

    const QVariantMap fields{
        { QStringLiteral("RECIPIENT"), editor.Recipient->text() },
        { QStringLiteral("SUBJECT"), editor.Regarding->text() },
        { QStringLiteral("PHONE"), editor.RecipientFax->text() },
        { QStringLiteral("NOTES"), editor.Notes->text() },
        { QStringLiteral("CODES"), editor.Codes->text() },
        { QStringLiteral("FAXCOVER"), QFileInfo(cover).fileName() },
    };
    RecordTable *table = window.outgoingList()->table();
    int stored = 0;
    if (table)
        stored = newFax ? table->append(fields) : (table->update(record, fields) ? record : 0);
    if (stored == 0) {
        ShowInformation(QObject::tr("The fax could not be stored in the list of outgoing faxes:\n"
                                    "%1")
                                .arg(table ? table->errorString() : QString()));
        if (existingCover.isEmpty())
            QFile::remove(cover);
        return 0;
    }

    CoverValuesFile file{ editor.templateName(), FlagText(values), message };
    // Comes last because the fax is complete without it. A failure is shown, but the record number
    // is still returned.
    if (!WriteCoverValuesFile(CoverValuesPath(cover), file))
        ShowInformation(QObject::tr("The cover sheet was saved, but its values could not be "
                                    "kept beside it in %1.\nEditing it later starts from the "
                                    "default template.")
                                .arg(QDir::toNativeSeparators(CoverValuesPath(cover))));
    return stored;
}

} // namespace

int EditAddQuickFax(TMainScreen &window, bool newFax)
{
    ListPane &outgoing = *window.outgoingList();
    const int record = newFax ? 0 : outgoing.currentRecord();
    // Editing needs a current record; without one there is only a beep.
    if (!newFax && record <= 0) {
        CommandBeep();
        return 0;
    }

    TCreateEditQuickFax editor(&window);
    // An empty flag text clears all five flags in ApplyFlagText, so these defaults need no special
    // case below.
    CoverValuesFile stored{ DefaultTemplate, QString(), QStringList() };
    QString existingCover;
    if (!newFax) {
        const QString coverName = outgoing.currentValue(QStringLiteral("FAXCOVER")).toString();
        if (!coverName.isEmpty()) {
            existingCover = ResolvePathCase(SendFolder() + coverName);
            // Read into a separate object, so that a failed read leaves the defaults in stored.
            CoverValuesFile read;
            if (ReadCoverValuesFile(CoverValuesPath(existingCover), &read)) {
                if (read.templateName.isEmpty())
                    read.templateName = DefaultTemplate;
                stored = read;
            }
        }
    }
    TCoverValues flags;
    ApplyFlagText(stored.flags, &flags);
    editor.setFlags(flags);
    editor.setTemplateName(stored.templateName);
    editor.setMessageLines(stored.messageLines);
    // These five texts come from the record; the values file holds only the template, the flags
    // and the message.
    if (!newFax) {
        editor.Recipient->setText(outgoing.currentValue(QStringLiteral("RECIPIENT")).toString());
        editor.RecipientFax->setText(outgoing.currentValue(QStringLiteral("PHONE")).toString());
        editor.Regarding->setText(outgoing.currentValue(QStringLiteral("SUBJECT")).toString());
        editor.Notes->setText(outgoing.currentValue(QStringLiteral("NOTES")).toString());
        editor.Codes->setText(outgoing.currentValue(QStringLiteral("CODES")).toString());
    }
    editor.adjustSize();
    CentreForm(&editor);

    // Cancelling ends here, before any file or record has been touched.
    if (editor.exec() != QDialog::Accepted)
        return 0;
    // The closed dialog still exists as a local object, so its fields can be read while saving.
    return saveCover(window, editor, newFax, record, existingCover);
}
