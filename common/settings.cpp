/*
 * Moves the settings between the ini file and the global ProgramSettings. ReadSettings() fills the
 * struct key by key, and WriteSettings() puts the fields back under the same sections and keys and
 * saves the file. Writing does not alter the struct, so a failed save leaves the values in use.
 * The remaining functions convert between a transfer rate and its place in a fixed list, and strip
 * blanks from text.
 */
#include "settings.h"

#include "common/folders.h"
#include "platform/inifile.h"

#include <QApplication>
#include <QMessageBox>

#include <array>

TProgramSettings ProgramSettings;
// ReadSettings() does not set this; it has to be worked out from ComPort after the read.
bool PortNeverSet = false;
// Refers to the ARCHIVED field, which both fax tables have and the phone book lacks.
QString ArchiveFilter = QStringLiteral(".not. archived");

namespace {

// Section names are shared by reader and writer. The key names are spelled out in both functions
// and must stay the same in each, or a saved value is not found at the next start.
const QString User = QStringLiteral("User");
const QString Dialing = QStringLiteral("Dialing");
const QString Modem = QStringLiteral("Modem");
const QString Resetting = QStringLiteral("Resetting");
const QString Receive = QStringLiteral("Receive");
const QString Hints = QStringLiteral("Hints");

// The position is what the dialogs' list works with, so the order matters: index 3 is 9600, the
// fallback of both conversions.
constexpr std::array<int, 6> BpsList = { 2400, 4800, 7200, 9600, 12000, 14400 };

} // namespace

void ReadSettings()
{
    const IniFile ini(IniFilePath());
    // A fresh struct supplies the defaults, so they are kept in one place, and reading again does
    // not fall back on values already in memory.
    const TProgramSettings defaults;
    TProgramSettings &s = ProgramSettings;
    s.BlindDial = ini.readBool(Dialing, QStringLiteral("BlindDial"), defaults.BlindDial);
    s.IgnoreBusy = ini.readBool(Dialing, QStringLiteral("IgnoreBusy"), defaults.IgnoreBusy);
    s.StationId = ini.readString(User, QStringLiteral("Fax"));
    s.UserName = ini.readString(User, QStringLiteral("Name"));
    s.VoiceNumber = ini.readString(User, QStringLiteral("Voice"));
    s.Company = ini.readString(User, QStringLiteral("Company"));
    s.DialPrefix = ini.readString(Dialing, QStringLiteral("DialPrefix"));
    s.InitString = ini.readString(Modem, QStringLiteral("InitString"));
    s.DialAttempts =
            ini.readInteger(Dialing, QStringLiteral("DialAttempts"), defaults.DialAttempts);
    s.RetryWait = ini.readInteger(Dialing, QStringLiteral("RetryWait"), defaults.RetryWait);
    s.ComPort = ini.readInteger(Modem, QStringLiteral("ComPort"), defaults.ComPort);
    s.FaxClass = ini.readInteger(Modem, QStringLiteral("FaxClass"), defaults.FaxClass);
    s.MaximumBps = ini.readInteger(Modem, QStringLiteral("MaximumBPS"), defaults.MaximumBps);
    s.TwoDimCoding = ini.readBool(Modem, QStringLiteral("TwoDimCoding"), defaults.TwoDimCoding);
    s.ToneOrPulse = ini.readInteger(Dialing, QStringLiteral("ToneOrPulse"), defaults.ToneOrPulse);
    s.DialTimeout = ini.readInteger(Dialing, QStringLiteral("Timeout"), defaults.DialTimeout);
    s.ReceiveWav = ini.readString(Receive, QStringLiteral("Wav"));
    s.AnswerOnRing =
            ini.readInteger(Receive, QStringLiteral("AnswerOnRing"), defaults.AnswerOnRing);
    s.ShowHints = ini.readBool(Hints, QStringLiteral("On"), defaults.ShowHints);
    s.ResetString = ini.readString(Resetting, QStringLiteral("String"));
    s.AfterResetString = ini.readString(Resetting, QStringLiteral("AfterString"));
}

bool WriteSettings(QString *error)
{
    // Starts from the file as it is, so lines that the writes below do not touch are still there
    // after the save.
    IniFile ini(IniFilePath());
    const TProgramSettings &s = ProgramSettings;
    ini.writeString(User, QStringLiteral("Fax"), s.StationId);
    ini.writeString(User, QStringLiteral("Name"), s.UserName);
    ini.writeString(User, QStringLiteral("Voice"), s.VoiceNumber);
    ini.writeString(User, QStringLiteral("Company"), s.Company);
    ini.writeString(Dialing, QStringLiteral("DialPrefix"), s.DialPrefix);
    ini.writeString(Modem, QStringLiteral("InitString"), s.InitString);
    ini.writeInteger(Dialing, QStringLiteral("DialAttempts"), s.DialAttempts);
    ini.writeInteger(Dialing, QStringLiteral("RetryWait"), s.RetryWait);
    ini.writeBool(Dialing, QStringLiteral("BlindDial"), s.BlindDial);
    ini.writeBool(Dialing, QStringLiteral("IgnoreBusy"), s.IgnoreBusy);
    ini.writeInteger(Modem, QStringLiteral("ComPort"), s.ComPort);
    ini.writeInteger(Modem, QStringLiteral("FaxClass"), s.FaxClass);
    ini.writeInteger(Modem, QStringLiteral("MaximumBPS"), s.MaximumBps);
    ini.writeInteger(Dialing, QStringLiteral("ToneOrPulse"), s.ToneOrPulse);
    ini.writeInteger(Dialing, QStringLiteral("Timeout"), s.DialTimeout);
    ini.writeString(Resetting, QStringLiteral("String"), s.ResetString);
    ini.writeString(Resetting, QStringLiteral("AfterString"), s.AfterResetString);
    ini.writeString(Receive, QStringLiteral("Wav"), s.ReceiveWav);
    ini.writeInteger(Receive, QStringLiteral("AnswerOnRing"), s.AnswerOnRing);
    ini.writeBool(Hints, QStringLiteral("On"), s.ShowHints);
    if (ini.save())
        return true;
    // Both places are filled by one arg() call, so a path that happens to contain %2 is not
    // expanded again.
    const QString message =
            QStringLiteral("Cannot write the settings file \"%1\": %2\n\n"
                           "Your changes stay in effect until Varnelion ends. Check "
                           "that the folder is writable and the disk is not full.")
                    .arg(IniFilePath(), ini.errorString());
    // With an error pointer the caller shows the message. Without one a box appears, but only
    // under a QApplication, which widgets need; under a plain QCoreApplication the false result is
    // the only sign.
    if (error)
        *error = message;
    else if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QMessageBox::critical(nullptr, QStringLiteral("Varnelion"), message);
    return false;
}

int BpsFromIndex(int index)
{
    // An index of -1, as a list without a selection gives, becomes 9600.
    return index >= 0 && index < int(BpsList.size()) ? BpsList[index] : 9600;
}

int IndexFromBps(int bps)
{
    for (int i = 0; i < int(BpsList.size()); ++i) {
        if (BpsList[i] == bps)
            return i;
    }
    // The place of 9600. A rate outside the list, such as 19200, therefore comes back as 9600 once
    // it has passed through both functions.
    return 3;
}

QString TrimSpaces(const QString &text)
{
    // Unlike QString::trimmed(), this keeps tabs and line breaks. The two positions cannot cross:
    // for a text of blanks only, begin reaches end and the result is empty.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}
