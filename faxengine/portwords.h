#pragma once

#include <QString>

// The words for the serial-port troubles a Linux user meets, each saying what to do about it.
// VN's windows and vnfax all take their texts from here.

// What to do when a port cannot be opened, to follow the error's own text; empty when there is
// nothing to add. PortAccessDenied names the group the device belongs to ("dialout" on Debian)
// and the command that joins it; PortInUse names the program holding the lock (lockHolderPid,
// 0 when unknown); NoSuchPort points at the names a USB modem gets.
QString PortOpenAdvice(int code, const QString &devicePath, int lockHolderPid = 0);

// The group whose members may use a device: the device file's group, or "dialout" when that is
// unknown or root.
QString SerialDeviceGroup(const QString &devicePath);

// What the port says once the device under it is gone (a USB modem unplugged).
QString LineLostText(const QString &devicePath);

// The text of an error code reported during a fax session: the port's own words when the line
// went away (portError, as the port reported it; empty while the line works), else the code's
// text, or "Error <code>" for a code without one. A modem's hang-up report (the component's
// HangUpReportText) follows the text, so that a user reads why the call ended.
QString SessionErrorText(int code, const QString &portError, const QString &hangupReport = {});
