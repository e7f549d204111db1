#pragma once

#include "faxengine/vfcomport.h"

#include <QStringList>
#include <QTextStream>

// The fax commands of the vnfax program. Each takes the arguments after its command name, writes
// its progress and result to `err` (and `modem` its findings to `out`) and returns the exit code:
//   0 success, 1 the fax or the call failed, 2 wrong arguments, 3 the port could not be used,
//   130 cancelled with Ctrl+C.
// They need a QCoreApplication and run its event loop until the session ends. Ctrl+C cancels the
// session cleanly (modem hung up, files closed, a partly received fax kept with its whole pages);
// a second Ctrl+C ends the program at once.

// How --port ComN finds its device (vnfax maps them as VN does, by [Ports] of VN.INI). Without a
// resolver ComN is /dev/ttyS(N-1).
void SetVnfaxPortResolver(TVfComPort::PortResolver resolver);

// vnfax send [--port ComN|DEVICE] [--class auto|1|2|2.0] [--bps N] [--station ID]
//            [--header TEXT] [--cover FILE] [--attempts N] [--retry-wait S] NUMBER FILE.APF
int RunVnfaxSend(const QStringList &args, QTextStream &err);

// vnfax receive [--port ComN|DEVICE] [--class auto|1|2|2.0] [--station ID] [--dir DIR]
//               [--rings N] [--one]
int RunVnfaxReceive(const QStringList &args, QTextStream &err);

// vnfax modem [--port ComN|DEVICE]: the fax classes the modem offers, one a line.
int RunVnfaxModem(const QStringList &args, QTextStream &out, QTextStream &err);
