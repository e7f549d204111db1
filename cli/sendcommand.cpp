/*
 * Sends one APF file to one number and reports the outcome. Options and files are checked before
 * the port is opened; then the settings go to the component and the session runs from
 * BeginTransmit to its end. A callback gathers two flags, sent and failed, from the log codes. The
 * result is then sorted in a fixed order, success before cancel before failure, each with its own
 * message, saveTrace argument and exit code.
 */
#include "clicommon.h"
#include "commands.h"
#include "enginesession.h"

#include "faxengine/faxcodes.h"
#include "faxengine/modemdata.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include <iostream>

namespace {

const char kHelp[] =
        R"(Usage: vnfax send [--port ComN|DEVICE] [--class auto|1|2|2.0] [--bps N] [--station ID]
                  [--header TEXT] [--cover FILE] [--attempts N] [--retry-wait S] [--init AT]
                  [--dial-prefix P] [--pulse] [--blind-dial] [--ignore-busy] [--wait S]
                  [--coding auto|mh|mr] [--trace DIR]
                  NUMBER FILE.APF

Sends a fax file (APF) to a fax number.

  --port PORT       Com1..Com6 (as [Ports] of VN.INI maps them) or a device path (default Com1)
  --class CLASS     auto (default), 1, 2 or 2.0
  --bps N           highest speed to try: 2400, 4800, 7200, 9600, 12000 or 14400 (default:
                    14400, so the call starts at the fastest speed the modem and the remote
                    fax share, and falls back from there when the line is poor)
  --station ID      our station identifier (at most 20 characters)
  --header TEXT     header line on every page ($D date, $T time, $I station, $P page, $N pages)
  --cover FILE      cover page sent first: an APF file or a text file
  --attempts N      dial attempts when the number is busy (default 3; 0 = no limit)
  --retry-wait S    seconds between dial attempts (default 60)
  --init AT         the modem's own set-up string, sent before ours (e.g. ATX3 or AT&F)
  --dial-prefix P   dialled before the number (e.g. 0, for an outside line)
  --pulse           pulse dialling instead of tone dialling
  --blind-dial      dial without waiting for the dial tone
  --ignore-busy     take no busy signal (for lines whose busy tone the modem mistakes)
  --wait S          seconds to wait for the remote fax to answer (default 60)
  --coding C        how the pages are coded on the line: auto (default) two-dimensionally (MR)
                    when the remote fax takes it, else MH; mh always MH (for a remote fax that
                    claims MR and decodes it wrong); mr the same as auto, and a note when the
                    remote fax took only MH
  --trace DIR       write the call's serial trace (.TRC) and dispatch log (.LOG) into DIR

Progress goes to standard error. Without --trace, the trace and log of a call that fails are kept
in ~/.cache/varnelion/calls/ (the last 10 calls); attach them to a bug report. Exit codes: 0 sent,
1 not sent, 2 wrong arguments, 3 the port could not be used, 130 cancelled with Ctrl+C.
)";

} // namespace

