/*
 * Builds the user's texts for serial-port trouble from an error code and what the system knows at
 * that moment. The advice for a failed open looks up the device file's group or the lock holder's
 * process name, and falls back to more general words when a lookup gives nothing. Session errors
 * put the port's own words first, then the code's text.
 */
#include "faxengine/portwords.h"

#include "faxengine/faxcodes.h"

#include <QFile>
#include <QFileInfo>

#include <grp.h>
#include <sys/stat.h>

namespace {

// The command name of a running process, or empty.
QString ProcessName(int pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    // The kernel ends the name with a newline, which trimming removes.
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

} // namespace

QString SerialDeviceGroup(const QString &devicePath)
{
    const QString fallback = QStringLiteral("dialout");
    struct stat st
    { };
    // Group 0 is root, which no user should be told to join, so it is treated like a failed stat.
    if (::stat(QFile::encodeName(devicePath).constData(), &st) != 0 || st.st_gid == 0)
        return fallback;
    const group *entry = ::getgrgid(st.st_gid);
    // getgrgid returns storage that a later lookup may overwrite, so the name is copied at once.
    return entry ? QString::fromLocal8Bit(entry->gr_name) : fallback;
}

QString PortOpenAdvice(int code, const QString &devicePath, int lockHolderPid)
{
    switch (code) {
    case FaxError::PortAccessDenied: {
        const QString group = SerialDeviceGroup(devicePath);
        // Passing both strings to one arg() call fills the places in a single pass, so a percent
        // sign in the path is not taken for a place marker.
        return QStringLiteral("Your user may not use %1: only members of the group \"%2\" may. "
                              "Join the group with\r\r    sudo usermod -aG %2 $USER\r\r"
                              "then log out and log in again (a new group counts from the next "
                              "login).")
                .arg(devicePath, group);
    }
    case FaxError::PortInUse: {
        if (lockHolderPid <= 0)
            return QStringLiteral("Another program has %1 open. Close it, or wait until its call "
                                  "ends, and try again.")
                    .arg(devicePath);
        // Empty when the process has ended since; the text then gives only its number.
        const QString name = ProcessName(lockHolderPid);
        const QString holder = name.isEmpty()
                ? QStringLiteral("process %1").arg(lockHolderPid)
                : QStringLiteral("%1 (process %2)").arg(name).arg(lockHolderPid);
        return QStringLiteral("%1 is held by %2. Close that program, or wait until its call ends, "
                              "and try again.")
                .arg(devicePath, holder);
    }
    case FaxError::NoSuchPort:
        return QStringLiteral("%1 is not there (no such device, or no serial port behind it). Is "
                              "the modem plugged in and switched on? A USB modem appears as "
                              "/dev/ttyACM0 or /dev/ttyUSB0; section [Ports] of VN.INI maps a port "
                              "to it (Com1=/dev/ttyACM0).")
                .arg(devicePath);
    default:
        // OpenInPortThread tests for this empty text and then adds no blank lines.
        return {};
    }
}

QString LineLostText(const QString &devicePath)
{
    return QStringLiteral("The modem on %1 went away").arg(devicePath);
}

QString SessionErrorText(int code, const QString &portError, const QString &hangupReport)
{
    // This return comes before the hang-up report, so a lost line never shows one.
    if (code == FaxError::PortIoError && !portError.isEmpty())
        return portError;
    QString text = QString::fromStdString(FaxErrorText(code));
    if (!hangupReport.isEmpty() && code != FaxError::CancelRequested)
        text += QStringLiteral("; the modem hung up with ") + hangupReport;
    return text;
}
