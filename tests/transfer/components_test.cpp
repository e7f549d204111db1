// The fax components' properties, defaults, links and the answers they give the engine.
#include "faxengine/faxcodes.h"
#include "faxengine/faxticks.h"
#include "faxengine/components/faxcomponents.h"
#include "faxengine/components/faxlog.h"
#include "faxengine/components/faxstatusdisplay.h"
#include "faxengine/vfcomport.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Tests the fax components by calling them directly, with no session running. Two thin subclasses
// make the calls that the engine would make, and a display subclass records what it is told.
// Settings are written and read back, questions are answered from properties or by connected
// handlers, and a hand-filled snapshot feeds the run-time getters. Links matter most for order:
// ports, displays and logs are tied to a component, are served before its listeners, and must be
// dropped when either side is destroyed.
class TestSendFax : public TVfSendFax
{
public:
    using TVfSendFax::TVfSendFax;
    // All three arguments are filled by reference; false means that there is no further fax, and
    // the number is then left empty.
    bool next(QString &p, QString &f, QString &c) { return DoNextFax(p, f, c); }
    void report(const FaxSessionSnapshot &snap) { setSnapshot(snap); }
};

class TestReceiveFax : public TVfReceiveFax
{
public:
    using TVfReceiveFax::TVfReceiveFax;
    QString name(const QString &proposed)
    {
        // A copy, because DoName rewrites its argument in place when a handler supplies another
        // name.
        QString n = proposed;
        DoName(n);
        return n;
    }
    bool accept()
    {
        // Starts as true, so a false result can only have been set during DoAccept.
        bool a = true;
        DoAccept(a);
        return a;
    }
    // Reports as the engine's arrive, in the component's thread.
    void status(bool first, bool last) { DoStatus(first, last); }
    void log(TFaxLogCode code) { DoLog(code); }
};

class RecordingDisplay : public TVfAbstractFaxStatus
{
public:
    explicit RecordingDisplay(QObject *owner = nullptr) : TVfAbstractFaxStatus(owner)
    {
        // Called from this constructor because CreateDisplay is overridden here: a virtual call
        // made while the base class is being constructed would not reach the override. The member
        // initialisers have already run, so they cannot reset what CreateDisplay sets.
        InitDisplay();
    }
    // Must happen in this destructor, as the overrides of this class can no longer be reached once
    // the base destructor runs.
    ~RecordingDisplay() override { DoneDisplay(); }
    void UpdateDisplay(bool first, bool last) override { updates.push_back({ first, last }); }
    // One pair of first and last flags for each update, in order of arrival; its size tells a
    // listener how many reports the display has had.
    std::vector<std::pair<bool, bool>> updates;
    int applied = 0;

protected:
    void CreateDisplay() override { created = true; }
    void DestroyDisplay() override { created = false; }
    TFormPosition DisplayPosition() const override { return poDesktopCenter; }
    void ApplyDisplaySettings() override { ++applied; }

public:
    bool created = false;
};

TEST(FaxComponents, DefaultsOfBothComponents)
{
    TVfSendFax send;
    EXPECT_EQ(send.FaxClass(), fcUnknown);
    EXPECT_FALSE(send.AbortNoConnect());
    EXPECT_FALSE(send.ExitOnError());
    EXPECT_FALSE(send.SoftwareFlow());
    EXPECT_FALSE(send.BlindDial());
    EXPECT_TRUE(send.DetectBusy());
    EXPECT_TRUE(send.ToneDial());
    EXPECT_EQ(send.DialWait(), 60);
    EXPECT_EQ(send.DialAttempts(), 3);
    EXPECT_EQ(send.DialRetryWait(), 60);
    EXPECT_EQ(send.MaxSendCount(), 50);
    EXPECT_EQ(send.BufferMinimum(), 1000);
    EXPECT_TRUE(send.SafeMode());
    EXPECT_EQ(send.StatusInterval(), 1);
    EXPECT_EQ(send.DesiredBPS(), 9600);
    EXPECT_FALSE(send.DesiredECM());
    EXPECT_EQ(send.FaxFileExt(), QStringLiteral("APF"));
    // Counts from 1, even before a session; a snapshot with attemptCount 1 gives 2.
    EXPECT_EQ(send.DialAttempt(), 1);

    TVfReceiveFax receive;
    EXPECT_EQ(receive.FaxClass(), fcDetect);
    EXPECT_EQ(receive.InitBaud(), 0);
    EXPECT_EQ(receive.NormalBaud(), 0);
    EXPECT_EQ(receive.AnswerOnRing(), 1);
    EXPECT_FALSE(receive.FaxAndData());
    EXPECT_FALSE(receive.OneFax());
    EXPECT_FALSE(receive.ConstantStatus());
    EXPECT_TRUE(receive.DestinationDir().isEmpty());
    EXPECT_EQ(receive.NamingMode(), 1);
}

