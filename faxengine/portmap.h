#pragma once

#include "faxengine/vfcomport.h"

#include <QString>

// Which device a port number stands for: section [Ports] of VN.INI maps Com1..Com6 to device
// paths (Com1=/dev/ttyACM0); a port without an entry is /dev/ttyS0../dev/ttyS5.
QString ComPortDevicePath(const QString &iniPath, int comNumber);

// A resolver for TVfComPort::setPortResolver that reads the INI file at every open, so a changed
// mapping takes effect without a restart.
TVfComPort::PortResolver IniPortResolver(const QString &iniPath);
