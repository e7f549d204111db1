#pragma once

#include <cstdint>

// The engine's time base: ticks of 55 ms (18.2 per second), counted from a steady clock and
// wrapping at TickWrap so that time-outs keep working across the wrap.
namespace FaxTicks {

constexpr std::int32_t TickMs = 55;
constexpr std::int32_t TickWrap = 39045157;

// Milliseconds of a steady clock (never goes back when the wall clock is set).
std::int64_t NowMs();
// Current tick count, 0 .. TickWrap - 1.
std::int32_t Now();

constexpr std::int32_t FromSeconds(std::int32_t seconds)
{
    return seconds * 1675 / 92;
}
constexpr std::int32_t ToSeconds(std::int32_t ticks)
{
    return (ticks + 9) * 92 / 1675;
}
constexpr std::int64_t ToMs(std::int32_t ticks)
{
    return std::int64_t(ticks) * TickMs;
}

// Ticks elapsed from `from` to `to` on the wrapping counter.
constexpr std::int32_t Elapsed(std::int32_t from, std::int32_t to)
{
    return to >= from ? to - from : to + TickWrap - from;
}

// A pair (start tick, expiry tick).
struct EventTimer
{
    std::int32_t start = 0;
    std::int32_t expiry = 0;

    void arm(std::int32_t ticks, std::int32_t now = Now());
    // True once the current tick is past the expiry tick.
    bool expired(std::int32_t now = Now()) const;
};

// Busy-waits the given milliseconds (short pauses between modem commands).
void DelayMs(int ms);

} // namespace FaxTicks
