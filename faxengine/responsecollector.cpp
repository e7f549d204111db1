#include "faxengine/responsecollector.h"

namespace {

constexpr char Dle = 0x10;
constexpr char Etx = 0x03;

void AppendBounded(std::string &response, char c)
{
    if (response.size() < MaxResponseLength)
        response += c;
}

// Advances a matcher of a two-character pattern; returns true when the pattern is complete.
bool Match(int &state, char c, char first, char second)
{
    if (state == 1 && c == second) {
        state = 0;
        return true;
    }
    state = c == first ? 1 : 0;
    return false;
}

void StartAnewAfterLine(ModemData &modem)
{
    if (modem.responseComplete) {
        modem.response.clear();
        modem.responseComplete = false;
    }
}

} // namespace

bool CollectLineChar(ModemData &modem, char c)
{
    StartAnewAfterLine(modem);
    if (c == '\r') {
        modem.responseComplete = !modem.response.empty();
        return modem.responseComplete;
    }
    if (static_cast<unsigned char>(c) < 32)
        return false;
    AppendBounded(modem.response, c);
    return false;
}

CollectedItem CollectFrameOrLineChar(ModemData &modem, char c)
{
    StartAnewAfterLine(modem);
    // A frame starts with its address FF; inside it DLE DLE stands for one DLE of the frame, and
    // CR LF are frame bytes like any others.
    const bool inFrame = !modem.response.empty() && modem.response.front() == '\xFF';
    if (inFrame && modem.frameEndMatch == 1 && c == Dle) {
        modem.frameEndMatch = 0;
        return CollectedItem::None;
    }
    AppendBounded(modem.response, c);
    if (Match(modem.frameEndMatch, c, Dle, Etx)) {
        modem.lineEndMatch = 0;
        return CollectedItem::Frame;
    }
    if (inFrame) {
        modem.lineEndMatch = 0;
        return CollectedItem::None;
    }
    if (Match(modem.lineEndMatch, c, '\r', '\n')) {
        modem.response = TrimControl(modem.response);
        if (modem.response.empty())
            return CollectedItem::None;
        modem.frameEndMatch = 0;
        modem.responseComplete = true;
        return CollectedItem::Line;
    }
    return CollectedItem::None;
}

TrainingCounter::Result TrainingCounter::feed(unsigned char byte)
{
    if (afterDle && byte == static_cast<unsigned char>(Etx))
        return good() ? Result::Good : Result::Failed;
    ++total;
    if (byte != 0)
        ++nonZero;
    // DLE DLE is an escaped DLE: only a DLE that is not itself escaped can start the end mark.
    afterDle = byte == static_cast<unsigned char>(Dle) && !afterDle;
    return Result::More;
}

CommandAnswer::Verdict CommandAnswer::line(const std::string &line)
{
    if (m_information)
        return Verdict::Answered;
    if (line == m_command)
        return Verdict::Waiting;
    if (Contains(line, "ERROR"))
        return Verdict::Failed;
    m_answer = line;
    if (Contains(line, "OK"))
        return Verdict::Answered;
    m_information = true;
    return Verdict::Waiting;
}
