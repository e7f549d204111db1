/*
 * Expands the tokens of a header or footer caption in one pass from left to right. Inserted values
 * are not scanned again, so a "$" in a file name stays as it is.
 */
#include "margintokens.h"

QString ExpandMarginTokens(const QString &caption, const MarginTokenValues &values)
{
    QString text;
    text.reserve(caption.size() + 16);
    qsizetype i = 0;
    while (i < caption.size()) {
        if (caption[i] != QLatin1Char('$')) {
            text += caption[i++];
            continue;
        }
        const qsizetype end = caption.indexOf(QLatin1Char(' '), i);
        const QChar kind = i + 1 < caption.size() ? caption[i + 1].toUpper() : QChar();
        if (kind == QLatin1Char('D'))
            text += values.date;
        else if (kind == QLatin1Char('F'))
            text += values.fileName;
        else if (kind == QLatin1Char('N'))
            text += QString::number(values.totalPages);
        else if (kind == QLatin1Char('P'))
            text += QString::number(values.page);
        else if (kind == QLatin1Char('T'))
            text += values.time;
        // The space that ends a token is kept: on page 3, "$P of" becomes "3 of".
        i = end < 0 ? caption.size() : end;
    }
    return text;
}
