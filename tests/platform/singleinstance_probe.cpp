// A tiny program for the single-instance test: prints "first" and waits to be woken (then prints
// "woken" and ends), or prints "second" and ends at once when another instance runs; when that
// instance did not answer, "second" is followed by the message for the user. Started with
// "hang", the first instance never runs its event loop, as a hung program would not.
#include "platform/singleinstance.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    SingleInstance guard(QStringLiteral("vn-single-instance-probe"));
    if (!guard.start()) {
        std::printf("second\n");
        if (guard.runningInstanceAnswered())
            return 3;
        std::printf("%s\n", qPrintable(guard.notAnsweringMessage(QStringLiteral("Probe"))));
        return 4;
    }
    QObject::connect(&guard, &SingleInstance::wakeRequested, &app, [] {
        std::printf("woken\n");
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    std::printf("first\n");
    std::fflush(stdout);
    if (app.arguments().contains(QStringLiteral("hang")))
        QThread::sleep(60);
    QTimer::singleShot(60000, &app, [] { QCoreApplication::exit(2); });
    return app.exec();
}
