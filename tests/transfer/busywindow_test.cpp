// The engine's questions (next fax, accept, file name) while the user-interface thread is busy:
// a late answer is waited for, a missing one is never taken as an answer, and a withdrawn
// question never reaches its handler later.
#include "faxengine/faxcodes.h"
#include "faxengine/faxenginethread.h"
#include "faxengine/faxsession.h"
#include "faxengine/components/faxcomponents.h"
#include "ptyfixture.h"
#include "support/scriptedmodem.h"
#include "testdocument.h"

#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// The test thread plays the user-interface thread while the engine runs a scripted Class 2 call in
// its own thread. Each test queues the modem's script and connects its handlers first, then starts
// the call and sleeps, so that the engine's question stays undelivered. WaitFor then lets pending
// calls run until the finish code leaves its starting value 1. The counters kept by the handlers
// show whether a question arrived late or was withdrawn before it could arrive.
const QByteArray Ok = "\r\nOK\r\n";

// A scripted modem on a port in the engine thread; the port goes with the fixture.
struct EngineLine
{
    std::unique_ptr<ScriptedModem> modem;
    TVfComPort *port = nullptr;

    EngineLine()
    {
        EnsureApplication();
        auto device = std::make_unique<MemorySerialDevice>();
        // The modem takes the raw device pointer, so it has to be built before the move below
        // leaves `device` null.
        modem = std::make_unique<ScriptedModem>(device.get());
        port = new TVfComPort;
        port->setDevice(std::move(device));
        port->setDeviceName(QStringLiteral("memory-modem"));
    }
    // Returns void because ASSERT_EQ leaves the function with a plain return.
    void open(TVfCustomAbstractFax &fax)
    {
        fax.SetComPort(port);
        FaxEngineThread::adopt(*port);
        ASSERT_EQ(port->open(), 0);
        fax.SetFaxClass(fcClass2);
    }
    ~EngineLine()
    {
        // The lambda copies the pointer instead of capturing `this`, so it needs nothing from the
        // fixture. Close and delete go together to the port's own thread, where the engine uses
        // it.
        TVfComPort *p = port;
        FaxEngineThread::RunInThreadOf(p, [p] {
            p->close();
            delete p;
        });
    }
};

// The user-interface thread does other work for a while: no queued call reaches it meanwhile.
void KeepWindowBusy(int ms)
{
    // Sleeping, unlike running an event loop, leaves queued calls pending; they are delivered once
    // WaitFor takes over.
    QThread::msleep(static_cast<unsigned long>(ms));
}

// What a receive component went through.
struct ReceiveRecord
{
    QList<int> errors;
    QList<int> logs;
    int accepts = 0;
    // 1 means "not finished yet": no test here expects it as a result, so a change away from it
    // ends the wait.
    int finish = 1;

    // The lambdas write through `this`, so a record must not be moved or copied once it watches a
    // fax.
    void watch(TVfReceiveFax &fax)
    {
        QObject::connect(&fax, &TVfReceiveFax::OnFaxError,
                         [this](TVfCustomAbstractFax *, int code) { errors.append(code); });
        QObject::connect(&fax, &TVfReceiveFax::OnFaxLog,
                         [this](TVfCustomAbstractFax *, TFaxLogCode code) { logs.append(code); });
        // The answer goes back through the reference. The count tells a question that was answered
        // from one that never arrived.
        QObject::connect(&fax, &TVfReceiveFax::OnFaxAccept,
                         [this](TVfCustomAbstractFax *, bool &a) {
                             ++accepts;
                             a = true;
                         });
        QObject::connect(&fax, &TVfReceiveFax::OnFaxFinish,
                         [this](TVfCustomAbstractFax *, int code) { finish = code; });
    }
};

