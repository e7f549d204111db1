#pragma once

#include "faxengine/faxticks.h"

#include <array>
#include <cstdint>
#include <string>

// The modem layer's record of one session: modem and class data, the speed tables and the
// Class 2 command names. Qt-free so that line and frame handling can be fuzzed on their own.

// Speed table, index 1..6.
constexpr int SpeedCount = 6;
int SpeedBps(int index); // 0 outside 1..6
const char *SpeedModulation(int index); // "24" .. "145"; "" outside
// Class 2 bit-rate code from a desired speed: 2400 0, 4800 1, 7200 2, 12000 4, 14400 5, else 3.
int Class2BitRateCode(int desiredBps);
// Minimum scan-line time in ms for a scan time code 0..7 and a resolution.
int MinimumScanTimeMs(int scanTimeCode, bool fine);
int MinimumLineBytes(int scanTimeCode, bool fine, int bps);

// The default initialisation strings.
const char *DefaultInitString(bool detectBusy, bool blindDial);

// Per-class command and report names (Class 2 and 2.0).
struct Class2Commands
{
    std::string selectClass; // "AT+FCLASS=2" / "AT+FCLASS=2.0"
    std::string localCapabilities; // "AT+FDIS" / "AT+FIS"
    std::string localId; // "AT+FLID" / "AT+FLI"
    std::string receiveCapabilities; // "AT+FDCC" / "AT+FCC"
    std::string connectReport; // "+FCON" / "+FCO"
    std::string remoteCapabilities; // "+FDIS" / "+FIS"
    std::string sessionParams; // "+FDCS" / "+FCS"
    std::string remoteTsi; // "+FTSI" / "+FTI"
    std::string remoteCsi; // "+FCSI" / "+FCI"
    std::string pageStatus; // "+FPTS" / "+FPS"
    std::string hangup; // "FHNG" / "FHS"
};

struct ModemData
{
    bool statusDue = false;
    bool fine = false;
    bool wide = false;
    bool ecm = false;
    bool remoteFine = false;
    bool remoteWide = false;
    // Two-dimensional coding (MR): whether we may send it (a setting, on by default), whether
    // the far end takes it (DIS bit 16, Class 2 DF) and whether the pages of this session go MR.
    bool allowTwoDim = true;
    bool remoteTwoDim = false;
    bool twoDim = false;
    // Class 1: the page lengths the called station's DIS offered (T.30 bits 19 and 20).
    unsigned char remoteLengthBits = 0;
    // Class 1: the modem lists V.17 with short training (122 and 146) for page data.
    bool shortTraining12000 = false;
    bool shortTraining14400 = false;
    bool lastFrameFinal = false;
    bool toneDial = true;
    bool lineRecords = false;
    bool coverIsApf = false;
    bool initialised = false;
    bool cfrSeen = false;
    bool retrain = false; // Class 1: the last frame asked to train again (FTT, RTN)
    bool blindDial = false;
    bool detectBusy = true;
    char desiredEcm = '0';
    char pageResolution = ' '; // '0' standard, '1' fine, ' ' not known yet
    char previousPageResolution = ' ';
    char faxAndData = '0';
    int scanTimeCode = 0;
    int lastFcf = 0;
    int lineEndMatch = 0;
    int frameEndMatch = 0;
    int responseTimeout = 182; // ticks
    int dataTimeout = 1092; // ticks
    int desiredBps = 9600;
    int speedIndex = 1;
    int minimumLineBytes = 0;
    int hangupCode = 0;
    int bufferFill = 0;
    int nonZeroCount = 0;
    int repeatCount = 0;
    // Class 1: the last command sent and how often an ERROR made us send it again.
    std::string lastCommand;
    int commandRepeats = 0;
    int lineBytes = 0;
    int dialWait = 1092; // ticks
    int answerOnRing = 1;
    int ringsCounted = 0;
    int modemBps = 0;
    int normalBaud = 0;
    int initBaud = 0;
    // Current page of the document being sent (APF page flags: bit 0 fine, bit 1 wide,
    // bit 2 line records).
    int pageFlags = 0;
    Class2Commands class2;
    std::string modulation; // Class 1 modulation of the session, e.g. "96"
    std::string initString = DefaultInitString(true, false);
    std::string modemInit;
    std::string dialPrefix;
    std::string response; // the line or frame being collected (bounded)
    bool responseComplete = false; // response holds a finished line: the next character starts anew
    std::string fileName;
    FaxTicks::EventTimer eventTimer;
    std::array<bool, SpeedCount + 1> localSpeeds{}; // index 1..6
    std::array<bool, SpeedCount + 1> remoteSpeeds{};

    bool pageFine() const { return (pageFlags & 1) != 0; }
    bool pageWide() const { return (pageFlags & 2) != 0; }
    void recomputeMinimumLineBytes()
    {
        minimumLineBytes =
                MinimumLineBytes(scanTimeCode, fine, modemBps ? modemBps : SpeedBps(speedIndex));
    }
};

// Longest response kept while collecting a line or frame.
constexpr std::size_t MaxResponseLength = 128;

// Stores a user initialisation string: at most 40 characters, upper case; a non-empty text
// that does not start with "A" gets "AT" in front.
void SetModemInit(ModemData &modem, const std::string &text);
void SetBlindDial(ModemData &modem, bool on);
void SetDetectBusy(ModemData &modem, bool on);
void LoadClass2Commands(ModemData &modem, bool class20);

// Fax classes offered in an answer to AT+FCLASS=?.
struct FaxClasses
{
    bool class1 = false;
    bool class2 = false;
    bool class20 = false;
};
FaxClasses ParseFaxClasses(const std::string &answer);
// Engine fax class (0 unknown, 2 Class 1, 3 Class 2, 4 Class 2.0) from the classes offered.
int ChooseFaxClass(const FaxClasses &classes);

// A Class 1 modulation list line (contains ","): sets the local flags of 7200..14400, the
// speed index to the highest flag set and whether V.17 short training is listed. False when the
// line is not a list.
bool ParseModulationList(ModemData &modem, const std::string &line);
// Lowers the speed index until its speed is at most DesiredBPS (never below 1).
void LimitSpeedToDesired(ModemData &modem);

// Class 2 session parameters (+FDCS:vr,br,wd,ln,df,ec,bf,st and the like).
void ParseClass2Params(ModemData &modem, const std::string &report);

// The text after the first ":" (or, without one, after the first "="), trimmed of blanks and
// control characters.
std::string AnswerValue(const std::string &line);
// Trims characters up to 32 at both ends.
std::string TrimControl(const std::string &text);
// The number of a hang-up report: decimal for Class 2 ("+FHNG:11" is 11), hexadecimal for
// Class 2.0 ("+FHS:11" is 0x11, as T.32 numbers it); 0 without one.
int HangupCodeOf(const std::string &report);
bool Contains(const std::string &text, const char *part);
