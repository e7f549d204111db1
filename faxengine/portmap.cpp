/*
 * Turns a port number into a device path by INI lookup, with the port class's own default as
 * fallback.
 */
#include "faxengine/portmap.h"

#include "platform/inifile.h"

QString ComPortDevicePath(const QString &iniPath, int comNumber)
{
    const IniFile ini(iniPath);
    // Trimming makes an entry of blanks count as missing.
    const QString mapped =
            ini.readString(QStringLiteral("Ports"), QStringLiteral("Com%1").arg(comNumber))
                    .trimmed();
    return mapped.isEmpty() ? TVfComPort::defaultDevicePath(comNumber) : mapped;
}

TVfComPort::PortResolver IniPortResolver(const QString &iniPath)
{
    return [iniPath](int comNumber) { return ComPortDevicePath(iniPath, comNumber); };
}
