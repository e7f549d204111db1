/*
 * Checks the Class 1 fax layer from the inside out, starting with building and parsing T.30 frames
 * on a bare ModemData. Next come the training-check counter and the collector that splits a
 * character stream into lines and frames. The last tests run the same functions through a session,
 * a port and a scripted modem. ModemData carries the state between calls: ParseCapabilities or
 * ParseFrame fills in what the remote offers or chooses, and CapabilityFif and StepDownSpeed work
 * from it, so the capabilities must be parsed before a DCS is built from them or the speed is
 * lowered.
 */
#include "faxengine/class1frames.h"
#include "faxengine/class1link.h"
#include "faxengine/faxcodes.h"
#include "faxengine/responsecollector.h"
#include "support/enginefixture.h"

#include <gtest/gtest.h>

namespace {

// Takes integers so that zero bytes, which occur in most capability fields, become part of the
// string; a plain literal would end at the first one.
std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (const int v : values)
        out += static_cast<char>(v);
    return out;
}

// The result is the unshielded form: a 0x10 inside `fif` is not doubled. Do not send such a frame
// through the collector, which reads DLE as an escape; StuffedFramesAreUnstuffed builds its own
// input for that.
std::string Frame(int control, int fcf, const std::string &fif = {})
{
    return Bytes({ 0xFF, control, fcf }) + fif + Bytes({ 0x10, 0x03 });
}

// Speed indices run from 1 (2400) to 6 (14400), and all of them up to `highestIndex` are marked as
// supported. Index 0 stays unset. The highest is also the current speed, which tests of a DCS
// override.
ModemData LocalModem(int highestIndex)
{
    ModemData m;
    for (int i = 1; i <= highestIndex; ++i)
        m.localSpeeds[i] = true;
    m.speedIndex = highestIndex;
    return m;
}

TEST(Class1Frames, IdentifiersAreReversedAndPadded)
{
    // The field is 20 characters long and sent last character first, so the padding of an
    // 11-character number comes out as 9 leading spaces. An overlong number is cut before it is
    // reversed: of 24 digits the first 20 survive, and the result starts with the 20th.
    EXPECT_EQ(IdentifierFif("+1 555 0100"), std::string(9, ' ') + "0010 555 1+");
    EXPECT_EQ(IdentifierFif(""), std::string(20, ' '));
    EXPECT_EQ(IdentifierFif("123456789012345678901234"), "09876543210987654321");

    ModemData m;
    // Here the padding follows the reversed number, so turning the field round puts the 9 spaces
    // in front. They stay in remoteId: parsing reverses but does not trim.
    m.response = Frame(0x03, 0x43, "0010 555 1+" + std::string(9, ' '));
    std::string remoteId;
    int progress = 0;
    const FrameOutcome outcome = ParseFrame(m, remoteId, progress);
    EXPECT_EQ(remoteId, std::string(9, ' ') + "+1 555 0100");
    EXPECT_EQ(progress, FaxStatus::GotCalledStationId);
    EXPECT_TRUE(m.statusDue);
    // Control byte 0x03 lacks the 0x10 bit that 0x13 has, which marks the last frame of a
    // sequence. More frames follow, hence the request to rearm.
    EXPECT_FALSE(m.lastFrameFinal);
    EXPECT_EQ(m.lastFcf, 0x43);
    EXPECT_TRUE(outcome.rearm);
    EXPECT_TRUE(m.response.empty());
}

