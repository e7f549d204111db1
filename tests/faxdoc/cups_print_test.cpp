// The fax printer printing through a real CUPS server: a cupsd of its own, with a private
// configuration and a queue whose backend keeps every job as a file. This is the path Qt takes
// on a desktop: the printer list from CUPS, the job title, and the job submitted to the queue.
#include "faxprinter.h"
#include "faxtestutil.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPrinterInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

using namespace faxtest;

namespace {

const char kCupsd[] = "/usr/sbin/cupsd";
const char kQueue[] = "vnfaxtest";

// libcups reads CUPS_SERVER once, at its first use, so the server's socket is chosen before
// anything in this program talks to CUPS.
const QString kServerDir = [] {
    // The process id keeps parallel runs apart: process 4242 under /tmp gets /tmp/vncups-4242. The
    // initializer only picks the name and sets the variable; start() creates the directory.
    const QString dir =
            QDir::tempPath() + QStringLiteral("/vncups-%1").arg(QCoreApplication::applicationPid());
    qputenv("CUPS_SERVER", (dir + QStringLiteral("/cups.sock")).toLocal8Bit());
    return dir;
}();

// Returns false if the file can't be opened, written or given its permissions. Empty permissions
// leave the mode the file was created with.
bool writeText(const QString &fileName, const QString &text, QFile::Permissions permissions = {})
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
        return false;
    file.close();
    return permissions == QFile::Permissions() || file.setPermissions(permissions);
}

// Polls about every 50 ms and tests the condition before the clock, so one that already holds
// succeeds at once. A timeout can overrun by one round of events and sleep.
bool waitFor(const std::function<bool()> &done, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(50);
    }
    return true;
}

// A cupsd in kServerDir, listening on a socket there, with one queue "vnfaxtest" whose backend
// copies each job to out/job-<id>.pdf and its title to out/job-<id>.title.
class PrivateCups
{
public:
    // Also runs when start() gave up halfway, so it has to cope with a server that never started.
    // The directory goes last because a running cupsd still uses its socket, spool and logs there.
    ~PrivateCups()
    {
        if (m_cupsd.state() != QProcess::NotRunning) {
            m_cupsd.terminate();
            if (!m_cupsd.waitForFinished(5000))
                m_cupsd.kill();
            m_cupsd.waitForFinished(2000);
        }
        // The error_code overload reports failure without throwing, which matters inside a
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(kServerDir.toStdString(), ignored);
    }

