/*
 * Turns documents into one fax file in the out folder, then gives it a numbered name and a
 * descriptor. convert() makes one part per document in a temporary folder and joins the parts;
 * convertStandardInput() first stores its input there and then takes the same way. deliver() works
 * once, after a successful conversion. m_faxFile names the file the job currently holds and
 * m_delivered tells whether it must still be removed, which fail() and the destructor leave to
 * discard().
 */
#include "printjob.h"

#include "anydocument.h"
#include "apfjoin.h"
#include "common/folders.h"
#include "faxconverter.h"
#include "faxerrors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

namespace {

// File names are appended directly to the folder, so it must end with a slash.
QString withSlash(QString path)
{
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

QString describe(const QString &document, int code)
{
    return QCoreApplication::translate("PrintJob", "%1 could not be turned into a fax: %2.")
            .arg(QFileInfo(document).fileName(), QString::fromStdString(FaxErrorText(code)));
}

} // namespace

PrintJob::PrintJob(const QString &outFolder) : m_outFolder(withSlash(outFolder)) { }

// The parts need no care here: QTemporaryDir deletes its folder itself.
PrintJob::~PrintJob()
{
    if (!m_delivered)
        discard();
}

// Keeps the reason, drops the work file and returns false, so callers can return the call itself.
bool PrintJob::fail(const QString &text)
{
    m_error = text;
    discard();
    return false;
}

bool PrintJob::convert(const QStringList &documents, const Progress &progress)
{
    // A second conversion replaces an undelivered first one.
    discard();
    if (!m_work.isValid())
        return fail(QCoreApplication::translate("PrintJob", "No room for work files: %1.")
                            .arg(m_work.errorString()));
    if (!QFileInfo(m_outFolder).isDir())
        return fail(QCoreApplication::translate("PrintJob",
                                                "The folder for faxes %1 does not exist. Start "
                                                "Varnelion once so that it makes it.")
                            .arg(m_outFolder));
    std::vector<std::string> pages;
    for (int i = 0; i < documents.size(); ++i) {
        if (progress && !progress(i, int(documents.size())))
            return fail(QCoreApplication::translate("PrintJob", "Cancelled."));
        const QString &document = documents[i];
        if (QFileInfo(document).isDir())
            return fail(QCoreApplication::translate("PrintJob", "%1 is a folder, not a document.")
                                .arg(document));
        // Numbered, so documents of the same name from different folders do not overwrite each
        // other.
        const std::string part = m_work.filePath(QStringLiteral("part%1.apf").arg(i)).toStdString();
        // A new converter for each document, so the zero margin of a PDF does not carry over to a
        // text after it.
        TVfFaxConverter converter;
        converter.SetDocumentFile(document.toStdString());
        converter.SetOutFileName(part);
        converter.SetResolution(frHigh);
        // Printed pages and pictures bring their own margins; text gets the usual one.
        const DocumentType type = DocumentTypeOfFile(document.toStdString());
        if (type != DocumentType::Text)
            converter.SetLeftMargin(0);
        try {
            ConvertDocument(converter, type);
        } catch (const EFaxError &e) {
            return fail(describe(document, e.code()));
        }
        pages.push_back(part);
    }
    // Made in the out folder and not in m_work, because link() in deliver() works only within one
    // file system.
    QTemporaryFile work(m_outFolder + QLatin1String("vnprint-XXXXXX.part"));
    if (!work.open())
        return fail(QCoreApplication::translate("PrintJob", "Unable to write in %1: %2.")
                            .arg(m_outFolder, work.errorString()));
    // The file must outlive this object. From here discard() is responsible for it, and m_faxFile
    // is set before joining so that a failed join is cleaned up too.
    work.setAutoRemove(false);
    m_faxFile = work.fileName();
    work.close();
    if (const int rc = JoinFaxFiles(pages, m_faxFile.toStdString()))
        return fail(QCoreApplication::translate("PrintJob", "Unable to write the fax in %1: %2.")
                            .arg(m_outFolder, QString::fromStdString(FaxErrorText(rc))));
    return true;
}

bool PrintJob::convertStandardInput()
{
    if (!m_work.isValid())
        return fail(m_work.errorString());
    const QString document = m_work.filePath(QStringLiteral("standard input"));
    QFile out(document);
    QFile in;
    if (!out.open(QIODevice::WriteOnly) || !in.open(stdin, QIODevice::ReadOnly))
        return fail(QCoreApplication::translate("PrintJob", "Unable to read standard input."));
    // Blocks of 65536 bytes keep a large document from being held in memory whole.
    while (!in.atEnd()) {
        const QByteArray block = in.read(1 << 16);
        if (block.isEmpty() || out.write(block) != block.size())
            break;
    }
    // Closing flushes the last bytes before convert() opens the file by name.
    out.close();
    return convert({ document });
}

bool PrintJob::deliver(const FaxDescriptor &descriptor)
{
    if (m_faxFile.isEmpty() || m_delivered)
        return false;
    // link() never replaces a file that is there: two drivers at work cannot take one name.
    QString fax;
    // fax stays empty until a link succeeds, which ends the loop. Number 7 gives PRN00007.APF, and
    // 99999 is the last that fits five digits.
    for (int n = 0; n <= 99999 && fax.isEmpty(); ++n) {
        const QString name =
                m_outFolder + QStringLiteral("PRN%1.APF").arg(n, 5, 10, QLatin1Char('0'));
        // Only skips names known to be taken. Another driver can still take the name after this
        // test, so link() decides.
        if (QFileInfo::exists(ResolvePathCase(name)))
            continue;
        // EEXIST means the name went to someone else in between, and the next number is tried; any
        // other error would recur, so it ends the job.
        if (::link(QFile::encodeName(m_faxFile).constData(), QFile::encodeName(name).constData())
            == 0)
            fax = name;
        else if (errno != EEXIST)
            return fail(QCoreApplication::translate("PrintJob", "Unable to name the fax in %1: %2.")
                                .arg(m_outFolder, QString::fromLocal8Bit(strerror(errno))));
    }
    if (fax.isEmpty())
        return fail(QCoreApplication::translate("PrintJob", "%1 holds no free fax name.")
                            .arg(m_outFolder));
    // Both names stand for the same data, so removing the work name leaves the fax. m_faxFile
    // moves to the new name, so that a failed descriptor makes fail() remove the named fax as
    // well.
    QFile::remove(m_faxFile);
    m_faxFile = fax;
    QString error;
    // Cutting 3 characters keeps the dot: "PRN00007." plus the descriptor's extension.
    const QString vfd = fax.left(fax.size() - 3) + FaxDescriptorExtension;
    if (!WriteFaxDescriptor(vfd, descriptor, &error))
        return fail(
                QCoreApplication::translate("PrintJob", "Unable to write %1: %2.").arg(vfd, error));
    m_delivered = true;
    return true;
}

// Does nothing after delivery, so the fax stays and faxFile() still gives its path.
void PrintJob::discard()
{
    if (!m_faxFile.isEmpty() && !m_delivered)
        QFile::remove(m_faxFile);
    if (!m_delivered)
        m_faxFile.clear();
}

QString PrintedFaxFolder()
{
    const QString folder = ReadDriverLocation().outPath;
    return folder.isEmpty() ? SendFolder() : folder;
}

bool StartFaxManager(QString *error)
{
    QString program = ReadDriverLocation().executable;
    if (program.isEmpty())
        program = QCoreApplication::applicationDirPath() + QLatin1String("/VN");
    // Started detached, so VN keeps running after this program ends.
    if (QProcess::startDetached(program, {}))
        return true;
    if (error)
        *error = QCoreApplication::translate("PrintJob", "Unable to start %1.").arg(program);
    return false;
}