TEST(Class1Frames, CapabilityFifs)
{
    // DIS: rate bits of the highest local speed; V.17 offered as T.30 bits 11, 12 and 14; bit 16
    // (2-D coding) unless it is turned off.
    const struct
    {
        int highest;
        // Bits are numbered from the low end, so T.30 bit 9 is 0x01 and bit 16 is 0x80. 0x6E is
        // fine (0x40), the rate bits 0x20, 0x08 and 0x04, and 0x02. Indices 3 and 4 share a value,
        // as do 5 and 6, because the rate bits of a DIS name groups of speeds.
        int byte2;
    } dis[] = { { 1, 0x42 }, { 2, 0x4A }, { 3, 0x4E }, { 4, 0x4E }, { 5, 0x6E }, { 6, 0x6E } };
    for (const auto &c : dis) {
        ModemData modem = LocalModem(c.highest);
        EXPECT_EQ(CapabilityFif(modem, true), Bytes({ 0x00, c.byte2 | 0x80, 0xF9, 0x00 }))
                << c.highest;
        modem.allowTwoDim = false;
        EXPECT_EQ(CapabilityFif(modem, true), Bytes({ 0x00, c.byte2, 0xF9, 0x00 })) << c.highest;
    }
    // DCS: chosen speed, fine, wide, scan time of the session's resolution, and the page length
    // the DIS offered (bits 19 and 20: 0x04 unlimited, 0x08 A4 and B4, none: A4 only).
    const struct
    {
        int index;
        bool fine;
        bool wide;
        int scanCode;
        int disLength;
        int byte2;
        // Byte 3 is 0x80 plus the scan time (0x70), the page length (0x0C) and the width (0x01).
        // The 12000 row gives 0x80 + 0x20 for 10 ms + 0x08 for B4 = 0xA8; the wide row gives 0x80
        // + 0x70 + 0x08 + 0x01 = 0xF9.
        int byte3;
    } dcs[] = {
        { 4, false, false, 5, 0x08, 0x06, 0x88 }, // 9600 V.29, 20 ms, B4
        { 3, true, false, 5, 0x08, 0x4E, 0x88 }, // 7200 fine, 20 ms
        { 6, false, true, 0, 0x08, 0x22, 0xF9 }, // 14400 V.17, 0 ms, 2048 pixels
        { 5, false, false, 3, 0x08, 0x2A, 0xA8 }, // 12000 V.17, 10 ms
        { 1, false, false, 7, 0x08, 0x02, 0xC8 }, // 2400, 40 ms
        { 2, true, false, 2, 0x08, 0x4A, 0x98 }, // 4800 fine: code 2 is 5 ms in fine
        { 4, false, false, 5, 0x04, 0x06, 0x84 }, // unlimited offered
        { 4, false, false, 5, 0x00, 0x06, 0x80 }, // A4 only: never more than offered
        { 4, false, false, 5, 0x0C, 0x06, 0x80 }, // an invalid pair counts as A4
    };
    for (const auto &c : dcs) {
        // All six speeds are available here, so byte 2 shows that a DCS names the one chosen
        // speed, unlike a DIS, which follows the highest local one.
        ModemData m = LocalModem(6);
        m.remoteLengthBits = static_cast<unsigned char>(c.disLength);
        m.speedIndex = c.index;
        m.fine = c.fine;
        m.wide = c.wide;
        m.scanTimeCode = c.scanCode;
        EXPECT_EQ(CapabilityFif(m, false), Bytes({ 0x00, c.byte2, c.byte3, 0x00 })) << c.index;
    }
}

