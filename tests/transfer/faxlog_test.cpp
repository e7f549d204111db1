// The history log: the exact lines of every log code for both kinds of component.
#include "faxengine/faxcodes.h"
#include "faxengine/components/faxcomponents.h"
#include "faxengine/components/faxlog.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The components fill their run-time members from the engine's reports; these tests give them a
// report directly.
class TestSendFax : public TVfSendFax
{
public:
    void report(const FaxSessionSnapshot &snap, int logCode)
    {
        // The snapshot has to be in place before DoLog, since the entry is worded from the members
        // it fills. In the other order an entry would show the values of the previous report.
        setSnapshot(snap);
        DoLog(logCode);
    }
};
class TestReceiveFax : public TVfReceiveFax
{
public:
    void report(const FaxSessionSnapshot &snap, int logCode)
    {
        setSnapshot(snap);
        DoLog(logCode);
    }
};

QString ReadAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Replaces every date-and-time with "DT" so that entries can be compared.
QString WithoutTimes(QString text)
{
    // The lazy match ends at the carriage return, or earlier if the last word before it is digits
    // alone. That keeps the hangup code out of the replacement: a finished line that ends in a
    // time and then 0 becomes "at DT 0", so the code is still compared.
    static const QRegularExpression dt(QStringLiteral(" at [^\\r]*?(?= \\d+\\r|\\r)"));
    return text.replace(dt, QStringLiteral(" at DT"));
}

struct LogFixture : ::testing::Test
{
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("VNFAX.HIS")); }
};

TEST_F(LogFixture, SendEntriesAreWrittenExactly)
{
    TestSendFax fax;
    TVfFaxLog log;
    log.SetFaxHistoryName(path());
    log.SetFax(&fax);
    EXPECT_EQ(fax.FaxLog(), &log);
    fax.SetFaxFile(QStringLiteral("SEND00001.APF"));
    fax.SetPhoneNumber(QStringLiteral("555 0100"));

    FaxSessionSnapshot snap;
    fax.report(snap, FaxLog::TransmitStarted);
    snap.remoteId = QStringLiteral("  +1 555 0100");
    // The finished line names the far end by remoteId, leading blanks included, while the started
    // line used the dialled number. The hangup code closes the finished line (0) and the second
    // line of the failed entry (50).
    snap.hangupCode = 0;
    fax.report(snap, FaxLog::TransmitFinished);
    snap.error = FaxError::Busy;
    snap.hangupCode = 50;
    fax.report(snap, FaxLog::TransmitFailed);
    fax.report(snap, FaxLog::ReceiveStarted); // not a send code: nothing

    EXPECT_EQ(WithoutTimes(ReadAll(path())).toStdString(),
              "Transmit SEND00001.APF to 555 0100 started at DT\r\n"
              "Transmit to   +1 555 0100 finished OK at DT 0\r\n"
              "\r\n"
              "Transmit failed at DT\r\n"
              "  (Called fax number was busy) 50\r\n"
              "\r\n");
}

TEST_F(LogFixture, ReceiveEntriesAreWrittenExactly)
{
    TestReceiveFax fax;
    TVfFaxLog log;
    log.SetFaxHistoryName(path());
    // The link is made from the component's side here and from the log's side in the send test.
    // Either call has to set both ends, which the next check confirms.
    fax.SetFaxLog(&log);
    EXPECT_EQ(log.Fax(), &fax);
    FaxSessionSnapshot snap;
    snap.remoteId = QStringLiteral("REMOTE");
    fax.SetFaxFile(QStringLiteral("FAX0001.APF"));
    fax.report(snap, FaxLog::ReceiveStarted);
    fax.report(snap, FaxLog::ReceiveFinished);
    EXPECT_TRUE(fax.FaxFile().isEmpty()) << "codes 5 to 7 clear FaxFile";
    fax.report(snap, FaxLog::ReceiveSkipped);
    snap.error = FaxError::FatalTimeout;
    fax.report(snap, FaxLog::ReceiveFailed);
    fax.report(snap, FaxLog::TransmitStarted); // not a receive code

    EXPECT_EQ(WithoutTimes(ReadAll(path())).toStdString(),
              "Receive FAX0001.APF from REMOTE started at DT\r\n"
              "Receive finished OK at DT\r\n"
              "\r\n"
              "Receive skipped at DT\r\n"
              "\r\n"
              "Receive failed at DT\r\n"
              "  (Fatal time out)\r\n"
              "\r\n");
}

TEST_F(LogFixture, FileIsCreatedForForeignCodesAndAppended)
{
    TestReceiveFax fax;
    TVfFaxLog log;
    log.SetFaxHistoryName(path());
    log.SetFax(&fax);
    {
        // The inner block closes the file before the component reports, so the text is on disk
        // when the log opens the same path. A log that truncated on opening would lose this line.
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("earlier\r\n");
    }
    fax.report({}, FaxLog::TransmitFinished);
    EXPECT_EQ(ReadAll(path()), QStringLiteral("earlier\r\n"));

    QFile::remove(path());
    fax.report({}, FaxLog::TransmitFinished);
    EXPECT_TRUE(QFile::exists(path())) << "a code of the other kind still creates the file";
    EXPECT_EQ(ReadAll(path()), QString());
}

TEST_F(LogFixture, EmptyNameWritesNothingAndUnwritableFileReportsAnError)
{
    TestReceiveFax fax;
    TVfFaxLog log;
    EXPECT_EQ(log.FaxHistoryName(), QStringLiteral("VNFAX.HIS"));
    log.SetFax(&fax);
    log.SetFaxHistoryName(QString());
    // With no file name the call returns 0, the same as success, so a user who keeps no history
    // gets no error.
    EXPECT_EQ(log.WriteLogEntry(FaxLog::ReceiveFinished), 0);

    // The folder "missing" does not exist, so the file cannot be opened for writing.
    log.SetFaxHistoryName(dir.filePath(QStringLiteral("missing/VNFAX.HIS")));
    int reported = 0;
    QObject::connect(&fax, &TVfReceiveFax::OnFaxError,
                     [&](TVfCustomAbstractFax *, int code) { reported = code; });
    // Both variables start at 0, which is neither a negative error nor the code logged below, so a
    // signal that does not arrive fails its check.
    int logged = 0;
    QObject::connect(&fax, &TVfReceiveFax::OnFaxLog,
                     [&](TVfCustomAbstractFax *, int code) { logged = code; });
    fax.report({}, FaxLog::ReceiveFinished);
    EXPECT_LT(reported, 0) << "the user hears of a history file that cannot be written";
    EXPECT_EQ(logged, FaxLog::ReceiveFinished) << "and the log event still goes out";
}

} // namespace
