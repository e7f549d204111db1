#include "t31_endpoint.h"

#include "console.h"
#include "t30_text.h"

#define SPANDSP_EXPOSE_INTERNAL_STRUCTURES
#include <spandsp.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <vector>

namespace vmodem {

namespace {

constexpr uint8_t kDle = 0x10, kEtx = 0x03;

// Our own entry in the queue of call events: t31 has no call event that says NO CARRIER to an
// answer on a silent line.
constexpr int kNoCarrierEvent = -1;

// t31 has no RTS/CTS of its own and accepts data in pieces; bigger pieces overrun its buffer
// before it can ask for a pause.
constexpr size_t kMaxFeed = 512;

bool inCommandMode(const t31_state_t *t31)
{
    const int mode = t31->at_state.at_rx_mode;
    return mode == AT_MODE_ONHOOK_COMMAND || mode == AT_MODE_OFFHOOK_COMMAND;
}

} // namespace

T31Endpoint::T31Endpoint(std::string name, Options options)
    : Endpoint(std::move(name)), options_(options)
{
    if (options_.faults)
        frameTap_ = std::make_unique<FrameTap>(*options_.faults, this->name());
    startModem();
}

T31Endpoint::~T31Endpoint()
{
    stopModem();
}

void T31Endpoint::startModem()
{
    t31_ = t31_init(nullptr, toProgram, this, modemControl, this, nullptr, nullptr);
    if (!t31_)
        throw std::runtime_error("spandsp could not create a T.31 modem");
    t31_set_transmit_on_idle(t31_, TRUE);
    if (options_.spandspLogLevel) {
        logging_state_t *log = t31_get_logging_state(t31_);
        span_log_set_level(log, SPAN_LOG_SHOW_TAG | options_.spandspLogLevel);
        span_log_set_tag(log, name().c_str());
    }
    ctsOff_ = false;
    callEvents_.clear();
    commandLine_.clear();
    pendingCommand_.clear();
    receivedPageState_ = ReceivedPage::None;
}

void T31Endpoint::stopModem()
{
    if (t31_)
        t31_free(t31_);
    t31_ = nullptr;
}

void T31Endpoint::addPollEntries(std::vector<pollfd> &entries) const
{
    short events = ctsOff_ ? 0 : POLLIN;
    if (port_.hasPendingOutput())
        events |= POLLOUT;
    entries.push_back({ port_.masterFd(), events, 0 });
    entries.push_back({ port_.watchFd(), POLLIN, 0 });
}

void T31Endpoint::handlePortEvents()
{
    // Opens and closes first: stale output must be gone before the new program's command is
    // answered.
    auto events = port_.readOpenCloseEvents();
    std::vector<uint8_t> firstInput;
    if (events.closed) {
        say("%s: the program closed %s: taken as DTR dropped, the modem hangs up and resets",
            name().c_str(), path().c_str());
        if (inCall_) {
            inCall_ = false;
            line_->hangUp(*this);
        }
        stopModem();
        startModem();
        if (!port_.isOpenByProgram()) {
            // What the closed program left unsent is not for the next one. A program that opened
            // the port while this was read may already have sent its first command: that is kept.
            uint8_t scratch[kMaxFeed];
            for (size_t n; (n = port_.read(scratch, sizeof scratch)) > 0;)
                firstInput.insert(firstInput.end(), scratch, scratch + n);
            if (port_.readOpenCloseEvents().opened)
                events.opened = true;
            else
                firstInput.clear();
        }
    }
    if (events.opened)
        say("%s: a program opened %s", name().c_str(), path().c_str());
    if (!firstInput.empty())
        feedModem(firstInput.data(), firstInput.size());

    uint8_t buffer[kMaxFeed];
    for (int i = 0; i < 16 && !ctsOff_; ++i) {
        const size_t n = port_.read(buffer, sizeof buffer);
        if (n == 0)
            break;
        feedModem(buffer, n);
    }
    port_.flushOutput();
}

void T31Endpoint::feedModem(const uint8_t *data, size_t length)
{
    LineFaults *faults = options_.faults;
    while (length > 0) {
        size_t piece = length;
        if (inCommandMode(t31_)) {
            // One command line at a time, so that the trace shows it and data after a CONNECT
            // reaches the modem in its data mode.
            const uint8_t *cr = std::find(data, data + length, uint8_t('\r'));
            piece = cr == data + length ? length : size_t(cr - data) + 1;
            noteCommandBytes(data, piece);
            if (faults && faults->hasCommandRules()) {
                pendingCommand_.append(reinterpret_cast<const char *>(data), piece);
                if (pendingCommand_.back() == '\r') {
                    feedCommandLine(pendingCommand_);
                    pendingCommand_.clear();
                }
            } else {
                t31_at_rx(t31_, reinterpret_cast<const char *>(data), int(piece));
            }
        } else if (faults && faults->hasBitErrors() && options_.bitErrorsOnSentPages
                   && t31_->at_state.at_rx_mode == AT_MODE_STUFFED && faults->pageDataNext()) {
            bool ended = false;
            const std::vector<uint8_t> passed =
                    sentPage_.pass(data, length, *faults, "the far end", ended);
            t31_at_rx(t31_, reinterpret_cast<const char *>(passed.data()), int(passed.size()));
        } else {
            t31_at_rx(t31_, reinterpret_cast<const char *>(data), int(piece));
        }
        data += piece;
        length -= piece;
    }
}

void T31Endpoint::feedCommandLine(const std::string &raw)
{
    std::string command;
    for (char c : raw) {
        if (c >= 32 && c < 127)
            command += c;
    }
    if (!command.empty() && options_.faults->refuseCommand(name(), command)) {
        at_put_response_code(&t31_->at_state, AT_RESPONSE_CODE_ERROR);
        return;
    }
    t31_at_rx(t31_, raw.data(), int(raw.size()));
}

void T31Endpoint::noteCommandBytes(const uint8_t *data, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        const char c = char(data[i]);
        if (c == '\r') {
            if (options_.showDialogue && !commandLine_.empty())
                say("%s <- %s", name().c_str(), commandLine_.c_str());
            if (options_.faults && options_.faults->hasBitErrors())
                notePageCommand(commandLine_);
            commandLine_.clear();
        } else if (c >= 32 && c < 127 && commandLine_.size() < 200) {
            commandLine_ += c;
        }
    }
}

