// The simulated telephone line between two endpoints: call set-up (ringing, answer, busy, no
// answer), 8 kHz audio with a one-way delay while connected, and call clearing.
//
// Time is counted in ticks of 20 ms (160 samples). Endpoints ask for call control through
// dial/answer/hangUp; the line acts on those requests at its next tick, never from inside the
// caller's own stack, so that endpoints may make them from within spandsp callbacks.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace vmodem {

constexpr int kSampleRate = 8000;
constexpr int kTickMs = 20;
constexpr int kTickSamples = kSampleRate * kTickMs / 1000;

class Line;

enum class CallFailure { Busy, NoAnswer, NoCarrier };

class Endpoint
{
public:
    explicit Endpoint(std::string name) : name_(std::move(name)) { }
    virtual ~Endpoint() = default;
    const std::string &name() const { return name_; }
    void attach(Line *line) { line_ = line; }

    // Audio of the connected call. transmit() fills exactly `samples` samples.
    virtual void transmit(int16_t *amp, int samples) = 0;
    virtual void receive(int16_t *amp, int samples) = 0;

    // Call control from the line.
    virtual void ring() = 0; // one ring of an incoming call
    virtual void callConnected(bool weCalled) = 0; // audio flows from now on
    virtual void callEnded(bool farEndHungUp) = 0; // the call is over (far end or we hung up)
    virtual void callFailed(CallFailure failure) = 0; // our outgoing call got nowhere
    virtual void ringingStopped() { } // the caller gave up before we answered

    // Work that must not run inside spandsp callbacks; called once per tick.
    virtual void tick() { }

protected:
    Line *line_ = nullptr;

private:
    std::string name_;
};

class Line
{
public:
    struct Options
    {
        int delayMs = 40; // one-way delay; without it two T.31 modems miss each other's frames
        int ringIntervalMs = 4000; // from one RING to the next
        int maxRings = 10; // the caller gives up after this many rings
        int busyCalls = 0; // this many first calls find the line busy
        int unansweredCalls = 0; // the calls after those ring out unanswered
        int clearingMs = 1000; // audio still flows this long after one side hung up
    };

    Line(Endpoint &a, Endpoint &b, Options options);

    // Requests from the endpoints, acted on at the next tick.
    void dial(Endpoint &caller, const std::string &number);
    void answer(Endpoint &callee);
    void hangUp(Endpoint &who);

    void tick(); // 20 ms of line time
    bool isIdle() const { return state_ == State::Idle && requests_.empty(); }
    int callsPlaced() const { return callsPlaced_; }

private:
    enum class State { Idle, Ringing, RingingOut, Connected, Clearing };
    enum class Request { Dial, Answer, HangUp };
    struct Pending
    {
        Request request;
        Endpoint *endpoint;
        std::string number;
    };

    Endpoint &other(const Endpoint &e) { return &e == &a_ ? b_ : a_; }
    void handle(const Pending &request);
    void runCallTimers();
    void conveyAudio();
    void endCall();

    Endpoint &a_;
    Endpoint &b_;
    Options options_;
    State state_ = State::Idle;
    std::deque<Pending> requests_;

    Endpoint *caller_ = nullptr;
    Endpoint *hungUp_ = nullptr; // who hung up first while clearing
    int ticksToNextRing_ = 0;
    int ringsSent_ = 0;
    int ticksLeft_ = 0; // busy signal, ring-out or clearing time left
    int callsPlaced_ = 0;
    CallFailure pendingFailure_ = CallFailure::Busy;

    std::deque<int16_t> aToB_;
    std::deque<int16_t> bToA_;
};

} // namespace vmodem