TEST(Class1Frames, DisAgainstLocalModem)
{
    // The documented case: 9600 local modem, byte 2 = 0C, byte 3 = 00.
    ModemData m = LocalModem(4);
    // Scan bits of zero in byte 3 mean 20 ms, kept as code 5. The shortest line is then 20 ms at
    // 9600 bps: 20 * 9600 / 8000 = 24 bytes.
    ParseCapabilities(m, true, 0x0C, 0x00);
    EXPECT_EQ(m.speedIndex, 4);
    EXPECT_EQ(m.modemBps, 9600);
    EXPECT_FALSE(m.fine);
    EXPECT_FALSE(m.wide);
    EXPECT_EQ(m.scanTimeCode, 5);
    EXPECT_EQ(m.minimumLineBytes, 24);
    ParseCapabilities(m, true, 0x0C, 0x04);
    EXPECT_EQ(m.remoteLengthBits, 0x04) << "the page lengths offered are kept for the DCS";

    const struct
    {
        int local;
        int desired;
        int byte2;
        int byte3;
        // The expected index is the highest speed that the local modem, the DIS and desiredBps all
        // permit. In the second row both ends can do 14400, but the wish for 12000 gives 5; in the
        // fifth the remote offers 9600 and the local modem stops at 2.
        int index;
        bool remoteFine;
        bool remoteWide;
    } cases[] = {
        { 6, 14400, 0x6E, 0x79, 6, true, true }, // V.17 offered
        { 6, 12000, 0x6E, 0x00, 5, true, false }, // DesiredBPS caps it
        { 6, 14400, 0x44, 0x03, 4, true, false }, // V.29 only; bit 18 makes the width unusable
        { 6, 14400, 0x08, 0x00, 2, false, false }, // V.27 ter only
        { 2, 9600, 0x0C, 0x00, 2, false, false }, // our modem is the limit
        { 6, 2400, 0x6E, 0x00, 1, true, false },
    };
    for (const auto &c : cases) {
        ModemData d = LocalModem(c.local);
        d.desiredBps = c.desired;
        ParseCapabilities(d, true, static_cast<unsigned char>(c.byte2),
                          static_cast<unsigned char>(c.byte3));
        EXPECT_EQ(d.speedIndex, c.index) << std::hex << c.byte2;
        EXPECT_EQ(d.remoteFine, c.remoteFine) << std::hex << c.byte2;
        EXPECT_EQ(d.remoteWide, c.remoteWide) << std::hex << c.byte2;
    }
}

// DIS bit 16 offers two-dimensional coding; our DCS takes it (bit 16) unless it is turned off.
TEST(Class1Frames, TwoDimensionalCodingWhenOfferedAndAllowed)
{
    const struct
    {
        int disByte2;
        bool allow;
        bool twoDim;
    } cases[] = {
        { 0xCE, true, true },
        { 0xCE, false, false },
        { 0x4E, true, false },
    };
    for (const auto &c : cases) {
        ModemData m = LocalModem(4);
        m.allowTwoDim = c.allow;
        ParseCapabilities(m, true, static_cast<unsigned char>(c.disByte2), 0x00);
        // remoteTwoDim records the offer even when two-dimensional coding is turned off locally;
        // twoDim needs both the offer and the permission.
        EXPECT_EQ(m.remoteTwoDim, (c.disByte2 & 0x80) != 0) << std::hex << c.disByte2;
        EXPECT_EQ(m.twoDim, c.twoDim) << std::hex << c.disByte2 << " allowed " << c.allow;
        const std::string dcs = CapabilityFif(m, false);
        EXPECT_EQ((static_cast<unsigned char>(dcs[1]) & 0x80) != 0, c.twoDim)
                << std::hex << c.disByte2 << " allowed " << c.allow;
        // Every DIS in the table has the fine bit 0x40, yet it is absent here: an offer of fine
        // does not by itself make the DCS fine.
        EXPECT_EQ(static_cast<unsigned char>(dcs[1]) & 0x7F, 0x06) << "the rest of byte 2 stays";
    }
}

