// How long the window goes without painting while Find Modem scans six silent ports (each port
// waits a second for "OK"), and how long preparing a send of a 20-page fax takes.
#include "app/combinedfax.h"
#include "app/hints.h"
#include "app/modemport.h"
#include "app/modemtools.h"
#include "app/mainscreen.h"
#include "app/sendfaxform.h"
#include "bench/app/virtualcall.h"
#include "common/uihelpers.h"
#include "faxengine/components/faxcomponents.h"
#include "common/folders.h"
#include "common/settings.h"
#include "faxdoc/apf.h"
#include "faxdoc/t4encoder.h"
#include "platform/inifile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include "common/radiogroup.h"
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <fcntl.h>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// The longest time between two paints of a window, and how many waits were over 50 ms.
class PaintGaps : public QObject
{
public:
    explicit PaintGaps(QWidget *window)
    {
        window->installEventFilter(this);
        m_clock.start();
    }
    qint64 longest = 0;
    int over50 = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            const qint64 gap = m_clock.restart();
            longest = std::max(longest, gap);
            if (gap > 50)
                ++over50;
        }
        return false;
    }

private:
    QElapsedTimer m_clock;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    InstallProgramStyle();
    QTemporaryDir home;
    SetHomeFolderOverride(home.path());
    SetModemPortLockFolder(home.path());
    // Six silent pseudo-terminals as Com1..Com6.
    std::vector<int> masters;
    IniFile ini(IniFilePath());
    for (int n = 1; n <= 6; ++n) {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ::grantpt(master);
        ::unlockpt(master);
        masters.push_back(master);
        ini.writeString(QStringLiteral("Ports"), QStringLiteral("Com%1").arg(n),
                        QString::fromLocal8Bit(::ptsname(master)));
    }
    // A port chosen: the main window's first activation then asks nothing.
    ini.writeInteger(QStringLiteral("Modem"), QStringLiteral("ComPort"), 0);
    ini.save();
    ReadSettings();
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    SetUsbSerialDeviceSource([] { return QList<SerialCandidate>{}; });

    {
        ModemPort port = CreateModemPort();
        TFindModemForm form(*port, 1);
        PaintGaps gaps(&form);
        // Something to paint all the time, as a busy window has.
        QTimer repaint;
        QObject::connect(&repaint, &QTimer::timeout, &form, [&form] { form.update(); });
        repaint.start(10);
        QElapsedTimer clock;
        clock.start();
        QObject::connect(&form, &TFindModemForm::scanEnded, &form, [&form] { form.accept(); });
        form.exec();
        std::printf("Find Modem over six silent ports: %lld ms; longest gap between paints %lld ms "
                    "(target under 50)\n",
                    static_cast<long long>(clock.elapsed()), static_cast<long long>(gaps.longest));
    }

    CreateWorkFolders();
    WriteSampleFax(SendFolder() + QStringLiteral("FAX00001.APF"), 20);
    QElapsedTimer clock;
    clock.start();
    const QString combined = BuildCombinedFaxFile(QStringLiteral("FAX00001.APF"), QString());
    const qint64 combineMs = clock.elapsed();
    {
        TSendFaxForm form;
        form.FaxFileName = combined;
        form.presetFromSettings();
        form.show();
        QApplication::processEvents();
        std::printf("Preparing a send of 20 fine pages: combine %lld ms, with the send window "
                    "%lld ms (target under 500)\n",
                    static_cast<long long>(combineMs), static_cast<long long>(clock.elapsed()));
    }
    QFile::remove(combined);

#ifdef VNVMODEM_PATH
    // A one-page send through the virtual modem, the main window painting all the time.
    {
        VirtualModem modem;
        if (!modem.start(QStringLiteral(VNVMODEM_PATH), home.path())) {
            std::fprintf(stderr, "the virtual modem did not start\n");
            return 1;
        }
        TMainScreen window;
        SetMainForm(&window);
        window.show();
        // The window's start-up (its first activation and first paints) is over before the
        // send: what counts is how the window paints during the call.
        QEventLoop settle;
        QTimer::singleShot(500, &settle, &QEventLoop::quit);
        settle.exec();
        if (!window.isStarted())
            std::fprintf(stderr, "the main window had not started after 500 ms\n");
        PaintGaps gaps(&window);
        QTimer repaint;
        QObject::connect(&repaint, &QTimer::timeout, &window, [&window] { window.update(); });
        repaint.start(10);
        const QString fax = home.filePath(QStringLiteral("call.apf"));
        WriteSampleFax(fax, 1);
        TSendFaxForm send(&window);
        ShowSendFormForCall(send, fax);
        QElapsedTimer call;
        call.start();
        gaps.longest = 0;
        gaps.over50 = 0;
        const bool ended = RunSendAttempt(
                send, [] {}, 120000);
        std::printf("A one-page send through the virtual modem: %s in %lld ms; longest gap between "
                    "paints of the main window %lld ms (target under 50), %d gaps over 50 ms\n",
                    qPrintable(ended ? send.SendResult : QStringLiteral("no end")),
                    static_cast<long long>(call.elapsed()), static_cast<long long>(gaps.longest),
                    gaps.over50);
        SetMainForm(nullptr);
    }
#endif
    for (int master : masters)
        ::close(master);
    return 0;
}
