/*
 * Plays the far fax machine with spandsp's fax terminal, either sending one file or receiving into
 * a folder. call(), or ring() and the countdown in tick(), lead to callConnected(), which creates
 * the fax state; transmit() and receive() then carry the audio. spandsp's callbacks only print and
 * set members, and tick() acts on those by hanging up; callEnded() then reports the result and
 * frees the state. A completionCode_ below zero means that T.30 has not finished the call.
 */
#include "terminal_endpoint.h"

#include "console.h"
#include "t30_text.h"

#define SPANDSP_EXPOSE_INTERNAL_STRUCTURES
#include <spandsp.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <unistd.h>

namespace vmodem {

namespace {

// The thresholds sit a little below the nominal values: 7700 lines per metre counts as fine, 15400
// as superfine and 3850 as standard.
const char *resolutionName(int yPixelsPerMetre)
{
    if (yPixelsPerMetre >= 15000)
        return "superfine";
    if (yPixelsPerMetre >= 7000)
        return "fine";
    return "standard";
}

// What a user can do about the usual ways a call fails, beyond spandsp's own text.
const char *hintFor(int code)
{
    switch (code) {
    case T30_ERR_CALLDROPPED:
        return "the program hung up or closed the port before the fax was complete";
    case T30_ERR_T0_EXPIRED:
    case T30_ERR_T1_EXPIRED:
        return "the program never started the fax handshake (is it in fax Class 1 mode?)";
    case T30_ERR_CANNOT_TRAIN:
        return "the training check failed at every speed";
    case T30_ERR_INCOMPATIBLE:
        return "the two sides have no speed, width or resolution in common (see DIS/DCS above)";
    default:
        return nullptr;
    }
}

} // namespace

TerminalEndpoint::TerminalEndpoint(std::string name, Options options)
    : Endpoint(std::move(name)), options_(std::move(options))
{
    if (options_.faults)
        frameTap_ = std::make_unique<FrameTap>(*options_.faults, this->name());
}

TerminalEndpoint::~TerminalEndpoint()
{
    if (fax_)
        fax_free(fax_);
}

void TerminalEndpoint::call(const std::string &number)
{
    calling_ = true;
    line_->dial(*this, number);
}

void TerminalEndpoint::ring()
{
    if (fax_ || options_.receiveFolder.empty())
        return; // a sending machine does not take calls
    // Further rings must not restart the countdown. It lasts at least one tick, because tick()
    // counts down only from a positive value and a delay of 0 would never answer.
    if (!ringing_) {
        ringing_ = true;
        ticksToAnswer_ = std::max(1, options_.answerAfterMs / kTickMs);
    }
}

void TerminalEndpoint::ringingStopped()
{
    ringing_ = false;
    ticksToAnswer_ = -1;
}

std::string TerminalEndpoint::nextReceiveFile() const
{
    // Takes the lowest free number: with fax-001.tif and fax-003.tif present it returns
    // fax-002.tif. The file is not created here.
    for (int n = 1;; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "/fax-%03d.tif", n);
        std::string path = options_.receiveFolder + name;
        if (access(path.c_str(), F_OK) != 0)
            return path;
    }
}

void TerminalEndpoint::callConnected(bool weCalled)
{
    // One object serves call after call, so what the last one left behind is reset before spandsp
    // can invoke a callback. -1 marks a call without a result and a hang-up countdown not yet
    // started.
    ringing_ = false;
    calling_ = false;
    finished_ = false;
    completionCode_ = -1;
    pages_ = 0;
    ticksToDrop_ = -1;
    dropped_ = false;
    reportedStatus_ = T30_ERR_OK;
    fax_ = fax_init(nullptr, weCalled);
    if (!fax_)
        throw std::runtime_error("spandsp could not create a fax terminal");
    fax_set_transmit_on_idle(fax_, TRUE);
    t30_state_t *t30 = fax_get_t30_state(fax_);
    t30_set_tx_ident(t30, options_.stationId.c_str());
    t30_set_supported_modems(t30,
                             options_.supportedModems
                                     ? options_.supportedModems
                                     : T30_SUPPORT_V27TER | T30_SUPPORT_V29 | T30_SUPPORT_V17);
    t30_set_supported_compressions(t30,
                                   T30_SUPPORT_T4_1D_COMPRESSION | T30_SUPPORT_T4_2D_COMPRESSION);
    t30_set_ecm_capability(t30, options_.ecm);
    // The handlers get this as their user pointer, so the object must outlive fax_.
    t30_set_phase_b_handler(t30, phaseB, this);
    t30_set_phase_d_handler(t30, phaseD, this);
    t30_set_phase_e_handler(t30, phaseE, this);
    t30_set_real_time_frame_handler(t30, frameSeen, this);
    if (options_.spandspLogLevel) {
        for (logging_state_t *log : { fax_get_logging_state(fax_), t30_get_logging_state(t30) }) {
            span_log_set_level(
                    log, SPAN_LOG_SHOW_TAG | SPAN_LOG_SHOW_PROTOCOL | options_.spandspLogLevel);
            span_log_set_tag(log, name().c_str());
        }
    }
    // The receive folder alone decides the direction; sendFile counts only when it is empty. The
    // -1 arguments set no page limits.
    if (!options_.receiveFolder.empty()) {
        receiveFile_ = nextReceiveFile();
        t30_set_rx_file(t30, receiveFile_.c_str(), -1);
        say("%s: answering as \"%s\"; pages go to %s", name().c_str(), options_.stationId.c_str(),
            receiveFile_.c_str());
    } else {
        receiveFile_.clear();
        t30_set_tx_file(t30, options_.sendFile.c_str(), -1, -1);
        say("%s: connected as \"%s\"; sending %s", name().c_str(), options_.stationId.c_str(),
            options_.sendFile.c_str());
    }
}