TEST(Class1Frames, DcsSelectsSpeedResolutionAndWidth)
{
    const struct
    {
        // The rate is in the bits 0x3C of byte 2, and the others must not disturb it: 0x46 is 0x40
        // for fine, 0x02, and 0x04 for 9600, so index 4.
        int byte2;
        int byte3;
        int index;
        bool fine;
        bool wide;
        int scanCode;
    } cases[] = {
        { 0x02, 0x88, 1, false, false, 5 },
        { 0x0A, 0x88, 2, false, false, 5 },
        { 0x0E, 0x88, 3, false, false, 5 },
        { 0x06, 0x88, 4, false, false, 5 },
        { 0x2A, 0x89, 5, false, true, 5 },
        { 0x22, 0xF8, 6, false, false, 0 },
        { 0x46, 0xA8, 4, true, false, 3 },
        { 0x12, 0x88, 1, false, false, 5 }, // unknown rate: 2400
    };
    for (const auto &c : cases) {
        ModemData m = LocalModem(6);
        m.response = Frame(0x13, 0x83, Bytes({ 0x00, c.byte2, c.byte3, 0x00 }));
        std::string remoteId;
        int progress = 0;
        ParseFrame(m, remoteId, progress);
        EXPECT_EQ(m.speedIndex, c.index) << std::hex << c.byte2;
        EXPECT_EQ(m.modulation, SpeedModulation(c.index)) << std::hex << c.byte2;
        EXPECT_EQ(m.fine, c.fine) << std::hex << c.byte2;
        EXPECT_EQ(m.wide, c.wide) << std::hex << c.byte2;
        EXPECT_EQ(m.scanTimeCode, c.scanCode) << std::hex << c.byte2;
        EXPECT_EQ(progress, FaxStatus::GettingConnectionParams);
        EXPECT_TRUE(m.lastFrameFinal);
    }
}

TEST(Class1Frames, ParseFrameOutcomes)
{
    std::string remoteId;
    int progress = 0;
    {
        ModemData m;
        // The frame starts at the 0xFF, so text left in front of it must not shift the control
        // byte and FCF that are read.
        m.response = "CONNECT garbage" + Frame(0x13, 0xFB);
        EXPECT_EQ(ParseFrame(m, remoteId, progress).error, FaxError::CancelRequested);
    }
    {
        ModemData m;
        m.response = Frame(0x13, 0x84);
        EXPECT_EQ(ParseFrame(m, remoteId, progress).error, 0);
        EXPECT_TRUE(m.cfrSeen);
    }
    // FTT (0x44, 0x45) and RTN (0x4C, 0x4D). The lowest bit is the first on the line and tells
    // which station sends, so both forms have to be recognised.
    for (const int fcf : { 0x44, 0x45, 0x4C, 0x4D }) {
        ModemData m;
        m.response = Frame(0x13, fcf);
        EXPECT_TRUE(ParseFrame(m, remoteId, progress).retrain) << fcf;
    }
    {
        // A fine page for a remote without fine: incompatible, the frame is kept.
        ModemData m = LocalModem(4);
        // Bit 1 of pageFlags stands for a fine page and bit 2 for a wide one. Each is checked
        // against its own DIS bit: 0x40 in byte 2, 0x01 in byte 3.
        m.pageFlags = 1;
        m.response = Frame(0x13, 0x80, Bytes({ 0x00, 0x0C, 0x00, 0x00 }));
        const FrameOutcome outcome = ParseFrame(m, remoteId, progress);
        EXPECT_EQ(outcome.error, FaxError::Incompatible);
        EXPECT_FALSE(outcome.rearm);
        m.pageFlags = 2; // wide page, remote 1728 only
        m.response = Frame(0x13, 0x80, Bytes({ 0x00, 0x4C, 0x00, 0x00 }));
        EXPECT_EQ(ParseFrame(m, remoteId, progress).error, FaxError::Incompatible);
        m.response = Frame(0x13, 0x80, Bytes({ 0x00, 0x4C, 0x01, 0x00 }));
        EXPECT_EQ(ParseFrame(m, remoteId, progress).error, 0);
    }
    for (const std::string &junk :
         { std::string(), std::string("\x10\x03"), Bytes({ 0xFF }), Bytes({ 0xFF, 0x13 }),
           Bytes({ 0xFF, 0x13, 0x80 }), Bytes({ 0xFF, 0x03, 0x43, 0x10, 0x03 }) }) {
        ModemData m;
        ParseFrame(m, remoteId, progress); // truncated frames are looked at as far as they go
        // Cut off at each stage: no 0xFF, no control byte, no FCF, no FIF. The response must end
        // up empty each time, or the remains would run into the next frame.
        m.response = junk;
        ParseFrame(m, remoteId, progress);
        EXPECT_TRUE(m.response.empty());
    }
}

