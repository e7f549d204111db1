/*
 * Decides where the program's files live and offers the file helpers that go with it. The folder
 * functions build on HomeFolder, which takes the override if one is set and otherwise a choice
 * made once per process. ResolvePathCase underlies the rest: the search for free names, the
 * creation of folders and the copying of files go through it, so that names differing only in case
 * on disk count as the same. Failures come back as false or an empty text, except in ForceFolder,
 * which drops them.
 */
#include "folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Returns a reference to the one stored override, which SetHomeFolderOverride assigns through and
// HomeFolder reads. Empty means that no override is set.
QString &homeOverride()
{
    static QString folder;
    return folder;
}

QString withSlash(QString path)
{
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

bool isWritableFolder(const QString &folder)
{
    const QFileInfo info(folder);
    return info.isDir() && info.isWritable();
}

// Nothing is created or reserved here: until the caller creates the file, the next call returns
// the same name. With prefix "FAX" and FAX00000.APF present in any case, the result is
// FAX00001.APF.
QString nextFreeName(const QString &folder, const QString &prefix)
{
    constexpr int LastNumber = 99999;
    for (int n = 0; n < LastNumber; ++n) {
        const QString name =
                folder + prefix + QStringLiteral("%1.APF").arg(n, 5, 10, QLatin1Char('0'));
        if (!QFileInfo::exists(ResolvePathCase(name)))
            return name;
    }
    return folder + prefix + QStringLiteral("%1.APF").arg(LastNumber);
}

} // namespace

QString InstalledDataFolder()
{
    // applicationDirPath needs the application object. For a program in /usr/bin the path below
    // becomes /usr/share/varnelion.
    if (!QCoreApplication::instance())
        return {};
    const QString data = QDir::cleanPath(QCoreApplication::applicationDirPath()
                                         + QLatin1String("/../share/varnelion"));
    return QFileInfo(data).isDir() ? withSlash(data) : QString();
}

QString HomeFolder()
{
    // Tested ahead of the cached folder, so an override can be set or cleared at any time.
    if (!homeOverride().isEmpty())
        return homeOverride();
    // Worked out on the first call without an override and then kept. The application object must
    // exist by then, or the executable's folder is left out of the choice.
    static const QString folder = [] {
        const QString exeFolder =
                QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
        // An installed program keeps its user's files in the user's data folder even where it
        // could write beside itself (root, or a prefix in the home folder).
        if (!exeFolder.isEmpty() && isWritableFolder(exeFolder) && InstalledDataFolder().isEmpty())
            return withSlash(exeFolder);
        QString data = qEnvironmentVariable("XDG_DATA_HOME");
        if (data.isEmpty())
            data = QDir::homePath() + QLatin1String("/.local/share");
        return withSlash(data + QLatin1String("/varnelion"));
    }();
    return folder;
}

void SetHomeFolderOverride(const QString &folder)
{
    homeOverride() = folder.isEmpty() ? QString() : withSlash(folder);
}

QString SendFolder()
{
    return HomeFolder() + QLatin1String("SEND/");
}

QString ReceiveFolder()
{
    return withSlash(ResolvePathCase(HomeFolder() + QLatin1String("Receive")));
}

QString CoversFolder()
{
    return HomeFolder() + QLatin1String("Covers/");
}

QString IniFilePath()
{
    return HomeFolder() + QLatin1String("VN.INI");
}

void ForceFolder(const QString &path)
{
    QString folder = path;
    // The slash goes so that the last component is matched like the others, but the root "/" stays
    // as it is.
    if (folder.endsWith(QLatin1Char('/')) && folder.size() > 1)
        folder.chop(1);
    if (folder.isEmpty())
        return;
    // Resolving first reuses an existing folder spelled in another case instead of making a second
    // one beside it.
    QDir().mkpath(ResolvePathCase(folder));
}

void CreateWorkFolders()
{
    ForceFolder(HomeFolder() + QLatin1String("SEND"));
    ForceFolder(HomeFolder() + QLatin1String("Receive"));
}

QString NextSendFileName(const QString &prefix)
{
    return nextFreeName(SendFolder(), prefix);
}

QString NextWorkFileName(const QString &prefix)
{
    return nextFreeName(HomeFolder(), prefix);
}

bool CopyFileBlocks(const QString &source, const QString &destination)
{
    if (source == destination)
        return false;
    QFile in(ResolvePathCase(source));
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // Copying a file onto itself under another spelling would truncate it before reading.
    const QString target = ResolvePathCase(destination);
    if (QFileInfo(target).exists()
        && QFileInfo(target).canonicalFilePath() == QFileInfo(in).canonicalFilePath())
        return false;
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The size at this point limits the copy, so bytes appended to the source later are not
    // included. A file of 5000 bytes goes over as 2048, 2048 and 904.
    qint64 remaining = in.size();
    char block[2048];
    while (remaining > 0) {
        const qint64 got = in.read(block, qMin<qint64>(remaining, sizeof block));
        if (got <= 0)
            break;
        if (out.write(block, got) != got)
            return false;
        remaining -= got;
    }
    // Flushing here lets a failed write of buffered data show in the result; the destructor could
    // not report it.
    return out.flush();
}

// Walks the path from the left and lists a folder only where the spelling given does not exist.
// With /fax/Receive on disk, "/fax/receive/new.apf" becomes "/fax/Receive/new.apf": the second
// component is matched by listing /fax/, and the last has no match and is kept.
QString ResolvePathCase(const QString &path)
{
    if (path.isEmpty() || QFileInfo::exists(path))
        return path;
    const bool absolute = path.startsWith(QLatin1Char('/'));
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString resolved = absolute ? QStringLiteral("/") : QString();
    bool matching = true;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString part = parts.at(i);
        const QString candidate = resolved + part;
        // After the first component without a match nothing below it can exist, so the remaining
        // ones are appended without looking at the disk.
        if (matching && !QFileInfo::exists(candidate)) {
            // A relative path starts with an empty prefix, which stands for the current folder.
            const QDir dir(resolved.isEmpty() ? QStringLiteral(".") : resolved);
            const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                      | QDir::NoDotAndDotDot);
            auto found =
                    std::find_if(entries.cbegin(), entries.cend(), [&part](const QString &entry) {
                        return entry.compare(part, Qt::CaseInsensitive) == 0;
                    });
            if (found != entries.cend())
                part = *found;
            else
                matching = false;
        }
        resolved += part;
        if (i + 1 < parts.size())
            resolved += QLatin1Char('/');
    }
    // Splitting dropped the trailing slash, which callers that append a file name depend on.
    if (path.endsWith(QLatin1Char('/')) && !resolved.endsWith(QLatin1Char('/')))
        resolved += QLatin1Char('/');
    return resolved;
}
