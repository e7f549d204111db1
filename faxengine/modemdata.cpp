/*
 * Holds the modem layer's tables and text parsing, with no port access: callers pass in answer
 * lines, and the results go into ModemData or come back as values. Lists are split at commas,
 * while Class 2 session reports are read at fixed positions. Speeds are kept as a one-based table
 * index, so 0 can stand for an unknown speed. Changing a dial option rebuilds the whole default
 * initialisation string and replaces the one in use.
 */
#include "faxengine/modemdata.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

namespace {

struct Speed
{
    int bps;
    const char *modulation;
};
constexpr Speed Speeds[SpeedCount] = {
    { 2400, "24" }, { 4800, "48" },   { 7200, "72" },
    { 9600, "96" }, { 12000, "121" }, { 14400, "145" },
};

// The row is the scan time code; the first column is for standard resolution, the second for fine.
// Code 4 gives 20 ms standard and 10 ms fine.
constexpr int ScanTimes[8][2] = {
    { 0, 0 }, { 5, 5 }, { 10, 5 }, { 10, 10 }, { 20, 10 }, { 20, 20 }, { 40, 20 }, { 40, 40 },
};

} // namespace

int SpeedBps(int index)
{
    return index >= 1 && index <= SpeedCount ? Speeds[index - 1].bps : 0;
}

const char *SpeedModulation(int index)
{
    return index >= 1 && index <= SpeedCount ? Speeds[index - 1].modulation : "";
}

int Class2BitRateCode(int desiredBps)
{
    switch (desiredBps) {
    case 2400:
        return 0;
    case 4800:
        return 1;
    case 7200:
        return 2;
    case 12000:
        return 4;
    case 14400:
        return 5;
    default:
        return 3;
    }
}

int MinimumScanTimeMs(int scanTimeCode, bool fine)
{
    if (scanTimeCode < 0 || scanTimeCode > 7)
        return 0;
    return ScanTimes[scanTimeCode][fine ? 1 : 0];
}

int MinimumLineBytes(int scanTimeCode, bool fine, int bps)
{
    // Milliseconds times bits per second, divided by 1000 and by 8, gives bytes: 20 ms at 9600 bps
    // is 24. The division rounds down, so 5 ms at 2400 bps gives 1.
    return MinimumScanTimeMs(scanTimeCode, fine) * bps / 8000;
}

const char *DefaultInitString(bool detectBusy, bool blindDial)
{
    // X3 and X4 report a busy line, X1 and X2 do not; X2 and X4 wait for the dial tone, which
    // blind dialling leaves out. S2=43 makes '+' the escape character that the "+++" of the
    // hang-up code depends on.
    if (detectBusy)
        return blindDial ? "ATE0Q0V1X3S0=0S2=43" : "ATE0Q0V1X4S0=0S2=43";
    return blindDial ? "ATE0Q0V1X1S0=0S2=43" : "ATE0Q0V1X2S0=0S2=43";
}

void SetModemInit(ModemData &modem, const std::string &text)
{
    std::string value = text.substr(0, 40);
    for (char &c : value)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The second cut keeps the limit after the prefix is added: a 40-character text that gets "AT"
    // loses its last two characters.
    if (!value.empty() && value[0] != 'A')
        value = ("AT" + value).substr(0, 40);
    modem.modemInit = value;
}

void SetBlindDial(ModemData &modem, bool on)
{
    modem.blindDial = on;
    modem.initString = DefaultInitString(modem.detectBusy, modem.blindDial);
}

void SetDetectBusy(ModemData &modem, bool on)
{
    modem.detectBusy = on;
    modem.initString = DefaultInitString(modem.detectBusy, modem.blindDial);
}

void LoadClass2Commands(ModemData &modem, bool class20)
{
    Class2Commands &c = modem.class2;
    if (class20) {
        c = { "AT+FCLASS=2.0", "AT+FIS", "AT+FLI", "AT+FCC", "+FCO", "+FIS",
              "+FCS",          "+FTI",   "+FCI",   "+FPS",   "FHS" };
    } else {
        c = { "AT+FCLASS=2", "AT+FDIS", "AT+FLID", "AT+FDCC", "+FCON", "+FDIS",
              "+FDCS",       "+FTSI",   "+FCSI",   "+FPTS",   "FHNG" };
    }
}

bool Contains(const std::string &text, const char *part)
{
    return text.find(part) != std::string::npos;
}

std::string TrimControl(const std::string &text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 32)
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32)
        --end;
    return text.substr(begin, end - begin);
}

std::string AnswerValue(const std::string &line)
{
    size_t cut = line.find(':');
    if (cut == std::string::npos)
        cut = line.find('=');
    return TrimControl(cut == std::string::npos ? line : line.substr(cut + 1));
}