int runSend(const QStringList &args)
{
    QCommandLineParser parser;
    addEngineOptions(parser, true);
    const QCommandLineOption bps(QStringLiteral("bps"), QString(), QStringLiteral("n"));
    const QCommandLineOption header(QStringLiteral("header"), QString(), QStringLiteral("text"));
    const QCommandLineOption cover(QStringLiteral("cover"), QString(), QStringLiteral("file"));
    const QCommandLineOption attempts(QStringLiteral("attempts"), QString(), QStringLiteral("n"));
    const QCommandLineOption retryWait(QStringLiteral("retry-wait"), QString(),
                                       QStringLiteral("s"));
    const QCommandLineOption dialPrefix(QStringLiteral("dial-prefix"), QString(),
                                        QStringLiteral("p"));
    const QCommandLineOption pulse(QStringLiteral("pulse"));
    const QCommandLineOption blindDial(QStringLiteral("blind-dial"));
    const QCommandLineOption ignoreBusy(QStringLiteral("ignore-busy"));
    const QCommandLineOption wait(QStringLiteral("wait"), QString(), QStringLiteral("s"));
    const QCommandLineOption coding(QStringLiteral("coding"), QString(), QStringLiteral("c"));
    // The parser must know these options before parseArguments runs, or it would take them for
    // unknown ones.
    parser.addOptions({ bps, header, cover, attempts, retryWait, dialPrefix, pulse, blindDial,
                        ignoreBusy, wait, coding });
    if (const auto exit = parseArguments(parser, "send", kHelp, args))
        return *exit;

    const QStringList positional = parser.positionalArguments();
    // Exactly two arguments, number first. A number typed with unquoted spaces falls apart: 555
    // 1234 FAX.APF makes three arguments and is refused here.
    if (positional.size() != 2)
        return usageError("send", "give the fax number and the fax file");
    const auto options = readEngineOptions(parser, true, "send");
    if (!options)
        return ExitUsage;
    // Unlike VN, whose speed is a setting, vnfax asks for the fastest speed of all: the call
    // then runs at the fastest the modem and the remote fax share.
    int desiredBps = SpeedBps(SpeedCount), dialAttempts = 3, retrySeconds = 60;
    // The valid speeds are the six multiples of 2400 up to 14400. For 9600 the remainder is 0;
    // 10000 is in range but leaves 400 and is refused. The range test has to come first, because
    // it is parseNumber that fills desiredBps for the remainder test.
    if (parser.isSet(bps)
        && (!parseNumber(parser.value(bps), 2400, 14400, desiredBps) || desiredBps % 2400 != 0))
        return usageError("send", "--bps takes 2400, 4800, 7200, 9600, 12000 or 14400");
    // 0 is let through because it stands for no limit on the attempts.
    if (parser.isSet(attempts) && !parseNumber(parser.value(attempts), 0, 65535, dialAttempts))
        return usageError("send", "--attempts takes a number from 0 to 65535");
    if (parser.isSet(retryWait) && !parseNumber(parser.value(retryWait), 0, 65535, retrySeconds))
        return usageError("send", "--retry-wait takes a number of seconds from 0 to 65535");
    // The lower bound is 1 here, while the pause between attempts may be 0.
    int waitSeconds = 60;
    if (parser.isSet(wait) && !parseNumber(parser.value(wait), 1, 65535, waitSeconds))
        return usageError("send", "--wait takes a number of seconds from 1 to 65535");
    // The name is compared as typed, so "MH" in capitals is refused here, unlike in the receive
    // command.
    const QString codingName = parser.isSet(coding) ? parser.value(coding) : QStringLiteral("auto");
    if (!QStringList{ QStringLiteral("auto"), QStringLiteral("mh"), QStringLiteral("mr") }.contains(
                codingName))
        return usageError("send", "--coding takes auto, mh or mr");
    const QString number = positional.at(0);
    const QString file = positional.at(1);
    // Only the presence of a regular file is tested, not its content. A missing file counts as a
    // wrong argument, and the port is not opened for it.
    if (!QFileInfo(file).isFile())
        return fail("send", "no such fax file: " + file.toStdString(), ExitUsage);
    // No --cover and an empty --cover both mean no cover page.
    const QString coverFile = parser.value(cover);
    if (!coverFile.isEmpty() && !QFileInfo(coverFile).isFile())
        return fail("send", "no such cover file: " + coverFile.toStdString(), ExitUsage);

    ComponentSession<TVfSendFax> session("send");
    TVfSendFax &fax = session.fax;
    if (!session.open(*options))
        return ExitPort;
    // Everything the call depends on is set before session.run, whose first function starts the
    // transmission.
    fax.SetDesiredBPS(desiredBps);
    // auto and mr are the same to the component; they differ only in the note printed after the
    // call.
    fax.SetTwoDimCoding(codingName != QLatin1String("mh"));
    fax.SetHeaderLine(parser.value(header));
    fax.SetDialAttempts(dialAttempts);
    fax.SetDialRetryWait(retrySeconds);
    fax.SetDialWait(waitSeconds);
    fax.SetDialPrefix(parser.value(dialPrefix));
    // --pulse and --ignore-busy switch something off while the setters switch it on, hence the
    // negations. Without the options the call uses tone dialling and heeds the busy signal.
    fax.SetToneDial(!parser.isSet(pulse));
    fax.SetBlindDial(parser.isSet(blindDial));
    fax.SetDetectBusy(!parser.isSet(ignoreBusy));
    fax.SetPhoneNumber(number);
    // Absolute paths keep the fax and cover files independent of the working directory.
    fax.SetFaxFile(QFileInfo(file).absoluteFilePath());
    fax.SetCoverFile(coverFile.isEmpty() ? QString() : QFileInfo(coverFile).absoluteFilePath());

    bool sent = false;
    bool failed = false;
    const auto end = session.run([&fax] { fax.BeginTransmit(); },
                                 [&](int logCode) {
                                     // Once set, a flag stays set: later log codes cannot clear
                                     // it, so both can be true when the session ends.
                                     sent |= logCode == FaxLog::TransmitFinished;
                                     failed |= logCode == FaxLog::TransmitFailed;
                                 });
    if (!end)
        return ExitPort;
    // Asked only after a fax was sent, as there is no agreed coding to report otherwise. With auto
    // the fall back to MH passes without a note.
    if (sent && codingName == QLatin1String("mr") && !fax.SessionTwoDim())
        std::cerr << "vnfax: the remote fax does not take two-dimensional coding (MR); the pages "
                     "went MH"
                  << std::endl;
    // Both flags are needed: a session that logged a finished and a failed transmission is not a
    // success. Since this comes before the cancel test, a Ctrl+C that arrives after the fax went
    // through still gives ExitOk.
    if (sent && !failed) {
        session.saveTrace(false);
        std::cerr << "vnfax: fax sent to " << number.toStdString();
        if (!fax.RemoteID().trimmed().isEmpty())
            std::cerr << " (" << fax.RemoteID().trimmed().toStdString() << ")";
        std::cerr << std::endl;
        return ExitOk;
    }
    // A cancel is the user's choice, so saveTrace is told that nothing failed.
    if (end->cancelled) {
        std::cerr << "vnfax: cancelled, the fax was not sent" << std::endl;
        session.saveTrace(false);
        return ExitCancelled;
    }
    // The session can end with finish code 0 although nothing was sent, for instance when only a
    // TransmitFailed code was seen. MidSessionFailure then takes its place, so that the message
    // names an error.
    std::cerr << "vnfax: the fax was not sent: "
              << errorLine(end->finishCode != 0 ? end->finishCode : FaxError::MidSessionFailure,
                           fax)
              << std::endl;
    session.saveTrace(true);
    return ExitFailed;
}
