/*
 * Drives the modem layer against a scripted modem on an in-memory line, from single commands and
 * class detection to speed lists, hang-up and baud switches. A typical test builds an
 * EngineFixture, queues the expected commands with their replies, calls one function and compares
 * the session's modem data or the commands the script saw. An expect without a reply stands for a
 * modem that stays silent. The ModemData tests need no line: they work on the plain structure, and
 * their steps build on the values left by the steps before.
 */
#include "faxengine/faxcodes.h"
#include "faxengine/modemlayer.h"
#include "support/enginefixture.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

TEST(CommandAndWait, Answers)
{
    const struct
    {
        const char *name;
        QByteArray reply;
        // With echo on, the command text comes back ahead of the reply and must not end up in
        // response.
        bool echo;
        bool answered;
        // What must be left in modem.response. An information line wins over the OK that closes
        // it, and it stays there even when that OK never comes and the call returns false; ERROR
        // leaves the text empty.
        const char *response;
    } cases[] = {
        { "ok", "\r\nOK\r\n", false, true, "OK" },
        { "echo is skipped", "\r\nOK\r\n", true, true, "OK" },
        { "error", "\r\nERROR\r\n", false, false, "" },
        { "information line, then OK", "\r\n0,1,2,2.0\r\n\r\nOK\r\n", false, true, "0,1,2,2.0" },
        { "information line, then nothing", "\r\n0,1\r\n", false, false, "0,1" },
        { "garbage without line end", QByteArray(5000, '\x01'), false, false, "" },
        { "silence", QByteArray(), false, false, "" },
    };
    for (const auto &c : cases) {
        EngineFixture f;
        f.modem->setEcho(c.echo);
        f.modem->expect("AT+FCLASS=?");
        // An empty reply is not queued at all, which makes the "silence" case.
        if (!c.reply.isEmpty())
            f.modem->reply(c.reply);
        EXPECT_EQ(CommandAndWait(f.session, "AT+FCLASS=?"), c.answered) << c.name;
        EXPECT_EQ(f.session.modem.response, c.response) << c.name;
        // Checked after failures and timeouts as well: no way out of CommandAndWait may leave the
        // port's dispatch suspended.
        EXPECT_FALSE(f.port.dispatchSuspended()) << c.name;
        EXPECT_FALSE(f.port.charReady()) << c.name; // input drained
        EXPECT_TRUE(f.modem->failures().isEmpty()) << c.name;
    }
}

TEST(CommandAndWait, AnswerSplitOverTimeAndCancel)
{
    EngineFixture f;
    f.modem->expect("ATZ").reply("\r\nO", 0);
    // Sets the 10 s limit named below. The second half of the OK comes after 60 ms, well inside
    // it, and has to be joined to the "O" read earlier.
    f.session.modem.responseTimeout = 182;
    // Armed before the call, since CommandAndWait does not return until the answer is complete or
    // the wait is over.
    QTimer::singleShot(60, f.line->context(), [&] { f.line->feed("K\r\n"); });
    EXPECT_TRUE(CommandAndWait(f.session, "ATZ"));

    // A cancel request ends the wait long before the 10 s limit.
    f.modem->expect("ATZ");
    QTimer::singleShot(50, f.line->context(), [&] { f.session.cancelPending = true; });
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(CommandAndWait(f.session, "ATZ"));
    // Half the limit: staying below it shows that the cancel ended the wait, without depending on
    // exact timing.
    EXPECT_LT(clock.elapsed(), 5000);
}

