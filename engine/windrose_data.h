#pragma once
// The private record of a Windrose. Only the Windrose's own operations include this header: those in
// engine/ and the ones whose bodies live with their subsystem (Draw in diagram/, Save and Load in
// profile/). Every access happens with `lock` held.
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/windrose.h"

namespace vantrel {

struct AxisData {
    std::optional<std::string> name;         // unset only when a profile's axis block had no "Name"
    std::optional<std::string> description;  // likewise for "Desc"
    std::string composedLabel;               // written only by Draw, at most 55 characters
    double minValue = 0.0;
    double maxValue = 0.0;
    double criticalValue = 0.0;
    double multiplier = 1.0;
    bool inverse = false;
    AxisExtra extra = nullptr;
};

struct CellData {
    double value = 0.0;
    CellState state = CellState::Normal;
};

struct LineData {
    bool visible = true;
    std::string name;
    std::string description;
    std::optional<PenDesc> pen;
    std::vector<CellData> cells;  // axis capacity entries
    std::vector<Point> points;    // axis capacity + 1 entries, scratch for Draw
    Color textColor = ColorNone;
    Color backColor = ColorNone;
};

struct DisplaySettings {
    int gridStep = 20;
    int criticalBorder = 80;
    int showNames = 1;
    int showValues = 1;
    int showNumbers = 0;
    int labelTrunc = TruncFront;
};

struct DrawingTools {
    std::optional<PenDesc> axesPen;
    std::optional<PenDesc> gridPen;
    std::optional<PenDesc> criticalPen;
    std::optional<FontDesc> font;
    Color textColor = ColorNone;
    Color backColor = ColorNone;
};

struct DrawingState {
    Surface* surface = nullptr;
    Rect rect;
    int cx = 0;
    int cy = 0;
    int radius = 0;
};

// The instance lock: recursive, and aware of whether the calling thread holds it, so that work that
// must not run under it (showing a message, which may wait for the GUI thread while that thread
// waits for this lock) is put off until the calling thread's outermost release.
class InstanceLock {
public:
    void lock() {
        mutex_.lock();
        Entered();
    }
    bool try_lock() {
        if (!mutex_.try_lock()) return false;
        Entered();
        return true;
    }
    void unlock() {
        std::vector<std::function<void()>> after;
        if (--depth_ == 0) {
            owner_.store(std::thread::id(), std::memory_order_relaxed);
            after.swap(deferred_);
        }
        mutex_.unlock();
        for (std::function<void()>& work : after) work();
    }
    // Runs work at once when the calling thread does not hold the lock, else right after it
    // releases the lock for the last time.
    void RunUnlocked(std::function<void()> work) {
        // Only the holder stores its own id, and it clears it before releasing.
        if (owner_.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
            deferred_.push_back(std::move(work));
        } else {
            work();
        }
    }

private:
    void Entered() {
        if (depth_++ == 0) owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }

    std::recursive_mutex mutex_;
    int depth_ = 0;  // guarded by mutex_
    std::atomic<std::thread::id> owner_{};
    std::vector<std::function<void()>> deferred_;  // guarded by mutex_
};

struct WindroseData {
    WindroseError lastError = WindroseError::None;
    bool modified = false;
    std::vector<AxisData> axes;  // axisCapacity slots, allocated once
    int axisCount = 0;
    int axisCapacity = 32;
    std::vector<LineData> lines;  // lineCapacity slots, allocated once
    int lineCount = 0;
    int lineCapacity = 4;
    DisplaySettings display;
    DrawingTools tools;
    DrawingState drawing;
    mutable InstanceLock lock;
};

}  // namespace vantrel
