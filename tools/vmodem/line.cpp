/*
 * Simulates a telephone exchange with two subscribers, driven entirely by tick(). Requests from
 * the endpoints wait in a queue; each tick first carries them out, then advances the call timers,
 * then moves one block of audio each way, and last gives the endpoints their own tick. state_
 * decides which timer runs and whether audio passes or silence replaces it. caller_ is set while a
 * call exists, and hungUp_ only while it clears.
 */
#include "line.h"

#include "console.h"

#include <algorithm>

namespace vmodem {

namespace {
int ticks(int ms)
{
    // At least one tick, so a short time does not become zero: 500 ms gives 25 ticks, 15 ms gives
    // 1.
    return std::max(1, ms / kTickMs);
}
} // namespace

Line::Line(Endpoint &a, Endpoint &b, Options options) : a_(a), b_(b), options_(options)
{
    // The endpoints keep a pointer to this line, so it must stay at its address for as long as
    // they use it.
    a_.attach(this);
    b_.attach(this);
}

void Line::dial(Endpoint &caller, const std::string &number)
{
    requests_.push_back({ Request::Dial, &caller, number });
}

void Line::answer(Endpoint &callee)
{
    requests_.push_back({ Request::Answer, &callee, {} });
}

void Line::hangUp(Endpoint &who)
{
    requests_.push_back({ Request::HangUp, &who, {} });
}

void Line::handle(const Pending &r)
{
    Endpoint &e = *r.endpoint;
    switch (r.request) {
    case Request::Dial:
        if (state_ != State::Idle) {
            // A real exchange gives a second caller the busy tone.
            say("line: %s dials %s while a call is in progress: busy", e.name().c_str(),
                r.number.c_str());
            // Only the second caller hears of this; the call in progress keeps its state.
            e.callFailed(CallFailure::Busy);
            return;
        }
        ++callsPlaced_;
        caller_ = &e;
        say("line: call %d: %s dials \"%s\"", callsPlaced_, e.name().c_str(), r.number.c_str());
        // With busyCalls 1 and unansweredCalls 2, call 1 is busy, calls 2 and 3 ring out, and call
        // 4 rings the other endpoint.
        if (callsPlaced_ <= options_.busyCalls) {
            say("line: the number is busy (busy call %d of %d)", callsPlaced_, options_.busyCalls);
            // RingingOut serves both kinds of failing call. The far endpoint is never rung, and
            // pendingFailure_ holds what the caller is told when the time is up.
            state_ = State::RingingOut;
            pendingFailure_ = CallFailure::Busy;
            ticksLeft_ = ticks(1000);
        } else if (callsPlaced_ <= options_.busyCalls + options_.unansweredCalls) {
            say("line: nobody answers this call (it will ring out after %d rings)",
                options_.maxRings);
            state_ = State::RingingOut;
            pendingFailure_ = CallFailure::NoAnswer;
            // With the defaults this is 200 ticks times 10 rings, or 40 seconds.
            ticksLeft_ = ticks(options_.ringIntervalMs) * options_.maxRings;
        } else {
            state_ = State::Ringing;
            ringsSent_ = 0;
            ticksToNextRing_ = ticks(500);
        }
        return;
    case Request::Answer:
        if (state_ != State::Ringing || &e == caller_) {
            // Off hook on a silent line: a real modem gives up with NO CARRIER.
            say("line: %s answers, but no call is ringing", e.name().c_str());
            // The caller of a call in progress gets no failure, since its call may still succeed.
            if (&e != caller_)
                e.callFailed(CallFailure::NoCarrier);
            return;
        }
        say("line: %s answers; the call is connected (one-way delay %d ms)", e.name().c_str(),
            options_.delayMs);
        state_ = State::Connected;
        // The delay is silence placed in the queues beforehand: 40 ms gives 40 * 8000 / 1000 = 320
        // samples. Each tick adds 160 and takes 160, so the length, and with it the delay, stays
        // constant. assign() also discards what an earlier call left behind.
        aToB_.assign(size_t(options_.delayMs) * kSampleRate / 1000, 0);
        bToA_.assign(aToB_.size(), 0);
        caller_->callConnected(true);
        e.callConnected(false);
        return;
    case Request::HangUp:
        switch (state_) {
        case State::Idle:
            return;
        case State::Ringing:
        case State::RingingOut:
            // Before the answer only the caller can end the call; a hang-up by the other side
            // changes nothing.
            if (&e == caller_) {
                say("line: %s hangs up before the call is answered", e.name().c_str());
                // In RingingOut the other side never heard a ring, so it has nothing to stop.
                if (state_ == State::Ringing)
                    other(e).ringingStopped();
                state_ = State::Idle;
                caller_ = nullptr;
            }
            return;
        case State::Connected:
            say("line: %s hangs up; the call clears in %d ms", e.name().c_str(),
                options_.clearingMs);
            state_ = State::Clearing;
            hungUp_ = &e;
            ticksLeft_ = ticks(options_.clearingMs);
            return;
        case State::Clearing:
            // A repeated hang-up by the same side is ignored.
            if (&e != hungUp_)
                endCall(); // both sides are gone
            return;
        }
    }
}

// Must run only in Clearing, where hungUp_ is set. The references are taken before the pointers
// are cleared, and the state is reset before the callbacks, so endpoints find the line idle.
void Line::endCall()
{
    Endpoint &first = *hungUp_;
    Endpoint &second = other(first);
    state_ = State::Idle;
    caller_ = nullptr;
    hungUp_ = nullptr;
    say("line: call cleared");
    first.callEnded(false);
    second.callEnded(true);
}

void Line::runCallTimers()
{
    switch (state_) {
    case State::Ringing:
        if (--ticksToNextRing_ > 0)
            return;
        // Tested before ringing, so a full interval passes after the last ring before the caller
        // gives up.
        if (ringsSent_ == options_.maxRings) {
            say("line: no answer after %d rings; %s gives up", ringsSent_, caller_->name().c_str());
            Endpoint &callee = other(*caller_);
            Endpoint &caller = *caller_;
            state_ = State::Idle;
            caller_ = nullptr;
            callee.ringingStopped();
            caller.callFailed(CallFailure::NoAnswer);
            return;
        }
        ++ringsSent_;
        say("line: RING %d to %s", ringsSent_, other(*caller_).name().c_str());
        other(*caller_).ring();
        ticksToNextRing_ = ticks(options_.ringIntervalMs);
        return;
    case State::RingingOut:
        if (--ticksLeft_ > 0)
            return;
        state_ = State::Idle;
        {
            Endpoint &caller = *caller_;
            caller_ = nullptr;
            caller.callFailed(pendingFailure_);
        }
        return;
    case State::Clearing:
        if (--ticksLeft_ <= 0)
            endCall();
        return;
    default:
        return;
    }
}

void Line::conveyAudio()
{
    int16_t fromA[kTickSamples];
    int16_t fromB[kTickSamples];
    int16_t toA[kTickSamples];
    int16_t toB[kTickSamples];
    // Both ends are asked for audio even without a call. It is then dropped, so nothing sent
    // before the connection arrives later.
    a_.transmit(fromA, kTickSamples);
    b_.transmit(fromB, kTickSamples);
    const bool flowing = state_ == State::Connected || state_ == State::Clearing;
    if (!flowing) {
        std::fill_n(toA, kTickSamples, 0);
        std::fill_n(toB, kTickSamples, 0);
    } else {
        // Whoever hung up sends nothing more down the line.
        if (hungUp_ == &a_)
            std::fill_n(fromA, kTickSamples, 0);
        if (hungUp_ == &b_)
            std::fill_n(fromB, kTickSamples, 0);
        // New samples go in before old ones come out; with a delay of 0 the queues are empty here,
        // and front() would have nothing to return.
        aToB_.insert(aToB_.end(), fromA, fromA + kTickSamples);
        bToA_.insert(bToA_.end(), fromB, fromB + kTickSamples);
        for (int i = 0; i < kTickSamples; ++i) {
            toB[i] = aToB_.front();
            aToB_.pop_front();
            toA[i] = bToA_.front();
            bToA_.pop_front();
        }
    }
    // Both ends hear the line every tick, silent or not: the modems' timers run on received audio.
    a_.receive(toA, kTickSamples);
    b_.receive(toB, kTickSamples);
}

void Line::tick()
{
    while (!requests_.empty()) {
        // Copied because pop_front() destroys the original. Requests added by callbacks during
        // handle() are taken in this same loop; those made later in the tick wait for the next
        // one.
        Pending request = requests_.front();
        requests_.pop_front();
        handle(request);
    }
    runCallTimers();
    conveyAudio();
    a_.tick();
    b_.tick();
}

} // namespace vmodem
