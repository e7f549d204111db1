// vnpick: lets the fax printer driver's user pick a recipient from Varnelion's phone book.
// On Accept it prints the fax number and the name on two lines and exits 0; Cancel exits 1.
#include "picker/picker.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varnelion Printer Driver Phone Book"));
    QApplication::setApplicationDisplayName(QStringLiteral("Varnelion Printer Driver Phone Book"));
    QTextStream out(stdout);
    return RunPicker(out);
}
