/*
 * Answers the help and version options straight from the argument list with plain C output, so no
 * Qt object has to exist yet. The arguments are taken in order and the first match decides: "-v
 * -h" prints only the version. An empty result tells the caller to go on starting.
 */
#include "commandline.h"

#include <cstdio>
#include <cstring>

namespace {

const char HelpText[] =
        "Usage: VN [OPTION]... [QT OPTION]...\n"
        "Varnelion, the desktop fax manager: sends and receives faxes through a fax modem,\n"
        "keeps the outgoing and received faxes, cover sheets and a phone book.\n"
        "\n"
        "  -h, --help       show this help and exit\n"
        "  -v, --version    show the version and exit\n"
        "\n"
        "Qt's own options (-platform NAME, -style NAME, ...) are accepted too.\n"
        "Starting VN again brings the running one to the front.\n"
        "The user's tables, settings and faxes are in ~/.local/share/varnelion/.\n"
        "The command-line tool for converting, sending and receiving faxes is vnfax(1).\n";

bool is(const char *argument, const char *shortName, const char *longName)
{
    // Whole arguments are compared, so "--versions" is no match.
    return std::strcmp(argument, shortName) == 0 || std::strcmp(argument, longName) == 0;
}

} // namespace

std::optional<int> AnswerInformationOptions(int argc, char *argv[])
{
    // Starts at 1, as argv[0] is the program's name.
    for (int i = 1; i < argc; ++i) {
        if (is(argv[i], "-h", "--help")) {
            std::fputs(HelpText, stdout);
            return 0;
        }
        if (is(argv[i], "-v", "--version")) {
            std::printf("VN (Varnelion) %s\n", VN_VERSION);
            return 0;
        }
    }
    return std::nullopt;
}
