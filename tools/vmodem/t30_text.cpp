/*
 * Decodes a frame by its FCF: DIS, DTC and DCS go to capabilities(), which picks the settings out
 * of the FIF bit by bit, identification frames go to identifier(), and other frames get just their
 * spandsp name. No state is kept, and lengths are checked before bytes are read, so a truncated
 * frame still yields text.
 */
#include "t30_text.h"

#include <spandsp.h>

namespace vmodem {

namespace {

// FCF values with the X bit cleared: DIS/DTC and CSI/CIG share their layouts.
constexpr uint8_t kDis = 0x80, kDcs = 0x82;
constexpr uint8_t kCsi = 0x40, kTsi = 0x42;

// t30Bit counts from 1: bit 15 is byte 14 / 8 = 1, shift 14 % 8 = 6. A bit beyond the end of the
// FIF reads as clear, so callers may ask for bits that a short frame lacks.
bool bit(const uint8_t *fif, size_t fifLength, int t30Bit)
{
    const size_t byte = size_t(t30Bit - 1) / 8;
    return byte < fifLength && (fif[byte] >> ((t30Bit - 1) % 8) & 1);
}

std::string identifier(const uint8_t *fif, size_t fifLength)
{
    // Identifiers go out last character first, padded with spaces in front.
    std::string text;
    // Walking backwards restores reading order: the bytes '3', '2', '1', ' ', ' ' become "  123",
    // which is trimmed to "123".
    for (size_t i = fifLength; i > 0; --i) {
        const char c = char(fif[i - 1]);
        text += (c >= 32 && c < 127) ? c : '?';
    }
    const auto first = text.find_first_not_of(' ');
    const auto last = text.find_last_not_of(' ');
    return first == std::string::npos ? std::string("(blank)")
                                      : "\"" + text.substr(first, last - first + 1) + "\"";
}

std::string scanTime(const uint8_t *fif, size_t fifLength)
{
    static const char *const times[8] = { "20 ms", "5 ms",     "10 ms",   "20/10 ms",
                                          "40 ms", "40/20 ms", "10/5 ms", "0 ms" };
    // Bit 21 is the lowest bit of the index, so bit 23 alone gives 4, "40 ms".
    const int code =
            bit(fif, fifLength, 21) | bit(fif, fifLength, 22) << 1 | bit(fif, fifLength, 23) << 2;
    return std::string("minimum scan line time ") + times[code];
}

std::string width(bool capability, const uint8_t *fif, size_t fifLength)
{
    const bool b17 = bit(fif, fifLength, 17), b18 = bit(fif, fifLength, 18);
    // An offer lists every width the machine takes, a DCS picks one, so the same bits read
    // differently: bit 18 alone offers three widths but chooses 2432.
    if (capability)
        return b18 ? "widths 1728/2048/2432" : b17 ? "widths 1728/2048" : "width 1728";
    if (b18)
        return b17 ? "width invalid (bits 17 and 18 both set)" : "width 2432";
    return b17 ? "width 2048" : "width 1728";
}

std::string capabilities(uint8_t fcf, const uint8_t *fif, size_t fifLength)
{
    // fif[1] is read directly below, without the length check in bit(), so short frames must stop
    // here.
    if (fifLength < 3)
        return "too short (" + std::to_string(fifLength) + " FIF bytes, at least 3 needed)";
    const bool offer = fcf != kDcs;
    const uint8_t rate = (fif[1] >> 2) & 0x0F;
    std::string text = describeRate(fcf, rate);
    text += bit(fif, fifLength, 15) ? (offer ? ", fine" : ", fine resolution")
                                    : (offer ? ", standard only" : ", standard resolution");
    text += bit(fif, fifLength, 16) ? ", 2-D coding" : ", 1-D coding";
    text += ", " + width(offer, fif, fifLength);
    text += ", " + scanTime(fif, fifLength);
    if (!bit(fif, fifLength, 10))
        text += offer ? ", NOT ready to receive" : ", receive bit 10 clear (invalid in DCS)";
    if (bit(fif, fifLength, 24) && bit(fif, fifLength, 27))
        text += ", ECM";
    return text;
}

} // namespace

// Expects fcf with its X bit cleared, since any value but kDcs is read as an offer. Codes missing
// from the chosen table leave the switch and are spelled out bit by bit.
std::string describeRate(uint8_t fcf, uint8_t rateBits)
{
    // rateBits: bit 0 is T.30 bit 11, bit 3 is T.30 bit 14.
    if (fcf == kDcs) {
        switch (rateBits) {
        case 0x0:
            return "2400 bps V.27ter";
        case 0x2:
            return "4800 bps V.27ter";
        case 0x1:
            return "9600 bps V.29";
        case 0x3:
            return "7200 bps V.29";
        case 0x8:
            return "14400 bps V.17";
        case 0xA:
            return "12000 bps V.17";
        case 0x9:
            return "9600 bps V.17";
        case 0xB:
            return "7200 bps V.17";
        }
    } else {
        switch (rateBits) {
        case 0x0:
            return "V.27ter fallback only (2400)";
        case 0x2:
            return "V.27ter (4800)";
        case 0x1:
            return "V.29 (9600)";
        case 0x3:
            return "V.27ter and V.29 (9600)";
        case 0xB:
            return "V.27ter, V.29 and V.17 (14400)";
        }
    }
    std::string bits;
    // Lowest bit first, so the digits run from bit 11 to bit 14: rateBits 0x4 prints as 0010.
    for (int i = 0; i < 4; ++i)
        bits += (rateBits >> i & 1) ? '1' : '0';
    return "rate bits 11-14 = " + bits + " (not a valid T.30 code)";
}

std::string describeFrame(const uint8_t *msg, size_t length)
{
    if (length < 3)
        return "frame too short (" + std::to_string(length) + " bytes)";
    const uint8_t fcf = msg[2];
    const uint8_t *fif = msg + 3;
    const size_t fifLength = length - 3;
    // The name comes from the full FCF, so DIS and DTC stay distinct; the X bit is dropped only to
    // choose the layout.
    std::string text = t30_frametype(fcf);
    switch (fcf & 0xFE) {
    case kDis:
    case kDcs:
        text += ": " + capabilities(fcf & 0xFE, fif, fifLength);
        break;
    case kCsi:
    case kTsi:
        text += ": " + identifier(fif, fifLength);
        break;
    default:
        break;
    }
    return text;
}

} // namespace vmodem