TEST(DetectFaxClasses, FclassAnswers)
{
    const struct
    {
        // The class list as the modem words it. A "+FCLASS:" prefix, parentheses and ranges are
        // accepted: "0-2" covers 0, 1 and 2 and so sets class1 and class2, while an 8 sets no
        // flag.
        QByteArray answer;
        bool class1, class2, class20;
        // The highest class found wins: 4 for class 2.0, 3 for class 2, 2 for class 1, and 0 when
        // the modem offers none of them.
        int chosen;
    } cases[] = {
        { "0,1,2,2.0", true, true, true, 4 },
        { "0,1,2.0", true, false, true, 4 },
        { "+FCLASS: 0,1", true, false, false, 2 },
        { "0,2", false, true, false, 3 },
        { "0", false, false, false, 0 },
        { "(0-1),2.0", true, false, true, 4 },
        { "0-2", true, true, false, 3 },
        // "2.1" is neither 1 nor 2; it is driven as 2.0.
        { "0,1,2.1", true, false, true, 4 },
        { "0,2.1", false, false, true, 4 },
        { "(0,1,1.0,2,2.0,2.1)", true, true, true, 4 },
        { "0,8", false, false, false, 0 },
    };
    for (const auto &c : cases) {
        EngineFixture f;
        f.modem->expect("AT+FCLASS=?").reply("\r\n" + c.answer + "\r\n\r\nOK\r\n");
        FaxClasses classes;
        // True means that the modem answered, not that it can fax: "0" and "0,8" also return true,
        // with all three flags false. The false argument leaves out the reset, so the class query
        // is the first command the script sees.
        ASSERT_TRUE(DetectFaxClasses(f.session, false, classes)) << c.answer.constData();
        EXPECT_EQ(classes.class1, c.class1) << c.answer.constData();
        EXPECT_EQ(classes.class2, c.class2) << c.answer.constData();
        EXPECT_EQ(classes.class20, c.class20) << c.answer.constData();
        EXPECT_EQ(ChooseFaxClass(classes), c.chosen) << c.answer.constData();
    }
}

TEST(DetectFaxClasses, ResetFirstAndSilentModem)
{
    EngineFixture f;
    f.modem->expect("ATE0Q0V1X4S0=0S2=43").reply("\r\nOK\r\n");
    f.modem->expect("AT+FCLASS=?").reply("\r\n0,1\r\n\r\nOK\r\n");
    FaxClasses classes;
    ASSERT_TRUE(DetectFaxClasses(f.session, true, classes));
    EXPECT_TRUE(classes.class1);
    // The reset drops DTR once and must raise it again before returning; the next check covers the
    // raising.
    EXPECT_EQ(f.modem->dtrDrops(), 1);
    EXPECT_TRUE(f.line->dtr());

    EngineFixture silent;
    silent.modem->expect("ATE0Q0V1X4S0=0S2=43");
    EXPECT_FALSE(DetectFaxClasses(silent.session, true, classes));
    EXPECT_EQ(silent.modem->commands().size(), 1); // gives up at once
}

TEST(InitializeModem, UserStringFirst)
{
    EngineFixture f;
    // Stored as "AT&F". The user's string goes out ahead of the built-in one, so settings it
    // resets are put back by the second command.
    SetModemInit(f.session.modem, "&f");
    f.modem->expect("AT&F").reply("\r\nOK\r\n");
    f.modem->expect("ATE0Q0V1X4S0=0S2=43").reply("\r\nOK\r\n");
    EXPECT_EQ(InitializeModem(f.session), 0);
    EXPECT_TRUE(f.session.modem.initialised);

    // Without a user string the built-in one is the first command, and its ERROR must both come
    // back as a code and leave initialised false.
    EngineFixture failing;
    failing.modem->expect("ATE0Q0V1X4S0=0S2=43").reply("\r\nERROR\r\n");
    EXPECT_EQ(InitializeModem(failing.session), FaxError::BadModemResponse);
    EXPECT_FALSE(failing.session.modem.initialised);
}

