#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A profile file with the rules users of Windows INI files expect: sections and keys are found
// without regard to case, the first of duplicate sections or keys wins, surrounding blanks and a
// pair of enclosing quotes are not part of a value, and every line the program does not change
// (comments, unknown sections, lines without '=') is written back as it was.
//
// save() writes a new file and renames it over the old one, so a crash or a full disk never
// leaves a half-written file behind.
class IniFile
{
public:
    // Longest value read back, as the profile functions of the original platform did.
    static constexpr int MaxValueLength = 1023;

    IniFile() = default;
    explicit IniFile(const QString &path) { load(path); }

    // Reads the file; a missing or unreadable file gives an empty profile. Returns whether the
    // file was read.
    bool load(const QString &path);
    // Writes the profile to the path it was loaded from. On failure returns false and fills
    // errorString(); the values in memory stay as they are.
    bool save();
    bool saveAs(const QString &path);

    QString path() const { return m_path; }
    QString errorString() const { return m_error; }

    bool contains(const QString &section, const QString &key) const;
    QString readString(const QString &section, const QString &key,
                       const QString &defaultValue = {}) const;
    // Decimal, or hexadecimal after "0x"/"0X" or "$"; anything else gives the default.
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    // Any non-zero integer is true.
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;

    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);

    // The file as it would be written.
    QByteArray toByteArray() const;

    // Parses an integer the profile way (decimal, "0x" or "$" hexadecimal); *ok tells success.
    static int parseInteger(const QString &text, bool *ok);

private:
    // Index of the section header line, or -1.
    qsizetype findSection(const QString &section) const;
    // Index of the key line inside the section starting at header line sectionLine, or -1.
    qsizetype findKey(qsizetype sectionLine, const QString &key) const;
    qsizetype sectionEnd(qsizetype sectionLine) const;

    QString m_path;
    QString m_error;
    QList<QByteArray> m_lines; // without line ends
};