TEST(Class1Frames, StepDownAfterFtt)
{
    ModemData m = LocalModem(4);
    // Stepping down depends on the remote's speeds, which this call stores.
    ParseCapabilities(m, true, 0x0C, 0x00);
    ASSERT_EQ(m.speedIndex, 4);
    ASSERT_TRUE(StepDownSpeed(m));
    EXPECT_EQ(m.speedIndex, 3);
    EXPECT_EQ(m.modemBps, 7200);
    EXPECT_EQ(CapabilityFif(m, false)[1], char(0x0E));
    // The minimum line length has to follow the speed, or lines would take longer or shorter than
    // the agreed 20 ms: 18 bytes at 7200 instead of 24 at 9600.
    EXPECT_EQ(m.minimumLineBytes, 20 * 7200 / 8000);
    ASSERT_TRUE(StepDownSpeed(m));
    ASSERT_TRUE(StepDownSpeed(m));
    EXPECT_EQ(m.speedIndex, 1);
    // At 2400 nothing lower is left; the false result is the caller's sign to stop retrying, and
    // the speed stays valid.
    EXPECT_FALSE(StepDownSpeed(m));
    EXPECT_EQ(m.speedIndex, 1);

    // Speeds the remote lacks are skipped.
    ModemData v29only = LocalModem(4);
    ParseCapabilities(v29only, true, 0x04, 0x00); // 9600 V.29 without 7200
    ASSERT_EQ(v29only.speedIndex, 4);
    ASSERT_TRUE(StepDownSpeed(v29only));
    EXPECT_EQ(v29only.speedIndex, 2);
}

TEST(Class1Frames, TrainingCheck)
{
    // Each size is bps * 18 / 100, or 1.44 seconds of data: 9600 * 18 / 100 = 1728.
    const int sizes[][2] = { { 2400, 432 },  { 4800, 864 },   { 7200, 1296 },
                             { 9600, 1728 }, { 12000, 2160 }, { 14400, 2592 } };
    for (const auto &s : sizes)
        EXPECT_EQ(TrainingCheckBytes(s[0]), s[1]);

    // 1728 bytes counted, the DLE of the end mark among them: 172 non-zero pass, 173 fail.
    for (const int nonZero : { 172, 173 }) {
        TrainingCounter counter;
        TrainingCounter::Result result = TrainingCounter::Result::More;
        // One non-zero byte fewer than `nonZero` is fed because the DLE of the end mark makes up
        // the difference; the ETX is not counted. The limit lies at a tenth of the total: 172 * 10
        // is below 1728, 173 * 10 above it.
        for (int i = 0; i < 1727; ++i)
            result = counter.feed(i < nonZero - 1 ? 0x55 : 0x00);
        EXPECT_EQ(result, TrainingCounter::Result::More);
        counter.feed(0x10);
        result = counter.feed(0x03);
        EXPECT_EQ(counter.total, 1728);
        EXPECT_EQ(counter.nonZero, nonZero);
        EXPECT_EQ(result,
                  nonZero == 172 ? TrainingCounter::Result::Good : TrainingCounter::Result::Failed);
    }
    // An escaped DLE does not end the check.
    TrainingCounter counter;
    // The second DLE completes a pair, so the ETX after it is data. Looking just at the previous
    // byte would end the check here.
    counter.feed(0x10);
    counter.feed(0x10);
    EXPECT_EQ(counter.feed(0x03), TrainingCounter::Result::More);
}

