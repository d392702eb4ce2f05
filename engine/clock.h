#pragma once
// The millisecond tick counter and the sleep the collector thread paces itself with. Tests replace it
// with a clock they drive, so timing behaviour is checked exactly and without waiting.
#include <cstdint>

namespace vantrel {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start; wraps around like any 32-bit tick counter.
    virtual std::uint32_t TickMs() = 0;
    virtual void SleepMs(std::uint32_t ms) = 0;
};

// std::chrono::steady_clock and std::this_thread::sleep_for.
Clock& SteadyClock();

}  // namespace vantrel
