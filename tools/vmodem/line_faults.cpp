/*
 * Injects repeatable faults into a simulated fax connection. Text rules choose, by name and count,
 * which T.30 frames are lost or garbled and which modem commands are refused. FrameTap sits in
 * front of a spandsp HDLC receiver's handler and asks LineFaults about each good frame, while
 * StuffedPageData unpacks DLE-stuffed page data so that passPageByte can flip bits, then stuffs it
 * again. Frames are counted per call, so newCall() must run between calls; command counts and the
 * bit error position carry on across them.
 */
#include "line_faults.h"

#include "console.h"

#define SPANDSP_EXPOSE_INTERNAL_STRUCTURES
#include <spandsp.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace vmodem {

namespace {

constexpr std::uint8_t kDle = 0x10, kEtx = 0x03;

std::string upper(std::string text)
{
    // The cast matters because toupper() is undefined for negative values other than EOF, which a
    // plain char can hold.
    for (char &c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string ordinal(int n)
{
    // 11 to 13 are exceptions in every hundred: 112 gives "112th", but 122 gives "122nd".
    const int lastTwo = n % 100;
    const char *suffix = lastTwo >= 11 && lastTwo <= 13 ? "th"
            : n % 10 == 1                               ? "st"
            : n % 10 == 2                               ? "nd"
            : n % 10 == 3                               ? "rd"
                                                        : "th";
    return std::to_string(n) + suffix;
}

// The frames after which the high-speed data is a page, and those after which it is not.
bool announcesPage(const std::string &name)
{
    return name == "CFR" || name == "MCF" || name == "RTP" || name == "RTN";
}
bool endsPages(const std::string &name)
{
    return name == "DCS" || name == "DCN" || name == "DIS" || name == "DTC";
}

} // namespace

std::string LineFaults::parseRule(const std::string &rule, Rule &parsed)
{
    // The last colon separates the count, so a text that itself contains a colon needs an explicit
    // count after it. Without a colon the whole rule is the text, and only its first occurrence is
    // meant.
    const auto colon = rule.rfind(':');
    parsed.text = upper(rule.substr(0, colon));
    parsed.occurrence = 1;
    if (parsed.text.empty())
        return "\"" + rule + "\" names nothing before the colon";
    if (colon == std::string::npos)
        return {};
    const std::string count = rule.substr(colon + 1);
    if (upper(count) == "ALL") {
        // 0 stands for every occurrence; real counts start at 1.
        parsed.occurrence = 0;
        return {};
    }
    char *end = nullptr;
    const long n = std::strtol(count.c_str(), &end, 10);
    // errno is not needed: on overflow strtol() returns the largest or smallest long, and both
    // fall outside the range.
    if (count.empty() || *end || n < 1 || n > 1000000)
        return "\"" + rule + "\" needs a number from 1 or \"all\" after the colon";
    parsed.occurrence = int(n);
    return {};
}

std::string LineFaults::addFrameRule(FrameFault fault, const std::string &rule)
{
    Rule parsed;
    parsed.fault = fault;
    std::string error = parseRule(rule, parsed);
    if (!error.empty())
        return error;
    bool known = false;
    // The names come from spandsp itself, by asking for all 256 possible codes, so a misspelt
    // frame is refused here instead of never matching.
    for (int fcf = 0; fcf < 256 && !known; ++fcf)
        known = parsed.text == t30_frametype(uint8_t(fcf));
    if (!known)
        return "\"" + parsed.text + "\" is not the name of a T.30 frame (DIS, DCS, CFR, MPS, ...)";
    frameRules_.push_back(parsed);
    return {};
}

std::string LineFaults::addCommandRule(const std::string &rule)
{
    Rule parsed;
    std::string error = parseRule(rule, parsed);
    // Any text is accepted as the start of a command; there is no list to check it against.
    if (error.empty())
        commandRules_.push_back(parsed);
    return error;
}

void LineFaults::setBitErrors(double rate, std::uint64_t seed)
{
    bitErrorRate_ = rate;
    random_.seed(seed);
    // Drawn last, because it uses both the rate and the generator set above. The same seed and
    // rate repeat the same errors.
    bitsToNextError_ = drawGap();
}

std::int64_t LineFaults::drawGap()
{
    // Independent errors: the good bits before the next bad one follow a geometric distribution.
    return std::geometric_distribution<std::int64_t>(bitErrorRate_)(random_);
}

void LineFaults::newCall()
{
    framesSeen_.clear();
    pageDataNext_ = false;
}

LineFaults::FrameFault LineFaults::frameArrives(const std::string &receiver,
                                                const std::uint8_t *msg, int length)
{
    // The frame type is the third byte, after address and control, so a shorter frame has no name
    // and is not counted.
    if (length < 3)
        return FrameFault::None;
    const std::string name = t30_frametype(msg[2]);
    auto seen = std::find_if(framesSeen_.begin(), framesSeen_.end(),
                             [&](const auto &entry) { return entry.first == name; });
    if (seen == framesSeen_.end())
        seen = framesSeen_.insert(framesSeen_.end(), { name, 0 });
    // Counted by name alone, whichever side receives it, and counted even if lost: with "DCS:1"
    // the first DCS fails and its repetition passes.
    const int number = ++seen->second;
    FrameFault fault = FrameFault::None;
    for (const Rule &rule : frameRules_) {
        // There is no early exit, so the last matching rule decides.
        if (rule.text == name && (rule.occurrence == 0 || rule.occurrence == number))
            fault = rule.fault;
    }
    // Only a frame that arrives intact changes pageDataNext_. After a lost CFR, for example, the
    // flag stays as it was.
    if (fault == FrameFault::Drop)
        say("line: FAULT: the %s %s of this call is lost on its way to %s", ordinal(number).c_str(),
            name.c_str(), receiver.c_str());
    else if (fault == FrameFault::Garble)
        say("line: FAULT: the %s %s of this call reaches %s garbled (bad FCS)",
            ordinal(number).c_str(), name.c_str(), receiver.c_str());
    else if (announcesPage(name))
        pageDataNext_ = true;
    else if (endsPages(name))
        pageDataNext_ = false;
    return fault;
}

bool LineFaults::refuseCommand(const std::string &modem, const std::string &command)
{
    const std::string text = upper(command);
    bool refuse = false;
    for (Rule &rule : commandRules_) {
        // The rule's text need only be the beginning of the command.
        if (text.compare(0, rule.text.size(), rule.text) != 0)
            continue;
        // Each rule has its own count, and the loop goes on after a refusal so that later matching
        // rules count this command too.
        ++rule.seen;
        if (rule.occurrence == 0 || rule.occurrence == rule.seen) {
            refuse = true;
            say("line: FAULT: %s answers ERROR to %s (the %s command starting %s)", modem.c_str(),
                command.c_str(), ordinal(rule.seen).c_str(), rule.text.c_str());
        }
    }
    return refuse;
}

std::uint8_t LineFaults::passPageByte(std::uint8_t byte, const std::string &receiver)
{
    if (bitErrorRate_ <= 0)
        return byte;
    int bit = 0;
    // bitsToNextError_ counts good bits from the current position. With a gap of 3, bit 3 is
    // flipped and bit becomes 4. If the next gap is 10, the loop ends, and 10 - (8 - 4) = 6 good
    // bits remain, so bit 6 of the next byte is hit.
    while (bit + bitsToNextError_ < 8) {
        bit += int(bitsToNextError_);
        byte = std::uint8_t(byte ^ (1u << bit));
        ++bit;
        ++bitErrors_;
        say("line: FAULT: bit error %d, in byte %lld of the page data to %s", bitErrors_,
            static_cast<long long>(pageByte_), receiver.c_str());
        bitsToNextError_ = drawGap();
    }
    bitsToNextError_ -= 8 - bit;
    ++pageByte_;
    return byte;
}

void FrameTap::attach(hdlc_rx_state_s &receiverState)
{
    // Makes repeated calls harmless. Without it the tap would store itself as the handler to
    // forward to and call itself without end.
    if (receiverState.frame_handler == &FrameTap::frameReceived)
        return;
    handler_ = receiverState.frame_handler;
    handlerUser_ = receiverState.frame_user_data;
    receiverState.frame_handler = &FrameTap::frameReceived;
    // The receiver now holds this address, so the tap must neither move nor go away while the
    // receiver is in use.
    receiverState.frame_user_data = this;
}

void FrameTap::frameReceived(void *user, const std::uint8_t *msg, int length, int ok)
{
    auto *self = static_cast<FrameTap *>(user);
    if (length < 0 || !ok) { // carrier and framing reports, and frames already bad
        self->handler_(self->handlerUser_, msg, length, ok);
        return;
    }
    switch (self->faults_.frameArrives(self->receiver_, msg, length)) {
    case LineFaults::FrameFault::None:
        self->handler_(self->handlerUser_, msg, length, ok);
        return;
    case LineFaults::FrameFault::Drop:
        // The original handler is not called at all, as if nothing had been received.
        return;
    case LineFaults::FrameFault::Garble: {
        // A damaged last byte, reported as a frame that failed its check.
        std::vector<std::uint8_t> damaged(msg, msg + length);
        // back() is valid because frameArrives() returns None for frames under three bytes.
        damaged.back() ^= 0x24;
        self->handler_(self->handlerUser_, damaged.data(), length, 0);
        return;
    }
    }
}

// afterDle_ outlives the call, so a DLE pair split between two blocks is still recognised. A DLE
// at the end of a block is held back until its partner arrives.
std::vector<std::uint8_t> StuffedPageData::pass(const std::uint8_t *data, std::size_t length,
                                                LineFaults &faults, const std::string &receiver,
                                                bool &ended)
{
    std::vector<std::uint8_t> out;
    out.reserve(length + 8);
    ended = false;
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t c = data[i];
        // What follows DLE ETX is no longer page data and is copied unchanged.
        if (ended) {
            out.push_back(c);
            continue;
        }
        std::int32_t value = -1; // a data byte, if this completes one
        if (afterDle_) {
            afterDle_ = false;
            if (c == kDle) {
                value = kDle;
            } else {
                // DLE with any byte but another DLE is a control pair. It passes whole and is not
                // exposed to bit errors.
                out.push_back(kDle);
                out.push_back(c);
                ended = c == kEtx;
            }
        } else if (c == kDle) {
            afterDle_ = true;
        } else {
            value = c;
        }
        if (value >= 0) {
            const std::uint8_t passed = faults.passPageByte(std::uint8_t(value), receiver);
            out.push_back(passed);
            // Tested after the bit errors, since they can create a DLE: 0x11 with bit 0 flipped is
            // 0x10. Left single, it would make the receiver take the next byte as a control code.
            if (passed == kDle)
                out.push_back(kDle);
        }
    }
    return out;
}

} // namespace vmodem