TEST(Class1Collect, LinesAndFrames)
{
    ModemData m;
    std::vector<std::pair<CollectedItem, std::string>> items;
    const std::string input =
            "\r\nCONNECT\r\n" + Frame(0x03, 0x43, "4321") + "\r\n\r\nOK\r\n  \r\n";
    for (const char c : input) {
        const CollectedItem item = CollectFrameOrLineChar(m, c);
        if (item != CollectedItem::None)
            items.emplace_back(item, m.response);
        // A frame has to be cleared by the caller. A line does not: CONNECT is left in place, and
        // the frame after it still arrives without it.
        if (item == CollectedItem::Frame)
            m.response.clear();
    }
    // The empty lines and the one of two spaces yield no item.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0], std::make_pair(CollectedItem::Line, std::string("CONNECT")));
    EXPECT_EQ(items[1].first, CollectedItem::Frame);
    EXPECT_EQ(items[1].second, Frame(0x03, 0x43, "4321"));
    EXPECT_EQ(items[2], std::make_pair(CollectedItem::Line, std::string("OK")));

    // Endless input without an end never grows the response past its bound.
    ModemData flood;
    for (int i = 0; i < 100000; ++i)
        CollectFrameOrLineChar(flood, 'x');
    EXPECT_EQ(flood.response.size(), MaxResponseLength);
    // Starts from the response the first loop filled, so the bound also holds when the two
    // collectors share a buffer.
    for (int i = 0; i < 100000; ++i)
        CollectLineChar(flood, 'y');
    EXPECT_LE(flood.response.size(), MaxResponseLength);
}

// Frames as the modem shields them: DLE DLE for a DLE of the frame, CR LF as plain frame bytes.
TEST(Class1Collect, StuffedFramesAreUnstuffed)
{
    struct Case
    {
        std::string wire; // FIF as the modem sends it
        std::string fif; // FIF as the frame holds it
    };
    const Case cases[] = {
        { std::string("\x10\x10\x03", 3), std::string("\x10\x03", 2) },
        { std::string("ab\x10\x10", 4), std::string("ab\x10", 3) },
        { std::string("\x10\x10\x10\x10", 4), std::string("\x10\x10", 2) },
        { "\r\nOK\r\n", "\r\nOK\r\n" },
    };
    for (const Case &c : cases) {
        ModemData m;
        const std::string input = std::string("\xFF\x13\x43", 3) + c.wire + "\x10\x03";
        std::vector<CollectedItem> items;
        for (const char ch : input)
            if (const CollectedItem item = CollectFrameOrLineChar(m, ch);
                item != CollectedItem::None)
                items.push_back(item);
        ASSERT_EQ(items, std::vector<CollectedItem>{ CollectedItem::Frame }) << c.fif;
        // The end mark stays on the unstuffed frame, so the first case holds 10 03 twice. The end
        // is the last two bytes, not the first match.
        EXPECT_EQ(m.response, std::string("\xFF\x13\x43", 3) + c.fif + "\x10\x03");
    }
}

TEST(Class1Link, FramesOnTheLine)
{
    EngineFixture f;
    f.session.stationId = QStringLiteral("+1 555 0100");
    f.session.modem = LocalModem(4);
    f.session.modem.speedIndex = 3;
    f.session.modem.scanTimeCode = 5;
    f.session.modem.remoteLengthBits = 0x08; // the DIS offered A4 and B4
    // One expected block for each of the four sends below, queued before the first of them.
    f.modem->expectData();
    f.modem->expectData();
    f.modem->expectData();
    f.modem->expectData();
    SendIdentifierFrame(f.session, Fcf::Tsi);
    SendCapabilityFrame(f.session, false);
    SendShortFrame(f.session, Fcf::Eop);
    ASSERT_TRUE(SendTrainingCheck(f.session));
    ASSERT_TRUE(WaitFor([&] { return f.modem->scriptDone(); }));
    const QList<QByteArray> blocks = f.modem->dataBlocks();
    EXPECT_EQ(blocks[0],
              QByteArray::fromStdString(Frame(0x03, 0x43, std::string(9, ' ') + "0010 555 1+")));
    EXPECT_EQ(blocks[1],
              QByteArray::fromStdString(Frame(0x13, 0x83, Bytes({ 0x00, 0x0E, 0x88, 0x00 }))));
    // The test sets just speedIndex; the modulation is derived from it while sending, as are the
    // 0x0E of the DCS and the 1296 training bytes.
    EXPECT_EQ(f.session.modem.modulation, "72");
    EXPECT_EQ(blocks[2], QByteArray::fromStdString(Frame(0x13, 0x2F)));
    EXPECT_EQ(blocks[3], QByteArray(1296, '\0') + "\x10\x03");
}

