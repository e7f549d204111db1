/*
 * Packs and unpacks the T.30 frames two fax machines negotiate with, working on strings and
 * ModemData without touching the port. Outgoing, CapabilityFif turns the local abilities (DIS) or
 * the chosen settings (DCS) into bits, and BuildFrame wraps such a field in its frame bytes.
 * Incoming, ParseFrame takes the bytes collected in modem.response, hands DIS and DCS to
 * ParseCapabilities, which writes speed, resolution, width and coding into ModemData, and tells
 * the caller what follows through a FrameOutcome. StepDownSpeed later picks from the remoteSpeeds
 * that a DIS filled in.
 */
#include "faxengine/class1frames.h"

#include "faxengine/faxcodes.h"

#include <algorithm>

namespace {
constexpr char Dle = 0x10;
constexpr char Etx = 0x03;
} // namespace

std::string BuildFrame(bool final, unsigned char fcf, const std::string &fif)
{
    std::string frame;
    frame += static_cast<char>(0xFF);
    frame += static_cast<char>(final ? 0x13 : 0x03);
    frame += static_cast<char>(fcf);
    frame += fif;
    frame += Dle;
    frame += Etx;
    return frame;
}

// The cut to 20 characters comes first, as the padding length is an unsigned subtraction that
// would wrap round for a longer id. "123" gives 17 spaces and then "321".
std::string IdentifierFif(const std::string &stationId)
{
    const std::string id = stationId.substr(0, StationIdLength);
    std::string fif(StationIdLength - id.size(), ' ');
    fif.append(id.rbegin(), id.rend());
    return fif;
}

// A DIS offers a set of speeds, so neighbouring indexes share a pattern: 5 and 6 both give 2C hex,
// which ParseCapabilities reads back as speeds 1 to 6.
unsigned char DisRateBits(int speedIndex)
{
    switch (speedIndex) {
    case 2:
        return 0x08;
    case 3:
    case 4:
        return 0x0C;
    case 5:
    case 6:
        return 0x2C; // V.27 ter, V.29 and V.17
    default:
        return 0x00;
    }
}

// A DCS names exactly one speed, so each index has its own pattern here. The DCS branch of
// ParseCapabilities is the inverse table and has to change together with this one.
unsigned char DcsRateBits(int speedIndex)
{
    switch (speedIndex) {
    case 2:
        return 0x08;
    case 3:
        return 0x0C;
    case 4:
        return 0x04;
    case 5:
        return 0x28; // V.17 12000
    case 6:
        return 0x20; // V.17 14400
    default:
        return 0x00;
    }
}

// The code is turned into milliseconds for the chosen resolution first, and the bits then state
// that time: 10 ms gives 20 hex, which ScanTimeCodeFromBits reads as code 3.
unsigned char DcsScanTimeBits(int scanTimeCode, bool fine)
{
    switch (MinimumScanTimeMs(scanTimeCode, fine)) {
    case 0:
        return 0x70;
    case 5:
        return 0x10;
    case 10:
        return 0x20;
    case 40:
        return 0x40;
    default:
        return 0x00; // 20 ms
    }
}

unsigned char DcsLengthBits(unsigned char disLengthBits)
{
    switch (disLengthBits & 0x0C) {
    case 0x04:
        return 0x04; // unlimited offered: claim it
    case 0x08:
        return 0x08; // A4 and B4 offered: B4
    default:
        return 0x00; // A4 only (or an invalid pair)
    }
}

// The three bits index a table with an entry for each of the 8 values, so no range check is
// needed: 70 hex gives index 7 and code 0.
int ScanTimeCodeFromBits(unsigned char byte3)
{
    static const int codes[8] = { 5, 1, 3, 4, 7, 6, 2, 0 };
    return codes[(byte3 >> 4) & 7];
}

