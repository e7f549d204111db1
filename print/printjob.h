#pragma once

#include "common/driverhandover.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

// One print job of the fax printer driver: documents turned into one fax file, then handed to
// VN in the folder VNPD.INI names.
//
// The fax is written under a work name ("vnprint-XXXXXX.part") that VN never takes; deliver()
// gives it its PRN#####.APF name only once it is complete, and writes the descriptor after
// that. A job that fails or is dropped removes its work file, so nothing half-written is left.
class PrintJob
{
public:
    // outFolder: where VN takes printed faxes from (PrintedFaxFolder()).
    explicit PrintJob(const QString &outFolder);
    ~PrintJob();
    PrintJob(const PrintJob &) = delete;
    PrintJob &operator=(const PrintJob &) = delete;

    // Converts the documents, in order, into the work file: PDF, PostScript, pictures, TIFF,
    // PCX, DCX, BMP and text, at fine resolution. `progress` is told the document being
    // converted and may answer false to stop. On failure returns false and errorString() names
    // the document and the reason.
    using Progress = std::function<bool(int document, int documents)>;
    bool convert(const QStringList &documents, const Progress &progress = {});
    // Reads standard input into a document of the job's own and converts it.
    bool convertStandardInput();

    // The converted fax (the work file until deliver(), then the delivered file).
    QString faxFile() const { return m_faxFile; }

    // Names the fax PRN#####.APF (the first free number) and writes its descriptor.
    bool deliver(const FaxDescriptor &descriptor);
    // Drops the converted fax (Cancel).
    void discard();

    QString errorString() const { return m_error; }

private:
    bool fail(const QString &text);

    QString m_outFolder;
    QTemporaryDir m_work;
    QString m_faxFile;
    bool m_delivered = false;
    QString m_error;
};

// VNPD.INI's VNOutPath; the SEND folder of the installation beside this program when VN has not
// written the file yet.
QString PrintedFaxFolder();
// Starts (or wakes) VN as VNPD.INI's VNExecutable names it, else the VN beside this program.
// False with the reason when it cannot be started.
bool StartFaxManager(QString *error = nullptr);
