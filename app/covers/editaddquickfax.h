#pragma once

class TMainScreen;

// New (newFax true) writes a new cover sheet fax; Add Cover and Edit (newFax false) write the
// cover of the current outgoing fax, starting from its values file when it has a cover already.
// The editor decides; on Save the cover page, the record and the values file are written.
// Returns the record written (the new fax's for New), or 0 when nothing was saved.
int EditAddQuickFax(TMainScreen &window, bool newFax);
