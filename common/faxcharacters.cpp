#include "faxcharacters.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <iterator>

namespace {

// Signs and letters whose look-alikes Unicode does not give by decomposition.
struct Substitute
{
    char32_t character;
    const char *text;
};
constexpr Substitute kSubstitutes[] = {
    { U'\u0110', "D" },  { U'\u0111', "d" },   { U'\u0126', "H" },  { U'\u0127', "h" },
    { U'\u0131', "i" },  { U'\u0141', "L" },   { U'\u0142', "l" },  { U'\u0152', "OE" },
    { U'\u0153', "oe" }, { U'\u0166', "T" },   { U'\u0167', "t" },  { U'\u0192', "f" },
    { U'\u02BC', "'" },  { U'\u02C6', "^" },   { U'\u02DC', "~" },  { U'\u2010', "-" },
    { U'\u2012', "-" },  { U'\u2013', "-" },   { U'\u2014', "-" },  { U'\u2015', "-" },
    { U'\u2018', "'" },  { U'\u2019', "'" },   { U'\u201A', "'" },  { U'\u201B', "'" },
    { U'\u201C', "\"" }, { U'\u201D', "\"" },  { U'\u201E', "\"" }, { U'\u201F', "\"" },
    { U'\u2022', "*" },  { U'\u2032', "'" },   { U'\u2039', "<" },  { U'\u203A', ">" },
    { U'\u2043', "-" },  { U'\u20AC', "EUR" }, { U'\u2212', "-" },
};

// Reads one code point at `at`, which must lie inside the text, and sets length to the UTF-16
// units it takes, 1 or 2. A surrogate without its partner comes back as itself with length 1, so
// the loops that step by length still move on.
char32_t codePointAt(QStringView text, qsizetype at, qsizetype &length)
{
    const QChar c = text.at(at);
    if (c.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) {
        length = 2;
        return QChar::surrogateToUcs4(c, text.at(at + 1));
    }
    length = 1;
    return c.unicode();
}

QString latin1Form(char32_t character, int depth)
{
    if (character <= 0xFF)
        return QString(QChar(character));
    const auto found =
            std::find_if(std::begin(kSubstitutes), std::end(kSubstitutes),
                         [character](const Substitute &s) { return s.character == character; });
    if (found != std::end(kSubstitutes))
        return QString::fromUtf8(found->text);
    // Decompositions nest (ǘ is ü and an accent, ü is u and one); a few levels are all there are.
    if (depth > 4)
        return {};
    // Compatibility decompositions count too: U+2026 gives three full stops and so "...". For ő
    // the parts are o and U+030B, the mark is skipped and "o" remains. For ǘ the first part is ü,
    // which is returned whole because it is within 0xFF.
    const QString parts = QChar::decomposition(character);
    QString form;
    for (qsizetype i = 0, length = 0; i < parts.size(); i += length) {
        const char32_t part = codePointAt(parts, i, length);
        if (QChar::isMark(part))
            continue; // the accent goes, the letter stays
        const QString partForm = latin1Form(part, depth + 1);
        if (partForm.isEmpty())
            return {};
        form += partForm;
    }
    return form;
}

// What stands in for one letter and the accents that follow it.
QString fitted(const QString &cluster)
{
    // Composing comes first so that e followed by U+0301 becomes é and is kept, instead of being
    // reduced to a bare e.
    const QString composed = cluster.normalized(QString::NormalizationForm_C);
    qsizetype length = 0;
    const char32_t base = codePointAt(composed, 0, length);
    // Format characters such as the zero-width joiner draw nothing, so they vanish instead of
    // leaving a "?".
    if (QChar::category(base) == QChar::Other_Format)
        return {};
    if (QChar::isMark(base))
        return QStringLiteral("?"); // an accent without a letter
    // Accents that did not compose with their letter go with the rest of them.
    const QString form = Latin1Substitute(base);
    return form.isEmpty() ? QStringLiteral("?") : form;
}

// A replacement the hint names: one the reader could miss. Accents sent apart that make an
// ISO 8859-1 letter, spaces of other widths and invisible characters change nothing that shows.
bool worthSaying(const FaxTextReplacement &r)
{
    if (r.to.isEmpty() || r.from.normalized(QString::NormalizationForm_C) == r.to)
        return false;
    return !(r.to == QLatin1String(" ") && r.from.size() == 1 && r.from.at(0).isSpace());
}

} // namespace

