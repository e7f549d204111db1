#pragma once

#include <QStringList>

// The vnfax commands; each takes the arguments after its name and returns its ExitCode.
int runConvert(const QStringList &args);
int runInfo(const QStringList &args);
int runUnpack(const QStringList &args);
int runExport(const QStringList &args);

// The fax commands need a QCoreApplication and run its event loop until their session ends.
// Ctrl+C cancels a session cleanly (modem hung up, files closed, a partly received fax kept with
// the pages that arrived); a second Ctrl+C ends the program at once.
int runSend(const QStringList &args);
int runReceive(const QStringList &args);
int runModem(const QStringList &args);
