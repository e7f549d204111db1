/*
 * Passes print jobs from the user's spool folder to a separate driver program. start() creates the
 * folder, watches it and takes the jobs already there; later changes of the folder run takeJobs()
 * again. A job is claimed by renaming it before the driver is started detached.
 */
#include "printspoolwatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

QString &driverOverride()
{
    static QString program;
    return program;
}

QString driverProgram()
{
    if (!driverOverride().isEmpty())
        return driverOverride();
    return QCoreApplication::applicationDirPath() + QLatin1String("/vnprint");
}

} // namespace

PrintSpoolWatch::PrintSpoolWatch(QObject *parent) : QObject(parent)
{
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &PrintSpoolWatch::takeJobs);
}

QString PrintSpoolWatch::SpoolFolder()
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty())
        data = QDir::homePath() + QLatin1String("/.local/share");
    return data + QLatin1String("/varnelion/print-spool/");
}

void PrintSpoolWatch::SetDriverProgram(const QString &program)
{
    driverOverride() = program;
}

void PrintSpoolWatch::start()
{
    const QString folder = SpoolFolder();
    // Only its owner may put jobs into the folder or read them.
    if (QDir().mkpath(folder))
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_watcher.addPath(folder);
    // Jobs that arrived before the watch began cause no signal.
    takeJobs();
}

void PrintSpoolWatch::takeJobs()
{
    const QDir folder(SpoolFolder());
    for (const QString &name :
         folder.entryList({ QStringLiteral("*.job") }, QDir::Files, QDir::Name)) {
        const QString job = folder.filePath(name);
        // Cuts "job" but keeps the dot: "a.job" becomes "a.taken", which the *.job filter no
        // longer matches when the rename itself signals a change.
        const QString taken = job.left(job.size() - 3) + QLatin1String("taken");
        // The rename fails if the job is already gone or the new name exists.
        if (!QFile::rename(job, taken))
            continue;
        if (QProcess::startDetached(driverProgram(), { QStringLiteral("--remove-input"), taken }))
            emit jobOpened(taken);
    }
}
