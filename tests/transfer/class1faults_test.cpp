// Class 1 calls on an imperfect line, against a scripted T.31 modem: garbled and lost frames,
// ERROR and +FCERROR answers, repeated commands (CRP, a repeated MPS or EOP after a lost MCF),
// EOM, RTN and the procedure interrupts. Each case is the normal call with one fault in it.
#include "faxengine/faxcodes.h"
#include "faxengine/protocol/faxpagetext.h"
#include "transferfixture.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

const QByteArray Ok = "\r\nOK\r\n";
const QByteArray Connect = "\r\nCONNECT\r\n";
const QByteArray NoCarrier = "\r\nNO CARRIER\r\n";
const QByteArray FcError = "\r\n+FCERROR\r\n";
const QByteArray Error = "\r\nERROR\r\n";

QByteArray Identifier(const QByteArray &id)
{
    QByteArray fif(20 - id.size(), ' ');
    for (qsizetype i = id.size() - 1; i >= 0; --i)
        fif += id[i];
    return fif;
}

// A frame as the modem passes it: DLE inside the frame doubled.
QByteArray Frame(bool final, unsigned char fcf, const QByteArray &fif = {})
{
    QByteArray body = fif;
    body.replace("\x10", "\x10\x10");
    return ScriptedModem::frame(final, fcf, body);
}

const QByteArray Dcs96 = Frame(true, 0x83, QByteArray("\x00\x04\x88\x00", 4));
const QByteArray Dcs72 = Frame(true, 0x83, QByteArray("\x00\x0C\x88\x00", 4));
const QByteArray Training96 = QByteArray(1728, '\0') + "\x10\x03" + NoCarrier;
const QByteArray Training72 = QByteArray(1296, '\0') + "\x10\x03" + NoCarrier;

enum : unsigned char {
    Tsi = 0x43,
    Cfr = 0x84,
    Mcf = 0x8C,
    Mps = 0x4F,
    Eop = 0x2F,
    Eom = 0x8F,
    Rtn = 0x4C,
    Crp = 0x1A,
    Pin = 0x34,
    Dcn = 0xFB,
    Garbled = 0x77,
};

struct Class1Call : TransferFixture
{
    void TestBody() override { }
    ScriptedModem &m() { return *modem; }
};

// ---- Receive

QByteArray ReceivedPage(int n)
{
    return QByteArray(400 + n * 50, char('\x20' + n)) + "\x10\x10" + QByteArray(8, '\x44');
}
QByteArray StoredPage(int n)
{
    return QByteArray(400 + n * 50, char('\x20' + n)) + "\x10" + QByteArray(8, '\x44');
}
// 40 MH lines that all break off after 42 pixels, and RTC.
QByteArray DamagedPage()
{
    QByteArray page;
    for (int line = 0; line < 40; ++line)
        page += QByteArray("\x00\x80\xFF\xFF\xFF", 5);
    return page + QByteArray("\x00\x80\x00\x08\x80\x00\x08\x80", 8);
}

struct ReceiveCase
{
    const char *name;
    // Scripts the call after the modem set-up and the answer (CSI and DIS sent).
    std::function<void(ScriptedModem &)> call;
    int pages; // pages stored in the received file
    int error; // 0: the call ends well
    QByteArray remoteId = "CALLER";
    unsigned char answer = 0; // a frame with this FCF goes out in the call
};

void CallerIdentifies(ScriptedModem &m, const QByteArray &tsi = Identifier("CALLER"))
{
    m.expect("AT+FRH=3").reply(Connect + Frame(false, Tsi, tsi) + Ok);
    m.expect("AT+FRH=3").reply(Connect + Dcs96 + Ok);
    m.expect("AT+FRM=96").reply(Connect + Training96);
}
void WeIdentifyAgain(ScriptedModem &m)
{
    m.expect("AT+FTH=3").reply(Connect);
    m.expectData().reply(Connect); // CSI
    m.expectData().reply(Ok); // DIS
}
void SendAnswer(ScriptedModem &m)
{
    m.expect("AT+FTH=3").reply(Connect);
    m.expectData().reply(Ok);
}
void PageArrives(ScriptedModem &m, int n)
{
    m.expect("AT+FRM=96").reply(Connect + ReceivedPage(n) + "\x10\x03" + NoCarrier);
}
void PostPage(ScriptedModem &m, unsigned char fcf)
{
    m.expect("AT+FRH=3").reply(Connect + Frame(true, fcf) + Ok);
}
void CallerHangsUp(ScriptedModem &m)
{
    PostPage(m, Dcn);
    m.expect("ATH").reply(Ok);
}
// Training, CFR, then pages 1.. count confirmed one by one, the last with EOP, and DCN.
void PagesAfterTraining(ScriptedModem &m, int first, int count)
{
    SendAnswer(m); // CFR
    for (int n = first; n < first + count; ++n) {
        PageArrives(m, n);
        PostPage(m, n + 1 < first + count ? Mps : Eop);
        SendAnswer(m); // MCF
    }
    CallerHangsUp(m);
}

