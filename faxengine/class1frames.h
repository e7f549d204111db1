#pragma once

#include "faxengine/modemdata.h"

#include <string>

// Class 1 T.30 frames as the modem passes them on the line: FF, control (03 non-final, 13 final),
// FCF, FIF, then DLE ETX. Bit 0 of a byte is the first bit sent, so T.30 bit k of the FIF is bit
// (k - 1) mod 8 of FIF byte (k - 1) div 8 + 1.
namespace Fcf {
enum : unsigned char {
    Csi = 0x40,
    Tsi = 0x43,
    Dis = 0x80,
    Dcs = 0x83,
    Cfr = 0x84,
    Ftt = 0x44,
    Mcf = 0x8C,
    Mps = 0x4F,
    Eop = 0x2F,
    Dcn = 0xFB,
    Rtn = 0x4C,
    Eom = 0x8F,
    Crp = 0x1A,
    Pin = 0x34,
    Pip = 0xAC,
};
// The FCF without its X bit (set by the station that received the DIS).
inline unsigned char WithoutX(int fcf)
{
    return static_cast<unsigned char>(fcf & 0xFE);
}
} // namespace Fcf

constexpr int StationIdLength = 20;

// The whole frame bytes from FF to DLE ETX.
std::string BuildFrame(bool final, unsigned char fcf, const std::string &fif = {});
// Identifier FIF: 20 - n spaces, then the station id from its last character to its first.
std::string IdentifierFif(const std::string &stationId);
// DIS (answering side) or DCS (calling side) FIF, 4 bytes.
std::string CapabilityFif(const ModemData &modem, bool isDis);
// Rate bits (byte 2, bits 2..5) for a speed index.
unsigned char DisRateBits(int speedIndex);
unsigned char DcsRateBits(int speedIndex);
// DCS scan-time bits for the session's scan time code and resolution.
unsigned char DcsScanTimeBits(int scanTimeCode, bool fine);
// DCS page-length bits (byte 3, T.30 bits 19 and 20) for what the DIS offered: never more.
unsigned char DcsLengthBits(unsigned char disLengthBits);
// Scan time code from received bits 21..23 (byte 3 & 70 hex).
int ScanTimeCodeFromBits(unsigned char byte3);

void ParseCapabilities(ModemData &modem, bool isDis, unsigned char byte2, unsigned char byte3);

struct FrameOutcome
{
    int error = 0; // 0, FaxError::CancelRequested (DCN, PIN, PIP) or Incompatible (DIS)
    bool retrain = false; // FTT or RTN
    bool progressChanged = false;
    bool rearm = false; // response cleared: the caller re-arms the response time-out
};
// Examines the frame in modem.response; RemoteID and progress are the session's.
FrameOutcome ParseFrame(ModemData &modem, std::string &remoteId, int &progress);

// Next lower speed both sides have; false when none is left.
bool StepDownSpeed(ModemData &modem);

// Zero bytes of the training check at a speed (1.5 s of data).
int TrainingCheckBytes(int bps);
