#pragma once
// The millisecond tick counter and the waits the collector thread paces itself with. Tests replace it
// with a clock they drive, so timing behaviour is checked exactly and without waiting.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace vantrel {

// Whether tick a comes before tick b, across a wrap of the counter.
inline bool TickBefore(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) < 0; }

class Clock {
public:
    // The step of the fallback WaitUntil, for clocks that can only sleep.
    static constexpr std::uint32_t kPollMs = 100;

    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start; wraps around like any 32-bit tick counter.
    virtual std::uint32_t TickMs() = 0;
    virtual void SleepMs(std::uint32_t ms) = 0;
    // Returns once woken() holds or the tick has reached due, whichever comes first. lock is held on
    // entry and on return and is released while waiting; whoever changes what woken reads does so
    // under lock and notifies cv. This one sleeps in steps of kPollMs, so a wake is seen within one
    // step; the steady clock waits on cv and sees it at once.
    virtual void WaitUntil(std::uint32_t due, std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                           const std::function<bool()>& woken);
    // A stop's wait for the collector thread's end, with the same contract; by default the same wait.
    // A test clock that moves time on whenever the collector waits tells the two apart.
    virtual void WaitForEnd(std::uint32_t due, std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                            const std::function<bool()>& ended) {
        WaitUntil(due, lock, cv, ended);
    }
};

// std::chrono::steady_clock, std::this_thread::sleep_for and condition_variable::wait_until.
Clock& SteadyClock();

}  // namespace vantrel
