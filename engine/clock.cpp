/*
 * Provides two waits for a due tick or a wake: the base class polls with sleeps, and the steady
 * clock blocks on the condition variable. Both judge due by a signed difference, so a wrap of the
 * tick does no harm.
 */
#include "engine/clock.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace vantrel {

void Clock::WaitUntil(std::uint32_t due, std::unique_lock<std::mutex>& lock, std::condition_variable&,
                      const std::function<bool()>& woken) {
    while (!woken()) {
        const std::uint32_t now = TickMs();
        if (!TickBefore(now, due)) return;
        lock.unlock();
        // The lock is free during the sleep so that others can change what woken reads. With 250
        // ms left, the steps are 100, 100 and 50.
        SleepMs(std::min(due - now, kPollMs));
        lock.lock();
    }
}

namespace {

class SteadyTickClock final : public Clock {
public:
    std::uint32_t TickMs() override { return static_cast<std::uint32_t>(NowMs().count()); }
    void SleepMs(std::uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    void WaitUntil(std::uint32_t due, std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                   const std::function<bool()>& woken) override {
        // The deadline is the millisecond the tick reaches due, on the clock the tick is read from.
        const std::chrono::milliseconds now = NowMs();
        // Across a wrap, a tick of 0xFFFFFFF0 and a due of 0x10 give 32 ms ahead.
        const auto ahead = static_cast<std::int32_t>(due - static_cast<std::uint32_t>(now.count()));
        if (ahead <= 0) return;
        cv.wait_until(lock, std::chrono::steady_clock::time_point(now + std::chrono::milliseconds(ahead)), woken);
    }

private:
    static std::chrono::milliseconds NowMs() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
};

}  // namespace

Clock& SteadyClock() {
    static SteadyTickClock clock;
    return clock;
}

}  // namespace vantrel