void TerminalEndpoint::transmit(int16_t *amp, int samples)
{
    // The whole buffer is always filled: what spandsp does not produce becomes silence, as does
    // everything before a call and after a scripted hang-up.
    const int made = fax_ && !dropped_ ? std::max(0, fax_tx(fax_, amp, samples)) : 0;
    std::fill(amp + made, amp + samples, int16_t(0));
}

void TerminalEndpoint::receive(int16_t *amp, int samples)
{
    if (!fax_)
        return;
    // fax_ is new for each call while frameTap_ lives as long as the endpoint, so the tap is
    // attached to the current receiver before that sees the samples.
    if (frameTap_)
        frameTap_->attach(fax_->modems.hdlc_rx);
    fax_rx(fax_, amp, samples);
}

int TerminalEndpoint::phaseB(t30_state_s *, void *user, int result)
{
    auto *self = static_cast<TerminalEndpoint *>(user);
    say("%s: T.30 phase B (negotiation), after %s", self->name().c_str(),
        t30_frametype(uint8_t(result)));
    return T30_ERR_OK;
}

int TerminalEndpoint::phaseD(t30_state_s *s, void *user, int result)
{
    auto *self = static_cast<TerminalEndpoint *>(user);
    t30_stats_t stats;
    t30_get_transfer_statistics(s, &stats);
    const bool receiving = !self->options_.receiveFolder.empty();
    say("%s: T.30 phase D (post-page), %s: page %d %s, %dx%d pixels, %s, %d bps, %d bad rows",
        self->name().c_str(), t30_frametype(uint8_t(result)),
        receiving ? stats.pages_rx : stats.pages_tx, receiving ? "received" : "sent", stats.width,
        stats.length, resolutionName(stats.y_resolution), stats.bit_rate, stats.bad_rows);
    return T30_ERR_OK;
}

// Runs inside spandsp while fax_ is in use, so it must not free it. It records the outcome, and
// the next tick() sees finished_ and hangs up.
void TerminalEndpoint::phaseE(t30_state_s *s, void *user, int completionCode)
{
    auto *self = static_cast<TerminalEndpoint *>(user);
    t30_stats_t stats;
    t30_get_transfer_statistics(s, &stats);
    self->pages_ = self->options_.receiveFolder.empty() ? stats.pages_tx : stats.pages_rx;
    self->completionCode_ = completionCode;
    self->finished_ = true;
    say("%s: T.30 phase E (call end): %s", self->name().c_str(),
        t30_completion_code_to_str(completionCode));
}

void TerminalEndpoint::frameSeen(t30_state_s *s, void *user, int incoming, const uint8_t *msg,
                                 int len)
{
    auto *self = static_cast<TerminalEndpoint *>(user);
    say("%s %s %s", self->name().c_str(), incoming ? "<- got " : "-> sent",
        describeFrame(msg, size_t(std::max(0, len))).c_str());
    // CFR and MCF are followed by the next page's data: start the count to a scripted hang-up.
    const int fcf = len >= 3 ? msg[2] & 0xFE : 0;
    // A negative countdown means not started, so a call gets at most one scripted hang-up. With
    // dropInPage 2, a sender that gets its first MCF still reads pages_tx as 0; done becomes 1,
    // and 1 + 1 matches. For page 1 the CFR matches, with done at 0.
    if (self->options_.dropInPage > 0 && self->ticksToDrop_ < 0
        && (fcf == T30_CFR || fcf == T30_MCF)) {
        t30_stats_t stats;
        t30_get_transfer_statistics(s, &stats);
        const bool sending = self->options_.receiveFolder.empty();
        int done = sending ? stats.pages_tx : stats.pages_rx;
        // A sender counts its page once T.30 has taken the MCF, after this report of it.
        if (sending && incoming && fcf == T30_MCF)
            ++done;
        if (done + 1 == self->options_.dropInPage)
            self->ticksToDrop_ = 2000 / kTickMs;
    }
}

