#pragma once

#include <QString>

#include <memory>

class TVfComPort;

// A serial port for one window: Com1..Com6 mapped through [Ports] of VN.INI, living in the fax
// engine's thread so that no wait for the modem holds up the window. Freed (and closed) there.
struct ModemPortDeleter
{
    void operator()(TVfComPort *port) const;
};
using ModemPort = std::unique_ptr<TVfComPort, ModemPortDeleter>;

ModemPort CreateModemPort();

// Where the ports of the program take their UUCP lock files; tests use a folder of their own.
void SetModemPortLockFolder(const QString &folder);