FaxClasses ParseFaxClasses(const std::string &answer)
{
    // Entry by entry: "2.1" is neither "1" nor "2". Class 2.1 (T.32 Amendment) keeps the
    // commands and reports of 2.0 and is driven as 2.0.
    std::string value = AnswerValue(answer);
    // Brackets become separators, so "(0,1,2)" yields the entries 0, 1 and 2 plus empty ones. An
    // empty entry reads as 0 and matches no class.
    for (char &c : value)
        if (c == '(' || c == ')')
            c = ',';
    FaxClasses classes;
    for (size_t at = 0; at <= value.size();) {
        size_t end = value.find(',', at);
        if (end == std::string::npos)
            end = value.size();
        const std::string entry = TrimControl(value.substr(at, end - at));
        at = end + 1;
        // A range of whole classes: "0-2".
        const size_t dash = entry.find('-');
        const int low = std::atoi(entry.c_str());
        const int high = dash == std::string::npos ? low : std::atoi(entry.c_str() + dash + 1);
        // "0-2" gives low 0 and high 2 and so sets class1 and class2, but class20 needs its exact
        // name. "2.0" has a dot and no dash, so it does not count as plain class 2.
        const bool whole = dash != std::string::npos || entry.find('.') == std::string::npos;
        classes.class1 |= (whole && low <= 1 && 1 <= high) || entry == "1.0";
        classes.class2 |= whole && low <= 2 && 2 <= high && !entry.empty();
        classes.class20 |= entry == "2.0" || entry == "2.1";
    }
    return classes;
}

int ChooseFaxClass(const FaxClasses &classes)
{
    if (classes.class20)
        return 4;
    if (classes.class2)
        return 3;
    if (classes.class1)
        return 2;
    return 0;
}

bool ParseModulationList(ModemData &modem, const std::string &line)
{
    if (!Contains(line, ","))
        return false;
    std::vector<std::string> listed;
    for (size_t at = 0; at <= line.size();) {
        size_t end = line.find(',', at);
        if (end == std::string::npos)
            end = line.size();
        listed.push_back(TrimControl(line.substr(at, end - at)));
        at = end + 1;
    }
    const auto has = [&listed](const char *code) {
        return std::find(listed.begin(), listed.end(), code) != listed.end();
    };
    static const char *const codes[] = { "72", "96", "121", "145" };
    // Only indexes 3 to 6 are written. 1 and 2 keep what the caller set, and they decide the speed
    // index when none of these four codes is listed.
    for (int i = 0; i < 4; ++i)
        modem.localSpeeds[3 + i] = has(codes[i]);
    modem.shortTraining12000 = has("122");
    modem.shortTraining14400 = has("146");
    for (int index = SpeedCount; index >= 1; --index) {
        if (modem.localSpeeds[index]) {
            modem.speedIndex = index;
            break;
        }
    }
    return true;
}

void LimitSpeedToDesired(ModemData &modem)
{
    // With index 6 and 9600 wanted, 14400 and 12000 are passed over and index 4 remains.
    while (modem.speedIndex > 1 && SpeedBps(modem.speedIndex) > modem.desiredBps)
        --modem.speedIndex;
}

void ParseClass2Params(ModemData &modem, const std::string &report)
{
    const std::string value = AnswerValue(report);
    // Characters at positions 1, 3, 5 ... 15: vr,br,wd,ln,df,ec,bf,st.
    auto field = [&](int n) -> char {
        // Each field is one character followed by a comma, so field 7 is at offset 14. A short
        // report yields a null character, which leads to 9600 bps, cleared flags and scan time
        // code 0.
        const size_t at = static_cast<size_t>(n) * 2;
        return at < value.size() ? value[at] : '\0';
    };
    switch (field(1)) {
    case '0':
        modem.modemBps = 2400;
        break;
    case '1':
        modem.modemBps = 4800;
        break;
    case '2':
        modem.modemBps = 7200;
        break;
    case '4':
        modem.modemBps = 12000;
        break;
    case '5':
        modem.modemBps = 14400;
        break;
    default:
        modem.modemBps = 9600;
        break;
    }
    modem.fine = field(0) == '1';
    modem.remoteFine = modem.fine;
    modem.wide = field(2) == '1';
    modem.remoteWide = modem.wide;
    modem.ecm = field(5) == '1' || field(5) == '2';
    modem.twoDim = field(4) == '1'; // 2: T.6 (MMR), which pages never go in
    const char st = field(7);
    // A scan time outside 0..7 would index past the table; treat it as 0 ms.
    modem.scanTimeCode = (st >= '0' && st <= '7') ? st - '0' : 0;
    // Must come last, as it uses three values set above: "0,3,0,2,0,0,0,4" gives standard
    // resolution, 9600 bps and code 4, hence 24 bytes.
    modem.minimumLineBytes = MinimumLineBytes(modem.scanTimeCode, modem.fine, modem.modemBps);
}

int HangupCodeOf(const std::string &report)
{
    const size_t colon = report.find(':');
    if (colon == std::string::npos)
        return 0;
    // Class 2.0 writes the code in hexadecimal ("+FHS:A0"), Class 2 in decimal ("+FHNG:100").
    const bool hexadecimal = report.find("FHS") < colon;
    // Without "FHS" the search gives npos, which is not below the colon's position, so the base is
    // 10.
    return static_cast<int>(
            std::strtol(report.c_str() + colon + 1, nullptr, hexadecimal ? 16 : 10));
}
