#pragma once

#include <QString>

// What a fax printer driver and VN agree on.
//
// VNPD.INI, in $XDG_CONFIG_HOME (default ~/.config), tells drivers where VN wants printed faxes
// (section "Location", key "VNOutPath": the SEND folder, full path with a trailing '/') and how
// to start or wake VN ("VNExecutable"). For every printed document the driver leaves a fax file
// NAME.APF in that folder and then, once the fax file is complete, a descriptor NAME.VFD of up to
// three lines: fax number, recipient, subject.

struct DriverLocation
{
    QString outPath;
    QString executable;
};

QString DriverIniPath();
// False with the reason in error when the file cannot be written.
bool WriteDriverLocation(const DriverLocation &location, QString *error = nullptr);
// Empty fields when the file or a key is missing.
DriverLocation ReadDriverLocation();

struct FaxDescriptor
{
    QString number;
    QString recipient;
    QString subject;
};

inline const QString FaxDescriptorExtension = QStringLiteral("VFD");
// Widths of the outgoing table's fields (PHONE, RECIPIENT, SUBJECT) that a descriptor fills.
constexpr int FaxNumberWidth = 25;
constexpr int RecipientWidth = 35;
constexpr int SubjectWidth = 50;

// The first three lines of a descriptor (missing lines are empty; lines end with LF or CR LF).
// Text that is not UTF-8 is read as ISO 8859-1.
FaxDescriptor ReadFaxDescriptor(const QString &path);
// Writes the descriptor under a temporary name and renames it into place, so that a reader never
// sees half of it. Line breaks inside a value become blanks.
bool WriteFaxDescriptor(const QString &path, const FaxDescriptor &descriptor,
                        QString *error = nullptr);