QString FirstUnstorableCharacter(QStringView text)
{
    // Stepping by single units is enough: the first half of a surrogate pair is already above
    // 0xFF, so the pair is returned whole before its second half is looked at.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).unicode() <= 0xFF)
            continue;
        qsizetype length = 0;
        codePointAt(text, i, length);
        return text.mid(i, length).toString();
    }
    return {};
}

QString UnstorableCharacterHint(const QString &character)
{
    return QCoreApplication::translate(
                   "FaxText", "Faxes can only carry Western European letters; %1 cannot be stored")
            .arg(character);
}

QString Latin1Substitute(char32_t character)
{
    return latin1Form(character, 0);
}

QList<FaxTextReplacement> FaxTextReplacements(QStringView text)
{
    QList<FaxTextReplacement> found;
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype length = 0;
        const char32_t character = codePointAt(text, at, length);
        qsizetype end = at + length;
        // A mark can lead a cluster only at the very start of the text, since later ones are taken
        // with the letter before them. Such a mark gets an entry of its own.
        if (!QChar::isMark(character)) {
            while (end < text.size()) {
                qsizetype markLength = 0;
                if (!QChar::isMark(codePointAt(text, end, markLength)))
                    break;
                end += markLength;
            }
        }
        // The second test catches a plain letter with a separate accent, where the letter alone
        // would pass. In "5€" the entry has position 1, length 1 and "EUR" as its text.
        if (character > 0xFF || end > at + length) {
            const QString from = text.sliced(at, end - at).toString();
            found.append({ at, end - at, from, fitted(from) });
        }
        at = end;
    }
    return found;
}

FittedFaxText FitFaxText(QStringView text)
{
    FittedFaxText result;
    result.replaced = FaxTextReplacements(text);
    // Relies on the entries being in text order and not overlapping. For "5€!" it copies "5", adds
    // "EUR", sets done to 2 and copies the rest, giving "5EUR!". Positions refer to the original
    // text, not to the growing result.
    qsizetype done = 0;
    for (const FaxTextReplacement &r : result.replaced) {
        result.text += text.sliced(done, r.position - done);
        result.text += r.to;
        done = r.position + r.length;
    }
    result.text += text.sliced(done);
    return result;
}

QString ReplacedCharactersHint(const QList<FaxTextReplacement> &replaced)
{
    QStringList said;
    for (const FaxTextReplacement &r : replaced) {
        if (!worthSaying(r))
            continue;
        const QString one =
                QCoreApplication::translate("FaxText", "%1 became %2").arg(r.from, r.to);
        if (!said.contains(one))
            said.append(one);
    }
    if (said.isEmpty())
        return {};
    constexpr qsizetype kNamed = 6;
    QString list;
    // Eight different replacements give six names and " and 2 more"; two give "a and b". Repeats
    // were dropped above, so they do not count here.
    if (said.size() > kNamed)
        list = said.first(kNamed).join(QLatin1String(", "))
                + QCoreApplication::translate("FaxText", " and %n more", nullptr,
                                              int(said.size() - kNamed));
    else if (said.size() == 1)
        list = said.first();
    else
        list = said.first(said.size() - 1).join(QLatin1String(", "))
                + QCoreApplication::translate("FaxText", " and ") + said.last();
    return QCoreApplication::translate("FaxText",
                                       "Faxes can only carry Western European letters: %1")
            .arg(list);
}