// RING comes with the answer to the last set-up command, so the call arrives without a further
// step. The script stops after the answer to ATA, the point where the accept question is asked;
// each test adds what follows from the answer.
void ScriptClass2ReceiveSetUp(ScriptedModem &modem)
{
    modem.expect("ATE0*").reply(Ok);
    modem.expect("AT+FCLASS=2").reply(Ok);
    modem.expect("AT+FCR=1").reply(Ok);
    modem.expect("AT+FLID=\"\"").reply(Ok);
    modem.expect("AT+FAA=0").reply(Ok);
    modem.expect("AT+FCLASS=2").reply(Ok);
    modem.expect("AT+FDCC=1,3,0,2,1,0,0,0").reply(Ok);
    modem.expect("AT+FLO=2").reply(Ok + "\r\nRING\r\n");
    modem.expect("ATA").reply("\r\n+FCON\r\n\r\n+FTSI: \"SENDER\"\r\n\r\n+FDCS:0,3,0,2,0,0,0,0\r\n"
                              + Ok);
}

// Stops short of dialling, so a test that must not dial simply adds no ATDT.
void ScriptClass2TransmitSetUp(ScriptedModem &modem)
{
    modem.expect("ATE0*").reply(Ok);
    modem.expect("AT+FCLASS=2").reply(Ok);
    modem.expect("AT+FLID=\"\"").reply(Ok);
    modem.expect("AT+FLO=2").reply(Ok);
    modem.expect("AT+FDIS=0,3,0,2,1,0,0,0").reply(Ok);
}

TEST(BusyWindow, AcceptQuestionWaitsForALateAnswerWithinTheCallsLimits)
{
    EngineLine line;
    ScriptClass2ReceiveSetUp(*line.modem);
    const QByteArray page(300, '\xAA');
    line.modem->expect("AT+FDR").reply("\r\nCONNECT\r\n" + page
                                       + "\x10\x03\r\n+FPTS:1\r\n\r\n+FET:2\r\n" + Ok);
    // The literal is split because a hex escape takes every hex digit that follows: the A of AT
    // would otherwise become part of \x12.
    line.modem
            ->expect("\x12"
                     "AT+FDR")
            .reply("\r\n+FHNG:0\r\n" + Ok);
    QTemporaryDir dir;
    TVfReceiveFax fax;
    line.open(fax);
    fax.SetDestinationDir(dir.path());
    fax.SetOneFax(true);
    ReceiveRecord record;
    record.watch(fax);
    fax.BeginReceive();
    KeepWindowBusy(2500); // longer than a window used to be given
    ASSERT_TRUE(WaitFor([&] { return record.finish != 1; }, 20000));
    EXPECT_EQ(record.finish, 0);
    // The streamed part is evaluated only when the check fails, so first() is never called on an
    // empty list.
    EXPECT_TRUE(record.errors.isEmpty()) << record.errors.first();
    EXPECT_EQ(record.accepts, 1);
    // The parentheses keep the macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(record.logs, (QList<int>{ FaxLog::ReceiveStarted, FaxLog::ReceiveFinished }));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("FAX0001.APF"))));
    EXPECT_TRUE(line.modem->failures().isEmpty())
            << line.modem->failures().join(u'\n').toStdString();
}

TEST(BusyWindow, UnansweredAcceptQuestionFailsTheCallAndIsWithdrawn)
{
    EngineLine line;
    ScriptClass2ReceiveSetUp(*line.modem);
    line.modem->expect("AT+FKS");
    line.modem->expect("ATH*").reply(Ok);
    QTemporaryDir dir;
    TVfReceiveFax fax;
    line.open(fax);
    fax.SetDestinationDir(dir.path());
    fax.SetExitOnError(true);
    ReceiveRecord record;
    record.watch(fax);
    fax.BeginReceive();
    // Outlasts the engine's own limit by two seconds, so the question is given up while this
    // thread still sleeps. Only then can WaitFor show that nothing of it is delivered afterwards.
    KeepWindowBusy(FaxQuestionWait::DuringCallMs + 2000);
    ASSERT_TRUE(WaitFor([&] { return record.finish != 1; }, 20000));
    EXPECT_EQ(record.finish, FaxError::FatalTimeout) << "a missing answer is no rejection";
    EXPECT_EQ(record.errors, QList<int>{ FaxError::FatalTimeout });
    EXPECT_FALSE(record.logs.contains(FaxLog::ReceiveSkipped));
    EXPECT_EQ(record.accepts, 0) << "the withdrawn question never reaches its handler";
    EXPECT_TRUE(line.modem->commands().contains("AT+FKS"));
}

