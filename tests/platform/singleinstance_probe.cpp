// A tiny program for the single-instance test: prints "first" and waits to be woken (then prints
// "woken" and ends), or prints "second" and ends at once when another instance runs.
#include "platform/singleinstance.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    SingleInstance guard(QStringLiteral("vn-single-instance-probe"));
    if (!guard.start()) {
        std::printf("second\n");
        return 3;
    }
    QObject::connect(&guard, &SingleInstance::wakeRequested, &app, [] {
        std::printf("woken\n");
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    std::printf("first\n");
    std::fflush(stdout);
    QTimer::singleShot(60000, &app, [] { QCoreApplication::exit(2); });
    return app.exec();
}
