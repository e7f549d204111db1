/*
 * Opens the modem's port, asks the component for the fax classes on offer and prints each on its
 * own line of standard output. The arguments are checked before the session is opened, so a usage
 * error ends the command first. The question is put to the component directly, without the
 * session's run call that the send and receive commands need.
 */
#include "clicommon.h"
#include "commands.h"
#include "enginesession.h"

#include <QCommandLineParser>

#include <iostream>

namespace {

const char kHelp[] = R"(Usage: vnfax modem [--port ComN|DEVICE]

Asks the modem which fax classes it offers and prints them, one a line (Class 1, Class 2,
Class 2.0).

  --port PORT       Com1..Com6 (as [Ports] of VN.INI maps them) or a device path (default Com1)
)";

} // namespace

int runModem(const QStringList &args)
{
    QCommandLineParser parser;
    // The flag has to match the one given to readEngineOptions below, so that the options read are
    // the ones declared here.
    addEngineOptions(parser, false);
    if (const auto exit = parseArguments(parser, "modem", kHelp, args))
        return *exit;
    if (!parser.positionalArguments().isEmpty())
        return usageError("modem",
                          "unexpected argument '"
                                  + parser.positionalArguments().first().toStdString() + "'");
    const auto options = readEngineOptions(parser, false, "modem");
    if (!options)
        return ExitUsage;

    ComponentSession<TVfReceiveFax> session("modem");
    TVfReceiveFax &fax = session.fax;
    if (!session.open(*options))
        return ExitPort;
    TFaxClassSet classes;
    // A query that throws ends with the same exit code as a port that could not be opened.
    try {
        classes = fax.OfferedFaxClasses();
    } catch (const EFaxComponentError &e) {
        return fail("modem", e.what(), ExitPort);
    }
    // An empty set is a different case from the exception above: the query returned but named no
    // class.
    if (!classes)
        return fail("modem",
                    "the modem on " + session.devicePath().toStdString()
                            + " offers no fax class (it did not answer AT+FCLASS=? or is not a fax "
                              "modem)");
    // Each flag is tested by itself because a modem can offer several classes at once.
    if (classes.testFlag(fcfClass1))
        std::cout << "Class 1\n";
    if (classes.testFlag(fcfClass2))
        std::cout << "Class 2\n";
    if (classes.testFlag(fcfClass2_0))
        std::cout << "Class 2.0\n";
    return ExitOk;
}
