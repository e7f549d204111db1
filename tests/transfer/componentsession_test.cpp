// The components driving sessions in the engine thread.
#include "faxengine/faxcodes.h"
#include "faxengine/faxenginethread.h"
#include "faxengine/portwords.h"
#include "faxengine/components/faxcomponents.h"
#include "ptyfixture.h"
#include "support/scriptedmodem.h"
#include "testdocument.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A port on a line in memory, in the engine thread.
TVfComPort *EnginePortInMemory()
{
    auto *port = new TVfComPort;
    port->setDevice(std::make_unique<MemorySerialDevice>());
    port->setDeviceName(QStringLiteral("memory-modem"));
    return port;
}

void ClosePort(TVfComPort *port)
{
    FaxEngineThread::RunInThreadOf(port, [port] {
        port->close();
        delete port;
    });
}

TEST(ComponentSession, DestroyingAComponentStopsItsSession)
{
    EnsureApplication();
    QTemporaryDir dir;
    const QString document = dir.filePath(QStringLiteral("doc.apf"));
    ASSERT_TRUE(WriteApf(document, { { QByteArray(100, '\x11'), false, false } }));
    TVfComPort *port = EnginePortInMemory();
    auto fax = std::make_unique<TVfSendFax>();
    fax->SetComPort(port);
    FaxEngineThread::adopt(*port);
    ASSERT_EQ(port->open(), 0);
    fax->SetFaxClass(fcClass2);
    fax->SetPhoneNumber(QStringLiteral("5550100"));
    fax->SetFaxFile(document);
    bool finished = false;
    QObject::connect(fax.get(), &TVfSendFax::OnFaxFinish, [&] { finished = true; });
    fax->BeginTransmit();
    EXPECT_TRUE(fax->Busy());
    QThread::msleep(300); // the start-up waits for a modem that never answers
    // The component goes at once; its session winds down in the engine thread and frees the port.
    fax.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(WaitFor([&] { return !port->inUse(); }, 5000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(finished) << "no events reach a component that is gone";
    ClosePort(port);
}

// A cancel while the start-up still waits for a silent modem is a cancel, not a modem fault.
TEST(ComponentSession, CancelDuringStartUpReportsTheCancel)
{
    EnsureApplication();
    const struct
    {
        bool send;
        TFaxClass faxClass; // detect: class detection; Class 2: the initialisation strings
    } cases[] = { { true, fcDetect }, { true, fcClass2 }, { false, fcDetect } };
    for (const auto &c : cases) {
        TVfComPort *port = EnginePortInMemory();
        std::unique_ptr<TVfCustomAbstractFax> fax;
        if (c.send)
            fax = std::make_unique<TVfSendFax>();
        else
            fax = std::make_unique<TVfReceiveFax>();
        fax->SetComPort(port);
        FaxEngineThread::adopt(*port);
        ASSERT_EQ(port->open(), 0);
        fax->SetFaxClass(c.faxClass);
        QList<int> errors;
        int finish = 1;
        QObject::connect(fax.get(), &TVfCustomAbstractFax::OnFaxError,
                         [&](TVfCustomAbstractFax *, int code) { errors.append(code); });
        QObject::connect(fax.get(), &TVfCustomAbstractFax::OnFaxFinish,
                         [&](TVfCustomAbstractFax *, int code) { finish = code; });
        if (c.send) {
            auto *send = static_cast<TVfSendFax *>(fax.get());
            send->SetPhoneNumber(QStringLiteral("5550100"));
            send->SetCoverFile(QStringLiteral("cover.txt"));
            send->BeginTransmit();
        } else {
            static_cast<TVfReceiveFax *>(fax.get())->BeginReceive();
        }
        QThread::msleep(300);
        fax->RequestCancel();
        ASSERT_TRUE(WaitFor([&] { return finish != 1; }, 60000));
        EXPECT_EQ(finish, FaxError::CancelRequested) << c.send << " " << c.faxClass;
        EXPECT_EQ(errors, QList<int>{ FaxError::CancelRequested });
        EXPECT_EQ(fax->ProgressCode(), FaxStatus::UserAbort);
        fax.reset();
        ClosePort(port);
    }
}

TEST(ComponentSession, StartFailureArrivesAsErrorAndFinish)
{
    EnsureApplication();
    TVfComPort *port = EnginePortInMemory();
    TVfReceiveFax fax;
    fax.SetComPort(port);
    FaxEngineThread::adopt(*port);
    ASSERT_EQ(port->open(), 0);
    QList<int> errors;
    int finish = 1;
    bool lastStatus = false;
    QObject::connect(&fax, &TVfReceiveFax::OnFaxError,
                     [&](TVfCustomAbstractFax *, int code) { errors.append(code); });
    QObject::connect(&fax, &TVfReceiveFax::OnFaxStatus,
                     [&](TVfCustomAbstractFax *, bool, bool last) { lastStatus |= last; });
    QObject::connect(&fax, &TVfReceiveFax::OnFaxFinish,
                     [&](TVfCustomAbstractFax *, int code) { finish = code; });
    fax.BeginReceive(); // class detection: the silent modem offers no class
    ASSERT_TRUE(WaitFor([&] { return finish != 1; }, 60000));
    EXPECT_EQ(finish, FaxError::BadModemResponse);
    EXPECT_EQ(errors, QList<int>{ FaxError::BadModemResponse });
    EXPECT_TRUE(lastStatus);
    EXPECT_FALSE(fax.Busy());
    ClosePort(port);
}

// Receive mode over two Class 2 calls of one page each, then cancelled while waiting for a third.
// Without ConstantStatus every call is a display of its own, opened when the call is answered and
// closed when it ends; with it, one display stays open from the start of receive mode until it
// ends. The cancel always closes the display.
// A Class 2 or 2.0 modem that hangs up while dialling: the failure says what its hang-up code
// means, in T.32's terms, where the user reads it (the error text and the component).
TEST(ComponentSession, HangUpWhileDiallingIsToldByItsCode)
{
    EnsureApplication();
    const QByteArray ok = "\r\nOK\r\n";
    const struct
    {
        TFaxClass faxClass;
        const char *classCommand;
        int setupCommands; // AT+F... after the class is chosen
        QByteArray report;
        QString text;
    } cases[] = {
        { fcClass2, "AT+FCLASS=2", 3, "+FHNG:11",
          QStringLiteral("+FHNG:11, no fax machine answered (T.30 T1 time-out)") },
        { fcClass2_0, "AT+FCLASS=2.0", 4, "+FHS:11",
          QStringLiteral("+FHS:11, no fax machine answered (T.30 T1 time-out)") },
        { fcClass2_0, "AT+FCLASS=2.0", 4, "+FHS:A3",
          QStringLiteral("+FHS:A3, an operator was asked for (PIN/PIP); cannot go on") },
        { fcClass2, "AT+FCLASS=2", 3, "+FHNG:103",
          QStringLiteral("+FHNG:103, an operator was asked for (PIN/PIP); cannot go on") },
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        const QString document = dir.filePath(QStringLiteral("doc.apf"));
        ASSERT_TRUE(WriteApf(document, { { QByteArray(100, '\x11'), false, false } }));
        auto device = std::make_unique<MemorySerialDevice>();
        ScriptedModem modem(device.get());
        modem.expect("ATE0*").reply(ok);
        modem.expect(c.classCommand).reply(ok);
        for (int i = 0; i < c.setupCommands; ++i)
            modem.expect("AT+F*").reply(ok);
        modem.expect("ATDT5550100").reply("\r\n" + c.report + "\r\n");
        modem.expect("ATH*").reply(ok);
        auto *port = new TVfComPort;
        port->setDevice(std::move(device));
        port->setDeviceName(QStringLiteral("memory-modem"));
        TVfSendFax fax;
        fax.SetComPort(port);
        FaxEngineThread::adopt(*port);
        ASSERT_EQ(port->open(), 0);
        fax.SetFaxClass(c.faxClass);
        fax.SetDialAttempts(1);
        fax.SetPhoneNumber(QStringLiteral("5550100"));
        fax.SetFaxFile(document);
        int finish = 1;
        QObject::connect(&fax, &TVfSendFax::OnFaxFinish,
                         [&](TVfCustomAbstractFax *, int code) { finish = code; });
        fax.BeginTransmit();
        ASSERT_TRUE(WaitFor([&] { return finish != 1; }, 20000)) << c.report.constData();
        EXPECT_EQ(finish, FaxError::NoConnection) << c.report.constData();
        EXPECT_EQ(fax.HangUpReportText().toStdString(), c.text.toStdString());
        EXPECT_EQ(SessionErrorText(finish, fax.PortError(), fax.HangUpReportText()).toStdString(),
                  "Failed to connect to remote fax; the modem hung up with "
                          + c.text.toStdString());
        ClosePort(port);
        EXPECT_TRUE(modem.failures().isEmpty())
                << modem.failures().join(u'\n').toStdString() << "\n"
                << QByteArrayList(modem.commands()).join(' ').toStdString();
    }
}

struct ConstantStatusCase
{
    bool constantStatus;
    QStringList reports; // F first (F(call) when a call is answered), L last, numbers: log codes
};

// The case's name in test names and messages, so that test lists and timings can follow it.
std::string CaseName(const ConstantStatusCase &c)
{
    return c.constantStatus ? "ConstantStatusOn" : "ConstantStatusOff";
}

void PrintTo(const ConstantStatusCase &c, std::ostream *os)
{
    *os << CaseName(c);
}

class ConstantStatusTest : public ::testing::TestWithParam<ConstantStatusCase>
{ };

TEST_P(ConstantStatusTest, FirstAndLastReportsOverTwoCalls)
{
    EnsureApplication();
    const QByteArray ok = "\r\nOK\r\n";
    QTemporaryDir dir;
    auto device = std::make_unique<MemorySerialDevice>();
    ScriptedModem modem(device.get());
    modem.expect("ATE0*").reply(ok);
    modem.expect("AT+FCLASS=2").reply(ok);
    modem.expect("AT+FCR=1").reply(ok);
    modem.expect("AT+FLID=\"\"").reply(ok);
    modem.expect("AT+FAA=0").reply(ok);
    const QByteArray page(300, '\xAA'); // as the modem passes it: no DLE to double
    for (int call = 0; call < 2; ++call) {
        modem.expect("AT+FCLASS=2").reply(ok);
        modem.expect("AT+FDCC=1,3,0,2,1,0,0,0").reply(ok);
        modem.expect("AT+FLO=2").reply(ok + "\r\nRING\r\n");
        modem.expect("ATA").reply(
                "\r\n+FCON\r\n\r\n+FTSI: \"SENDER\"\r\n\r\n+FDCS:0,3,0,2,0,0,0,0\r\n" + ok);
        modem.expect("AT+FDR").reply("\r\nCONNECT\r\n" + page
                                     + "\x10\x03\r\n+FPTS:1\r\n\r\n+FET:2\r\n" + ok);
        modem.expect("\x12"
                     "AT+FDR")
                .reply("\r\n+FHNG:0\r\n" + ok);
    }
    modem.expect("AT+FCLASS=2").reply(ok);
    modem.expect("AT+FDCC=1,3,0,2,1,0,0,0").reply(ok);
    modem.expect("AT+FLO=2").reply(ok);
    modem.expect("+++");
    modem.expect("ATH").reply(ok);

    auto *port = new TVfComPort;
    port->setDevice(std::move(device));
    port->setDeviceName(QStringLiteral("memory-modem"));
    TVfReceiveFax fax;
    fax.SetComPort(port);
    FaxEngineThread::adopt(*port);
    ASSERT_EQ(port->open(), 0);
    fax.SetFaxClass(fcClass2);
    fax.SetDestinationDir(dir.path());
    fax.SetConstantStatus(GetParam().constantStatus);
    QStringList reports;
    int finish = 1;
    bool waitingForThirdCall = false;
    QObject::connect(
            &fax, &TVfReceiveFax::OnFaxStatus, [&](TVfCustomAbstractFax *, bool first, bool last) {
                waitingForThirdCall |= reports.count(QString::number(FaxLog::ReceiveFinished)) == 2
                        && fax.ProgressCode() == FaxStatus::WaitingForCall;
                if (first) // with the progress: at the start of receive mode, or answering a call
                    reports << (fax.ProgressCode() == FaxStatus::Answering
                                                || fax.ProgressCode() == FaxStatus::WaitingForCall
                                        ? QStringLiteral("F(call)")
                                        : QStringLiteral("F"));
                if (last)
                    reports << QStringLiteral("L");
            });
    QObject::connect(&fax, &TVfReceiveFax::OnFaxLog, [&](TVfCustomAbstractFax *, TFaxLogCode code) {
        reports << QString::number(code);
    });
    QObject::connect(&fax, &TVfReceiveFax::OnFaxFinish,
                     [&](TVfCustomAbstractFax *, int code) { finish = code; });

    fax.BeginReceive();
    EXPECT_TRUE(WaitFor([&] { return waitingForThirdCall; }, 20000))
            << reports.join(u' ').toStdString();
    fax.RequestCancel();
    ASSERT_TRUE(WaitFor([&] { return finish != 1; }, 20000));
    EXPECT_EQ(finish, FaxError::CancelRequested);
    EXPECT_EQ(reports, GetParam().reports);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("FAX0002.APF"))));
    ClosePort(port);
    EXPECT_TRUE(modem.failures().isEmpty()) << modem.failures().join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(ComponentSession, ConstantStatusTest,
                         ::testing::Values(ConstantStatusCase{ false,
                                                               { "F(call)", "4", "5", "L",
                                                                 "F(call)", "4", "5", "L", "L" } },
                                           ConstantStatusCase{ true,
                                                               { "F", "4", "5", "4", "5", "L" } }),
                         [](const auto &info) { return CaseName(info.param); });

} // namespace