const ReceiveCase ReceiveCases[] = {
    { "StuffedDleInAFrame",
      [](ScriptedModem &m) {
          CallerIdentifies(m, Identifier(QByteArray("AB\x10\x03", 4)));
          PagesAfterTraining(m, 1, 1);
      },
      1, 0, QByteArray("AB\x10\x03", 4) },
    { "GarbledFrameIsListenedForAgain",
      [](ScriptedModem &m) {
          m.expect("AT+FRH=3").reply(Connect + Frame(false, Garbled, "xx") + Error);
          CallerIdentifies(m);
          PagesAfterTraining(m, 1, 1);
      },
      1, 0 },
    { "FcErrorIsListenedForAgain",
      [](ScriptedModem &m) {
          m.expect("AT+FRH=3").reply(FcError);
          CallerIdentifies(m);
          PagesAfterTraining(m, 1, 1);
      },
      1, 0 },
    { "LostCfrRepeatedDcsTrainsAgain",
      [](ScriptedModem &m) {
          CallerIdentifies(m);
          SendAnswer(m); // CFR, lost on the line
          m.expect("AT+FRM=96").reply(FcError);
          CallerIdentifies(m); // TSI and DCS again, and the training
          PagesAfterTraining(m, 1, 1);
      },
      1, 0 },
    { "LostMcfRepeatedMpsIsConfirmedAgain",
      [](ScriptedModem &m) {
          CallerIdentifies(m);
          SendAnswer(m); // CFR
          PageArrives(m, 1);
          PostPage(m, Mps);
          SendAnswer(m); // MCF, lost on the line
          m.expect("AT+FRM=96").reply(FcError);
          PostPage(m, Mps);
          SendAnswer(m); // MCF again
          PageArrives(m, 2);
          PostPage(m, Eop);
          SendAnswer(m);
          CallerHangsUp(m);
      },
      2, 0 },
    { "LostMcfRepeatedEopIsConfirmedAgain",
      [](ScriptedModem &m) {
          CallerIdentifies(m);
          SendAnswer(m);
          PageArrives(m, 1);
          PostPage(m, Eop);
          SendAnswer(m); // MCF, lost
          PostPage(m, Eop);
          SendAnswer(m); // MCF again
          CallerHangsUp(m);
      },
      1, 0 },
    { "PostPageCommandLostInItsCarrierIsListenedForAgain",
      [](ScriptedModem &m) {
          CallerIdentifies(m);
          SendAnswer(m); // CFR
          PageArrives(m, 1);
          m.expect("AT+FRH=3").reply(Connect + NoCarrier); // EOP lost in its carrier
          PostPage(m, Eop); // the caller repeats it
          SendAnswer(m);
          CallerHangsUp(m);
      },
      1, 0 },
    { "LostMcfRepeatedEomIsConfirmedAgain",
      [](ScriptedModem &m) {
          CallerIdentifies(m);
          SendAnswer(m);
          PageArrives(m, 1);
          PostPage(m, Eom);
          SendAnswer(m); // MCF, lost
          WeIdentifyAgain(m);
          PostPage(m, Eom); // the caller asks again instead of sending DCS
          SendAnswer(m); // MCF again
          WeIdentifyAgain(m);
          CallerIdentifies(m);
          PagesAfterTraining(m, 2, 1);
      },
      2, 0 },
    { "CrpAfterDisSendsTheIdentificationAgain",
      [](ScriptedModem &m) {
          m.expect("AT+FRH=3").reply(Connect + Frame(true, Crp) + Ok);
          m.expect("AT").reply(Ok);
          WeIdentifyAgain(m);
          CallerIdentifies(m);
          PagesAfterTraining(m, 1, 1);
      },
      1, 0 },
    { "EomReturnsToPhaseB",
      [](ScriptedModem &m) {
          CallerIdentifies(m);
          SendAnswer(m);
          PageArrives(m, 1);
          PostPage(m, Eom);
          SendAnswer(m); // MCF
          WeIdentifyAgain(m);
          CallerIdentifies(m);
          PagesAfterTraining(m, 2, 1);
      },
      2, 0 },
    { "DamagedPageGetsRtnAndItsRepeatTakesItsPlace",
      [](ScriptedModem &m) {
          CallerIdentifies(m);
          SendAnswer(m); // CFR
          m.expect("AT+FRM=96").reply(Connect + DamagedPage() + "\x10\x03" + NoCarrier);
          PostPage(m, Eop);
          SendAnswer(m); // RTN
          PostPage(m, Eop); // our RTN got lost: the caller asks again
          SendAnswer(m); // RTN again
          m.expect("AT+FRH=3").reply(Connect + Dcs96 + Ok);
          m.expect("AT+FRM=96").reply(Connect + Training96);
          PagesAfterTraining(m, 1, 1);
      },
      1, 0, "CALLER", Rtn },
    { "CallerGoneAfterThePageEndsInATimeOutNotALoop",
      [](ScriptedModem &m) {
          CallerIdentifies(m);
          SendAnswer(m); // CFR
          PageArrives(m, 1);
          m.expect("AT+FRH=3").reply(NoCarrier); // the line cleared
          // A modem that has left the call answers ERROR at once, every time.
          for (int i = 0; i < 11; ++i)
              m.expect("AT+FRH=3").reply(Error);
          m.expect("+++");
          m.expect("ATH").reply(Ok);
      },
      1, FaxError::FatalTimeout },
};