TEST(FaxComponents, SecondsAreKeptInTicksAndStringsAreBounded)
{
    TVfSendFax send;
    // The wait is stored in ticks, so whole seconds must survive the conversion both ways. If both
    // directions rounded down, 7 could come back as 6.
    for (int seconds : { 0, 1, 7, 60, 3600 }) {
        send.SetDialRetryWait(seconds);
        EXPECT_EQ(send.DialRetryWait(), FaxTicks::ToSeconds(FaxTicks::FromSeconds(seconds)));
        EXPECT_EQ(send.DialRetryWait(), seconds);
    }
    send.SetStationID(QStringLiteral("123456789012345678901234"));
    // 24 characters go in and the excess is cut off without an error; the dial prefix below is cut
    // from 50 to 40 in the same way.
    EXPECT_EQ(send.StationID().size(), 20);
    send.SetDialPrefix(QString(50, QLatin1Char('9')));
    EXPECT_EQ(send.DialPrefix().size(), 40);
    send.SetModemInit(QStringLiteral("&f"));
    EXPECT_EQ(send.ModemInit(), QStringLiteral("AT&F"));
    // The prefix is recognised in lower case too: it is raised to capitals, not added a second
    // time as in ATAT&F.
    send.SetModemInit(QStringLiteral("at&f"));
    EXPECT_EQ(send.ModemInit(), QStringLiteral("AT&F"));
}

TEST(FaxComponents, WithoutOnFaxNextOneFaxPerStart)
{
    TestSendFax send;
    send.SetPhoneNumber(QStringLiteral("5550100"));
    send.SetFaxFile(QStringLiteral("doc.apf"));
    send.SetCoverFile(QStringLiteral("cover.txt"));
    QString p, f, c;
    ASSERT_TRUE(send.next(p, f, c));
    EXPECT_EQ(p, QStringLiteral("5550100"));
    EXPECT_EQ(f, QStringLiteral("doc.apf"));
    EXPECT_EQ(c, QStringLiteral("cover.txt"));
    // The properties still hold the fax, but it has been handed out once. The same variables are
    // passed again, so the number from the first call has to be cleared.
    EXPECT_FALSE(send.next(p, f, c));
    EXPECT_TRUE(p.isEmpty());
}

TEST(FaxComponents, OnFaxNextDecidesAndItsAnswerBecomesTheProperties)
{
    TestSendFax send;
    int calls = 0;
    QObject::connect(&send, &TVfSendFax::OnFaxNext,
                     [&](TVfCustomAbstractFax *cp, QString &p, QString &f, QString &c) {
                         EXPECT_EQ(cp, &send);
                         // Holds on the first call although p comes in as "stale", and on the
                         // second although p and f still carry the first answer: the arguments are
                         // emptied before the handler is asked.
                         EXPECT_TRUE(p.isEmpty() && f.isEmpty() && c.isEmpty());
                         // Answers twice and then leaves everything empty, which is how a handler
                         // says that there are no more faxes.
                         if (++calls <= 2) {
                             p = QStringLiteral("55501%1").arg(calls);
                             f = QStringLiteral("doc%1.apf").arg(calls);
                         }
                     });
    QString p = QStringLiteral("stale"), f, c;
    EXPECT_TRUE(send.next(p, f, c));
    EXPECT_TRUE(send.next(p, f, c));
    // The second answer has replaced the first: calls is 2, so the number is 55501 followed by 2.
    EXPECT_EQ(send.PhoneNumber(), QStringLiteral("555012"));
    EXPECT_EQ(send.FaxFile(), QStringLiteral("doc2.apf"));
    EXPECT_FALSE(send.next(p, f, c)) << "an empty phone number ends the session";
}

