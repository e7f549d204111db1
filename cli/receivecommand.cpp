/*
 * Puts the modem in receive mode and reports each fax as it comes in. The options are checked
 * first, then the port is opened, the component is set up and the session runs until receive mode
 * ends. Meanwhile a callback turns log codes into messages and into two counters, received and
 * failures. Afterwards the counters, the finish code and the cancel flag decide together what
 * saveTrace is told and which exit code is returned.
 */
#include "clicommon.h"
#include "commands.h"
#include "enginesession.h"

#include "faxengine/faxcodes.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

#include <iostream>

namespace {

const char kHelp[] =
        R"(Usage: vnfax receive [--port ComN|DEVICE] [--class auto|1|2|2.0] [--station ID] [--dir DIR]
                     [--rings N] [--one] [--init AT] [--coding mh|mr] [--trace DIR]

Answers incoming fax calls and stores each fax as an APF file (FAX0001.APF, FAX0002.APF, ...).

  --port PORT       Com1..Com6 (as [Ports] of VN.INI maps them) or a device path (default Com1)
  --class CLASS     auto (default), 1, 2 or 2.0
  --station ID      our station identifier (at most 20 characters)
  --dir DIR         folder for the received faxes (default: the current folder)
  --rings N         rings before answering (default 1)
  --one             stop after the first fax received
  --init AT         the modem's own set-up string, sent before ours (e.g. AT&F)
  --coding CODING   mr (default): offer two-dimensional coding as well; mh: one-dimensional only.
                    Pages are stored MH either way.
  --trace DIR       write the session's serial trace (.TRC) and dispatch log (.LOG) into DIR

Without --trace, the trace and log of a session in which a fax or the modem failed are kept in
~/.cache/varnelion/calls/ (the last 10); attach them to a bug report.
Progress goes to standard error. Ctrl+C ends receive mode. Exit codes: 0 success, 1 a fax or
the modem failed, 2 wrong arguments, 3 the port could not be used, 130 cancelled with Ctrl+C.
)";

} // namespace

int runReceive(const QStringList &args)
{
    QCommandLineParser parser;
    addEngineOptions(parser, true);
    const QCommandLineOption dir(QStringLiteral("dir"), QString(), QStringLiteral("dir"));
    const QCommandLineOption rings(QStringLiteral("rings"), QString(), QStringLiteral("n"));
    const QCommandLineOption one(QStringLiteral("one"));
    const QCommandLineOption coding(QStringLiteral("coding"), QString(), QStringLiteral("coding"));
    parser.addOptions({ dir, rings, one, coding });
    if (const auto exit = parseArguments(parser, "receive", kHelp, args))
        return *exit;

    if (!parser.positionalArguments().isEmpty())
        return usageError("receive",
                          "unexpected argument '"
                                  + parser.positionalArguments().first().toStdString() + "'");
    const auto options = readEngineOptions(parser, true, "receive");
    if (!options)
        return ExitUsage;
    int answerOnRing = 1;
    // Without --rings parseNumber is not called and the default of 1 stands.
    if (parser.isSet(rings) && !parseNumber(parser.value(rings), 1, 255, answerOnRing))
        return usageError("receive", "--rings takes a number from 1 to 255");
    // Lower case makes "MR" as good as "mr". Without the option the name is empty, which later
    // counts as mr, since only "mh" turns two-dimensional coding off.
    const QString codingName = parser.value(coding).toLower();
    if (parser.isSet(coding) && codingName != QLatin1String("mh")
        && codingName != QLatin1String("mr"))
        return usageError("receive", "--coding takes mh or mr");
    const QString folder = parser.value(dir);
    // A missing folder is refused, not created, and counts as a wrong argument.
    if (!folder.isEmpty() && !QFileInfo(folder).isDir())
        return fail("receive", "no such folder: " + folder.toStdString(), ExitUsage);

    ComponentSession<TVfReceiveFax> session("receive");
    TVfReceiveFax &fax = session.fax;
    if (!session.open(*options))
        return ExitPort;
    // The settings are made between opening the port and session.run, so they are in place when
    // BeginReceive starts.
    fax.SetAnswerOnRing(answerOnRing);
    fax.SetOneFax(parser.isSet(one));
    fax.SetTwoDimCoding(codingName != QLatin1String("mh"));
    // An absolute path keeps the destination independent of the working directory. Without --dir
    // the component gets an empty string.
    fax.SetDestinationDir(folder.isEmpty() ? QString() : QDir(folder).absolutePath());

    // The callback below changes both counters by reference while session.run is still executing,
    // so they are final once it returns.
    int received = 0;
    int failures = 0;
    // The first function starts the reception, the second is handed the log codes. An empty result
    // is treated like a port that could not be used.
    const auto end = session.run(
            [&fax] { fax.BeginReceive(); },
            [&](int logCode) {
                // Read anew at each event, since every call can come from another machine. A blank
                // ID drops the "from" part of the messages.
                const QString remoteId = fax.RemoteID().trimmed();
                const std::string from =
                        remoteId.isEmpty() ? std::string() : " from " + remoteId.toStdString();
                if (logCode == FaxLog::ReceiveFinished) {
                    ++received;
                    std::cerr << "vnfax: received " << fax.FaxFile().toStdString() << from << " ("
                              << fax.CurrentPage() << " pages)" << std::endl;
                } else if (logCode == FaxLog::ReceiveFailed) {
                    // The failure counts even when no file was begun; only the message about kept
                    // pages depends on a file name.
                    ++failures;
                    if (!fax.FaxFile().isEmpty())
                        std::cerr << "vnfax: reception failed; the pages received are kept in "
                                  << fax.FaxFile().toStdString() << std::endl;
                } else if (logCode == FaxLog::ReceiveSkipped) {
                    // A rejected call changes neither counter, so by itself it does not make the
                    // command fail.
                    std::cerr << "vnfax: call" << from << " rejected" << std::endl;
                }
            });
    if (!end)
        return ExitPort;
    std::cerr << "vnfax: " << received << (received == 1 ? " fax" : " faxes") << " received"
              << std::endl;
    // A failed fax counts as a failure even if the user cancelled later; a bad finish code, or
    // --one without a fax, counts only when there was no cancel. With 2 received, 1 failed and
    // then Ctrl+C, failed is true although the exit code is that of a cancel.
    const bool failed = failures > 0 || (end->finishCode != 0 && !end->cancelled)
            || (parser.isSet(one) && received == 0 && !end->cancelled);
    if (end->finishCode != 0 && !end->cancelled && !parser.isSet(one))
        std::cerr << "vnfax: receive mode ended: " << errorLine(end->finishCode, fax) << std::endl;
    // Comes before the returns below so that every way out of a finished session passes it.
    session.saveTrace(failed);
    if (end->cancelled) {
        // Between calls or in the middle of a fax, Ctrl+C ends receive mode with the exit code
        // of a cancel, as it ends every other command.
        std::cerr << "vnfax: cancelled" << std::endl;
        return ExitCancelled;
    }
    // With --one the counters alone decide: a fax must have come in and none may have failed. One
    // received after one failed still gives ExitFailed.
    if (parser.isSet(one))
        return received > 0 && failures == 0 ? ExitOk : ExitFailed;
    // Without --one, ending normally with no fax at all is a success.
    return end->finishCode == 0 && failures == 0 ? ExitOk : ExitFailed;
}