TEST(BusyWindow, NextFaxQuestionWaitsForALateAnswer)
{
    EngineLine line;
    ScriptClass2TransmitSetUp(*line.modem);
    // A failed dial is enough: it proves that the number from the late answer was used, and no
    // page needs scripting.
    line.modem->expect("ATDT5550100").reply("\r\nNO DIALTONE\r\n");
    line.modem->expect("ATH*").reply(Ok);
    QTemporaryDir dir;
    const QString document = dir.filePath(QStringLiteral("doc.apf"));
    ASSERT_TRUE(WriteApf(document, { { QByteArray(100, '\x11'), false, false } }));
    TVfSendFax fax;
    line.open(fax);
    // The script holds a single ATDT, so there must be no redial.
    fax.SetDialAttempts(1);
    int asked = 0;
    QObject::connect(&fax, &TVfSendFax::OnFaxNext,
                     [&](TVfCustomAbstractFax *, QString &phone, QString &file, QString &) {
                         // The first call fills in the fax and leaves asked at 1. The second
                         // leaves phone and file as they came, which means no more faxes, and
                         // asked ends at 2.
                         if (asked++ == 0) {
                             phone = QStringLiteral("5550100");
                             file = document;
                         }
                     });
    int finish = 1;
    QObject::connect(&fax, &TVfSendFax::OnFaxFinish,
                     [&](TVfCustomAbstractFax *, int code) { finish = code; });
    fax.BeginTransmit();
    KeepWindowBusy(2500);
    ASSERT_TRUE(WaitFor([&] { return finish != 1; }, 30000));
    EXPECT_EQ(asked, 2) << "the late first answer is taken, then the second question is asked";
    EXPECT_EQ(finish, FaxError::NoDialTone) << "the fax from the late answer was dialled";
}

TEST(BusyWindow, CancelWhileTheNextFaxQuestionWaitsNeverReportsSuccess)
{
    EngineLine line;
    ScriptClass2TransmitSetUp(*line.modem);
    TVfSendFax fax;
    line.open(fax);
    int asked = 0;
    QObject::connect(&fax, &TVfSendFax::OnFaxNext,
                     [&](TVfCustomAbstractFax *, QString &phone, QString &, QString &) {
                         ++asked;
                         phone = QStringLiteral("5550100");
                     });
    QList<int> logs;
    QObject::connect(&fax, &TVfSendFax::OnFaxLog,
                     [&](TVfCustomAbstractFax *, TFaxLogCode code) { logs.append(code); });
    int finish = 1;
    QObject::connect(&fax, &TVfSendFax::OnFaxFinish,
                     [&](TVfCustomAbstractFax *, int code) { finish = code; });
    fax.BeginTransmit();
    KeepWindowBusy(1500);
    fax.RequestCancel();
    // Still busy after the cancel, so the engine can withdraw the question before this thread
    // handles queued calls again.
    KeepWindowBusy(500);
    ASSERT_TRUE(WaitFor([&] { return finish != 1; }, 20000));
    EXPECT_EQ(finish, FaxError::CancelRequested);
    EXPECT_EQ(asked, 0) << "the withdrawn question never reaches its handler";
    // An unanswered question must not pass for an empty answer, which would end the list as a
    // normal finish.
    EXPECT_FALSE(logs.contains(FaxLog::TransmitFinished));
    EXPECT_EQ(fax.ProgressCode(), FaxStatus::UserAbort);
}

} // namespace
