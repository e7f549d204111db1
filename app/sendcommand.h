#pragma once

#include <QString>

class TMainScreen;
class TSendFaxForm;

// The Send command of the main window: joins the current outgoing fax's cover and document into
// one temporary file, runs the send window over it and records the outcome (LASTRESULT, and
// DATESENT and TIMESENT when an attempt sent it). The temporary file is removed on every path.
void SendButtonClick(TMainScreen &window);

// "To: <recipient> ,   Subject: <subject>" as the send window's caption shows it.
QString SendDescription(const QString &recipient, const QString &subject);

// Tests and benchmarks look at the send window while it is open; it is announced here.
void SetSendFormWatcher(void (*watcher)(TSendFaxForm &form));
