#pragma once

#include "faxengine/modemdata.h"

#include <string>

// Collecting modem output into the response of the modem data (never more than
// MaxResponseLength characters, whatever the line sends).

// Command answers: a carriage return ends a non-empty line; characters below 32 are dropped.
// Returns true when the character completed a line (the line is modem.response).
bool CollectLineChar(ModemData &modem, char c);

// Class 1 states: every character goes into the response and into two matchers, one for the line
// end CR LF and one for the frame end DLE ETX. A frame (from its FF on) is stored un-stuffed and
// only DLE ETX ends it.
enum class CollectedItem { None, Line, Frame };
// Returns Line when a non-empty line is complete (modem.response is then the trimmed line),
// Frame when DLE ETX ended a frame (modem.response holds its bytes including DLE ETX).
CollectedItem CollectFrameOrLineChar(ModemData &modem, char c);

// Receiving the training check: counts bytes up to DLE ETX.
struct TrainingCounter
{
    enum class Result { More, Good, Failed };
    long total = 0;
    long nonZero = 0;
    bool afterDle = false;

    Result feed(unsigned char byte);
    // The verdict for the counts so far.
    bool good() const { return total > 0 && nonZero * 100 / total < 10; }
};

// The answer to a synchronous command, line by line: the command's echo is skipped; "ERROR"
// fails; "OK" answers; any other line is information that stays as the answer, and the command
// counts as answered when one more line follows.
class CommandAnswer
{
public:
    enum class Verdict { Waiting, Answered, Failed };

    explicit CommandAnswer(std::string command) : m_command(std::move(command)) { }
    Verdict line(const std::string &line);
    // The information line, or the "OK" line; empty when neither came.
    const std::string &answer() const { return m_answer; }

private:
    std::string m_command;
    std::string m_answer;
    bool m_information = false;
};
