// Class 1 transmit and receive against a scripted T.31 modem: the T.30 frames, the training
// check and its retraining one speed lower.
#include "faxengine/faxcodes.h"
#include "transferfixture.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Complete Class 1 calls run through a TransferFixture against a script that lists, in order, each
// command or data block the modem expects and its reply. The whole script has to be queued before
// the transfer starts. RetrainedCall holds one transmit script for two tests: one inspects the
// blocks sent, the other the state changes in the port's log. The receive test turns the roles
// round, feeds in a spoilt training check and then reads the stored file byte by byte.
const QByteArray Ok = "\r\nOK\r\n";
const QByteArray Connect = "\r\nCONNECT\r\n";

// Takes ints so that values such as 0xF9 can stand in the braces without a narrowing error where
// char is signed. Zero bytes are kept, which a plain string literal would cut off.
QByteArray Fif(std::initializer_list<int> bytes)
{
    QByteArray fif;
    for (const int b : bytes)
        fif += char(b);
    return fif;
}

// Identifiers travel last character first, so the padding leads: "REMOTE" becomes 14 spaces and
// "ETOMER". The id may have at most 20 bytes.
QByteArray Identifier(const QByteArray &id)
{
    QByteArray fif(20 - id.size(), ' ');
    // qsizetype is signed, so the index can reach -1 and end the loop, also for an empty id.
    for (qsizetype i = id.size() - 1; i >= 0; --i)
        fif += id[i];
    return fif;
}

// The rate bits (FIF byte 2, bits 2 to 5) of a DCS frame as the modem took it: FF 13 83 FIF...
int DcsRate(const QByteArray &block)
{
    // Three bytes precede the FIF, so its second byte is block[4]. A block too short for it gives
    // -1, which no masked value can equal.
    return block.size() > 4 ? (static_cast<unsigned char>(block[4]) & 0x3C) : -1;
}

// A Class 1 fax of one page whose first training fails: FTT, DCS again one speed lower, CFR,
// the page, MCF and DCN.
struct RetrainedCall : TransferFixture
{
    // The empty override makes the struct concrete, so a test can create it as a local variable.
    void TestBody() override { }

    RetrainedCall()
    {
        const QString document = path(QStringLiteral("doc.apf"));
        // EXPECT rather than ASSERT, because fatal assertions cannot be used in a constructor.
        EXPECT_TRUE(WriteApf(document, { { QByteArray(500, '\x5A'), false, false } }));
        session.faxClass = fcClass1;
        session.modem.initialised = true;
        session.stationId = QStringLiteral("+1 555 0100");
        events.nextFaxes = { { QStringLiteral("5550100"), document, QString() } };
        ScriptedModem &m = *modem;
        m.expect("AT+FCLASS=1").reply(Ok);
        m.expect("AT+FTM=?").reply("\r\n24,48,72,96\r\n" + Ok);
        m.expect("AT+FCLASS=1").reply(Ok);
        m.expect("ATDT5550100")
                .reply(Connect + ScriptedModem::frame(false, 0x40, Identifier("REMOTE")) + Ok);
        m.expect("AT+FRH=3")
                .reply(Connect + ScriptedModem::frame(true, 0x80, Fif({ 0x00, 0x4C, 0xF9, 0x00 }))
                       + Ok);
        m.expect("AT+FTH=3").reply(Connect);
        // CONNECT instead of OK: TSI is not the last frame, so DCS follows in the same carrier
        // without another AT+FTH.
        m.expectData().reply(Connect); // TSI
        m.expectData().reply(Ok); // DCS at 9600
        m.expect("AT+FTM=96").reply(Connect);
        m.expectData().reply(Ok); // training check
        m.expect("AT+FRH=3").reply(Connect + ScriptedModem::frame(true, 0x44) + Ok); // FTT
        m.expect("AT+FTH=3").reply(Connect);
        // The retraining repeats DCS alone, without TSI, so a single data block is expected here.
        m.expectData().reply(Ok); // DCS at 7200
        m.expect("AT+FTM=72").reply(Connect);
        m.expectData().reply(Ok);
        m.expect("AT+FRH=3").reply(Connect + ScriptedModem::frame(true, 0x84) + Ok); // CFR
        m.expect("AT+FTM=72").reply(Connect);
        m.expectData().reply(Ok); // the page
        m.expect("AT+FTH=3").reply(Connect);
        m.expectData().reply(Ok); // EOP
        m.expect("AT+FRH=3").reply(Connect + ScriptedModem::frame(true, 0x8C) + Ok); // MCF
        m.expect("AT+FTH=3").reply(Connect);
        m.expectData().reply(Ok); // DCN
        m.expect("ATH").reply(Ok);
    }
};

