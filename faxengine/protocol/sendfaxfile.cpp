/*
 * Finds and opens an APF file by a name that may lack its extension or differ in case from the
 * disk. open completes the name, resolves its case and passes the path to the reader; seekPage
 * then checks against the page count in the header of that file.
 */
#include "faxengine/protocol/sendfaxfile.h"

#include "faxengine/faxcodes.h"

#include <QDir>
#include <QFileInfo>

QString SendFaxFile::WithExtension(const QString &name, const QString &faxFileExt)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash =
            std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    // A dot in a directory name is no extension: "out.d/fax" has its dot at 3 and its slash at 5,
    // so the extension is added.
    if (dot < 0 || dot < slash)
        return name + QLatin1Char('.') + faxFileExt;
    return name;
}

QString SendFaxFile::FindIgnoringCase(const QString &path)
{
    if (path.isEmpty() || QFileInfo::exists(path))
        return path;
    const bool absolute = path.startsWith(QLatin1Char('/'));
    QString resolved = absolute ? QStringLiteral("/") : QString();
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        QString match = part;
        // An exact match wins; the directory is listed only without one.
        if (!QFileInfo::exists(resolved + part)) {
            const QDir dir(resolved.isEmpty() ? QStringLiteral(".") : resolved);
            for (const QString &entry : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                      | QDir::NoDotAndDotDot)) {
                if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                    match = entry;
                    break;
                }
            }
        }
        resolved += match;
        if (i + 1 < parts.size())
            resolved += QLatin1Char('/');
    }
    // A part without a match was kept as given, so the path may still not exist.
    return QFileInfo::exists(resolved) ? resolved : path;
}

int SendFaxFile::open(const QString &name, const QString &faxFileExt)
{
    close();
    const QString path = FindIgnoringCase(WithExtension(name, faxFileExt));
    const int rc = m_reader.open(QFile::encodeName(path).toStdString());
    m_open = rc == 0;
    return rc;
}

void SendFaxFile::close()
{
    m_reader.close();
    m_open = false;
}

int SendFaxFile::seekPage(int n, ApfPageHeader &header)
{
    if (n <= 0 || n > pageCount())
        return FaxError::DiskRead;
    return m_reader.seekPage(static_cast<unsigned>(n), header);
}
