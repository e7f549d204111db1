#include "covertemplates.h"

#include "common/folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Copies one resource file; the copy is the user's, so it must be writable.
bool copyShippedFile(const QString &name, const QString &folder)
{
    const QString target = folder + name;
    if (QFileInfo::exists(target) || !QFile::copy(QLatin1String(":/covers/") + name, target))
        return false;
    QFile::setPermissions(
            target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return true;
}

} // namespace

int InstallShippedCoverTemplates(const QString &coversFolder)
{
    ForceFolder(coversFolder);
    const QDir folder(ResolvePathCase(coversFolder));
    // Name filters ignore case: "VN0001.FCT" counts as a template too.
    if (!folder.entryList({ QStringLiteral("*.fct") }, QDir::Files).isEmpty())
        return 0;
    const QString target = folder.absolutePath() + QLatin1Char('/');
    int copied = 0;
    for (const QString &name : QDir(QStringLiteral(":/covers")).entryList(QDir::Files)) {
        const bool isTemplate = name.endsWith(QLatin1String(".fct"), Qt::CaseInsensitive);
        if (copyShippedFile(name, target) && isTemplate)
            ++copied;
    }
    return copied;
}
