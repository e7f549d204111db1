#pragma once

#include <QString>
#include <QStringList>

struct TCoverValues;

// The values of a cover kept beside its APF file (COV00012.APF has COV00012.FCD), so that the
// cover can be edited again: the template's file name, five flag characters, the message lines.
// ISO 8859-1 text, every line ending in CR LF.
struct CoverValuesFile
{
    QString templateName; // file name only, for example vn0001.fct
    QString flags; // "X" or a space per flag: Urgent, For Review, Comment, Reply, Recycle
    QStringList messageLines;
};

// The values file of a cover file: the same name with the extension ".FCD", found whatever the
// case of the name on disk.
QString CoverValuesPath(const QString &coverFile);

// False when the file cannot be read. Missing lines read as empty.
bool ReadCoverValuesFile(const QString &path, CoverValuesFile *values);
// Replaces any earlier file; false when it cannot be written.
bool WriteCoverValuesFile(const QString &path, const CoverValuesFile &values);

// The five flags of a cover as flag characters, and back. A text that is not exactly five
// characters sets no flag.
QString FlagText(const TCoverValues &values);
void ApplyFlagText(const QString &flags, TCoverValues *values);
