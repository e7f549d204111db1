// Screenshots of VN's windows for the README, taken headless over sample tables.
//
//   vn_screenshots [folder]      (default: docs/screenshots of the source tree)
#include "app/hints.h"
#include "app/mainscreen.h"
#include "app/preferences.h"
#include "app/splashform.h"
#include "bench/app/sampledata.h"
#include "common/folders.h"
#include "common/phonebook.h"
#include "common/settings.h"
#include "common/uihelpers.h"
#include "platform/inifile.h"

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
    ini.writeString(QStringLiteral("User"), QStringLiteral("Name"), QStringLiteral("Maria Lindqvist"));
    ini.writeString(QStringLiteral("User"), QStringLiteral("Company"), QStringLiteral("Lindqvist Design AB"));
    ini.writeString(QStringLiteral("User"), QStringLiteral("Fax"), QStringLiteral("+46 8 555 0142"));
    ini.writeString(QStringLiteral("User"), QStringLiteral("Voice"), QStringLiteral("+46 8 555 0140"));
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
    while (window.FirstActivation)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    window.FaxGrid->selectRow(2);
    bool ok = save(&window, folder, "main-outgoing.png");
    window.mnuShowArchived->trigger();
    window.FaxGrid->selectRow(4);
    ok &= save(&window, folder, "main-archived.png");
    window.mnuShowArchived->trigger();
    window.TabSet1->setCurrentIndex(1);
    window.RecFaxGrid->selectRow(1);
    ok &= save(&window, folder, "main-incoming.png");
    window.TabSet1->setCurrentIndex(0);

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
