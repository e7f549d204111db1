// Screenshots of VN's windows for the README, taken headless over sample tables.
//
//   vn_screenshots [folder]      (default: docs/screenshots of the source tree)
#include "app/hints.h"
#include "app/listpane.h"
#include "app/mainscreen.h"
#include "app/preferences.h"
#include "app/receivemode.h"
#include "app/splashform.h"
#include "bench/app/sampledata.h"
#include "common/folders.h"
#include "common/phonebook.h"
#include "common/settings.h"
#include "common/uihelpers.h"
#include "faxengine/faxcodes.h"
#include "platform/inifile.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>

namespace {

bool save(QWidget *window, const QString &folder, const char *name)
{
    QCoreApplication::processEvents();
    const QString path = QDir(folder).filePath(QLatin1String(name));
    if (!window->grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallProgramStyle();
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                    : QStringLiteral(VN_SOURCE_DIR "/docs/screenshots");
    QDir().mkpath(folder);

    QTemporaryDir home;
    SetHomeFolderOverride(home.path());
    IniFile ini(IniFilePath());
    ini.writeInteger(QStringLiteral("Modem"), QStringLiteral("ComPort"), 1);
    ini.writeString(QStringLiteral("User"), QStringLiteral("Name"),
                    QStringLiteral("Maria Lindqvist"));
    ini.writeString(QStringLiteral("User"), QStringLiteral("Company"),
                    QStringLiteral("Lindqvist Design AB"));
    ini.writeString(QStringLiteral("User"), QStringLiteral("Fax"),
                    QStringLiteral("+46 8 555 0142"));
    ini.writeString(QStringLiteral("User"), QStringLiteral("Voice"),
                    QStringLiteral("+46 8 555 0140"));
    ini.save();
    QString error;
    if (!FillSampleTables(300, 120, 14, &error)) {
        std::fprintf(stderr, "cannot fill the tables: %s\n", qPrintable(error));
        return 1;
    }

    TMainScreen window;
    SetMainForm(&window);
    window.resize(1180, 660);
    window.show();
    while (!window.isStarted())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    auto *showArchived = window.findChild<QAction *>(QStringLiteral("mnuShowArchived"));
    auto *tabs = window.findChild<QTabBar *>(QStringLiteral("TabSet1"));
    window.outgoingList()->view()->selectRow(2);
    bool ok = save(&window, folder, "main-outgoing.png");
    showArchived->trigger();
    window.outgoingList()->view()->selectRow(4);
    ok &= save(&window, folder, "main-archived.png");
    showArchived->trigger();
    tabs->setCurrentIndex(1);
    window.receivedList()->view()->selectRow(1);
    ok &= save(&window, folder, "main-incoming.png");
    tabs->setCurrentIndex(0);

    // Receive mode in the middle of a call, as its status line shows it.
    window.receiveMode()->setOn(true);
    window.ShowStatus(
            ReceiveStatusLine(FaxStatus::GettingPageData, QStringLiteral("+1 555 0100"), 2));
    ok &= save(&window, folder, "main-receive.png");
    window.HideStatus();
    window.receiveMode()->setOn(false);

    {
        TPhoneBook browser(&window);
        browser.openTable();
        browser.show();
        ok &= save(&browser, folder, "phonebook.png");
    }
    {
        TPreferences preferences(&window);
        preferences.presetFromSettings();
        preferences.show();
        ok &= save(&preferences, folder, "preferences.png");
    }
    {
        TSplashform about(&window);
        about.Okbutton->setVisible(true);
        about.show();
        ok &= save(&about, folder, "about.png");
    }
    window.close();
    return ok ? 0 : 1;
}
