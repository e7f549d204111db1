/*
 * Builds the temporary fax files of the home folder and clears away leftovers. Each builder claims
 * an empty file under a new name, fills it from its source and hands the name to the caller. Until
 * then a FileGuard owns the file, so an exception on the way removes what was claimed.
 */
#include "combinedfax.h"

#include "common/folders.h"
#include "faxdoc/faxerrors.h"
#include "faxdoc/pagefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace {

std::string localName(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// Claims the next free FAXnnnnn.APF of the home folder by creating it empty.
QString claimWorkFile()
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = NextWorkFileName(QStringLiteral("FAX"));
        QFile file(name);
        // NewOnly makes the open fail when the name was taken after NextWorkFileName chose it; the
        // next round asks again. A folder that cannot be written to fails each round and ends in
        // the exception.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return name;
    }
    throw EInOutError(FaxError::AccessDenied);
}

// Removes the file when the guard goes out of scope, unless released.
class FileGuard
{
public:
    explicit FileGuard(QString name) : m_name(std::move(name)) { }
    ~FileGuard()
    {
        if (!m_name.isEmpty())
            QFile::remove(m_name);
    }
    // Leaves the guard's name empty, so its destructor removes nothing and the caller owns the
    // file.
    QString release() { return std::exchange(m_name, QString()); }
    const QString &name() const { return m_name; }

private:
    QString m_name;
};

QString existingSendFile(const QString &relativeName)
{
    if (relativeName.isEmpty())
        return {};
    const QString path = ResolvePathCase(SendFolder() + relativeName);
    return QFileInfo::exists(path) ? path : QString();
}

} // namespace

QString BuildCombinedFaxFile(const QString &faxDoc, const QString &faxCover)
{
    const QString document = existingSendFile(faxDoc);
    const QString cover = existingSendFile(faxCover);

    // An empty name claims nothing and also tells the steps below that there is no document.
    FileGuard documentCopy(document.isEmpty() ? QString() : claimWorkFile());
    if (!document.isEmpty()) {
        if (!NormalizeFaxFile(localName(document), localName(documentCopy.name())))
            throw EFaxBadFormat(FaxError::FaxBadFormat);
    }

    FileGuard coverCopy(cover.isEmpty() ? QString() : claimWorkFile());
    if (!cover.isEmpty() && !CopyFileBlocks(cover, coverCopy.name()))
        throw EInOutError(FaxError::DiskWrite);

    if (!coverCopy.name().isEmpty() && !documentCopy.name().isEmpty()) {
        // The document's pages now follow the cover in one file. Only that file is released; the
        // document's own work file goes with its guard.
        AppendFaxFile(localName(coverCopy.name()), localName(documentCopy.name()));
        return coverCopy.release();
    }
    if (!coverCopy.name().isEmpty())
        return coverCopy.release();
    // With neither source this name is empty, which is the answer for nothing to send.
    return documentCopy.release();
}

QString BuildNormalizedFaxFile(const QString &sourceFile)
{
    if (!QFileInfo::exists(sourceFile))
        return {};
    FileGuard copy(claimWorkFile());
    if (!NormalizeFaxFile(localName(sourceFile), localName(copy.name())))
        throw EFaxBadFormat(FaxError::FaxBadFormat);
    return copy.release();
}

void RemoveStaleWorkFiles()
{
    const QDir home(HomeFolder());
    // The name filter ignores case; the five characters must be digits, as NextWorkFileName
    // makes them.
    for (const QString &name : home.entryList({ QStringLiteral("FAX?????.APF") }, QDir::Files)) {
        // Skips "FAX": FAX00012.APF gives 00012 and is removed, FAXCOVER.APF gives COVER and
        // stays.
        const QStringView number = QStringView(name).mid(3, 5);
        if (std::all_of(number.begin(), number.end(), [](QChar c) { return c.isDigit(); }))
            QFile::remove(home.filePath(name));
    }
}
