#pragma once

#include <QString>

class TMainScreen;

// The View/Print command: shows the current fax of the list on screen in the fax viewer window,
// from a temporary copy that is removed when the window closes.
void ViewPrintFax(TMainScreen &screen);

// The window titles: "FROM - NOTES" for a received fax; "To: RECIPIENT ,   Subject: SUBJECT"
// for an outgoing one (either part alone without the comma), else "Fax printout".
QString ReceivedFaxTitle(const QString &from, const QString &notes);
QString OutgoingFaxTitle(const QString &recipient, const QString &subject);