TEST(Class1Link, CollectReportsErrorsAndFrames)
{
    EngineFixture f;
    f.session.errorState = 46;
    f.session.sending = true;
    f.modem->send("\r\nCONNECT\r\n");
    ASSERT_TRUE(WaitFor([&] { return f.port.charReady(); }));
    EXPECT_EQ(CollectFrameOrLine(f.session), Class1Item::Line);
    EXPECT_EQ(f.session.modem.response, "CONNECT");

    // Frame and line arrive together, so the first call must stop at the end of the frame and
    // leave OK in the port for the next.
    f.modem->send(QByteArray::fromStdString(Frame(0x03, 0x40, "4321")) + "\r\nOK\r\n");
    ASSERT_TRUE(WaitFor([&] { return f.port.charReady(); }));
    EXPECT_EQ(CollectFrameOrLine(f.session), Class1Item::Frame);
    EXPECT_EQ(f.session.remoteId, QStringLiteral("1234"));
    EXPECT_EQ(CollectFrameOrLine(f.session), Class1Item::Line);
    EXPECT_EQ(f.session.modem.response, "OK");

    // ERROR is an answer only where the state expects it.
    f.modem->send("\r\nERROR\r\n\r\nERROR\r\n");
    // Both answers, 9 characters each, are waited for, so that the two calls differ just in the
    // flags they pass.
    ASSERT_TRUE(WaitFor([&] { return f.port.inBuffUsed() >= 18; }));
    EXPECT_EQ(CollectFrameOrLine(f.session, { true, false }), Class1Item::Line);
    EXPECT_EQ(CollectFrameOrLine(f.session), Class1Item::Error);
    EXPECT_EQ(f.session.state, f.session.errorState);
    EXPECT_EQ(f.events.errors, QList<int>{ FaxError::BadModemResponse });

    // A hang-up report (Class 2 names loaded) stores the code.
    LoadClass2Commands(f.session.modem, false);
    // The error before moved the session to errorState; each following case starts again from
    // another state.
    f.session.state = 1;
    f.modem->send("\r\n+FHNG:50\r\n");
    ASSERT_TRUE(WaitFor([&] { return f.port.charReady(); }));
    EXPECT_EQ(CollectFrameOrLine(f.session), Class1Item::Error);
    EXPECT_EQ(f.session.modem.hangupCode, 50);

    // DCN: -6005.
    f.session.state = 1;
    f.modem->send(QByteArray::fromStdString(Frame(0x13, 0xFB)));
    ASSERT_TRUE(WaitFor([&] { return f.port.charReady(); }));
    EXPECT_EQ(CollectFrameOrLine(f.session), Class1Item::Error);
    EXPECT_EQ(f.events.errors.last(), FaxError::CancelRequested);
}

TEST(Class1Link, ReceiveTrainingCheckFromTheLine)
{
    EngineFixture f;
    f.modem->send(QByteArray(1700, '\0') + QByteArray(10, '\x7f') + "\x10\x03");
    TrainingCounter counter;
    TrainingCounter::Result result = TrainingCounter::Result::More;
    // The data may arrive in pieces, so the check is polled until it has a result. The counter
    // lives outside the lambda to keep its counts between calls.
    ASSERT_TRUE(WaitFor([&] {
        result = ReceiveTrainingCheck(f.session, counter);
        return result != TrainingCounter::Result::More;
    }));
    EXPECT_EQ(result, TrainingCounter::Result::Good);
    // 1700 + 10 bytes and the DLE of the end mark, which also makes 11 non-zero bytes out of 10.
    // The end mark decides the result, without the total having to match a size from
    // TrainingCheckBytes.
    EXPECT_EQ(counter.total, 1711);
    EXPECT_EQ(f.session.modem.nonZeroCount, 11);
}

} // namespace
