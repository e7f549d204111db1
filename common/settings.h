#pragma once

#include <QString>

// Every setting of VN.INI, read once at start and written back whole whenever a dialog changes
// one of them.
struct TProgramSettings
{
    QString StationId; // [User] Fax
    QString UserName; // [User] Name
    QString VoiceNumber; // [User] Voice
    QString Company; // [User] Company
    QString DialPrefix; // [Dialing] DialPrefix
    QString InitString; // [Modem] InitString
    int DialAttempts = 3; // [Dialing] DialAttempts
    int RetryWait = 60; // [Dialing] RetryWait, seconds
    bool BlindDial = false; // [Dialing] BlindDial
    bool IgnoreBusy = false; // [Dialing] IgnoreBusy
    int ComPort = -1; // [Modem] ComPort, 0 = Com1 ... 5 = Com6, -1 = never chosen
    int FaxClass = 0; // [Modem] FaxClass, 0 auto, 1 class 1, 2 class 2, 3 class 2.0
    int MaximumBps = 9600; // [Modem] MaximumBPS
    // [Modem] TwoDimCoding: 0 keeps pages MH both ways, for a far end that takes MR and gets it
    // wrong. Read only: no dialog changes it, so it is never written.
    bool TwoDimCoding = true;
    int ToneOrPulse = 0; // [Dialing] ToneOrPulse, 0 tone, 1 pulse
    int DialTimeout = 60; // [Dialing] Timeout, seconds
    QString ResetString; // [Resetting] String
    QString AfterResetString; // [Resetting] AfterString
    QString ReceiveWav; // [Receive] Wav
    int AnswerOnRing = 1; // [Receive] AnswerOnRing
    bool ShowHints = true; // [Hints] On
};

extern TProgramSettings ProgramSettings;
// True when ComPort read as -1 at start: the first activation then opens Preferences.
extern bool PortNeverSet;
// Filter applied to both fax tables; ".not. archived" unless archived faxes are shown.
extern QString ArchiveFilter;

// Reads IniFilePath() into ProgramSettings; a missing or unreadable file gives the defaults.
void ReadSettings();
// Writes every field of ProgramSettings to IniFilePath(), keeping the file's other lines. When
// the file cannot be written the values in memory stay and false is returned; the message naming
// the file goes to *error, or without one to an error box.
bool WriteSettings(QString *error = nullptr);

// The six-entry transfer-rate list of the send and Preferences dialogs.
int BpsFromIndex(int index);
int IndexFromBps(int bps);

// Removes leading and trailing blanks (only the blank character).
QString TrimSpaces(const QString &text);