TEST(FaxComponents, ReceiveQuestionsWithAndWithoutHandlers)
{
    TestReceiveFax receive;
    EXPECT_TRUE(receive.accept()) << "without a handler every fax is accepted";
    QObject::connect(&receive, &TVfReceiveFax::OnFaxAccept,
                     [](TVfCustomAbstractFax *, bool &accept) { accept = false; });
    EXPECT_FALSE(receive.accept());

    EXPECT_EQ(receive.name(QStringLiteral("FAX0001.APF")), QStringLiteral("FAX0001.APF"));
    // The name finally settled on is also stored as the component's FaxFile, whether or not a
    // handler changed it.
    EXPECT_EQ(receive.FaxFile(), QStringLiteral("FAX0001.APF"));
    QObject::connect(
            &receive, &TVfReceiveFax::OnFaxName,
            [](TVfCustomAbstractFax *, QString &name) { name = QStringLiteral("mine.apf"); });
    EXPECT_EQ(receive.name(QStringLiteral("FAX0002.APF")), QStringLiteral("mine.apf"));
    EXPECT_EQ(receive.FaxFile(), QStringLiteral("mine.apf"));
}

TEST(FaxComponents, PortChecksRaiseTheirCodes)
{
    TVfSendFax send;
    try {
        send.BeginTransmit();
        FAIL() << "no port linked";
    } catch (const EFaxComponentError &e) {
        EXPECT_EQ(e.code(), FaxError::NoComPort);
        EXPECT_STREQ(e.what(), "ComPort component not assigned");
    }
    TVfComPort port;
    send.SetComPort(&port);
    EXPECT_EQ(port.outSize(), 8192) << "linking sets the port up for fax";
    EXPECT_EQ(port.inSize(), 8192);
    EXPECT_EQ(port.baud(), 19200);
    EXPECT_EQ(port.flow(), TVfComPort::Flow::Hardware);
    port.setOutSize(4096);
    TVfReceiveFax receive;
    receive.SetComPort(&port);
    // Linking sets the buffer sizes, so the buffer has to be made too small after receive is
    // linked; only then does BeginReceive meet it.
    port.setOutSize(4096);
    EXPECT_THROW(
            {
                try {
                    // The inner catch checks the code and throws again, since EXPECT_THROW sees
                    // only the type of the exception.
                    receive.BeginReceive();
                } catch (const EFaxComponentError &e) {
                    EXPECT_EQ(e.code(), FaxError::OutputBufferTooSmall);
                    throw;
                }
            },
            EFaxComponentError);
}

TEST(FaxComponents, LinksAreFoundOnTheOwnerAndClearedWhenRemoved)
{
    QObject owner;
    auto *port = new TVfComPort(&owner);
    auto *display = new RecordingDisplay(&owner);
    auto *log = new TVfFaxLog(&owner);
    // Created after the port, display and log, because the constructor looks for them among the
    // owner's children.
    auto *send = new TVfSendFax(&owner);
    EXPECT_EQ(send->ComPort(), port);
    EXPECT_EQ(send->StatusDisplay(), display);
    EXPECT_EQ(display->Fax(), send);
    EXPECT_EQ(send->FaxLog(), log);
    EXPECT_EQ(log->Fax(), send);
    auto *receive = new TVfReceiveFax(&owner);
    // A port can be linked to several components at once, whereas a display or log belongs to one.
    EXPECT_EQ(receive->ComPort(), port);
    EXPECT_EQ(receive->StatusDisplay(), nullptr) << "the display is linked elsewhere";
    EXPECT_EQ(receive->FaxLog(), nullptr);

    // Deleting a child also removes it from its owner, so the owner's destructor frees only what
    // is left.
    delete display;
    EXPECT_EQ(send->StatusDisplay(), nullptr);
    delete send;
    EXPECT_EQ(log->Fax(), nullptr);
    delete port;
    EXPECT_EQ(receive->ComPort(), nullptr);
}

