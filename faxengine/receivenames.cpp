/*
 * Picks the path for a newly received fax by listing the destination folder once and taking the
 * lowest free four-digit number after a prefix. No file is created here, so the name is only known
 * to be free at the time of the listing.
 */
#include "faxengine/faxsession.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

QString NextReceiveName(const FaxSession &s, int mode, const QDate &today)
{
    QString prefix;
    // Counter names run from FAX0001 up; on 5 March, month-day names run from 03050001 up.
    if (mode == CounterNames)
        prefix = QStringLiteral("FAX");
    else if (mode == MonthDayNames)
        prefix = QStringLiteral("%1%2")
                         .arg(today.month(), 2, 10, QLatin1Char('0'))
                         .arg(today.day(), 2, 10, QLatin1Char('0'));
    else
        return QStringLiteral("noname.apf");

    QString folder = s.destinationDir;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))
        && !folder.endsWith(QLatin1Char('\\')) && !folder.endsWith(QLatin1Char(':')))
        folder += QLatin1Char('/');

    // The files already there, by upper-case name: names are compared without regard to case,
    // and only files (not folders) count.
    QSet<QString> taken;
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        taken.insert(name.toUpper());

    for (int n = 1; n <= 9999; ++n) {
        const QString name = prefix + QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'))
                + QLatin1Char('.') + s.faxFileExt;
        if (!taken.contains(name.toUpper()))
            return folder + name;
    }
    // Reached only when all 9999 numbers are taken.
    return QStringLiteral("NONAME.APF");
}
