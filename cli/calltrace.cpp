/*
 * Picks the folder and a free base name for the .TRC and .LOG files of a call, and deletes the
 * oldest calls, which it finds by sorting those base names.
 */
#include "calltrace.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

QString CallTraceCacheFolder()
{
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty())
        cache = QDir::homePath() + QLatin1String("/.cache");
    return cache + QLatin1String("/varnelion/calls/");
}

QString CallTraceBase(const QString &folder, const QDateTime &start, const QString &kind)
{
    const QString stamp = start.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = QDir(folder).filePath(stamp + QLatin1Char('-') + kind);
    QString candidate = base;
    // Either file alone makes a name taken, so a pair is never mixed from two calls. A third
    // "send" call in one second ends in -send-3.
    for (int n = 2; QFileInfo::exists(candidate + QLatin1String(".TRC"))
         || QFileInfo::exists(candidate + QLatin1String(".LOG"));
         ++n)
        candidate = base + QLatin1Char('-') + QString::number(n);
    return candidate;
}

void PruneCallTraces(const QString &folder, int keep)
{
    QDir dir(folder);
    // The base names start with the date and time, so their order is the calls' order.
    QStringList calls;
    for (const QString &file :
         dir.entryList({ QStringLiteral("*.TRC"), QStringLiteral("*.LOG") }, QDir::Files))
        calls.append(file.chopped(4));
    calls.removeDuplicates();
    calls.sort();
    // With 12 calls and `keep` 10, i takes 0 and 1, the two oldest. A call with only one of the
    // files is fine, as remove() just returns false.
    for (qsizetype i = 0; i + keep < calls.size(); ++i) {
        dir.remove(calls[i] + QLatin1String(".TRC"));
        dir.remove(calls[i] + QLatin1String(".LOG"));
    }
}