TEST(QueryClass1Speeds, ModulationListsAndDesiredSpeed)
{
    // speedIndex becomes the highest index the list supports: 72 gives 3, 96 gives 4, 145 gives 6.
    // The second argument picks the list, AT+FTM=? for true (transmit) and AT+FRM=? for false
    // (receive).
    const QByteArray list = "\r\n3,24,48,72,73,74,96,97,98\r\n\r\nOK\r\n";
    {
        EngineFixture f;
        f.modem->expect("AT+FCLASS=1").reply("\r\nOK\r\n");
        f.modem->expect("AT+FTM=?").reply(list);
        QueryClass1Speeds(f.session, true);
        EXPECT_EQ(f.session.modem.speedIndex, 4);
        EXPECT_TRUE(f.session.modem.localSpeeds[3]);
        // The list stops at 98, so the flag above index 4 stays off.
        EXPECT_FALSE(f.session.modem.localSpeeds[5]);
        EXPECT_TRUE(f.modem->scriptDone());
    }
    {
        EngineFixture f;
        // The list would allow index 4, but the desired 7200 holds the result down to 3.
        f.session.modem.desiredBps = 7200;
        f.modem->expect("AT+FCLASS=1").reply("\r\nOK\r\n");
        f.modem->expect("AT+FRM=?").reply(list);
        QueryClass1Speeds(f.session, false);
        EXPECT_EQ(f.session.modem.speedIndex, 3);
    }
    {
        EngineFixture f;
        f.modem->expect("AT+FCLASS=1").reply("\r\nOK\r\n");
        f.modem->expect("AT+FTM=?").reply("\r\n24,48,72,96,121,145\r\n\r\nOK\r\n");
        QueryClass1Speeds(f.session, true);
        EXPECT_EQ(f.session.modem.speedIndex, 6);
    }
    {
        // The class command fails: the flags stay as they were.
        EngineFixture f;
        f.session.modem.localSpeeds[4] = true;
        f.session.modem.speedIndex = 4;
        f.modem->expect("AT+FCLASS=1").reply("\r\nERROR\r\n");
        QueryClass1Speeds(f.session, true);
        EXPECT_EQ(f.session.modem.speedIndex, 4);
        EXPECT_TRUE(f.session.modem.localSpeeds[4]);
    }
}

TEST(ModemData, InitStringsAndModemInit)
{
    ModemData m;
    EXPECT_EQ(m.initString, "ATE0Q0V1X4S0=0S2=43");
    SetDetectBusy(m, false);
    // Both setters rewrite the same digit after X, so each must keep the other's choice. Busy
    // detection without blind dialling gives 4, both give 3, neither gives 2, and blind dialling
    // alone gives 1.
    SetBlindDial(m, true);
    EXPECT_EQ(m.initString, "ATE0Q0V1X1S0=0S2=43");
    SetDetectBusy(m, true);
    EXPECT_EQ(m.initString, "ATE0Q0V1X3S0=0S2=43");
    SetBlindDial(m, false);
    SetDetectBusy(m, false);
    EXPECT_EQ(m.initString, "ATE0Q0V1X2S0=0S2=43");

    const struct
    {
        const char *in;
        // The text is put in upper case, gets AT in front if that is missing, and is cut to 40
        // characters: X with 40 digits would be 43 long with AT, so the last three digits go.
        // Empty input stays empty instead of becoming a bare AT.
        const char *stored;
    } inits[] = { { "&F", "AT&F" },
                  { "at&f", "AT&F" },
                  { "", "" },
                  { "ATZ", "ATZ" },
                  { "X1234567890123456789012345678901234567890",
                    "ATX1234567890123456789012345678901234567" } };
    for (const auto &c : inits) {
        // The same object is used throughout, so the empty case also shows that an earlier string
        // is cleared.
        SetModemInit(m, c.in);
        EXPECT_EQ(m.modemInit, c.stored) << c.in;
    }
}

