// Screenshots of VN's windows for the README, taken headless over sample tables.
//
//   vn_screenshots [folder]      (default: docs/screenshots of the source tree)
#include "app/hints.h"
#include "app/listpane.h"
#include "app/faxstatusform.h"
#include "app/mainscreen.h"
#include "app/modemport.h"
#include "app/modemtools.h"
#include "app/sendfaxform.h"
#include "common/radiogroup.h"
#include "faxengine/components/faxcomponents.h"
#include "app/preferences.h"
#include "app/splashform.h"
#include "bench/app/sampledata.h"
#include "bench/app/virtualcall.h"
#include "common/folders.h"
#include "common/phonebook.h"
#include "common/settings.h"
#include "common/uihelpers.h"
#include "platform/inifile.h"

#include <QAction>
#include <QLineEdit>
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
        TSendFaxForm send(&window);
        send.setWindowTitle(
                QStringLiteral("Send Fax: [To: Bob Smith ,   Subject: Quarterly report]"));
        send.presetFromSettings();
        send.DialNumber = QStringLiteral("555-0100");
        send.show();
        ok &= save(&send, folder, "send.png");
    }
#ifdef VNVMODEM_PATH
    {
        // The status window during a real call through the virtual modem, on the second page.
        VirtualModem modem;
        const QString fax = home.filePath(QStringLiteral("call.apf"));
        if (modem.start(QStringLiteral(VNVMODEM_PATH), home.path()) && WriteSampleFax(fax, 2)) {
            TSendFaxForm send(&window);
            ShowSendFormForCall(send, fax);
            bool taken = false;
            RunSendAttempt(
                    send,
                    [&] {
                        TVfSendFax *f = send.sendFax();
                        if (!taken && f->CurrentPage() == 2 && f->PageLength() > 0
                            && f->BytesTransferred() * 3 > f->PageLength()) {
                            taken = true;
                            ok &= save(send.statusDisplay()->form(), folder, "faxstatus.png");
                            f->RequestCancel();
                        }
                    },
                    120000);
            ok &= taken;
        }
    }
#endif
    {
        // The tools as they open; their scans run only once shown modally.
        ModemPort port = CreateModemPort();
        TFindModemForm find(*port, 1, &window);
        ok &= save(&find, folder, "findmodem.png");
        TVfSendFax fax;
        TCheckFaxClassForm check(*port, fax, 1, &window);
        ok &= save(&check, folder, "checkfaxclass.png");
        TResetModemForm reset(&window);
        reset.ComPort->setItemIndex(0);
        reset.ResetString->setText(QStringLiteral("AT&F"));
        reset.ResetAfterString->setText(QStringLiteral("ATZ"));
        reset.show();
        ok &= save(&reset, folder, "modemreset.png");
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
