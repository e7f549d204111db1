/*
 * Reads and writes the text file kept beside a cover: the template name, the flags, then the
 * message lines. Reader and writer depend on the same line order, and FlagText and ApplyFlagText
 * share one flag order through flagsOf.
 */
#include "covervaluesfile.h"

#include "common/folders.h"
#include "faxdoc/cover/coverbuilder.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <array>

namespace {

std::array<bool *, 5> flagsOf(TCoverValues *values)
{
    // This order is the order of the characters in the file; changing it would give covers already
    // saved other flags.
    return { &values->Urgent, &values->ForReview, &values->PleaseComment, &values->PleaseReply,
             &values->PleaseRecycle };
}

// The file-name part of a path written on either system.
QString fileNamePart(const QString &path)
{
    // lastIndexOf gives -1 for a missing separator, so a plain name starts at 0 and is kept whole.
    const qsizetype slash =
            qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(slash + 1);
}

} // namespace

QString CoverValuesPath(const QString &coverFile)
{
    const QFileInfo cover(coverFile);
    return ResolvePathCase(cover.path() + QLatin1Char('/') + cover.completeBaseName()
                           + QStringLiteral(".FCD"));
}

bool ReadCoverValuesFile(const QString &path, CoverValuesFile *values)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QString text = QString::fromLatin1(file.readAll());
    text.remove(QLatin1Char('\r'));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n')))
        lines.removeLast(); // the break that ends the last line starts no new one
    *values = CoverValuesFile();
    if (!lines.isEmpty())
        values->templateName = fileNamePart(lines.takeFirst());
    if (!lines.isEmpty())
        values->flags = lines.takeFirst();
    values->messageLines = lines;
    return true;
}

bool WriteCoverValuesFile(const QString &path, const CoverValuesFile &values)
{
    // An earlier file stays as it was until commit succeeds, and commit also reports a failed
    // write.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray text;
    for (const QString &line :
         QStringList{ values.templateName, values.flags } + values.messageLines)
        text += line.toLatin1() + "\r\n";
    file.write(text);
    return file.commit();
}

QString FlagText(const TCoverValues &values)
{
    QString text;
    // The cast only serves flagsOf, which wants a writable struct; nothing is changed here.
    for (const bool *flag : flagsOf(const_cast<TCoverValues *>(&values)))
        text += *flag ? QLatin1Char('X') : QLatin1Char(' ');
    return text;
}

void ApplyFlagText(const QString &flags, TCoverValues *values)
{
    const std::array<bool *, 5> flagFields = flagsOf(values);
    const bool valid = flags.size() == int(flagFields.size());
    // "X  X " sets Urgent and PleaseReply. With a wrong length valid is false, so at() is not
    // reached and each flag is cleared.
    for (size_t i = 0; i < flagFields.size(); ++i)
        *flagFields[i] = valid && flags.at(qsizetype(i)) == QLatin1Char('X');
}
