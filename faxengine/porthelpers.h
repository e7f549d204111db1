#pragma once

#include <QByteArray>
#include <QString>

class TVfComPort;

// Opens the port; on failure returns false with the text to show the user in message
// (the port number in the texts is port.comNumber()).
bool OpenPortWithMessage(TVfComPort &port, QString &message);

// Drops the input still waiting, sends one AT command line and waits up to 36 ticks (about 2 s)
// for "OK", without running the event loop. A command without "AT" in it gets "AT" in front, in the
// caller's text itself, so a stored setting keeps the prefixed form.
bool SendCommandWaitOk(TVfComPort &port, QString &command);

// Drops the input still waiting, writes `line` and a carriage return, and waits up to `ticks`
// (55 ms each) for "OK", letter case ignored, without running the event loop; false at "ERROR",
// at the time-out or when the port fails. Call it in the port's thread.
bool WriteLineWaitOk(TVfComPort &port, const QByteArray &line, int ticks);
