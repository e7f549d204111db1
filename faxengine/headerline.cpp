/*
 * Expands a header template for one page: plain characters are copied, and a token starting with a
 * dollar sign is replaced by session data or by the given date or time in the system locale's
 * form. The token ends at the next blank, which is itself kept as plain text. An unknown letter or
 * a lone dollar sign adds nothing.
 */
#include "faxengine/faxsession.h"

#include <QLocale>

static QString LongTimeFormat()
{
    // The locale's long time form, without the time zone Qt adds to it.
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    // Taking out the zone letter can leave a blank at the end, as in "h:mm:ss t".
    return format.trimmed();
}

QString ExpandHeaderLine(const FaxSession &s, const QString &text, const QDateTime &now)
{
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('$')) {
            out += c;
            ++i;
            continue;
        }
        // The token runs to the next blank; everything after its letter goes with it.
        qsizetype end = text.indexOf(QLatin1Char(' '), i);
        if (end < 0)
            end = text.size();
        const QChar letter = i + 1 < end ? text.at(i + 1).toUpper() : QChar();
        switch (letter.unicode()) {
        case 'D':
            out += QLocale::system().toString(now.date(), QLocale::ShortFormat);
            break;
        case 'T':
            out += QLocale::system().toString(now.time(), LongTimeFormat());
            break;
        case 'I':
            out += s.stationId;
            break;
        case 'F':
            out += s.headerSender;
            break;
        case 'R':
            out += s.headerRecipient;
            break;
        case 'S':
            out += s.headerTitle;
            break;
        case 'N':
            out += QString::number(s.documentPages + s.coverPages);
            break;
        case 'P':
            // A cover counts as page 1, so document pages move up by one: with a cover,
            // currentPage 2 prints as 3.
            if (s.coverPages == 0)
                out += QString::number(s.currentPage);
            else if (s.coverNow)
                out += QLatin1Char('1');
            else
                out += QString::number(s.currentPage + 1);
            break;
        default:
            break;
        }
        i = end;
    }
    return out;
}
