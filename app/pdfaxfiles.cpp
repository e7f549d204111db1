// The main window's side of the hand-over from fax printer drivers: VNPD.INI, and the take-over
// of printed faxes (NAME.APF + NAME.VFD in the SEND folder) as new outgoing faxes.
#include "app/listpane.h"
#include "app/mainscreen.h"
#include "common/driverhandover.h"
#include "common/folders.h"
#include "common/recordtable.h"
#include "common/uihelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Width of the outgoing table's FAXDOC field.
constexpr int FaxDocWidth = 12;

QString withExtension(const QString &path, const QString &extension)
{
    const QFileInfo info(path);
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('.') + extension;
}

} // namespace

void TMainScreen::WriteDriverIni()
{
    const DriverLocation location{ QDir(SendFolder()).absolutePath() + QLatin1Char('/'),
                                   QCoreApplication::applicationFilePath() };
    QString error;
    if (!WriteDriverLocation(location, &error))
        ShowInformation(tr("Unable to write %1:\n%2\nPrinting to the fax printer will not "
                           "reach this program until the file can be written.")
                                .arg(DriverIniPath(), error));
}

bool TMainScreen::ProcessExtraPDFaxFiles()
{
    const QDir send(SendFolder());
    const QStringList descriptors =
            send.entryList({ QLatin1String("*.") + FaxDescriptorExtension },
                           QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QString &name : descriptors)
        ProcessPDFaxFile(
                ResolvePathCase(withExtension(send.filePath(name), QStringLiteral("APF"))));
    if (descriptors.isEmpty())
        return false;
    FaxTableCloseAndOpen();
    return true;
}

void TMainScreen::ProcessPDFaxFile(const QString &faxPath)
{
    QString fax = faxPath;
    // A descriptor whose fax file is not there (yet) waits for a later activation.
    if (!QFileInfo(fax).isFile())
        return;
    RecordTable *table = m_outgoing->table();
    if (!table)
        return;
    const QString descriptorPath = ResolvePathCase(withExtension(fax, FaxDescriptorExtension));
    const FaxDescriptor descriptor = ReadFaxDescriptor(descriptorPath);

    // The record names the fax file in 12 characters; a longer name is given a free one first,
    // so that the record never points at a file that does not exist.
    if (QFileInfo(fax).fileName().size() > FaxDocWidth) {
        const QString shorter = NextSendFileName(QStringLiteral("PRN"));
        if (!QFile::rename(fax, shorter))
            return;
        fax = shorter;
    }

    const int record = table->append({
            { QStringLiteral("FAXDOC"), QFileInfo(fax).fileName() },
            { QStringLiteral("RECIPIENT"), descriptor.recipient.left(RecipientWidth) },
            { QStringLiteral("SUBJECT"), descriptor.subject.left(SubjectWidth) },
            { QStringLiteral("PHONE"), descriptor.number.left(FaxNumberWidth) },
    });
    // A record that could not be written leaves the descriptor for a later activation.
    if (record == 0)
        return;
    QFile::remove(descriptorPath);
    showMadeFax(record);
}
