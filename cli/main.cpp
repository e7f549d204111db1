// vnfax: the command-line front end to Varnelion's fax documents and fax engine.
#include "commands.h"

#ifdef VN_HAVE_FAX_ENGINE
#include "common/folders.h"
#include "faxengine/portmap.h"
#include "cli/faxcommands.h"
#endif

#include <QCoreApplication>
#include <QTextStream>

#include <iostream>
#include <string>
#include <vector>

namespace {

const char kHelp[] = R"(Usage: vnfax COMMAND [ARGUMENTS]

Commands:
  convert   turn a text file or a picture into a fax file (APF)
  info      show the pages of a fax file
  unpack    write fax pages as PNG or PBM pictures
  send      send a fax file through a fax modem
  receive   answer calls and receive faxes
  modem     show the fax classes a modem offers

'vnfax COMMAND --help' tells more about each command.
)";

} // namespace

int main(int argc, char **argv)
{
    // Qt finds its picture plugins (JPEG, GIF, ...) through the application object.
    QCoreApplication app(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::cout << kHelp;
        return args.empty() ? 2 : 0;
    }
    const std::string command = args[0];
    args.erase(args.begin());
    if (command == "convert")
        return runConvert(std::move(args));
    if (command == "info")
        return runInfo(std::move(args));
    if (command == "unpack")
        return runUnpack(std::move(args));
#ifdef VN_HAVE_FAX_ENGINE
    if (command == "send" || command == "receive" || command == "modem") {
        const QStringList engineArgs = QCoreApplication::arguments().mid(2);
        QTextStream out(stdout);
        QTextStream err(stderr);
        SetVnfaxPortResolver(IniPortResolver(IniFilePath()));
        if (command == "send")
            return RunVnfaxSend(engineArgs, err);
        if (command == "receive")
            return RunVnfaxReceive(engineArgs, err);
        return RunVnfaxModem(engineArgs, out, err);
    }
#endif
    std::cerr << "vnfax: unknown command '" << command << "'\n" << kHelp;
    return 2;
}
