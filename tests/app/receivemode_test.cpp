/*
 * Checks receive mode without any call coming in: the texts it composes, the decision to give a
 * notice, and what a failed start leaves behind. The first tests call the text functions and a
 * notice on bare widgets. The later ones open the main window through the fixture and drive it by
 * its Receive command or by a fax reported by hand. A presenter set on the notice takes the place
 * of the desktop's tray and collects the texts, and its return value says whether anything was
 * shown.
 */
#include "app/arrivalnotice.h"
#include "faxengine/faxcodes.h"
#include "faxengine/faxenginethread.h"
#include "faxengine/memoryserialdevice.h"
#include "faxengine/uucplock.h"
#include "faxengine/vfcomport.h"
#include "tests/app/receivefixture.h"
#include "tests/app/tablehelper.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTabBar>
#include <QTableView>

#include <pty.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

// A caller made of blanks counts as unknown and leaves the bracket out, and leading blanks are
// dropped. The last row expects an empty line although its progress is GettingPageData: ABORT
// inside the caller's name is enough, so the result does not hang on the progress code alone.
TEST(ReceiveStatusLine, StatusTextWithTheCallerOnceKnownAndAbortAsAnEmptyLine)
{
    const struct
    {
        int progress;
        QString remoteId;
        int page;
        QString line;
    } cases[] = {
        { FaxStatus::WaitingForCall, {}, 0, QStringLiteral("Waiting for incoming call") },
        { FaxStatus::Answering, QStringLiteral("    "), 0,
          QStringLiteral("Answering incoming call") },
        { FaxStatus::GettingPageData, QStringLiteral("  +1 555 0100"), 2,
          QStringLiteral("Getting page data [ from +1 555 0100 page 2]") },
        { FaxStatus::UserAbort, QStringLiteral("ACME"), 1, QString() },
        { FaxStatus::GettingPageData, QStringLiteral("ABORTIVE INC"), 1, QString() },
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReceiveStatusLine(c.progress, c.remoteId, c.page), c.line) << c.progress;
}

TEST(ArrivalNotice, TextNamesTheCallerAndThePages)
{
    EXPECT_EQ(ArrivalNotice::Text(QStringLiteral("+1 555 0100"), 3),
              "Fax received from +1 555 0100, 3 pages");
    // Trailing blanks go and one page takes the singular; a caller of blanks only, as in the next
    // check, drops "from" altogether.
    EXPECT_EQ(ArrivalNotice::Text(QStringLiteral("ACME "), 1), "Fax received from ACME, 1 page");
    EXPECT_EQ(ArrivalNotice::Text(QStringLiteral("  "), 2), "Fax received, 2 pages");
}

// A notice goes out only when the window is out of sight and something can show it.
TEST(ArrivalNotice, ShownOnlyForAWindowOutOfSightWhereATrayExists)
{
    QWidget window;
    QWidget other;
    ArrivalNotice notice(&window);
    QStringList shown;
    // Captured by reference, so each row can change the answer of the presenter that is installed
    // just once.
    bool trayExists = true;
    notice.setPresenter([&](const QString &, const QString &text) {
        if (trayExists)
            shown.append(text);
        return trayExists;
    });
    enum Sight { Active, Minimised, Hidden, BehindAnother };
    const struct
    {
        const char *name;
        Sight sight;
        bool tray;
        bool notice;
    } cases[] = {
        { "active", Active, true, false },
        { "minimised", Minimised, true, true },
        { "hidden", Hidden, true, true },
        { "behind another window", BehindAnother, true, true },
        { "minimised, no tray", Minimised, false, false },
    };
    for (const auto &c : cases) {
        // The row before may have left the window minimised or hidden, so each row starts again
        // from a shown, active window and waits until it is active before changing that.
        window.showNormal();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window)) << c.name;
        if (c.sight == Minimised)
            window.showMinimized();
        else if (c.sight == Hidden)
            window.hide();
        else if (c.sight == BehindAnother) {
            other.show();
            other.activateWindow();
            QApplication::setActiveWindow(&other);
            ASSERT_TRUE(QTest::qWaitForWindowActive(&other)) << c.name;
        }
        trayExists = c.tray;
        shown.clear();
        // The result must follow the presenter: in the "no tray" row the window is out of sight,
        // yet false is expected and nothing is collected.
        EXPECT_EQ(notice.faxArrived(QStringLiteral("+1 555 0100"), 3, 7), c.notice) << c.name;
        EXPECT_EQ(shown.size(), c.notice ? 1 : 0) << c.name;
        other.hide();
    }
}

using ReceiveModeTest = ReceiveWindowTest;