void PrintTo(const ReceiveCase &c, std::ostream *os)
{
    *os << c.name;
}

class Class1ReceiveFault : public ::testing::TestWithParam<ReceiveCase>
{ };

TEST_P(Class1ReceiveFault, CallSurvivesOrEndsWithTheRightCode)
{
    const ReceiveCase &c = GetParam();
    Class1Call f;
    f.session.faxClass = fcClass1;
    f.session.modem.initialised = true;
    f.session.stationId = QStringLiteral("ME");
    f.session.destinationDir = f.dir.path();
    f.receive.oneFax = true;
    f.receive.startState = 1;
    f.session.options = FaxOption::ExitOnError;
    f.events.name = f.path(QStringLiteral("IN.APF"));
    ScriptedModem &m = f.m();
    m.expect("AT+FCLASS=1").reply(Ok);
    m.expect("AT+FCLASS=1").reply(Ok);
    m.expect("AT+FRM=?").reply("\r\n24,48,72,96\r\n" + Ok);
    m.expect("AT+FCLASS=1").reply(Ok + "\r\nRING\r\n");
    m.expect("ATA").reply(Connect);
    m.expectData().reply(Connect); // CSI
    m.expectData().reply(Ok); // DIS
    c.call(m);
    f.startReceive();
    ASSERT_TRUE(f.finished(30000));
    EXPECT_TRUE(m.failures().isEmpty()) << m.failures().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(m.scriptDone());
    EXPECT_EQ(f.events.finishes, QList<int>{ c.error });
    if (c.error == 0) {
        EXPECT_TRUE(f.events.errors.isEmpty()) << f.events.errors.first();
        EXPECT_EQ(f.events.logs, (QList<int>{ FaxLog::ReceiveStarted, FaxLog::ReceiveFinished }));
    }
    EXPECT_TRUE(f.session.remoteId.toLatin1().startsWith(c.remoteId));
    QFile file(f.path(QStringLiteral("IN.APF")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray all = file.readAll();
    ASSERT_EQ(static_cast<unsigned char>(all[32]), c.pages);
    // The pages follow each other, each behind its 16-byte header, exactly as sent.
    qsizetype at = 64;
    for (int n = 1; n <= c.pages; ++n) {
        const QByteArray stored = StoredPage(n);
        EXPECT_EQ(all.mid(at + 16, stored.size()), stored) << "page " << n;
        at += 16 + stored.size();
    }
    EXPECT_EQ(at, all.size()) << "nothing but the pages: no modem answer in the page data";
    if (c.answer != 0) {
        const QList<QByteArray> blocks = m.dataBlocks();
        EXPECT_TRUE(std::any_of(blocks.begin(), blocks.end(), [&](const QByteArray &b) {
            return b.size() >= 3 && static_cast<unsigned char>(b[2]) == c.answer;
        }));
    }
}

INSTANTIATE_TEST_SUITE_P(Class1, Class1ReceiveFault, ::testing::ValuesIn(ReceiveCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Transmit

QByteArray SentPage(int n)
{
    return QByteArray(300, char('\x50' + n));
}

struct TransmitCase
{
    const char *name;
    // Scripts the call after the called station's DIS (TSI, DCS and training follow).
    std::function<void(ScriptedModem &)> call;
    int error;
    QList<int> logs;
};

void Train(ScriptedModem &m, const QByteArray &rate = "96")
{
    m.expect("AT+FTH=3").reply(Connect);
    m.expectData().reply(Connect); // TSI
    m.expectData().reply(Ok); // DCS
    m.expect("AT+FTM=" + rate).reply(Connect);
    m.expectData().reply(Ok); // training check
}
void Answer(ScriptedModem &m, unsigned char fcf, const QByteArray &command = "AT+FRH=3")
{
    m.expect(command).reply(Connect + Frame(true, fcf) + Ok);
}
void SendPage(ScriptedModem &m, const QByteArray &rate = "96")
{
    m.expect("AT+FTM=" + rate).reply(Connect);
    m.expectData().reply(Ok);
}
void PostPageCommand(ScriptedModem &m, const QByteArray &command = "AT+FTH=3")
{
    m.expect(command).reply(Connect);
    m.expectData().reply(Ok);
}
void Disconnect(ScriptedModem &m)
{
    m.expect("AT+FTH=3").reply(Connect);
    m.expectData().reply(Ok); // DCN
    m.expect("ATH").reply(Ok);
}

const QList<int> Sent = { FaxLog::TransmitStarted, FaxLog::TransmitFinished };
const QList<int> Failed = { FaxLog::TransmitStarted, FaxLog::TransmitFailed };

const TransmitCase TransmitCases[] = {
    { "LostCfrSendsDcsAndTrainingAgain",
      [](ScriptedModem &m) {
          Train(m);
          m.expect("AT+FRH=3"); // nothing comes back
          m.expect(" AT+FTH=3").reply(Connect); // the space ended the frame reception
          m.expectData().reply(Ok); // DCS again
          m.expect("AT+FTM=96").reply(Connect);
          m.expectData().reply(Ok);
          Answer(m, Cfr);
          SendPage(m);
          PostPageCommand(m);
          Answer(m, Mcf);
          Disconnect(m);
      },
      0, Sent },
    { "ErrorToACommandIsAskedAgain",
      [](ScriptedModem &m) {
          m.expect("AT+FTH=3").reply(Error);
          Train(m);
          m.expect("AT+FRH=3").reply(FcError);
          Answer(m, Cfr);
          SendPage(m);
          PostPageCommand(m);
          Answer(m, Mcf);
          Disconnect(m);
      },
      0, Sent },
    { "LostMcfSendsThePostPageCommandAgain",
      [](ScriptedModem &m) {
          Train(m);
          Answer(m, Cfr);
          SendPage(m);
          PostPageCommand(m);
          m.expect("AT+FRH=3"); // MCF lost
          PostPageCommand(m, " AT+FTH=3");
          Answer(m, Mcf);
          Disconnect(m);
      },
      0, Sent },
    { "CrpAsksForThePostPageCommandAgain",
      [](ScriptedModem &m) {
          Train(m);
          Answer(m, Cfr);
          SendPage(m);
          PostPageCommand(m);
          Answer(m, Crp);
          PostPageCommand(m);
          Answer(m, Mcf);
          Disconnect(m);
      },
      0, Sent },
    { "RtnRetrainsLowerAndSendsThePageAgain",
      [](ScriptedModem &m) {
          Train(m);
          Answer(m, Cfr);
          SendPage(m);
          PostPageCommand(m);
          Answer(m, Rtn);
          m.expect("AT+FTH=3").reply(Connect);
          m.expectData().reply(Ok); // DCS at 7200
          m.expect("AT+FTM=72").reply(Connect);
          m.expectData().reply(Ok);
          Answer(m, Cfr);
          SendPage(m, "72");
          PostPageCommand(m);
          Answer(m, Mcf);
          Disconnect(m);
      },
      0, Sent },
    { "AnswerLostInItsCarrierSendsDcsAndTrainingAgainAtOnce",
      [](ScriptedModem &m) {
          Train(m);
          m.expect("AT+FRH=3").reply(Connect + NoCarrier); // CFR lost in its carrier
          m.expect("AT+FTH=3").reply(Connect);
          m.expectData().reply(Ok); // DCS again
          m.expect("AT+FTM=96").reply(Connect);
          m.expectData().reply(Ok);
          Answer(m, Cfr);
          SendPage(m);
          PostPageCommand(m);
          Answer(m, Mcf);
          Disconnect(m);
      },
      0, Sent },
    { "PostPageAnswerLostInItsCarrierSendsTheCommandAgainAtOnce",
      [](ScriptedModem &m) {
          Train(m);
          Answer(m, Cfr);
          SendPage(m);
          PostPageCommand(m);
          m.expect("AT+FRH=3").reply(Connect + NoCarrier); // MCF lost in its carrier
          PostPageCommand(m);
          Answer(m, Mcf);
          Disconnect(m);
      },
      0, Sent },
    { "ErrorToThePostPageCommandIsAskedAgain",
      [](ScriptedModem &m) {
          Train(m);
          Answer(m, Cfr);
          SendPage(m);
          m.expect("AT+FTH=3").reply(Error);
          PostPageCommand(m);
          Answer(m, Mcf);
          Disconnect(m);
      },
      0, Sent },
    { "DisAfterThePostPageCommandSendsThePageAgain",
      [](ScriptedModem &m) {
          Train(m);
          Answer(m, Cfr);
          SendPage(m);
          PostPageCommand(m);
          // The receiver never got EOP and started over: its page does not count.
          m.expect("AT+FRH=3")
                  .reply(Connect + Frame(true, 0x80, QByteArray("\x00\x4C\xF9\x00", 4)) + Ok);
          m.expect("AT+FTH=3").reply(Connect);
          m.expectData().reply(Ok); // DCS
          m.expect("AT+FTM=96").reply(Connect);
          m.expectData().reply(Ok);
          Answer(m, Cfr);
          SendPage(m);
          PostPageCommand(m);
          Answer(m, Mcf);
          Disconnect(m);
      },
      0, Sent },
    { "PinEndsTheFaxAsADisconnect",
      [](ScriptedModem &m) {
          Train(m);
          Answer(m, Cfr);
          SendPage(m);
          PostPageCommand(m);
          Answer(m, Pin);
          m.expect("ATH*").reply(Ok);
      },
      FaxError::CancelRequested, Failed },
};

void PrintTo(const TransmitCase &c, std::ostream *os)
{
    *os << c.name;
}

class Class1TransmitFault : public ::testing::TestWithParam<TransmitCase>
{ };

// A one-page fax to 5550100 on a Class 1 modem, scripted up to the called station's DIS.
void ScriptCallUpToDis(Class1Call &f)
{
    const QString document = f.path(QStringLiteral("doc.apf"));
    ASSERT_TRUE(WriteApf(document, { { SentPage(1), false, false } }));
    f.session.faxClass = fcClass1;
    f.session.modem.initialised = true;
    f.session.stationId = QStringLiteral("ME");
    f.session.options = FaxOption::ExitOnError;
    f.events.nextFaxes = { { QStringLiteral("5550100"), document, QString() } };
    ScriptedModem &m = f.m();
    m.expect("AT+FCLASS=1").reply(Ok);
    m.expect("AT+FTM=?").reply("\r\n24,48,72,96\r\n" + Ok);
    m.expect("AT+FCLASS=1").reply(Ok);
    m.expect("ATDT5550100")
            .reply(Connect + Frame(true, 0x80, QByteArray("\x00\x4C\xF9\x00", 4)) + Ok);
}

TEST_P(Class1TransmitFault, CallSurvivesOrEndsWithTheRightCode)
{
    const TransmitCase &c = GetParam();
    Class1Call f;
    ScriptCallUpToDis(f);
    ScriptedModem &m = f.m();
    c.call(m);
    f.startTransmit();
    ASSERT_TRUE(f.finished(60000));
    EXPECT_TRUE(m.failures().isEmpty()) << m.failures().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(m.scriptDone());
    EXPECT_EQ(f.events.finishes, QList<int>{ c.error });
    EXPECT_EQ(f.events.logs, c.logs);
    if (c.error == 0) {
        for (const QByteArray &block : m.dataBlocks()) {
            if (block.size() > 100 && block.count('\0') < block.size() / 2) {
                EXPECT_TRUE(block.endsWith(SentPage(1) + "\x10\x03")) << "every copy whole";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Class1, Class1TransmitFault, ::testing::ValuesIn(TransmitCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A modem unplugged during a call: the fax fails with the port's error, reported as every other
// error is, and the next fax waiting is not started on the dead port.
TEST(Class1, ALostLineIsReportedAndNoNextFaxStarts)
{
    Class1Call f;
    ScriptCallUpToDis(f);
    f.session.options = 0; // a failed fax would otherwise go on to the next one
    f.events.nextFaxes.append(
            { QStringLiteral("5550111"), f.path(QStringLiteral("doc.apf")), QString() });
    f.m().expect("AT+FTH=3"); // no answer: the modem is gone while DCS goes out
    f.startTransmit();
    ASSERT_TRUE(WaitFor([&] { return f.m().scriptDone(); }));
    f.line->hangUp();
    ASSERT_TRUE(f.finished());
    EXPECT_EQ(f.events.errors, QList<int>{ FaxError::PortIoError });
    EXPECT_EQ(f.events.finishes, QList<int>{ FaxError::PortIoError });
    EXPECT_EQ(f.events.nextFaxes.size(), 1);
}

// A modem that keeps printing lines the state does not wait for (here while the answer to EOP is
// awaited) does not keep the state alive: its time-out runs from the command on, EOP is sent
// again, and after the last try the fax fails.
TEST(Class1, JunkLinesDoNotPutOffTheTimeOut)
{
    Class1Call f;
    ScriptCallUpToDis(f);
    ScriptedModem &m = f.m();
    Train(m);
    Answer(m, Cfr);
    SendPage(m);
    PostPageCommand(m);
    m.expect("AT+FRH=3"); // no answer to EOP, only junk
    for (int again = 0; again < 2; ++again) {
        PostPageCommand(m, " AT+FTH=3");
        m.expect("AT+FRH=3");
    }
    m.expect("*").reply(Ok); // hanging up
    QTimer junk;
    QObject::connect(&junk, &QTimer::timeout, [&m] {
        if (m.commands().count("AT+FRH=3") >= 2)
            m.send("\r\nJUNK\r\n");
    });
    junk.start(400);
    f.startTransmit();
    ASSERT_TRUE(f.finished(40000)) << "junk kept the call alive";
    EXPECT_EQ(f.events.finishes, QList<int>{ FaxError::FatalTimeout });
    EXPECT_EQ(f.events.logs, Failed);
    EXPECT_EQ(m.commands().count(" AT+FTH=3"), 2);
}

// V.17 pages go with short training only when the modem lists it; else with long training.
TEST(Class1, ShortTrainingOnlyWhenTheModemListsIt)
{
    const struct
    {
        const char *list;
        const char *modulation;
        const char *page;
    } cases[] = {
        { "3,24,48,72,73,74,96,97,98,121,122,145,146", "145", "146" },
        { "3,24,48,72,73,74,96,97,98,121,122,145,146", "121", "122" },
        { "24,48,72,96,121,145", "145", "145" },
        { "24,48,72,96,121,145", "121", "121" },
        { "24,48,72,96,121,122,145", "145", "145" },
        { "24,48,72,96,1460,145", "145", "145" }, // a code is a whole entry
        { "24,48,72,96", "96", "96" },
    };
    for (const auto &c : cases) {
        ModemData m;
        ASSERT_TRUE(ParseModulationList(m, c.list));
        m.modulation = c.modulation;
        EXPECT_EQ(PageModulation(m), c.page) << c.list << " " << c.modulation;
    }
}

} // namespace
