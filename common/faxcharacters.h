#pragma once

#include <QList>
#include <QString>

// Text that reaches the tables or a fax page is ISO 8859-1: the tables store nothing else and the
// fax font draws nothing else. These are the rules for other characters, apart from any widget:
// what cannot be stored, and what stands in for it when text is brought in.

// The first character of text that cannot be stored (a whole character, also one outside the
// basic plane), or an empty text when all of it can.
QString FirstUnstorableCharacter(QStringView text);
// What the hint beside a field says about such a character.
QString UnstorableCharacterHint(const QString &character);

// One character of a text (a letter with the accents that follow it) and what stands in for it.
struct FaxTextReplacement
{
    qsizetype position = 0; // in the text, in UTF-16 units
    qsizetype length = 0;
    QString from;
    QString to; // ISO 8859-1; "?" where nothing stands in
    friend bool operator==(const FaxTextReplacement &, const FaxTextReplacement &) = default;
};

// What ISO 8859-1 text stands in for `character` (one code point): the character itself when it
// is ISO 8859-1; a substitute for common signs (€ EUR, – and — -, curly quotes straight ones,
// … ..., Ł L, œ oe); a letter with accents the base letter that ISO 8859-1 has (ő o, ǘ ü); an
// empty text when nothing does.
QString Latin1Substitute(char32_t character);

// Every character of `text` outside ISO 8859-1, in order, with what stands in for it: its
// substitute, or "?" when there is none, so that no letter ever goes without a trace. Accents
// that arrive as characters of their own are taken with their letter. Invisible formatting
// characters are the only ones that go without a trace (`to` empty).
QList<FaxTextReplacement> FaxTextReplacements(QStringView text);

struct FittedFaxText
{
    QString text; // ISO 8859-1 only
    QList<FaxTextReplacement> replaced; // positions in the original text
};
// `text` with every replacement made.
FittedFaxText FitFaxText(QStringView text);

// What the hint beside a field says about replacements: each visible one once ("€ became EUR"),
// the first six of them and how many more; an empty text when there is nothing to say.
QString ReplacedCharactersHint(const QList<FaxTextReplacement> &replaced);