    // Empty on success, else why the server could not be set up.
    QString start()
    {
        const QString d = kServerDir;
        QDir().mkpath(d);
        // mkpath creates missing parents, so "bin/backend" also makes the bin directory that the
        // links below are put in.
        for (const char *sub : { "spool", "tmp", "cache", "state", "ppd", "out", "bin/backend" })
            QDir().mkpath(d + QLatin1Char('/') + QLatin1String(sub));
        // Qt keeps one hex digit each for owner, user, group and other, so 0x7777 is read, write
        // and execute for everyone. Helpers that cupsd runs under another account can then write
        // here.
        QFile::setPermissions(d + QStringLiteral("/out"), QFile::Permissions(0x7777));
        QFile::setPermissions(d + QStringLiteral("/tmp"), QFile::Permissions(0x7777));
        // The standard filters stay where the system has them; the backends are our own.
        for (const char *sub : { "filter", "daemon", "notifier", "cgi-bin", "monitor", "driver" }) {
            // ServerBin below replaces the whole helper tree, so without these links cupsd would
            // find no filters. Directories absent on this system are skipped.
            const QString target = QStringLiteral("/usr/lib/cups/") + QLatin1String(sub);
            if (QFileInfo::exists(target))
                QFile::link(target, d + QStringLiteral("/bin/") + QLatin1String(sub));
        }
        // CUPS runs a backend without arguments to list devices, otherwise with job id, user,
        // title, copies, options and perhaps a file; without the file, the job comes on standard
        // input. Stripping the scheme turns vnfile:/tmp/vncups-4242/out into the output directory.
        // The title is written first and the data is renamed from .part last, so once job-1.pdf is
        // visible, both it and job-1.title are complete.
        const QString backend = QStringLiteral(
                "#!/bin/sh\n"
                "if [ $# -eq 0 ]; then echo 'file vnfile \"Unknown\" \"Varnelion test\"'; exit 0; "
                "fi\n"
                "out=\"${DEVICE_URI#vnfile:}\"\n"
                "printf '%s' \"$3\" > \"$out/job-$1.title\"\n"
                "if [ -n \"$6\" ]; then cat \"$6\"; else cat; fi > \"$out/job-$1.part\"\n"
                "mv \"$out/job-$1.part\" \"$out/job-$1.pdf\"\n");
        // Owner-only backends run as root, like the system's own file-writing ones.
        if (!writeText(d + QStringLiteral("/bin/backend/vnfile"), backend,
                       QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return QStringLiteral("cannot write the backend");
        const QString files = QStringLiteral("ServerRoot %1\nRequestRoot %1/spool\nTempDir %1/tmp\n"
                                             "CacheDir %1/cache\nStateDir %1/state\n"
                                             "ErrorLog %1/error_log\nAccessLog %1/access_log\n"
                                             "PageLog %1/page_log\nDataDir /usr/share/cups\n"
                                             "ServerBin %1/bin\n")
                                      .arg(d);
        // The socket is the only address listened on, so no port can clash with a system cupsd.
        const QString server =
                QStringLiteral("Listen %1/cups.sock\nLogLevel info\nWebInterface No\n"
                               "Browsing No\nDefaultAuthType None\n"
                               "<Location />\n  Order allow,deny\n  Allow all\n"
                               "</Location>\n")
                        .arg(d);
        if (!writeText(d + QStringLiteral("/cups-files.conf"), files)
            || !writeText(d + QStringLiteral("/cupsd.conf"), server))
            return QStringLiteral("cannot write the configuration");
        m_cupsd.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // With -f cupsd stays in the foreground, so m_cupsd is the server itself and the
        // destructor's terminate() reaches it.
        m_cupsd.start(QLatin1String(kCupsd),
                      { QStringLiteral("-f"), QStringLiteral("-c"),
                        d + QStringLiteral("/cupsd.conf"), QStringLiteral("-s"),
                        d + QStringLiteral("/cups-files.conf") });
        if (!m_cupsd.waitForStarted(5000))
            return QStringLiteral("cupsd did not start");
        // A started process isn't yet a listening one; lpadmin needs the socket to exist.
        if (!waitFor([&] { return QFileInfo::exists(d + QStringLiteral("/cups.sock")); }, 10000))
            return QStringLiteral("cupsd made no socket: ") + log();
        const QString socket = d + QStringLiteral("/cups.sock");
        // The -E must follow -p: there it enables the queue and accepts jobs, while before it the
        // option would ask for encryption. The URI scheme has to equal the backend's file name,
        // vnfile. A missing lpadmin gives a negative result and so fails here too.
        if (QProcess::execute(QStringLiteral("lpadmin"),
                              { QStringLiteral("-h"), socket, QStringLiteral("-p"),
                                QLatin1String(kQueue), QStringLiteral("-E"), QStringLiteral("-v"),
                                QStringLiteral("vnfile:") + d + QStringLiteral("/out") })
            != 0)
            return QStringLiteral("lpadmin could not add the queue: ") + log();
        return {};
    }

    QString outDir() const { return kServerDir + QStringLiteral("/out"); }
    // Gives an empty string if the log can't be opened, so it can be used in any failure message.
    QString log() const
    {
        QFile file(kServerDir + QStringLiteral("/error_log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }

private:
    QProcess m_cupsd;
};

} // namespace

TEST(FaxPrinterCups, PrintsAFaxThroughACupsQueue)
{
    // A machine without a usable cupsd skips the test; once the server is up, problems count as
    // failures.
    if (!QFileInfo::exists(QLatin1String(kCupsd)))
        GTEST_SKIP() << "cupsd is not installed (Debian package cups)";
    PrivateCups cups;
    if (const QString error = cups.start(); !error.isEmpty())
        GTEST_SKIP() << "no private CUPS server here: " << error.toStdString();
    // Shows that Qt is asking the private server, since the queue was added there.
    ASSERT_TRUE(QPrinterInfo::availablePrinterNames().contains(QLatin1String(kQueue)))
            << QPrinterInfo::availablePrinterNames().join(QLatin1Char(' ')).toStdString();

    TempDir dir;
    // Three pages make the range printed below a real subset of the document.
    writeCodedApf(dir.path("fax.apf"),
                  { textLikePage(1728, 1100, 1), textLikePage(1728, 1100, 2),
                    textLikePage(1728, 1100, 3) },
                  true);
    TVfFaxPrinter printer;
    printer.SetCaption(QStringLiteral("VN Fax Printer"));
    printer.Printer().setPrinterName(QLatin1String(kQueue));
    // In PDF format Qt would write a file itself and bypass the queue.
    ASSERT_EQ(printer.Printer().outputFormat(), QPrinter::NativeFormat);
    printer.SetFileName(QString::fromStdString(dir.path("fax.apf")));
    // Both ends are included, so 2 to 3 must give two pages.
    printer.StartPage = 2;
    printer.EndPage = 3;
    printer.PrintPages();

    const QDir out(cups.outDir());
    // cupsd processes the job in its own processes, so the result may appear well after
    // PrintPages() returns.
    ASSERT_TRUE(
            waitFor([&] { return !out.entryList({ QStringLiteral("*.pdf") }).isEmpty(); }, 30000))
            << cups.log().toStdString();
    const QString job = out.entryList({ QStringLiteral("*.pdf") }).first();
    const std::string pdf = out.filePath(job).toStdString();
    const std::string info = commandOutput("pdfinfo " + pdf);
    // The spaces are pdfinfo's column padding and must match exactly.
    EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
    const std::string text = commandOutput("pdftotext -layout " + pdf + " -");
    // The page headers keep the document's numbering and total: "2 of 3", not "1 of 2".
    EXPECT_NE(text.find("PAGE: 2 of 3"), std::string::npos) << text;
    EXPECT_NE(text.find("PAGE: 3 of 3"), std::string::npos) << text;
    EXPECT_NE(text.find("FILE: " + dir.path("fax.apf")), std::string::npos) << text;
    // replace() edits in place, hence the copy of the const name; job-1.pdf becomes job-1.title.
    QFile title(
            out.filePath(QString(job).replace(QStringLiteral(".pdf"), QStringLiteral(".title"))));
    ASSERT_TRUE(title.open(QIODevice::ReadOnly));
    // The caption set on the printer must arrive as the job title, the backend's third argument.
    EXPECT_EQ(QString::fromUtf8(title.readAll()), QStringLiteral("VN Fax Printer"));
}
