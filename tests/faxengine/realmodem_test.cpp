// The modem layer against an independent modem: spandsp's T.31 Class 1 modem behind the
// virtual modem tool on a pseudo-terminal.
#include "faxengine/faxcodes.h"
#include "faxengine/faxsession.h"
#include "faxengine/modemlayer.h"
#include "ptyfixture.h"
#include "faxengine/vfcomport.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The modem runs as a separate process, reached through a link to its pseudo-terminal.
TEST(RealModem, SetUpAndClassOneSpeedsOfSpandspModem)
{
    EnsureApplication();
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("modem"));
    QProcess modem;
    modem.start(QStringLiteral(VNVMODEM_PATH),
                { QStringLiteral("answer"), QStringLiteral("--dir"), dir.path(),
                  QStringLiteral("--link"), link, QStringLiteral("--quiet") });
    ASSERT_TRUE(modem.waitForStarted());
    // A started process has not yet made its link, and the open below needs that path.
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(link); }, 10000));

    TVfComPort port;
    port.setDeviceName(link);
    // The lock goes into the temporary folder, so no system lock folder is needed.
    port.setLockFolder(dir.path());
    ASSERT_EQ(port.open(), 0) << port.errorString().toStdString();
    FaxSession session;
    session.port = &port;

    EXPECT_EQ(InitializeModem(session), 0);
    FaxClasses classes;
    ASSERT_TRUE(DetectFaxClasses(session, false, classes));
    EXPECT_TRUE(classes.class1);
    // The highest class wins: 4 for Class 2.0, else 3 for Class 2, else 2 for Class 1 alone.
    EXPECT_EQ(ChooseFaxClass(classes), classes.class20 ? 4 : classes.class2 ? 3 : 2);

    QueryClass1Speeds(session, true);
    EXPECT_TRUE(session.modem.localSpeeds[4]);
    // Index 4 is required above; index 6 is expected as the choice just when the modem offers it.
    EXPECT_EQ(session.modem.speedIndex, session.modem.localSpeeds[6] ? 6 : 4);
    EXPECT_TRUE(CommandAndWait(session, "ATH0"));

    // Closed before the tool ends, so its exit does not reach the port as a lost line.
    port.close();
    modem.terminate();
    modem.waitForFinished(5000);
}
