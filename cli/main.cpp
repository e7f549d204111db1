// vnfax: the command-line front end to Varnelion's fax documents and fax engine.
#include "clicommon.h"
#include "commands.h"

#include <QCoreApplication>

#include <iostream>

namespace {

const char kHelp[] = R"(Usage: vnfax COMMAND [ARGUMENTS]

Commands:
  convert   turn a text file or a picture into a fax file (APF)
  info      show the pages of a fax file
  unpack    write fax pages as PNG or PBM pictures
  export    save fax pages as a PDF or a TIFF Class F file
  send      send a fax file through a fax modem
  receive   answer calls and receive faxes
  modem     show the fax classes a modem offers

'vnfax COMMAND --help' tells more about each command.
)";

struct Command
{
    const char *name;
    int (*run)(const QStringList &args);
};

const Command kCommands[] = {
    { "convert", runConvert }, { "info", runInfo },       { "unpack", runUnpack },
    { "export", runExport },
#ifdef VN_HAVE_FAX_ENGINE
    { "send", runSend },       { "receive", runReceive }, { "modem", runModem },
#endif
};

} // namespace

int main(int argc, char **argv)
{
    // Qt finds its picture plugins (JPEG, GIF, ...) through the application object, and the fax
    // commands run its event loop.
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty() || args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h")
        || args[0] == QLatin1String("help")) {
        std::cout << kHelp;
        return args.isEmpty() ? ExitUsage : ExitOk;
    }
    const QString name = args.takeFirst();
    for (const Command &command : kCommands) {
        if (name == QLatin1String(command.name))
            return command.run(args);
    }
    std::cerr << "vnfax: unknown command '" << name.toStdString() << "'\n" << kHelp;
    return ExitUsage;
}
