// The faults of the virtual line: which frames and commands they hit, and bit errors that are the
// same for the same seed, at about the rate asked, in a DLE-stuffed stream that stays well formed.
#include "line_faults.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using vmodem::LineFaults;
using vmodem::StuffedPageData;
using Fault = LineFaults::FrameFault;

namespace {

constexpr uint8_t kDle = 0x10, kEtx = 0x03;

std::vector<uint8_t> Frame(uint8_t fcf)
{
    return { 0xFF, 0x13, fcf };
}
const uint8_t kDcs = 0x83, kCfr = 0x84, kMps = 0x4F, kMcf = 0x8C, kDcn = 0xFB;

TEST(LineFaults, FrameRulesHitTheNamedFrameOfEachCall)
{
    struct Case
    {
        std::vector<std::pair<Fault, std::string>> rules;
        std::vector<uint8_t> frames; // FCFs in the order they cross the line
        std::vector<Fault> expected;
    };
    const Case cases[] = {
        { { { Fault::Drop, "DCS:2" } },
          { kDcs, kCfr, kDcs, kDcs },
          { Fault::None, Fault::None, Fault::Drop, Fault::None } },
        { { { Fault::Drop, "mcf:all" } },
          { kMcf, kMps, kMcf },
          { Fault::Drop, Fault::None, Fault::Drop } },
        { { { Fault::Garble, "MPS" }, { Fault::Drop, "MCF:1" } },
          { kMps, kMcf, kMps, kMcf },
          { Fault::Garble, Fault::Drop, Fault::None, Fault::None } },
    };
    for (const Case &c : cases) {
        LineFaults faults;
        for (const auto &[fault, rule] : c.rules)
            ASSERT_EQ(faults.addFrameRule(fault, rule), "") << rule;
        faults.newCall();
        for (size_t i = 0; i < c.frames.size(); ++i) {
            const auto frame = Frame(c.frames[i]);
            EXPECT_EQ(faults.frameArrives("far end", frame.data(), int(frame.size())),
                      c.expected[i])
                    << c.rules[0].second << " frame " << i;
        }
        // A new call counts from one again.
        faults.newCall();
        const auto frame = Frame(c.frames[0]);
        EXPECT_EQ(faults.frameArrives("far end", frame.data(), int(frame.size())), c.expected[0]);
    }
}

TEST(LineFaults, PageDataIsDueAfterTheFramesThatAnnounceItOnly)
{
    LineFaults faults;
    faults.newCall();
    ASSERT_EQ(faults.addFrameRule(Fault::Drop, "CFR:1"), "");
    const std::vector<std::pair<uint8_t, bool>> steps = {
        { kDcs, false }, { kCfr, false }, // a lost CFR announces nothing
        { kDcs, false }, { kCfr, true },  { kMps, true }, { kMcf, true }, { kDcn, false },
    };
    for (const auto &[fcf, due] : steps) {
        const auto frame = Frame(fcf);
        faults.frameArrives("modem", frame.data(), int(frame.size()));
        EXPECT_EQ(faults.pageDataNext(), due) << int(fcf);
    }
}

TEST(LineFaults, CommandRulesCountCommandsByTheirStart)
{
    LineFaults faults;
    ASSERT_EQ(faults.addCommandRule("AT+FTH:2"), "");
    ASSERT_EQ(faults.addCommandRule("at+frm:all"), "");
    const std::vector<std::pair<std::string, bool>> commands = {
        { "AT+FTH=3", false }, { "AT+FRM=96", true }, { "AT+FTM=96", false },
        { "at+fth=3", true },  { "AT+FTH=3", false }, { "AT+FRM=96", true },
    };
    for (const auto &[command, refused] : commands)
        EXPECT_EQ(faults.refuseCommand("modem", command), refused) << command;
    for (const char *bad : { ":2", "AT:0", "AT:x", "DCS:" })
        EXPECT_NE(faults.addCommandRule(bad), "") << bad;
    EXPECT_NE(faults.addFrameRule(Fault::Drop, "DSC:1"), "") << "not a frame name";
}

// Stuffs data as T.31 does and ends it with DLE ETX.
std::vector<uint8_t> Stuffed(const std::vector<uint8_t> &data)
{
    std::vector<uint8_t> out;
    for (uint8_t b : data) {
        out.push_back(b);
        if (b == kDle)
            out.push_back(kDle);
    }
    out.push_back(kDle);
    out.push_back(kEtx);
    return out;
}

// The data bytes of a stuffed stream up to DLE ETX; false if the stream is malformed.
bool Unstuff(const std::vector<uint8_t> &stream, std::vector<uint8_t> &data)
{
    for (size_t i = 0; i < stream.size(); ++i) {
        if (stream[i] != kDle) {
            data.push_back(stream[i]);
            continue;
        }
        if (++i == stream.size())
            return false;
        if (stream[i] == kEtx)
            return i + 1 == stream.size();
        if (stream[i] != kDle)
            return false;
        data.push_back(kDle);
    }
    return false;
}

// The stream through a generator with this seed, fed in pieces of random size.
std::vector<uint8_t> ThroughTheLine(const std::vector<uint8_t> &stream, double rate, uint64_t seed)
{
    LineFaults faults;
    faults.setBitErrors(rate, seed);
    faults.startPageData();
    StuffedPageData page;
    std::mt19937 pieces(99);
    std::vector<uint8_t> out;
    for (size_t at = 0; at < stream.size();) {
        const size_t n = std::min(stream.size() - at, size_t(1 + pieces() % 700));
        bool ended = false;
        const auto passed = page.pass(stream.data() + at, n, faults, "modem", ended);
        out.insert(out.end(), passed.begin(), passed.end());
        at += n;
    }
    return out;
}

TEST(LineFaults, BitErrorsAreRepeatableAtTheRateAskedAndKeepTheStreamWellFormed)
{
    // Data rich in DLE bytes and in bytes one bit away from DLE.
    std::vector<uint8_t> data(200000);
    std::mt19937 random(5);
    for (uint8_t &b : data)
        b = random() % 4 == 0 ? uint8_t(kDle ^ (1u << (random() % 8))) : uint8_t(random());
    const auto stream = Stuffed(data);

    const auto first = ThroughTheLine(stream, 1e-3, 7);
    EXPECT_EQ(first, ThroughTheLine(stream, 1e-3, 7));
    EXPECT_NE(first, ThroughTheLine(stream, 1e-3, 8));

    std::vector<uint8_t> received;
    ASSERT_TRUE(Unstuff(first, received));
    ASSERT_EQ(received.size(), data.size());
    int flipped = 0;
    for (size_t i = 0; i < data.size(); ++i)
        flipped += __builtin_popcount(unsigned(data[i] ^ received[i]));
    // 1.6 million bits at 1e-3: 1600 errors expected, a standard deviation of 40.
    EXPECT_GT(flipped, 1400);
    EXPECT_LT(flipped, 1800);
}

} // namespace