// Byte 0 stays zero, and so does the last byte, whose clear top bit ends the field. A DIS with
// two-dimensional coding and highest speed 6 has 42 | 80 | 2C = EE hex in byte 1; a DCS for a fine
// one-dimensional page at speed 4 has 02 | 40 | 04 = 46 hex.
std::string CapabilityFif(const ModemData &modem, bool isDis)
{
    std::string fif(4, '\0');
    if (isDis) {
        int highest = 1;
        for (int index = SpeedCount; index >= 1; --index) {
            if (modem.localSpeeds[index]) {
                highest = index;
                break;
            }
        }
        // Bit 16: we read two-dimensionally coded pages.
        fif[1] = static_cast<char>(0x42 | (modem.allowTwoDim ? 0x80 : 0) | DisRateBits(highest));
        // F9 hex is 80 (another byte follows), 70 (0 ms scan time), 08 (A4 and B4 length) and 01
        // (wide pages).
        fif[2] = static_cast<char>(0xF9);
    } else {
        fif[1] = static_cast<char>(0x02 | (modem.fine ? 0x40 : 0) | (modem.twoDim ? 0x80 : 0)
                                   | DcsRateBits(modem.speedIndex));
        fif[2] = static_cast<char>(0x80 | DcsLengthBits(modem.remoteLengthBits)
                                   | DcsScanTimeBits(modem.scanTimeCode, modem.fine)
                                   | (modem.wide ? 0x01 : 0));
    }
    return fif;
}

// A DIS fills remoteSpeeds and leads to a choice made here; a DCS is the sender's decision and is
// taken over as it stands, leaving remoteSpeeds alone.
void ParseCapabilities(ModemData &modem, bool isDis, unsigned char byte2, unsigned char byte3)
{
    const bool bit11 = byte2 & 0x04;
    const bool bit12 = byte2 & 0x08;
    const bool bit14 = byte2 & 0x20;
    if (isDis) {
        // Speeds 1 and 2 are assumed for any DIS and the bits add to them: 04 hex adds 4, 0C adds
        // 3 and 4, 2C adds 3 to 6.
        modem.remoteSpeeds.fill(false);
        modem.remoteSpeeds[1] = modem.remoteSpeeds[2] = true;
        if (bit11 && !bit12)
            modem.remoteSpeeds[4] = true;
        if (bit11 && bit12)
            modem.remoteSpeeds[3] = modem.remoteSpeeds[4] = true;
        if (bit11 && bit12 && bit14)
            modem.remoteSpeeds[5] = modem.remoteSpeeds[6] = true;
        // The search runs downwards for the fastest speed that both sides have and desiredBps
        // permits; speed 1 remains when none qualifies.
        int index = 1;
        for (int i = SpeedCount; i >= 1; --i) {
            if (modem.localSpeeds[i] && modem.remoteSpeeds[i] && SpeedBps(i) <= modem.desiredBps) {
                index = i;
                break;
            }
        }
        modem.speedIndex = index;
        // These follow the page to be sent, not the remote's abilities; ParseFrame compares the
        // two afterwards and ends the call on a mismatch.
        modem.fine = modem.pageFine();
        modem.wide = modem.pageWide();
        modem.remoteFine = byte2 & 0x40;
        modem.remoteWide = (byte3 & 0x01) && !(byte3 & 0x02);
        modem.remoteLengthBits = byte3 & 0x0C;
        modem.remoteTwoDim = byte2 & 0x80;
        modem.twoDim = modem.allowTwoDim && modem.remoteTwoDim;
    } else {
        switch (byte2 & 0x3C) {
        case 0x08:
            modem.speedIndex = 2;
            break;
        case 0x0C:
            modem.speedIndex = 3;
            break;
        case 0x04:
            modem.speedIndex = 4;
            break;
        case 0x28:
            modem.speedIndex = 5;
            break;
        case 0x20:
            modem.speedIndex = 6;
            break;
        default:
            modem.speedIndex = 1;
            break; // 2400, and rates we do not know
        }
        modem.fine = byte2 & 0x40;
        modem.wide = (byte3 & 0x01) && !(byte3 & 0x02);
        modem.twoDim = byte2 & 0x80;
    }
    modem.modemBps = SpeedBps(modem.speedIndex);
    modem.ecm = false;
    modem.scanTimeCode = ScanTimeCodeFromBits(byte3);
    // Comes last, when speed, resolution and scan time code have their new values.
    modem.recomputeMinimumLineBytes();
}

