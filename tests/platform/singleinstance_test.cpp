/*
 * Starts the probe program as separate processes and tells from its output and exit code which
 * role each one took. All processes of a test share one private runtime folder, so they meet each
 * other but no instance outside the test. A test waits for the line "first" before going on, as
 * only then does that process hold the guard.
 */
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

namespace {

class SingleInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid());
        // XDG_RUNTIME_DIR is meant to be accessible to its owner alone, so the folder gets mode
        // 0700.
        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    }

    void start(QProcess &process, const QStringList &arguments = {})
    {
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(PROBE_PATH), arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    // Waits until a whole line is there, since output can arrive in pieces. Only that line is
    // consumed, so a later call on the same process returns the next one. On a timeout or early
    // exit it returns what there is, and the caller's comparison fails.
    static QByteArray firstLine(QProcess &process)
    {
        while (!process.canReadLine()) {
            if (!process.waitForReadyRead(30000))
                break;
        }
        return process.readLine().trimmed();
    }

    QTemporaryDir runtime;
    QProcessEnvironment env;
};

} // namespace

TEST_F(SingleInstanceTest, SecondStartWakesTheFirstAndEnds)
{
    QProcess first;
    start(first);
    ASSERT_EQ(firstLine(first), "first");

    QProcess second;
    start(second);
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.readAllStandardOutput().trimmed(), "second");
    // The probe returns 3 when the running instance answered and 4 when it did not.
    EXPECT_EQ(second.exitCode(), 3);

    EXPECT_EQ(firstLine(first), "woken");
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitCode(), 0);
}

TEST_F(SingleInstanceTest, GuardOfAKilledProcessDoesNotBlockTheNextStart)
{
    QProcess killed;
    start(killed);
    ASSERT_EQ(firstLine(killed), "first");
    ::kill(pid_t(killed.processId()), SIGKILL);
    // SIGKILL lets no destructor run, so whatever the guard leaves behind is still there when the
    // next process starts.
    ASSERT_TRUE(killed.waitForFinished(30000));

    QProcess next;
    start(next);
    EXPECT_EQ(firstLine(next), "first");
    next.kill();
    next.waitForFinished(30000);
}

TEST_F(SingleInstanceTest, ASecondStartAgainstAHungInstanceSaysSoAndHowToEndIt)
{
    QProcess hung;
    // With this argument the probe takes the guard and then sleeps without running its event loop,
    // so it cannot answer.
    start(hung, { QStringLiteral("hang") });
    ASSERT_EQ(firstLine(hung), "first");

    QProcess second;
    start(second);
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 4);
    const QString said = QString::fromUtf8(second.readAllStandardOutput());
    // The message must give the process number of the hung instance, not of the second one, as the
    // user needs it for the kill command.
    const QString pid = QString::number(hung.processId());
    EXPECT_TRUE(said.startsWith("second\nProbe is already running (process " + pid
                                + "), but it does not answer."))
            << said.toStdString();
    EXPECT_TRUE(said.contains("kill " + pid + "\n")) << said.toStdString();

    hung.kill();
    hung.waitForFinished(30000);
}
