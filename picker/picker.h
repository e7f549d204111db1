#pragma once

#include <QTextStream>

class TPhoneBook;

// vnpick's window: the phone book browser in choosing mode, dressed for the fax printer driver.
// Returns nullptr (after telling the user) when the phone book cannot be opened or created.
TPhoneBook *CreatePickerWindow();

// Exit codes of vnpick: the driver reads the number and the name from standard output on
// PickAccepted.
enum PickerExitCode { PickAccepted = 0, PickCancelled = 1, PickNoPhoneBook = 2 };

// Shows the picker and, when the user accepts an entry, writes its fax number and its name on
// two lines to out.
int RunPicker(QTextStream &out);