void T31Endpoint::notePageCommand(const std::string &command)
{
    // Page data follows the command that starts a high-speed modem (+FTM, +FRM) when the frames
    // on the line announced a page, after CONNECT.
    std::string head = command.substr(0, 6);
    for (char &c : head)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    const bool page = (head == "AT+FTM" || head == "AT+FRM") && options_.faults->pageDataNext();
    if (page) {
        options_.faults->startPageData();
        sentPage_ = StuffedPageData();
        receivedPage_ = StuffedPageData();
    }
    receivedPageState_ =
            page && head == "AT+FRM" ? ReceivedPage::AwaitingConnect : ReceivedPage::None;
    receivedText_.clear();
}

void T31Endpoint::noteModemOutput(const uint8_t *data, size_t length)
{
    if (options_.showFrames && length >= 5 && data[0] == 0xFF && data[length - 2] == kDle
        && data[length - 1] == kEtx) {
        std::vector<uint8_t> frame;
        for (size_t i = 0; i + 2 < length; ++i) {
            if (data[i] == kDle && i + 3 < length && data[i + 1] == kDle)
                ++i;
            frame.push_back(data[i]);
        }
        say("%s -> frame %s", name().c_str(), describeFrame(frame.data(), frame.size()).c_str());
        return;
    }
    // Result codes arrive in pieces (CR LF, the text, CR LF); binary data is not shown.
    if (!options_.showDialogue)
        return;
    const bool text = std::all_of(data, data + length, [](uint8_t c) {
        return (c >= 32 && c < 127) || c == '\r' || c == '\n';
    });
    if (!text) {
        responseLine_.clear();
        return;
    }
    for (size_t i = 0; i < length; ++i) {
        if (data[i] == '\r' || data[i] == '\n') {
            if (!responseLine_.empty())
                say("%s -> %s", name().c_str(), responseLine_.c_str());
            responseLine_.clear();
        } else if (responseLine_.size() < 200) {
            responseLine_ += char(data[i]);
        }
    }
}

int T31Endpoint::toProgram(at_state_s *, void *user, const uint8_t *buf, size_t len)
{
    auto *self = static_cast<T31Endpoint *>(user);
    self->noteModemOutput(buf, len);
    if (self->receivedPageState_ == ReceivedPage::None)
        self->port_.write(buf, len);
    else
        self->deliver(buf, len);
    return int(len);
}