void TerminalEndpoint::tick()
{
    // Only changes of status are printed, and not after phase E, which prints the final result
    // itself.
    if (fax_ && completionCode_ < 0) {
        // T.30 notes a problem (an incompatible DIS, a failed training) long before the call
        // ends, often while it waits in silence: say so at once.
        t30_stats_t stats;
        t30_get_transfer_statistics(fax_get_t30_state(fax_), &stats);
        if (stats.current_status != reportedStatus_) {
            reportedStatus_ = stats.current_status;
            if (reportedStatus_ != T30_ERR_OK)
                say("%s: T.30 status: %s", name().c_str(),
                    t30_completion_code_to_str(reportedStatus_));
        }
    }
    // The hang-up comes about two seconds after the CFR or MCF, and is skipped if T.30 completes
    // first. dropped_ silences transmit() and later tells finishCall() the cause.
    if (fax_ && ticksToDrop_ > 0 && --ticksToDrop_ == 0 && completionCode_ < 0) {
        say("%s: hangs up in the middle of page %d, as the script says", name().c_str(),
            options_.dropInPage);
        dropped_ = true;
        line_->hangUp(*this);
    }
    if (ringing_ && ticksToAnswer_ > 0 && --ticksToAnswer_ == 0)
        line_->answer(*this);
    // finished_ is cleared first so that the line is asked to hang up once, not on each tick until
    // callEnded().
    if (finished_ && fax_) {
        finished_ = false;
        line_->hangUp(
                *this); // the fax state keeps running until the line clears, to send its last frame
    }
}

void TerminalEndpoint::callEnded(bool farEndHungUp)
{
    if (!fax_)
        return;
    // If phase E has already run, its result stands. Otherwise t30_terminate() makes phaseE() fill
    // completionCode_ and pages_, which finishCall() reports.
    if (completionCode_ < 0) {
        if (farEndHungUp)
            say("%s: the program's side hung up during the call", name().c_str());
        t30_terminate(fax_get_t30_state(fax_)); // reports phase E with the reason
    }
    finishCall();
}

void TerminalEndpoint::finishCall()
{
    // The report below needs only members that phaseE() filled, so the fax state can go first. A
    // null fax_ also lets ring() accept the next call.
    fax_free(fax_);
    fax_ = nullptr;
    finished_ = false;
    ++callsEnded_;
    const bool receiving = !options_.receiveFolder.empty();
    if (completionCode_ == T30_ERR_OK) {
        ++callsSucceeded_;
        if (receiving)
            say("%s: RESULT: fax received, %d page(s) in %s", name().c_str(), pages_,
                receiveFile_.c_str());
        else
            say("%s: RESULT: fax sent, %d page(s)", name().c_str(), pages_);
        return;
    }
    const int code = completionCode_ < 0 ? T30_ERR_CALLDROPPED : completionCode_;
    say("%s: RESULT: CALL FAILED: %s (T.30 code %d); %d page(s) got through", name().c_str(),
        t30_completion_code_to_str(code), code, pages_);
    // Tested before hintFor(), whose text for a dropped call puts the hang-up on the program.
    if (dropped_)
        say("%s: that is: this machine hung up, as --drop-in-page asked", name().c_str());
    else if (const char *hint = hintFor(code))
        say("%s: that is: %s", name().c_str(), hint);
    // The unlink() is part of the condition: a file without pages is removed, and the message
    // appears only if that worked. Once a page has arrived, the file stays although the call
    // failed.
    if (receiving && pages_ == 0 && unlink(receiveFile_.c_str()) == 0)
        say("%s: nothing was received; %s removed", name().c_str(), receiveFile_.c_str());
    else if (receiving && pages_ > 0)
        say("%s: the %d complete page(s) are kept in %s", name().c_str(), pages_,
            receiveFile_.c_str());
}

// A call that never connected has no fax state, so its result is counted and printed here instead
// of in finishCall().
void TerminalEndpoint::callFailed(CallFailure failure)
{
    calling_ = false;
    ++callsEnded_;
    say("%s: RESULT: CALL FAILED: %s", name().c_str(),
        failure == CallFailure::Busy ? "the line was busy" : "nobody answered");
}

} // namespace vmodem