TEST(Class1, TransmitRetrainsOneSpeedLowerAfterFtt)
{
    RetrainedCall f;
    ScriptedModem &m = *f.modem;
    f.startTransmit();
    ASSERT_TRUE(f.finished(30000));
    EXPECT_TRUE(m.failures().isEmpty()) << m.failures().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(f.events.finishes, QList<int>{ 0 });
    EXPECT_EQ(f.events.logs, (QList<int>{ FaxLog::TransmitStarted, FaxLog::TransmitFinished }));
    const QList<QByteArray> blocks = m.dataBlocks();
    // Fatal, because the checks below index the list up to 7.
    ASSERT_EQ(blocks.size(), 8); // TSI, DCS, TCF, DCS, TCF, page, EOP, DCN
    // mid(3) skips FF, the control byte and the FCF. "+1 555 0100" has 11 characters, which leaves
    // 9 spaces in front.
    EXPECT_EQ(blocks[0].mid(3, 20), QByteArray(9, ' ') + "0010 555 1+")
            << "TSI: reversed and padded";
    EXPECT_EQ(DcsRate(blocks[1]), 0x04) << "9600 first";
    EXPECT_EQ(blocks[2].count('\0'), 1728) << "1.5 s of zeros at 9600";
    EXPECT_EQ(DcsRate(blocks[3]), 0x0C) << "7200 after FTT";
    // The check shrinks with the speed: 1728 * 7200 / 9600 = 1296.
    EXPECT_EQ(blocks[4].count('\0'), 1296);
    // Only the end is compared, so bytes ahead of the page data do not matter; DLE ETX closes the
    // block.
    EXPECT_TRUE(blocks[5].endsWith(QByteArray(500, '\x5A') + "\x10\x03"));
    EXPECT_EQ(blocks[6], QByteArray("\xFF\x13\x2F\x10\x03", 5)) << "EOP";
    EXPECT_EQ(blocks[7], QByteArray("\xFF\x13\xFB\x10\x03", 5)) << "DCN";
    // Turning the received field round again moves its 14 leading spaces behind the name.
    EXPECT_EQ(f.session.remoteId, QStringLiteral("REMOTE              "))
            << "20 characters, spaces kept";
}

// The port's dispatch log tells the call as a story: every state change by name, each one
// starting where the one before ended.
TEST(Class1, DispatchLogNamesEveryStateChange)
{
    RetrainedCall f;
    const QString logFile = f.path(QStringLiteral("call.log"));
    f.port.setLogName(logFile);
    // Logging has to start before the call, or the first state changes would be missing from the
    // chain checked below.
    f.port.startLog();
    f.startTransmit();
    ASSERT_TRUE(f.finished(30000));
    ASSERT_TRUE(f.port.writeLog());
    QFile file(logFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList changes;
    const QRegularExpression change(QStringLiteral("state (\\w+) -> (\\w+)$"));
    // The state the engine starts in. It is only the left side of the first change, so the
    // expected list begins with Prepare.
    QString last = QStringLiteral("NextFax");
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QRegularExpressionMatch match = change.match(QString::fromUtf8(line));
        if (!match.hasMatch())
            continue;
        EXPECT_EQ(match.captured(1), last)
                << "a change the log did not tell, before " << line.toStdString();
        // Taking over the new state even after a mismatch means that one gap is reported once and
        // not again for every later line.
        last = match.captured(2);
        changes.append(last);
    }
    const QStringList training = { QStringLiteral("SendDcs"), QStringLiteral("TrainingModulation"),
                                   QStringLiteral("TrainingCheck"), QStringLiteral("TrainingSent"),
                                   QStringLiteral("TrainingAnswer") };
    // NextFax returns after FaxSent because the engine asks again; the fixture's list held one
    // fax, so NoMoreFaxes and Done follow.
    const QStringList expected =
            QStringList{ QStringLiteral("Prepare"), QStringLiteral("Class1Select"),
                         QStringLiteral("Dial"), QStringLiteral("Class1Answer"),
                         QStringLiteral("SendTsi") }
            + training + training // FTT: the second DCS at 7200
            + QStringList{ QStringLiteral("PageCarrier"),
                           QStringLiteral("WaitXon"),
                           QStringLiteral("WaitOutputFree"),
                           QStringLiteral("PageStart"),
                           QStringLiteral("Page"),
                           QStringLiteral("PageData"),
                           QStringLiteral("PageSent"),
                           QStringLiteral("Class1PageEnd"),
                           QStringLiteral("PostPage"),
                           QStringLiteral("PostPageCommand"),
                           QStringLiteral("PostPageSent"),
                           QStringLiteral("PostPageResponse"),
                           QStringLiteral("SendDcn"),
                           QStringLiteral("Disconnect"),
                           QStringLiteral("HangingUp"),
                           QStringLiteral("FaxSent"),
                           QStringLiteral("NextFax"),
                           QStringLiteral("NoMoreFaxes"),
                           QStringLiteral("Done") };
    EXPECT_EQ(changes, expected);
}

