// Faults of a bad telephone line, applied where they can be repeated exactly: lost and garbled
// T.30 frames (picked by name and number), ERROR answered to chosen AT commands, and bit errors
// in the page data at a given rate from a seeded generator. Every fault applied is printed.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

struct hdlc_rx_state_s;

namespace vmodem {

class LineFaults
{
public:
    enum class FrameFault { None, Drop, Garble };

    // "NAME" (the first), "NAME:N" (the Nth in each call) or "NAME:all", e.g. "DCS:1", "MCF:all".
    // Returns an error message for a bad rule, or an empty string.
    std::string addFrameRule(FrameFault fault, const std::string &rule);
    // "TEXT", "TEXT:N" or "TEXT:all": the Nth AT command that starts with TEXT (any case), counted
    // over the whole run.
    std::string addCommandRule(const std::string &rule);
    void setBitErrors(double rate, std::uint64_t seed);

    bool hasCommandRules() const { return !commandRules_.empty(); }
    bool hasBitErrors() const { return bitErrorRate_ > 0; }

    // A call starts: frames are counted from one again, and no page data is due.
    void newCall();

    // A whole frame (address, control, FCF, FIF) arrives at `receiver`: what the line does to it.
    // The frames that get through tell whether the next high-speed data is a page.
    FrameFault frameArrives(const std::string &receiver, const std::uint8_t *msg, int length);
    bool pageDataNext() const { return pageDataNext_; }

    // Whether `modem` answers ERROR to this command line instead of carrying it out.
    bool refuseCommand(const std::string &modem, const std::string &command);

    // One byte of page data on its way to `receiver`, with the bit errors the line puts in it.
    std::uint8_t passPageByte(std::uint8_t byte, const std::string &receiver);
    void startPageData() { pageByte_ = 0; }

private:
    struct Rule
    {
        std::string text; // frame name or command prefix, upper case
        int occurrence = 0; // 0: every one
        FrameFault fault = FrameFault::None;
        int seen = 0; // commands only: how many matched so far
    };
    static std::string parseRule(const std::string &rule, Rule &parsed);
    std::int64_t drawGap();

    std::vector<Rule> frameRules_;
    std::vector<Rule> commandRules_;
    std::vector<std::pair<std::string, int>> framesSeen_; // per name, in this call
    bool pageDataNext_ = false;
    double bitErrorRate_ = 0;
    std::mt19937_64 random_;
    std::int64_t bitsToNextError_ = 0;
    std::int64_t pageByte_ = 0;
    int bitErrors_ = 0;
};

// Puts a LineFaults between spandsp's HDLC receiver and its frame handler. Call attach() before
// every piece of received audio: spandsp sets the receiver up afresh when a modem restarts.
class FrameTap
{
public:
    FrameTap(LineFaults &faults, std::string receiver)
        : faults_(faults), receiver_(std::move(receiver))
    { }
    void attach(hdlc_rx_state_s &receiverState);

private:
    using Handler = void (*)(void *, const std::uint8_t *, int, int);
    static void frameReceived(void *user, const std::uint8_t *msg, int length, int ok);

    LineFaults &faults_;
    std::string receiver_;
    Handler handler_ = nullptr;
    void *handlerUser_ = nullptr;
};

// Page data in the DLE-stuffed form of T.31 (DLE DLE for a DLE byte, DLE ETX at the end), passed
// through the bit errors of a LineFaults. Keeps its place between pieces of the stream.
class StuffedPageData
{
public:
    // Returns the stream with the errors in it; `ended` is set once DLE ETX has passed.
    std::vector<std::uint8_t> pass(const std::uint8_t *data, std::size_t length, LineFaults &faults,
                                   const std::string &receiver, bool &ended);

private:
    bool afterDle_ = false;
};

} // namespace vmodem
