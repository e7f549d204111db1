// The frame descriptions that explain a call: rates, resolution, width and identifiers as the
// virtual modem prints them, including the codes T.30 does not define.
#include "t30_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vmodem::describeFrame;

namespace {

std::string describe(std::vector<uint8_t> frame)
{
    return describeFrame(frame.data(), frame.size());
}

} // namespace

TEST(T30Text, CapabilityAndSettingFrames)
{
    struct Case
    {
        std::vector<uint8_t> frame;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        // DIS of a V.17 machine: bits 10, 11, 12, 14, 15; 0 ms scan time; 2048 capable.
        { { 0xFF, 0x13, 0x80, 0x00, 0x6E, 0x71 },
          { "DIS", "V.27ter, V.29 and V.17 (14400)", ", fine", "widths 1728/2048", "0 ms" } },
        // DCS at 9600 V.29, standard, 1-D, 20 ms.
        { { 0xFF, 0x13, 0x83, 0x00, 0x06, 0x00 },
          { "DCS", "9600 bps V.29", "standard resolution", "1-D coding", "width 1728", "20 ms" } },
        // DCS at 14400 V.17, fine, 2048 pixels, 10 ms.
        { { 0xFF, 0x13, 0x83, 0x00, 0x62, 0x21 },
          { "DCS", "14400 bps V.17", "fine resolution", "width 2048", "10 ms" } },
        // A rate code T.30 does not define (bit 13 alone) is shown as such.
        { { 0xFF, 0x13, 0x83, 0x00, 0x12, 0x88 },
          { "rate bits 11-14 = 0010 (not a valid T.30 code)" } },
        // A DCS that does not set the receive bit.
        { { 0xFF, 0x13, 0x83, 0x00, 0x04, 0x00 }, { "receive bit 10 clear" } },
        { { 0xFF, 0x13, 0x83, 0x00 }, { "too short" } },
    };
    for (const Case &c : cases) {
        const std::string text = describe(c.frame);
        for (const std::string &part : c.expected)
            EXPECT_NE(text.find(part), std::string::npos) << "\"" << part << "\" not in: " << text;
    }
}

TEST(T30Text, IdentifiersReadBackwards)
{
    // "+1 555 0100" goes out as 9 spaces then the characters last to first.
    std::vector<uint8_t> tsi = { 0xFF, 0x03, 0x43 };
    const std::string onLine = "0010 555 1+         ";
    tsi.insert(tsi.end(), onLine.begin(), onLine.end());
    EXPECT_EQ(describe(tsi), "TSI: \"+1 555 0100\"");

    std::vector<uint8_t> blank = { 0xFF, 0x03, 0x40 };
    blank.insert(blank.end(), 20, ' ');
    EXPECT_EQ(describe(blank), "CSI: (blank)");

    std::vector<uint8_t> control = { 0xFF, 0x03, 0x40, 'A', 0x01 };
    EXPECT_EQ(describe(control), "CSI: \"?A\"");
}

TEST(T30Text, ShortAndPlainFrames)
{
    EXPECT_EQ(describe({ 0xFF, 0x13 }), "frame too short (2 bytes)");
    EXPECT_EQ(describe({ 0xFF, 0x13, 0x8C }), "MCF");
    EXPECT_EQ(describe({ 0xFF, 0x13, 0xFB }), "DCN");
}
