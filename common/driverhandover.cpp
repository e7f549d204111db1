/*
 * Reads and writes two small text files: VNPD.INI in the user's configuration folder, with two
 * values in its Location section, and a fax descriptor of three lines for number, recipient and
 * subject. Both writers return false on failure and leave the reason in error if the caller passed
 * a pointer. The readers have no such result; a descriptor that cannot be opened simply gives
 * empty fields.
 */
#include "driverhandover.h"

#include "platform/inifile.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

const QString LocationSection = QStringLiteral("Location");
const QString OutPathKey = QStringLiteral("VNOutPath");
const QString ExecutableKey = QStringLiteral("VNExecutable");

// Takes the line as UTF-8 and, if that fails, the whole line as Latin-1, which accepts any byte. A
// byte E9 before a plain letter is not valid UTF-8 and so becomes an e with an acute accent.
QString decodeLine(const QByteArray &line)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(line);
    return utf8.hasError() ? QString::fromLatin1(line) : text;
}

// A line break inside a value would push the later fields to the wrong line, so each CR and each
// LF becomes a space.
QByteArray oneLine(const QString &value)
{
    QString text = value;
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.toUtf8();
}

} // namespace

QString DriverIniPath()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset and an empty variable are treated alike.
    if (config.isEmpty())
        config = QDir::homePath() + QLatin1String("/.config");
    return config + QLatin1String("/VNPD.INI");
}

bool WriteDriverLocation(const DriverLocation &location, QString *error)
{
    const QString path = DriverIniPath();
    // The folder may not exist yet, so it is made before the file is saved.
    QDir().mkpath(QFileInfo(path).absolutePath());
    IniFile ini(path);
    ini.writeString(LocationSection, OutPathKey, location.outPath);
    ini.writeString(LocationSection, ExecutableKey, location.executable);
    if (ini.save())
        return true;
    if (error)
        *error = ini.errorString();
    return false;
}

DriverLocation ReadDriverLocation()
{
    const IniFile ini(DriverIniPath());
    return { ini.readString(LocationSection, OutPathKey),
             ini.readString(LocationSection, ExecutableKey) };
}

FaxDescriptor ReadFaxDescriptor(const QString &path)
{
    QFile file(path);
    QString lines[3];
    if (file.open(QIODevice::ReadOnly)) {
        // Fields are told apart by position only. A file with fewer lines leaves the rest empty,
        // and a fourth line is not read.
        for (QString &line : lines) {
            if (file.atEnd())
                break;
            QByteArray bytes = file.readLine();
            // Strips LF as well as CR LF, so files with either line ending read the same.
            while (bytes.endsWith('\n') || bytes.endsWith('\r'))
                bytes.chop(1);
            line = decodeLine(bytes);
        }
    }
    return { lines[0], lines[1], lines[2] };
}

bool WriteFaxDescriptor(const QString &path, const FaxDescriptor &descriptor, QString *error)
{
    // QSaveFile replaces the target only in commit, so a failure leaves an old descriptor intact.
    // commit also reports earlier write errors, which is why the writes are not checked one by
    // one.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        for (const QString *value :
             { &descriptor.number, &descriptor.recipient, &descriptor.subject })
            file.write(oneLine(*value) + "\r\n");
        if (file.commit())
            return true;
    }
    if (error)
        *error = file.errorString();
    return false;
}
