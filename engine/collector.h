#pragma once
// The collector thread: one per process. It opens a query on the monitor's counter source, adds one
// counter per axis, and collects at start + k x Interval (or at once when an update is requested, which
// starts the schedule afresh), stores the values into the Monitor, hands the sample to the monitor's
// sinks and asks the host window to repaint. Between samples it sleeps until the next one is due or a
// stop, an update or a changed interval wakes it. The clock it paces itself with and the way its thread
// is made are the monitor's (MonitorOptions). One process-wide control block with its own lock decides
// who runs; its lock is always taken before the Monitor's lock, never the other way round.
// Monitor::StartCollector, StopCollector and RequestUpdate forward here; none of them may be called
// while holding the Monitor's lock.
#include <cstdint>

#include "engine/host.h"

namespace vantrel {

class Monitor;

inline constexpr std::uint32_t kCollectorPassMs = 100;  // from the priming collection to the first values
inline constexpr std::uint32_t kStopTimeoutMs = 5000;   // how long a stop waits at most

class Collector {
public:
    // False while a collector runs anywhere in the process, or when the thread cannot be made.
    static bool Start(Monitor& monitor, HostWindowPtr window, bool repaintAtStart);
    // False when a stop is already pending, when the thread has not begun yet, or when it did not
    // end within kStopTimeoutMs (it then ends by itself at its next pass). True when nothing runs.
    static bool Stop(Monitor& monitor);
    static void RequestUpdate();
    // The monitor's Interval changed: the thread plans its next sample again. Not under the Monitor lock.
    static void IntervalChanged();

    // For the Monitor's destructor: asks a collector that samples this monitor to stop and waits for
    // its thread without limit, so the thread never outlives the monitor.
    static void Release(Monitor& monitor);

    // A thread exists for the current run.
    static bool IsRunning();

private:
    static void Run();
};

}  // namespace vantrel
