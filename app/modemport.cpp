/*
 * Creates serial ports that live in the fax engine's thread, and closes and deletes them there.
 */
#include "app/modemport.h"

#include "common/folders.h"
#include "faxengine/faxenginethread.h"
#include "faxengine/portmap.h"
#include "faxengine/vfcomport.h"

namespace {
QString &lockFolder()
{
    static QString folder;
    return folder;
}
} // namespace

void SetModemPortLockFolder(const QString &folder)
{
    // Takes effect for ports created afterwards; CreateModemPort reads the folder once for each
    // port, and an empty one leaves the port's own setting.
    lockFolder() = folder;
}

ModemPort CreateModemPort()
{
    auto *port = new TVfComPort;
    port->setPortResolver(IniPortResolver(IniFilePath()));
    if (!lockFolder().isEmpty())
        port->setLockFolder(lockFolder());
    FaxEngineThread::adopt(*port);
    return ModemPort(port);
}

void ModemPortDeleter::operator()(TVfComPort *port) const
{
    FaxEngineThread::RunInThreadOf(port, [port] {
        port->close();
        delete port;
    });
}