// A frame shorter than three bytes or with an unknown FCF changes no session setting but is still
// cleared, with rearm set, so the caller goes on listening. An incompatible DIS returns early,
// with the response left in place and rearm false.
FrameOutcome ParseFrame(ModemData &modem, std::string &remoteId, int &progress)
{
    FrameOutcome outcome;
    std::string &frame = modem.response;
    const size_t start = frame.find(static_cast<char>(0xFF));
    frame.erase(0, start == std::string::npos ? frame.size() : start);
    // FF, control and FCF at least; without them there is nothing to look at.
    if (frame.size() >= 3) {
        modem.lastFrameFinal = (static_cast<unsigned char>(frame[1]) & 0x10) != 0;
        const unsigned char fcf = static_cast<unsigned char>(frame[2]);
        modem.lastFcf = fcf;
        // FIF: after the FCF, before the DLE ETX that ended the frame (when it is still there).
        std::string fif = frame.substr(3);
        if (fif.size() >= 2 && fif[fif.size() - 2] == Dle && fif.back() == Etx)
            fif.resize(fif.size() - 2);
        // Bytes missing from a short FIF read as zero, so a truncated DIS counts as offering just
        // speeds 1 and 2, with no fine or two-dimensional pages.
        auto fifByte = [&](size_t n) -> unsigned char {
            return n < fif.size() ? static_cast<unsigned char>(fif[n]) : 0;
        };
        switch (fcf) {
        case 0x40:
        case 0x41:
        case 0x42:
        case 0x43: {
            // The id travels last character first, so reversing restores it; the padding spaces
            // end up behind it.
            const std::string id = fif.substr(0, StationIdLength);
            remoteId.assign(id.rbegin(), id.rend());
            progress = FaxStatus::GotCalledStationId;
            outcome.progressChanged = true;
            modem.statusDue = true;
            break;
        }
        case 0x44:
        case 0x45:
        case 0x4C:
        case 0x4D:
            outcome.retrain = true;
            break;
        case 0x80:
        case 0x81:
            ParseCapabilities(modem, true, fifByte(1), fifByte(2));
            if ((modem.pageFine() && !modem.remoteFine)
                || (modem.pageWide() && !modem.remoteWide)) {
                outcome.error = FaxError::Incompatible;
                return outcome;
            }
            progress = FaxStatus::GettingConnectionParams;
            outcome.progressChanged = true;
            modem.statusDue = true;
            break;
        case 0x82:
        case 0x83:
            ParseCapabilities(modem, false, fifByte(1), fifByte(2));
            modem.modulation = SpeedModulation(modem.speedIndex);
            progress = FaxStatus::GettingConnectionParams;
            outcome.progressChanged = true;
            modem.statusDue = true;
            break;
        case 0x84:
        case 0x85:
            modem.cfrSeen = true;
            break;
        case 0xFA:
        case 0xFB:
        case Fcf::Pin:
        case Fcf::Pin | 1:
        case Fcf::Pip:
        case Fcf::Pip | 1:
            // Disconnect, or a procedure interrupt: we have no operator to hand the call to.
            outcome.error = FaxError::CancelRequested;
            break;
        default:
            break;
        }
    }
    frame.clear();
    outcome.rearm = true;
    return outcome;
}

// Gaps are skipped: from 5, with 4 missing on one side, the result is 3. On false the modem record
// is unchanged. The modulation is not touched here; SendCapabilityFrame sets it when the next DCS
// goes out.
bool StepDownSpeed(ModemData &modem)
{
    int index = modem.speedIndex - 1;
    while (index >= 1 && !(modem.localSpeeds[index] && modem.remoteSpeeds[index]))
        --index;
    if (index < 1)
        return false;
    modem.speedIndex = index;
    modem.modemBps = SpeedBps(index);
    modem.recomputeMinimumLineBytes();
    return true;
}

// At 9600 bps this is 96 * 18 = 1728 bytes, or 1.44 s of data. Dividing first loses nothing for
// rates that are multiples of 100.
int TrainingCheckBytes(int bps)
{
    return bps / 100 * 18;
}
