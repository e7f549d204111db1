#include "faxengine/faxticks.h"

#include <chrono>
#include <thread>

namespace FaxTicks {

std::int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::int32_t Now()
{
    return static_cast<std::int32_t>((NowMs() / TickMs) % TickWrap);
}

void EventTimer::arm(std::int32_t ticks, std::int32_t now)
{
    start = now;
    expiry = static_cast<std::int32_t>((std::int64_t(now) + ticks) % TickWrap);
}

bool EventTimer::expired(std::int32_t now) const
{
    // The timer has run out when more ticks have passed since the start than the timer spans.
    return Elapsed(start, now) > Elapsed(start, expiry);
}

void DelayMs(int ms)
{
    // The pauses are short and the engine runs in its own thread, so sleeping is as exact as a
    // spin and costs no processor time.
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace FaxTicks