// Clicking the notice brings the window back with the received list at the new fax.
TEST_F(ReceiveModeTest, ClickingTheNoticeShowsTheNewFaxInTheReceivedList)
{
    // Three records, so that record 2 is neither the first nor the last and cannot be current
    // merely because the list starts at one end.
    for (int day = 1; day <= 3; ++day)
        AddRecord(TableId::Received,
                  ReceivedFax(QStringLiteral("Caller %1").arg(day), QDate(2026, 1, day), "08:00"));
    TMainScreen *w = open();
    QStringList shown;
    mode()->notice()->setPresenter([&](const QString &, const QString &text) {
        shown.append(text);
        return true;
    });
    w->showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->isMinimized(); }));
    // The last argument is the record number, which the notice has to keep until it is clicked.
    ASSERT_TRUE(mode()->notice()->faxArrived(QStringLiteral("Caller 2"), 1, 2));
    EXPECT_EQ(shown, QStringList{ "Fax received from Caller 2, 1 page" });

    mode()->notice()->clicked();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->isMinimized(); }));
    EXPECT_EQ(w->findChild<QTabBar *>("TabSet1")->currentIndex(), 1);
    EXPECT_EQ(w->receivedList()->currentRecord(), 2);
}

// A port that cannot be opened leaves receive mode off with the message that says why and what
// to do. Tests run as root, which no device mode refuses: the refusal comes from the device layer
// with the code a user outside the port's group gets.
TEST_F(ReceiveModeTest, APortThatCannotBeOpenedSaysWhatToDoAndLeavesReceiveModeOff)
{
    int master = -1;
    int slave = -1;
    char name[128] = {};
    // The pseudo-terminal supplies a real device name to open. The master end stays open to the
    // end of the test, because the name disappears with it.
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::close(slave);
    const QString device = QString::fromLocal8Bit(name);
    QTemporaryDir locks;
    // The lock must name a living process, since the expected message gives both its program name
    // and its number.
    QProcess holder;
    holder.start(QStringLiteral("sleep"), { QStringLiteral("60") });
    ASSERT_TRUE(holder.waitForStarted());
    QFile lock(QDir(locks.path())
                       .filePath(QString::fromStdString(
                               UucpLock::lockFileName(device.toStdString()))));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    // The number is padded to ten characters, the usual UUCP lock format: process 4321 becomes six
    // blanks, 4321 and a line feed.
    lock.write(QStringLiteral("%1\n").arg(holder.processId(), 10).toLatin1());
    lock.close();

    const QString inUse =
            QStringLiteral("The communications port is in use ( Com 1 )\r\rPlease make sure that "
                           "all communication programs (internet, AOL, etc) are closed, and then "
                           "try again.\r\r%1 is held by sleep (process %2). Close that program, or "
                           "wait until its call ends, and try again.")
                    .arg(device)
                    .arg(holder.processId());
    const QString refused =
            QStringLiteral("Unable to open the specified communications port ( Com1 )\rError "
                           "message: Access to the communications port denied\r\rYour user may "
                           "not use memory-line: only members of the group \"dialout\" may. Join "
                           "the group with\r\r    sudo usermod -aG dialout $USER\r\rthen log out "
                           "and log in again (a new group counts from the next login).");
    const struct
    {
        const char *name;
        QString com1;
        int deviceError; // a device in memory failing with this code; 0: the tty
        QString message;
    } cases[] = {
        { "held by another program", device, 0, inUse },
        { "permission denied", QStringLiteral("memory-line"), FaxError::PortAccessDenied, refused },
    };
    for (const auto &c : cases) {
        setIni("Ports", "Com1", c.com1);
        TMainScreen *w = open();
        TVfComPort *port = mode()->port();
        // The port belongs to the engine's thread, so it is set up there, before the command tries
        // to open it. The lambda uses this row's locals by reference.
        FaxEngineThread::RunInThreadOf(port, [&] {
            port->setLockFolder(locks.path());
            if (c.deviceError) {
                auto line = std::make_unique<MemorySerialDevice>();
                // Set before the move, after which the port owns the device and this pointer is
                // empty.
                line->setOpenError(c.deviceError);
                port->setDevice(std::move(line));
            }
        });
        // Must be running before the command is triggered, since a modal box would otherwise wait
        // for an answer; a new one for each row also starts with no texts.
        BoxWatch boxes;
        receiveCommand()->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.texts.isEmpty(); })) << c.name;
        EXPECT_EQ(boxes.texts, QStringList{ c.message }) << c.name;
        EXPECT_FALSE(mode()->isOn()) << c.name;
        expectCaptions(false, c.name);
        EXPECT_FALSE(status()->isVisibleTo(w)) << c.name;
        EXPECT_TRUE(receiveCommand()->isEnabled()) << c.name;
        EXPECT_TRUE(window->findChild<QAction *>("mnuPreferences")->isEnabled()) << c.name;
        // Ends this row's window and its port, so that the next row opens with its own Com1 and
        // device; w and port are not valid after this.
        window.reset();
    }
    holder.kill();
    holder.waitForFinished();
    ::close(master);
}

} // namespace
