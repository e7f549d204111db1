#pragma once

#include <QString>

// The temporary single fax file that sending and viewing build from an outgoing fax: its cover
// first, then its document made fit for any fax machine (NormalizeFaxFile).
//
// faxDoc and faxCover are the FAXDOC and FAXCOVER fields of the outgoing record: names relative
// to the SEND folder, either may be empty. Returns the full path of a new file in the home folder
// (FAX00000.APF upwards, created exclusively, so a second program never gets the same name), or
// an empty string when neither file exists (nothing to send or view). The caller removes the
// file when it is done with it.
//
// Throws EFaxError when the document cannot be read as a fax (the caller says "Error opening fax
// file") or a file cannot be written; no temporary file is left behind then.
QString BuildCombinedFaxFile(const QString &faxDoc, const QString &faxCover);

// The temporary copy of a received fax that viewing shows: sourceFile (a full path) rewritten
// page by page with NormalizeFaxFile into a new file of the home folder, which the caller
// removes. Empty when sourceFile does not exist. Throws EFaxError when it cannot be read as a
// fax; no temporary file is left behind then.
QString BuildNormalizedFaxFile(const QString &sourceFile);

// Removes the files above (FAXnnnnn.APF of the home folder) that a VN which crashed or was
// killed left behind. Only the running VN of a home folder makes them, so this is called once at
// start, after this process became that VN. Files it cannot remove stay.
void RemoveStaleWorkFiles();
