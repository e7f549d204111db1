#include "app/combinedfax.h"
#include "app/commandline.h"
#include "app/covertemplates.h"
#include "app/hints.h"
#include "app/mainscreen.h"
#include "common/folders.h"
#include "common/uihelpers.h"
#include "faxdoc/pagefiles.h"
#include "platform/singleinstance.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryFile>

namespace {

// The program keeps its tables, settings and faxes in HomeFolder; without it nothing can be kept.
bool homeFolderUsable(QString *problem)
{
    const QString home = HomeFolder();
    ForceFolder(home);
    if (!QFileInfo(home).isDir()) {
        *problem =
                QStringLiteral(
                        "Varnelion cannot create its folder\n%1\n\nCreate it, or make its parent "
                        "folder writable, and start Varnelion again.")
                        .arg(home);
        return false;
    }
    QTemporaryFile probe(home + QLatin1String("probe-XXXXXX"));
    if (!probe.open()) {
        *problem =
                QStringLiteral("Varnelion cannot write in its folder\n%1\n(%2)\n\nMake the folder "
                               "writable "
                               "for your user, or free some disk space, and start Varnelion again.")
                        .arg(home, probe.errorString());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (const auto exitCode = AnswerInformationOptions(argc, argv))
        return *exitCode;
    QApplication app(argc, argv);

    SingleInstance guard(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    if (!guard.start()) {
        if (guard.runningInstanceAnswered())
            return 0;
        QMessageBox::warning(nullptr, QStringLiteral("Varnelion"),
                             guard.notAnsweringMessage(QStringLiteral("Varnelion")));
        return 1;
    }
    // Clears the page folders of splits that crashed or were killed; those of running splits
    // (vnfax, vnprint, a VN of another session) stay.
    RemoveStalePageFolders();
    // and the combined fax files a crashed VN of this home folder left there.
    RemoveStaleWorkFiles();

    QApplication::setApplicationName(QStringLiteral("Varnelion"));
    QApplication::setApplicationDisplayName(QStringLiteral("Varnelion"));
    InstallProgramStyle();

    QString problem;
    if (!homeFolderUsable(&problem)) {
        QMessageBox::critical(nullptr, QStringLiteral("Varnelion"), problem);
        return 1;
    }
    CreateWorkFolders();
    InstallShippedCoverTemplates(CoversFolder());

    TMainScreen window;
    SetMainForm(&window);
    QObject::connect(&guard, &SingleInstance::wakeRequested, &window, &TMainScreen::wakeUp);
    window.show();
    return app.exec();
}
