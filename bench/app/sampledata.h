#pragma once

#include <QString>

// Fills the tables of the current HomeFolder with believable faxes and phone book entries:
// outgoing faxes sent over the last months (a few never sent, some archived), received faxes,
// and a phone book. The same counts always give the same records.
bool FillSampleTables(int outgoing, int received, int phoneEntries, QString *error);