TEST(ModemData, Class2CommandsAndParameters)
{
    ModemData m;
    LoadClass2Commands(m, false);
    EXPECT_EQ(m.class2.selectClass, "AT+FCLASS=2");
    EXPECT_EQ(m.class2.sessionParams, "+FDCS");
    EXPECT_EQ(m.class2.hangup, "FHNG");
    // Loading again replaces the class 2 set in place with the class 2.0 one.
    LoadClass2Commands(m, true);
    EXPECT_EQ(m.class2.selectClass, "AT+FCLASS=2.0");
    EXPECT_EQ(m.class2.localId, "AT+FLI");
    EXPECT_EQ(m.class2.pageStatus, "+FPS");
    EXPECT_EQ(m.class2.hangup, "FHS");

    // The fields used here are resolution (1 is fine), speed code (3 is 9600), width (0 is not
    // wide) and, in eighth place, scan time code 5. The +FDCS report is parsed although the class
    // 2.0 set is loaded.
    ParseClass2Params(m, "+FDCS:1,3,0,2,0,0,0,5");
    EXPECT_EQ(m.modemBps, 9600);
    EXPECT_TRUE(m.fine);
    EXPECT_FALSE(m.wide);
    EXPECT_EQ(m.scanTimeCode, 5);
    EXPECT_EQ(MinimumScanTimeMs(m.scanTimeCode, m.fine), 20);
    // 9600 bit/s for 20 ms is 192 bits, hence at least 24 bytes a line.
    EXPECT_EQ(m.minimumLineBytes, 24);

    // Here "=" follows the name instead of ":". Speed code 5 is 14400, the 1 in sixth place turns
    // ECM on, and scan time code 0 asks for no minimum line length.
    ParseClass2Params(m, "+FCS=0,5,1,2,0,1,0,0");
    EXPECT_EQ(m.modemBps, 14400);
    EXPECT_FALSE(m.fine);
    EXPECT_TRUE(m.wide);
    EXPECT_TRUE(m.ecm);
    EXPECT_EQ(m.minimumLineBytes, 0);

    // Short and odd reports never read past their end or index past the tables.
    for (const char *odd :
         { "+FDCS:", "+FDCS:1", "", "+FDCS:1,3,0,2,0,0,0,9", "+FDCS:1,3,0,2,0,0,0,\xff" }) {
        ParseClass2Params(m, odd);
        // The lower bound matters for 0xff, which is negative where char is signed; the upper one
        // for the 9. Both lie outside the codes 0 to 7.
        EXPECT_GE(m.scanTimeCode, 0);
        EXPECT_LE(m.scanTimeCode, 7);
    }

    EXPECT_EQ(Class2BitRateCode(2400), 0);
    EXPECT_EQ(Class2BitRateCode(14400), 5);
    // A speed between two steps takes the code of the lower one, here 3 for 9600.
    EXPECT_EQ(Class2BitRateCode(9601), 3);
}

TEST(HangUp, CommandsWithoutCarrier)
{
    EngineFixture f;
    f.modem->expect("ATH0").reply("\r\nOK\r\n");
    // Without a carrier the transmit side goes straight to ATH0, whereas the receive side below
    // sends the escape and drops DTR all the same.
    HangUpTransmit(f.session);
    EXPECT_EQ(f.modem->commands(), QList<QByteArray>{ "ATH0" });

    EngineFixture r;
    // The escape gets no reply, and the hang-up has to go on regardless.
    r.modem->expect("+++");
    r.modem->expect("ATH").reply("\r\nOK\r\n");
    HangUpReceive(r.session);
    EXPECT_EQ(r.modem->commands(), (QList<QByteArray>{ "+++", "ATH" }));
    EXPECT_EQ(r.modem->dtrDrops(), 1);
}

TEST(HangUp, WithCarrierEscapesFirst)
{
    EngineFixture f;
    f.line->setCarrier(true);
    f.modem->expect("+++");
    // ATH0 stays unanswered and nothing in the script turns the carrier off, which leads to the
    // DTR drop counted below.
    f.modem->expect("ATH0");
    HangUpTransmit(f.session);
    EXPECT_EQ(f.modem->commands(), (QList<QByteArray>{ "+++", "ATH0" }));
    EXPECT_EQ(f.modem->dtrDrops(), 1); // carrier still on: DTR reset
}

TEST(BaudSwitching, InitAndNormalRates)
{
    EngineFixture f;
    f.port.setBaud(19200);
    // Takes effect at once on this port, and the 19200 in use until now becomes the speed to go
    // back to.
    SetInitBaud(f.session, 2400);
    EXPECT_EQ(f.port.baud(), 2400);
    EXPECT_EQ(f.line->baud(), 2400);
    SwitchToNormalBaud(f.session);
    EXPECT_EQ(f.line->baud(), 19200);
    SwitchToNormalBaud(f.session); // already there
    EXPECT_EQ(f.line->baud(), 19200);
    SwitchToInitBaud(f.session);
    EXPECT_EQ(f.line->baud(), 2400);

    EngineFixture off;
    off.port.setBaud(19200);
    SwitchToInitBaud(off.session); // InitBaud 0: nothing happens
    EXPECT_EQ(off.line->baud(), 19200);
}

} // namespace