// Output to the program while it receives a page: the result codes pass as they are, the page
// data between CONNECT and DLE ETX gets the line's bit errors.
void T31Endpoint::deliver(const uint8_t *data, size_t length)
{
    size_t at = 0;
    while (at < length && receivedPageState_ == ReceivedPage::AwaitingConnect) {
        const char c = char(data[at++]);
        if (c != '\r' && c != '\n') {
            receivedText_ += c;
            continue;
        }
        if (receivedText_ == "CONNECT" && c == '\n')
            receivedPageState_ = ReceivedPage::Data;
        else if (!receivedText_.empty() && receivedText_ != "CONNECT")
            receivedPageState_ = ReceivedPage::None; // NO CARRIER, +FCERROR, ERROR: no page
        if (c == '\n' || receivedPageState_ == ReceivedPage::None)
            receivedText_.clear();
    }
    port_.write(data, at);
    if (at == length)
        return;
    if (receivedPageState_ == ReceivedPage::None) {
        port_.write(data + at, length - at);
        return;
    }
    bool ended = false;
    const std::vector<uint8_t> passed =
            receivedPage_.pass(data + at, length - at, *options_.faults, name(), ended);
    port_.write(passed.data(), passed.size());
    if (ended)
        receivedPageState_ = ReceivedPage::None;
}

int T31Endpoint::modemControl(t31_state_s *, void *user, int op, const char *num)
{
    // Runs inside t31: only record requests here, never call t31_call_event().
    auto *self = static_cast<T31Endpoint *>(user);
    switch (op) {
    case AT_MODEM_CONTROL_CALL:
        self->inCall_ = true;
        self->line_->dial(*self, num ? num : "");
        break;
    case AT_MODEM_CONTROL_ANSWER:
        self->inCall_ = true;
        self->line_->answer(*self);
        break;
    case AT_MODEM_CONTROL_HANGUP:
        if (self->inCall_) {
            self->inCall_ = false;
            self->line_->hangUp(*self);
        }
        break;
    case AT_MODEM_CONTROL_CTS:
        self->ctsOff_ = num == nullptr;
        break;
    default:
        break;
    }
    return 0;
}

void T31Endpoint::transmit(int16_t *amp, int samples)
{
    const int made = std::max(0, t31_tx(t31_, amp, samples));
    std::fill(amp + made, amp + samples, int16_t(0));
}

void T31Endpoint::receive(int16_t *amp, int samples)
{
    if (frameTap_)
        frameTap_->attach(t31_->audio.modems.hdlc_rx);
    t31_rx(t31_, amp, samples);
}

void T31Endpoint::ring()
{
    callEvents_.push_back(AT_CALL_EVENT_ALERTING);
}

void T31Endpoint::callConnected(bool weCalled)
{
    if (options_.faults)
        options_.faults->newCall();
    callEvents_.push_back(weCalled ? AT_CALL_EVENT_CONNECTED : AT_CALL_EVENT_ANSWERED);
}

void T31Endpoint::callEnded(bool farEndHungUp)
{
    if (!farEndHungUp)
        return; // we hung up ourselves: the modem is on hook already
    inCall_ = false;
    callEvents_.push_back(AT_CALL_EVENT_HANGUP);
}

void T31Endpoint::callFailed(CallFailure failure)
{
    inCall_ = false;
    switch (failure) {
    case CallFailure::Busy:
        callEvents_.push_back(AT_CALL_EVENT_BUSY);
        break;
    case CallFailure::NoAnswer:
        callEvents_.push_back(AT_CALL_EVENT_NO_ANSWER);
        break;
    case CallFailure::NoCarrier:
        callEvents_.push_back(kNoCarrierEvent);
        break;
    }
}

void T31Endpoint::tick()
{
    while (!callEvents_.empty()) {
        const int event = callEvents_.front();
        callEvents_.pop_front();
        if (event == kNoCarrierEvent) {
            at_set_at_rx_mode(&t31_->at_state, AT_MODE_ONHOOK_COMMAND);
            at_put_response_code(&t31_->at_state, AT_RESPONSE_CODE_NO_CARRIER);
        } else {
            t31_call_event(t31_, event);
        }
    }
    port_.flushOutput();
}

} // namespace vmodem
