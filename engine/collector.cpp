#include "engine/collector.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/clock.h"
#include "engine/messages.h"
#include "engine/monitor.h"
#include "engine/perfdata/counter_source.h"

namespace vantrel {

namespace {

// The one control block of the process. Its lock is taken before any Monitor lock.
struct ControlBlock {
    std::mutex lock;
    bool running = false;          // a thread exists for the current run
    bool starting = false;         // set by Start, cleared when the thread first takes the lock
    bool stopRequested = false;    // set by Stop, cleared by the thread as its last act
    bool repaintAtStart = false;
    bool updateRequested = false;  // taken by the thread when it wakes
    bool replanRequested = false;  // the interval changed: the next sample is due at another time
    Monitor* monitor = nullptr;
    std::uint64_t run = 0;          // counts the starts, so a stop waits for its own run's end only
    std::condition_variable wake;   // notified with any of the requests above
    std::condition_variable ended;  // notified when the thread clears running
};

ControlBlock& Control() {
    static ControlBlock block;
    return block;
}

Clock& ClockOf(const MonitorOptions& options) {
    return options.clock != nullptr ? *options.clock : SteadyClock();
}

bool Launch(const MonitorOptions& options, std::function<void()> body, std::thread* thread) {
    if (options.launchThread) return options.launchThread(std::move(body), thread);
    try {
        *thread = std::thread(std::move(body));
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// The first slot slot + k x period (k >= 1) still ahead of now: a sample that ended after its
// successor's slot does not make the next one late, nor two come at once.
std::uint32_t NextSlotAfter(std::uint32_t slot, std::uint32_t period, std::uint32_t now) {
    if (TickBefore(now, slot + period)) return slot + period;
    return slot + ((now - slot) / period + 1) * period;
}

}  // namespace

// The Monitor's thread handle is moved out under its lock and joined outside it, so a join never
// holds a lock the ending thread might still want.
namespace {
void JoinThread(std::thread& slot, const Monitor& monitor) {
    std::thread finished;
    monitor.Lock();
    finished = std::move(slot);
    monitor.Unlock();
    if (finished.joinable()) finished.join();
}
}  // namespace

bool Collector::Start(Monitor& monitor, HostWindowPtr window, bool repaintAtStart) {
    ControlBlock& c = Control();
    {
        std::lock_guard<std::mutex> g(c.lock);
        if (c.running) return false;
        c.monitor = &monitor;
        ++c.run;
        c.running = true;
        c.starting = true;
        c.stopRequested = false;
        // Requests made while nothing ran are for no run.
        c.updateRequested = false;
        c.replanRequested = false;
        c.repaintAtStart = repaintAtStart;
    }
    monitor.Lock();
    monitor.hostWindow_ = std::move(window);
    monitor.Unlock();
    // A thread of an earlier run that ended by itself (no query) has only its handle left.
    JoinThread(monitor.collectorThread_, monitor);

    // The thread is made and its handle stored in one step under the Monitor lock; the new thread
    // waits for that lock in BeginRun, so no one can see it running without a handle.
    monitor.Lock();
    std::thread thread;
    const bool launched = Launch(monitor.options_, &Collector::Run, &thread);
    if (launched) monitor.collectorThread_ = std::move(thread);
    monitor.Unlock();
    if (!launched) {
        // Back to idle, so that a later start or stop succeeds.
        std::lock_guard<std::mutex> g(c.lock);
        c.running = false;
        c.starting = false;
        c.stopRequested = false;
        c.monitor = nullptr;
    }
    return launched;
}

bool Collector::Stop(Monitor& monitor) {
    ControlBlock& c = Control();
    {
        std::unique_lock<std::mutex> g(c.lock);
        if (c.stopRequested || c.starting) return false;
        if (c.running) {
            c.stopRequested = true;
            c.wake.notify_all();
            // The thread's last act wakes this wait. Unsigned arithmetic: a wrap of the tick counter
            // during the wait costs nothing.
            Clock& clock = ClockOf(monitor.options_);
            const std::uint64_t run = c.run;
            clock.WaitForEnd(clock.TickMs() + kStopTimeoutMs, g, c.ended,
                             [&c, run] { return !c.running || c.run != run; });
            if (c.running && c.run == run) return false;
        }
    }
    // With nothing running this only collects the handle of a thread that ended by itself.
    JoinThread(monitor.collectorThread_, monitor);
    return true;
}

void Collector::RequestUpdate() {
    ControlBlock& c = Control();
    {
        std::lock_guard<std::mutex> g(c.lock);
        c.updateRequested = true;
    }
    c.wake.notify_all();
}

void Collector::IntervalChanged() {
    ControlBlock& c = Control();
    {
        std::lock_guard<std::mutex> g(c.lock);
        c.replanRequested = true;
    }
    c.wake.notify_all();
}

void Collector::Release(Monitor& monitor) {
    ControlBlock& c = Control();
    {
        std::lock_guard<std::mutex> g(c.lock);
        if (c.running && c.monitor == &monitor) c.stopRequested = true;
    }
    c.wake.notify_all();
    JoinThread(monitor.collectorThread_, monitor);
}

bool Collector::IsRunning() {
    ControlBlock& c = Control();
    std::lock_guard<std::mutex> g(c.lock);
    return c.running;
}

void Collector::Run() {
    ControlBlock& c = Control();
    Monitor* monitor = nullptr;
    bool stop = false;
    bool repaintAtStart = false;
    {
        std::lock_guard<std::mutex> g(c.lock);
        c.starting = false;
        monitor = c.monitor;
        stop = c.stopRequested;
        repaintAtStart = c.repaintAtStart;
        if (!stop) monitor->BeginRun();
    }

    perf::CounterSource& source = monitor->GetCounterSource();
    perf::QueryHandle query = 0;
    std::vector<perf::CounterHandle> counters;

    if (!stop) {
        HostWindowPtr window = monitor->GetHostWindow();
        counters.assign(static_cast<std::size_t>(monitor->GetAxisCount()), 0);
        if (repaintAtStart && window) window->RequestRepaint();

        bool queryOpen = source.OpenQuery(&query) == perf::kOk;
        if (!queryOpen) query = 0;
        if (!queryOpen && monitor->IsInteractive()) {
            monitor->Notify(kMsgCannotCreateQuery, MessageText(kMsgCannotCreateQuery));
        } else {
            // Without a query (a non-interactive monitor) every later call fails and every sample
            // marks all counters failed, which is what the screen saver and the service show.
            for (std::size_t i = 0; i < counters.size(); ++i) {
                std::string path;
                monitor->GetCounterPath(static_cast<int>(i), &path);
                source.AddCounter(query, path, &counters[i]);  // a bad path fails at every read
            }
            monitor->SetStatusText("");

            Clock& clock = ClockOf(monitor->options_);
            // Rate counters need two readings: the first collection only primes them, and the first
            // values follow one pass later.
            source.CollectQuery(query);
            std::uint32_t slot = clock.TickMs();  // when the last sample was due
            std::uint32_t due = slot + kCollectorPassMs;
            bool first = true;
            const auto periodMs = [monitor] {
                return static_cast<std::uint32_t>(std::max(monitor->GetInterval(), 1)) * 1000u;
            };
            for (;;) {
                bool update = false;
                bool replan = false;
                {
                    std::unique_lock<std::mutex> g(c.lock);
                    clock.WaitUntil(due, g, c.wake, [&c] {
                        return c.stopRequested || c.updateRequested || c.replanRequested;
                    });
                    if (c.stopRequested) break;
                    update = c.updateRequested;
                    replan = c.replanRequested;
                    c.updateRequested = false;
                    c.replanRequested = false;
                }
                const std::uint32_t now = clock.TickMs();
                if (update && !first) {
                    // An update starts the schedule afresh from now. Before the first values it
                    // changes nothing: they come one pass after the priming collection anyway, and
                    // sooner would give rates over next to no time.
                    slot = now;
                } else {
                    if (replan && !first) due = NextSlotAfter(slot, periodMs(), now);
                    if (TickBefore(now, due)) continue;  // woken only to plan again
                    // Woken late (the machine stalled): this sample takes the last slot passed, the
                    // ones missed before it are skipped rather than caught up in a burst.
                    const std::uint32_t period = periodMs();
                    slot = due + (now - due) / period * period;
                }
                first = false;
                source.CollectQuery(query);
                for (std::size_t i = 0; i < counters.size(); ++i) {
                    double value = 0.0;
                    if (source.ReadCounterValue(counters[i], &value) == perf::kOk) {
                        monitor->StoreSample(static_cast<int>(i), value);
                    } else {
                        monitor->MarkFailed(static_cast<int>(i));
                    }
                }
                monitor->CompleteSample();
                if (window) window->RequestRepaint();
                // Read after the repaint, so that a change made meanwhile applies to this wait.
                due = NextSlotAfter(slot, periodMs(), clock.TickMs());
            }
        }
    }

    monitor->EndRun();
    for (perf::CounterHandle counter : counters) {
        if (counter != 0) source.RemoveCounter(counter);
    }
    if (query != 0) source.CloseQuery(query);

    std::lock_guard<std::mutex> g(c.lock);
    c.running = false;
    c.starting = false;
    c.stopRequested = false;
    c.monitor = nullptr;
    c.ended.notify_all();
}

}  // namespace vantrel

// The Monitor's collector operations.
namespace vantrel {

bool Monitor::StartCollector(HostWindowPtr window, bool repaintAtStart) {
    return Collector::Start(*this, std::move(window), repaintAtStart);
}

bool Monitor::StopCollector() { return Collector::Stop(*this); }

void Monitor::RequestUpdate() { Collector::RequestUpdate(); }

}  // namespace vantrel
