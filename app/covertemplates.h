#pragma once

#include <QString>

// Copies the cover templates that come with the program (each NAME.fct with its NAME.bmp preview
// and NAME.des description, compiled into the program as resources under ":/covers/") into
// `coversFolder` when that folder holds no template yet; creates the folder. Files already there
// are never overwritten. Returns the number of templates copied.
int InstallShippedCoverTemplates(const QString &coversFolder);