// Every listener of an event hears it, and the linked display and history log are served before
// any of them: a listener reads a display that shows the report and a history with the entry.
TEST(FaxComponents, LinksComeFirstThenEveryListener)
{
    QTemporaryDir dir;
    TestReceiveFax fax;
    RecordingDisplay display;
    display.SetFax(&fax);
    TVfFaxLog log;
    log.SetFaxHistoryName(dir.filePath(QStringLiteral("VNFAX.HIS")));
    log.SetFax(&fax);
    QStringList heard;
    // Qt calls directly connected slots in the order of connection, which fixes the order of the
    // entries in heard.
    for (int listener : { 1, 2 }) {
        QObject::connect(&fax, &TVfReceiveFax::OnFaxStatus,
                         [&, listener](TVfCustomAbstractFax *cp, bool first, bool last) {
                             EXPECT_EQ(cp, &fax);
                             heard << QStringLiteral("%1 status %2%3 after %4 updates")
                                              .arg(listener)
                                              .arg(int(first))
                                              .arg(int(last))
                                              .arg(display.updates.size());
                         });
        QObject::connect(&fax, &TVfReceiveFax::OnFaxLog,
                         [&, listener](TVfCustomAbstractFax *, TFaxLogCode code) {
                             // The file is looked up at the moment of the call, so the text shows
                             // whether the entry was written before this listener ran. A file that
                             // does not exist has size 0.
                             heard << QStringLiteral("%1 log %2 after %3")
                                              .arg(listener)
                                              .arg(code)
                                              .arg(QFileInfo(log.FaxHistoryName()).size() > 0
                                                           ? QStringLiteral("the entry")
                                                           : QStringLiteral("nothing"));
                         });
        QObject::connect(&fax, &TVfReceiveFax::OnFaxError,
                         [&, listener](TVfCustomAbstractFax *, int code) {
                             heard << QStringLiteral("%1 error %2").arg(listener).arg(code);
                         });
    }
    fax.status(true, false);
    fax.log(FaxLog::ReceiveSkipped);
    // The directory does not exist, so the next entry cannot be written.
    log.SetFaxHistoryName(dir.filePath(QStringLiteral("missing/VNFAX.HIS")));
    fax.log(FaxLog::ReceiveSkipped);
    const QString failed = QString::number(FaxError::AccessDenied);
    // The failed write is reported to both error listeners before any log listener hears the code,
    // because the linked log is served first. The log event still follows.
    EXPECT_EQ(
            heard,
            (QStringList{ QStringLiteral("1 status 10 after 1 updates"),
                          QStringLiteral("2 status 10 after 1 updates"),
                          QStringLiteral("1 log 6 after the entry"),
                          QStringLiteral("2 log 6 after the entry"),
                          QStringLiteral("1 error ") + failed, QStringLiteral("2 error ") + failed,
                          QStringLiteral("1 log 6 after nothing"),
                          QStringLiteral("2 log 6 after nothing") }));
}

TEST(FaxComponents, StatusDisplayContract)
{
    RecordingDisplay display;
    EXPECT_TRUE(display.created);
    EXPECT_EQ(display.Position(), poDesktopCenter) << "taken from the display's form";
    display.SetVisible(true);
    display.SetCtl3D(false);
    // Counted from construction, so a setter that applied its change twice would show here.
    EXPECT_EQ(display.applied, 2);
    EXPECT_TRUE(display.Visible());
    EXPECT_FALSE(display.Ctl3D());
}

TEST(FaxComponents, RunTimeMembersOfASendSession)
{
    TestSendFax send;
    FaxSessionSnapshot snap;
    snap.documentPages = 3;
    snap.currentPage = 2;
    snap.pageBytesDone = 5000;
    snap.pageLength = 9000;
    snap.outputQueued = 1200;
    snap.attemptCount = 1;
    send.report(snap);
    EXPECT_EQ(send.TotalPages(), 3);
    EXPECT_EQ(send.CurrentPage(), 2);
    // Bytes still queued for output have not gone out yet: 5000 - 1200 = 3800.
    EXPECT_EQ(send.BytesTransferred(), 3800);
    EXPECT_EQ(send.PageLength(), 9000);
    EXPECT_EQ(send.DialAttempt(), 2);
    snap.outputQueued = 1;
    send.report(snap);
    EXPECT_EQ(send.BytesTransferred(), 5000) << "a single queued byte is not subtracted";
    snap.outputQueued = 8000;
    send.report(snap);
    // 5000 - 8000 would be negative, so the result stops at 0.
    EXPECT_EQ(send.BytesTransferred(), 0);
    // currentPage is still 2 in the snapshot; the cover flag overrides it.
    snap.coverNow = true;
    send.report(snap);
    EXPECT_EQ(send.CurrentPage(), 0) << "0 while the cover page goes out";
    EXPECT_EQ(TVfSendFax::StatusText(FaxStatus::Finished), QStringLiteral("Finished"));
    // A code without a text gives an empty string.
    EXPECT_TRUE(TVfSendFax::StatusText(44).isEmpty());
}

} // namespace
