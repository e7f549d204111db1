#pragma once

#include "common/faxcharacters.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

// Edits whose text reaches the tables or a fax page take only ISO 8859-1 (faxcharacters.h). What
// the user types, pastes or drops is fitted: every other character is replaced by what stands in
// for it ("?" when nothing does), and the hint beside the field says what was replaced, so that
// no letter is ever changed or lost behind the user's back.

// Makes edit fit what the user brings in and returns the edit together with the hint line below
// it (hidden while there is nothing to say); put it into the layout where the edit would go.
// Text set from elsewhere (a settings file) is shown as it is, and the hint says what in it
// cannot be stored. The hint stays while the user works in the field and goes when the focus
// leaves a field that holds nothing unstorable.
QWidget *GuardFaxText(QLineEdit *edit);
// The same for a multi-line edit: every character that cannot be stored is replaced as soon as
// it arrives (typed, pasted, dropped or set), and the hint says what was replaced.
QWidget *GuardFaxText(QPlainTextEdit *edit);
// The hint line of a guarded edit, or nullptr for an edit without a guard.
QLabel *FaxTextHint(const QLineEdit *edit);
