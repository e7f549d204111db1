/*
 * Keeps an INI file as its list of raw lines and answers each read or write by scanning that list,
 * so there is no parsed copy to keep in step. A read goes from findSection to findKey to
 * decodeValue; a write replaces or inserts lines in memory, and nothing reaches the disk until
 * save or saveAs. Line indexes from the finders hold only until the list next changes.
 */
#include "inifile.h"

#include <QFile>
#include <QSaveFile>

#include <limits>

namespace {

// The section name of a header line "[name]", or a null string for other lines.
QString sectionName(const QByteArray &line)
{
    // Null means "not a header", so callers test isNull() rather than isEmpty().
    const QByteArray trimmed = line.trimmed();
    if (trimmed.size() < 2 || !trimmed.startsWith('[') || !trimmed.endsWith(']'))
        return {};
    return QString::fromUtf8(trimmed.mid(1, trimmed.size() - 2)).trimmed();
}

// Splits at the first '=', so "a=b=c" gives the key "a" and the value "b=c". The value is passed
// out raw, for decodeValue to clean; callers that only compare names pass null for it.
bool splitKeyLine(const QByteArray &line, QString *key, QByteArray *value)
{
    const qsizetype eq = line.indexOf('=');
    if (eq <= 0)
        return false;
    const QByteArray name = line.left(eq).trimmed();
    if (name.isEmpty() || name.startsWith(';') || name.startsWith('['))
        return false;
    *key = QString::fromUtf8(name);
    if (value)
        *value = line.mid(eq + 1);
    return true;
}

QString decodeValue(QByteArray raw)
{
    raw = raw.trimmed();
    // Blanks outside the quotes are already gone, while blanks inside them survive. The size test
    // keeps a lone quote character from counting as both ends of a pair.
    if (raw.size() >= 2
        && ((raw.startsWith('"') && raw.endsWith('"'))
            || (raw.startsWith('\'') && raw.endsWith('\''))))
        raw = raw.mid(1, raw.size() - 2);
    QString value = QString::fromUtf8(raw);
    // The limit counts UTF-16 units of the decoded text, not bytes of the file.
    if (value.size() > IniFile::MaxValueLength)
        value.truncate(IniFile::MaxValueLength);
    return value;
}

} // namespace

bool IniFile::load(const QString &path)
{
    // Set before the file is opened, so a profile whose file is missing can still be filled and
    // saved there.
    m_path = path;
    m_error.clear();
    m_lines.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = file.readAll();
    m_lines = content.split('\n');
    // Text ending in a line break splits into one extra empty piece: "a\nb\n" gives "a", "b" and
    // "". Left in, it would add a blank line at each load and save.
    if (!m_lines.isEmpty() && m_lines.last().isEmpty())
        m_lines.removeLast();
    for (QByteArray &line : m_lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return true;
}

bool IniFile::save()
{
    return saveAs(m_path);
}

bool IniFile::saveAs(const QString &path)
{
    m_error.clear();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = file.errorString();
        return false;
    }
    const QByteArray content = toByteArray();
    // The old file is replaced only by commit(), so a short write leaves it untouched.
    if (file.write(content) != content.size() || !file.commit()) {
        m_error = file.errorString();
        file.cancelWriting();
        return false;
    }
    // Changed only after success: later calls of save() go to the new path, but a failed saveAs
    // keeps the old one.
    m_path = path;
    return true;
}

QByteArray IniFile::toByteArray() const
{
    QByteArray out;
    for (const QByteArray &line : m_lines) {
        out += line;
        out += '\n';
    }
    return out;
}

qsizetype IniFile::findSection(const QString &section) const
{
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const QString name = sectionName(m_lines.at(i));
        if (!name.isNull() && name.compare(section, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// One past the section's last line: the next header, or the size of the list for the last section.
qsizetype IniFile::sectionEnd(qsizetype sectionLine) const
{
    qsizetype i = sectionLine + 1;
    while (i < m_lines.size() && sectionName(m_lines.at(i)).isNull())
        ++i;
    return i;
}

qsizetype IniFile::findKey(qsizetype sectionLine, const QString &key) const
{
    const qsizetype end = sectionEnd(sectionLine);
    QString name;
    for (qsizetype i = sectionLine + 1; i < end; ++i) {
        if (splitKeyLine(m_lines.at(i), &name, nullptr)
            && name.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool IniFile::contains(const QString &section, const QString &key) const
{
    const qsizetype s = findSection(section);
    return s >= 0 && findKey(s, key) >= 0;
}

QString IniFile::readString(const QString &section, const QString &key,
                            const QString &defaultValue) const
{
    const qsizetype s = findSection(section);
    const qsizetype k = s < 0 ? -1 : findKey(s, key);
    if (k < 0)
        return defaultValue;
    QString name;
    QByteArray raw;
    splitKeyLine(m_lines.at(k), &name, &raw);
    return decodeValue(raw);
}

int IniFile::parseInteger(const QString &text, bool *ok)
{
    const QString t = text.trimmed();
    bool parsed = false;
    qlonglong value = 0;
    // Parsed in 64 bits so that values too large for int are noticed: "0xFFFFFFFF" becomes
    // 4294967295, fails the range test below and is refused instead of wrapping to -1.
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = t.mid(2).toLongLong(&parsed, 16);
    else if (t.startsWith(QLatin1Char('$')))
        value = t.mid(1).toLongLong(&parsed, 16);
    else
        value = t.toLongLong(&parsed, 10);
    if (parsed
        && (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()))
        parsed = false;
    *ok = parsed;
    return parsed ? static_cast<int>(value) : 0;
}

int IniFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    if (!contains(section, key))
        return defaultValue;
    bool ok = false;
    const int value = parseInteger(readString(section, key), &ok);
    return ok ? value : defaultValue;
}

bool IniFile::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    // Words are not integers, so "yes" or "true" in the file gives the default.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    // A value is one line: line breaks would start new keys when the file is read again.
    QString oneLine = value;
    oneLine.replace(QLatin1Char('\r'), QLatin1Char(' '))
            .replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QByteArray line = key.toUtf8() + '=' + oneLine.toUtf8();

    qsizetype s = findSection(section);
    if (s < 0) {
        // Sets the new section off with one blank line, unless the profile is empty or already
        // ends in one.
        if (!m_lines.isEmpty() && !m_lines.last().trimmed().isEmpty())
            m_lines.append(QByteArray());
        m_lines.append('[' + section.toUtf8() + ']');
        m_lines.append(line);
        return;
    }
    const qsizetype k = findKey(s, key);
    if (k >= 0) {
        // The whole line is replaced, so the key takes the caller's spelling and any blanks around
        // the old '=' go.
        m_lines[k] = line;
        return;
    }
    // After the last non-blank line of the section, so blank separators stay between sections.
    qsizetype insertAt = sectionEnd(s);
    // With the header at 0, a key at 1, a blank at 2 and the next header at 3, insertAt moves from
    // 3 to 2 and the new key lands before the blank. The bound s + 1 keeps it below its own
    // header.
    while (insertAt > s + 1 && m_lines.at(insertAt - 1).trimmed().isEmpty())
        --insertAt;
    m_lines.insert(insertAt, line);
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