TEST(Class1, ReceiveAsksForNewTrainingWhenTheCheckFails)
{
    struct Fixture : TransferFixture
    {
        void TestBody() override { }
    } f;
    f.session.faxClass = fcClass1;
    f.session.modem.initialised = true;
    f.session.stationId = QStringLiteral("ME");
    f.session.destinationDir = f.dir.path();
    f.receive.oneFax = true;
    f.events.name = f.path(QStringLiteral("IN.APF"));
    // 200 of the 1728 bytes, at offsets 0, 8 up to 1592, get one wrong bit each, enough for the
    // check to be refused. The value 1 is not DLE, so the data needs no doubling.
    QByteArray badCheck(1728, '\0');
    for (int i = 0; i < 200; ++i)
        badCheck[i * 8] = 1;
    // The doubled DLE stands for one data byte: 312 bytes arrive here and 311 are to be stored.
    const QByteArray page = QByteArray(300, '\x33') + "\x10\x10" + QByteArray(10, '\x44');
    ScriptedModem &m = *f.modem;
    m.expect("AT+FCLASS=1").reply(Ok);
    m.expect("AT+FCLASS=1").reply(Ok);
    m.expect("AT+FRM=?").reply("\r\n24,48,72,96\r\n" + Ok);
    // RING rides on the reply, so the call comes in as soon as the modem is set up.
    m.expect("AT+FCLASS=1").reply(Ok + "\r\nRING\r\n");
    m.expect("ATA").reply(Connect);
    m.expectData().reply(Connect); // CSI
    m.expectData().reply(Ok); // DIS
    m.expect("AT+FRH=3")
            .reply(Connect + ScriptedModem::frame(false, 0x43, Identifier("CALLER")) + Ok);
    m.expect("AT+FRH=3")
            .reply(Connect + ScriptedModem::frame(true, 0x83, Fif({ 0x00, 0x04, 0x88, 0x00 }))
                   + Ok);
    m.expect("AT+FRM=96").reply(Connect + badCheck + "\x10\x03");
    m.expect("AT+FTH=3").reply(Connect);
    m.expectData().reply(Ok); // FTT
    // The caller answers FTT with a new DCS whose rate bits are 0x0C instead of 0x04, so the next
    // check and the page are received with AT+FRM=72.
    m.expect("AT+FRH=3")
            .reply(Connect + ScriptedModem::frame(true, 0x83, Fif({ 0x00, 0x0C, 0x88, 0x00 }))
                   + Ok);
    m.expect("AT+FRM=72")
            .reply(Connect + QByteArray(1296, '\0') + "\x10\x03" + "\r\nNO CARRIER\r\n");
    m.expect("AT+FTH=3").reply(Connect);
    m.expectData().reply(Ok); // CFR
    m.expect("AT+FRM=72").reply(Connect + page + "\x10\x03" + "\r\nNO CARRIER\r\n");
    m.expect("AT+FRH=3").reply(Connect + ScriptedModem::frame(true, 0x2F) + Ok); // EOP
    m.expect("AT+FTH=3").reply(Connect);
    m.expectData().reply(Ok); // MCF
    m.expect("AT+FRH=3").reply(Connect + ScriptedModem::frame(true, 0xFB) + Ok); // DCN
    m.expect("ATH").reply(Ok);
    f.startReceive();
    ASSERT_TRUE(f.finished(30000));
    EXPECT_TRUE(m.failures().isEmpty()) << m.failures().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(f.events.finishes, QList<int>{ 0 });
    EXPECT_TRUE(f.events.errors.isEmpty());
    // A failed training check is part of a normal call: no error and no second start is logged.
    EXPECT_EQ(f.events.logs, (QList<int>{ FaxLog::ReceiveStarted, FaxLog::ReceiveFinished }));
    QFile file(f.path(QStringLiteral("IN.APF")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray all = file.readAll();
    EXPECT_EQ(all.mid(11, 20), QByteArray("CALLER              "));
    EXPECT_EQ(static_cast<unsigned char>(all[32]), 1) << "one page";
    // Page data begins behind the 64-byte file header and the 16-byte header of the first page.
    const QByteArray stored = all.mid(64 + 16);
    EXPECT_EQ(stored, QByteArray(300, '\x33') + "\x10" + QByteArray(10, '\x44'))
            << "DLE DLE stored once";
    // The page header starts with the data length, low byte first: 311 is 0x0137, stored as 37 01.
    // The casts keep bytes from 0x80 up from turning negative.
    EXPECT_EQ(static_cast<unsigned char>(all[64]) | static_cast<unsigned char>(all[65]) << 8,
              stored.size());
}

} // namespace
