// Runs the vnfax fax commands for the interoperability tests: vnfaxtool send|receive|modem ...
#include "cli/faxcommands.h"

#include <QCoreApplication>

#include <cstdio>

// The first argument picks the command and the rest go to its handler, whose result becomes the
// exit code. With no command or an unknown one, usage goes to stderr and the exit code is 2.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QString command = args.isEmpty() ? QString() : args.takeFirst();
    if (command == QLatin1String("send"))
        return RunVnfaxSend(args, err);
    if (command == QLatin1String("receive"))
        return RunVnfaxReceive(args, err);
    if (command == QLatin1String("modem"))
        return RunVnfaxModem(args, out, err);
    err << "usage: vnfaxtool send|receive|modem ..." << Qt::endl;
    return 2;
}
