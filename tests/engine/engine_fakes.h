#pragma once
// Fakes for the two things the engine tests cannot control otherwise: counter values (a scripted
// counter source) and time (a clock that moves only when slept on). Plus a host window that
// records what the diagram held at every repaint.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/clock.h"
#include "engine/collector.h"
#include "engine/host.h"
#include "engine/monitor.h"
#include "engine/perfdata/counter_source.h"

namespace vantrel::testing {

// Guards against a hang only; no test depends on how long anything takes.
inline constexpr auto kHangGuard = std::chrono::seconds(60);

// The value a counter yields at the n-th collection (1-based) of its query; none: it fails then.
using CounterScript = std::function<std::optional<double>(int collection)>;

class ScriptedSource final : public perf::CounterSource {
public:
    ScriptedSource() {
        names_ = {{238, "Processor"},       {6, "% Processor Time"},
                  {4, "Memory"},            {1406, "% Committed Bytes In Use"},
                  {700, "Paging File"},     {702, "% Usage"},
                  {260, "Objects"},         {248, "Processes"},
                  {250, "Threads"},         {2, "System"},
                  {1350, "% Registry Quota In Use"}, {330, "Server"},
                  {314, "Server Sessions"}, {236, "LogicalDisk"},
                  {408, "% Free Space"},    {234, "PhysicalDisk"},
                  {200, "% Disk Time"},     {510, "Network Interface"},
                  {388, "Bytes Total/sec"}, {520, "Current Bandwidth"}};
    }

    void SetCounter(const std::string& path, CounterScript script) {
        std::lock_guard<std::mutex> g(lock_);
        scripts_[path] = std::move(script);
    }
    void SetInstances(const std::string& object, std::vector<perf::InstanceInfo> instances) {
        std::lock_guard<std::mutex> g(lock_);
        instances_[object] = std::move(instances);
    }
    void SetName(std::uint32_t index, std::string name) {
        std::lock_guard<std::mutex> g(lock_);
        names_[index] = std::move(name);
    }
    void FailOpenQuery(bool fail) {
        std::lock_guard<std::mutex> g(lock_);
        failOpen_ = fail;
    }
    void FailCollect(bool fail) {
        std::lock_guard<std::mutex> g(lock_);
        failCollect_ = fail;
    }
    // While held, every collection waits until Release (a counter read stuck on a slow machine).
    void HoldCollections() {
        std::lock_guard<std::mutex> g(lock_);
        hold_ = true;
    }
    void ReleaseCollections() {
        {
            std::lock_guard<std::mutex> g(lock_);
            hold_ = false;
        }
        cv_.notify_all();
    }
    bool WaitUntilCollectionHeld() {
        std::unique_lock<std::mutex> g(lock_);
        return cv_.wait_for(g, kHangGuard, [this] { return heldCollections_ > 0; });
    }

    int Collections() const {
        std::lock_guard<std::mutex> g(lock_);
        return collections_;
    }
    int OpenQueries() const {
        std::lock_guard<std::mutex> g(lock_);
        return openQueries_;
    }
    int OpenCounters() const {
        std::lock_guard<std::mutex> g(lock_);
        int open = 0;
        for (const Counter& c : counters_) open += c.removed ? 0 : 1;
        return open;
    }
    std::vector<std::string> AddedPaths() const {
        std::lock_guard<std::mutex> g(lock_);
        std::vector<std::string> paths;
        for (const Counter& c : counters_) paths.push_back(c.path);
        return paths;
    }

    perf::Status OpenQuery(perf::QueryHandle* query) override {
        std::lock_guard<std::mutex> g(lock_);
        if (failOpen_) return perf::kNoMachine;
        queries_.push_back(Query{});
        ++openQueries_;
        *query = queries_.size();
        return perf::kOk;
    }
    perf::Status AddCounter(perf::QueryHandle query, std::string_view path, perf::CounterHandle* counter) override {
        std::lock_guard<std::mutex> g(lock_);
        *counter = 0;
        if (!LiveQuery(query)) return perf::kInvalidHandle;
        counters_.push_back(Counter{query, std::string(path), false});
        *counter = counters_.size();
        return scripts_.count(std::string(path)) != 0 ? perf::kOk : perf::kNoObject;
    }
    perf::Status CollectQuery(perf::QueryHandle query) override {
        std::unique_lock<std::mutex> g(lock_);
        if (!LiveQuery(query)) return perf::kInvalidHandle;
        if (hold_) {
            ++heldCollections_;
            cv_.notify_all();
            cv_.wait(g, [this] { return !hold_; });
        }
        if (failCollect_) return perf::kNoData;
        ++collections_;
        ++queries_[query - 1].collections;
        return perf::kOk;
    }
    perf::Status ReadCounterValue(perf::CounterHandle counter, double* value) override {
        std::lock_guard<std::mutex> g(lock_);
        if (counter == 0 || counter > counters_.size() || counters_[counter - 1].removed) {
            return perf::kInvalidHandle;
        }
        const Counter& c = counters_[counter - 1];
        auto script = scripts_.find(c.path);
        if (script == scripts_.end()) return perf::kNoObject;
        const int n = queries_[c.query - 1].collections;
        if (n == 0) return perf::kNoData;
        std::optional<double> v = script->second(n);
        if (!v) return perf::kInvalidData;
        *value = *v;
        return perf::kOk;
    }
    perf::Status RemoveCounter(perf::CounterHandle counter) override {
        std::lock_guard<std::mutex> g(lock_);
        if (counter == 0 || counter > counters_.size() || counters_[counter - 1].removed) {
            return perf::kInvalidHandle;
        }
        counters_[counter - 1].removed = true;
        return perf::kOk;
    }
    perf::Status CloseQuery(perf::QueryHandle query) override {
        std::lock_guard<std::mutex> g(lock_);
        if (!LiveQuery(query)) return perf::kInvalidHandle;
        queries_[query - 1].closed = true;
        --openQueries_;
        for (Counter& c : counters_) {
            if (c.query == query) c.removed = true;
        }
        return perf::kOk;
    }
    perf::Status LookupNameByIndex(std::uint32_t index, std::string* name) override {
        std::lock_guard<std::mutex> g(lock_);
        auto it = names_.find(index);
        if (it == names_.end()) return perf::kNotFound;
        *name = it->second;
        return perf::kOk;
    }
    perf::Status ListInstances(std::string_view, std::string_view object,
                               std::vector<perf::InstanceInfo>* instances) override {
        std::lock_guard<std::mutex> g(lock_);
        auto it = instances_.find(std::string(object));
        if (it == instances_.end()) return perf::kNoObject;
        *instances = it->second;
        return perf::kOk;
    }
    perf::Status ListObjects(std::string_view, std::vector<perf::ObjectInfo>*) override { return perf::kNoObject; }
    perf::Status ListCounters(std::string_view, std::string_view, std::vector<perf::CounterInfo>*) override {
        return perf::kNoObject;
    }

private:
    struct Query {
        int collections = 0;
        bool closed = false;
    };
    struct Counter {
        perf::QueryHandle query;
        std::string path;
        bool removed;
    };
    bool LiveQuery(perf::QueryHandle q) const { return q != 0 && q <= queries_.size() && !queries_[q - 1].closed; }

    mutable std::mutex lock_;
    std::condition_variable cv_;
    std::map<std::uint32_t, std::string> names_;
    std::map<std::string, CounterScript> scripts_;
    std::map<std::string, std::vector<perf::InstanceInfo>> instances_;
    std::vector<Query> queries_;
    std::vector<Counter> counters_;
    bool failOpen_ = false;
    bool failCollect_ = false;
    bool hold_ = false;
    int heldCollections_ = 0;
    int collections_ = 0;
    int openQueries_ = 0;
};

// Time moves only by waiting: a collector's wait that nothing wakes moves the tick to its end at
// once, so samples fall exactly on their schedule however fast the machine runs the thread, and a
// wait that a request ends returns at the same tick. A collector's wait can be parked, to act while
// the thread is known to be between two samples.
//
// A stop's wait for the thread's end waits for real (bounded by the hang guard), so a stop never runs
// out of time just because the collector thread was not scheduled. A test whose collector is stuck on
// purpose lets the stop's time run out at once.
class SteppedClock final : public Clock {
public:
    explicit SteppedClock(std::uint32_t start = 0) : now_(start) {}

    std::uint32_t TickMs() override { return now_.load(); }
    void WaitUntil(std::uint32_t due, std::unique_lock<std::mutex>& held, std::condition_variable&,
                   const std::function<bool()>& woken) override {
        if (woken()) return;
        bool park = false;
        {
            std::lock_guard<std::mutex> g(lock_);
            park = parkNext_;
            parkNext_ = false;
        }
        if (park) {
            // Parked without the caller's lock, so that a stop can be requested meanwhile.
            held.unlock();
            {
                std::unique_lock<std::mutex> g(lock_);
                parked_ = true;
                cv_.notify_all();
                cv_.wait(g, [this] { return !parked_; });
            }
            held.lock();
            if (woken()) return;
        }
        if (TickBefore(now_.load(), due)) now_ = due;
        std::this_thread::yield();
    }
    // A stop waits for the thread as long as the hang guard allows, unless the test made the collector
    // stuck on purpose: then its time runs out at once.
    void WaitForEnd(std::uint32_t due, std::unique_lock<std::mutex>& held, std::condition_variable& cv,
                    const std::function<bool()>& ended) override {
        ++stopWaits_;
        if (!freePolls_.load()) cv.wait_for(held, kHangGuard, ended);
        if (!ended() && TickBefore(now_.load(), due)) now_ = due;
    }
    void SleepMs(std::uint32_t ms) override { now_ += ms; }

    // Time spent on the calling thread, as by a collection that takes long.
    void Advance(std::uint32_t ms) { now_ += ms; }
    // The collector's next wait waits until Unpark.
    void ParkNextPass() {
        std::lock_guard<std::mutex> g(lock_);
        parkNext_ = true;
    }
    bool WaitUntilParked() {
        std::unique_lock<std::mutex> g(lock_);
        return cv_.wait_for(g, kHangGuard, [this] { return parked_; });
    }
    void Unpark() {
        {
            std::lock_guard<std::mutex> g(lock_);
            parked_ = false;
        }
        cv_.notify_all();
    }
    // For a collector that is stuck on purpose: a stop no longer waits for it.
    void FreePolls() { freePolls_ = true; }
    // The waits of stops so far.
    int StopWaits() const { return stopWaits_.load(); }

private:
    std::atomic<std::uint32_t> now_;
    std::atomic<int> stopWaits_{0};
    std::atomic<bool> freePolls_{false};
    std::mutex lock_;
    std::condition_variable cv_;
    bool parkNext_ = false;
    bool parked_ = false;
};

struct CellSnapshot {
    double value = 0.0;
    CellState state = CellState::Normal;
};

// What the diagram held when a repaint was asked for.
struct Frame {
    std::uint32_t tick = 0;
    int collections = 0;
    std::vector<std::vector<CellSnapshot>> cells;  // [axis][line]
};

class RecordingWindow final : public HostWindow {
public:
    RecordingWindow(Monitor& monitor, SteppedClock& clock, ScriptedSource& source)
        : monitor_(monitor), clock_(clock), source_(source) {}

    void RequestRepaint() override {
        Frame frame;
        frame.tick = clock_.TickMs();
        frame.collections = source_.Collections();
        monitor_.Lock();
        for (int a = 0; a < monitor_.GetAxisCount(); ++a) {
            std::vector<CellSnapshot> lines;
            for (int l = 0; l < monitor_.GetLineCount(); ++l) {
                CellSnapshot cell;
                monitor_.GetCellValue(a, l, &cell.value);
                monitor_.GetCellState(a, l, &cell.state);
                lines.push_back(cell);
            }
            frame.cells.push_back(lines);
        }
        monitor_.Unlock();
        std::function<void(int)> hook;
        int index = 0;
        {
            std::lock_guard<std::mutex> g(lock_);
            frames_.push_back(frame);
            index = static_cast<int>(frames_.size());
            hook = onFrame_;
        }
        cv_.notify_all();
        if (hook) hook(index);
    }

    // Runs on the collector thread after the n-th frame (1-based) was recorded.
    void OnFrame(std::function<void(int)> hook) {
        std::lock_guard<std::mutex> g(lock_);
        onFrame_ = std::move(hook);
    }
    bool WaitForFrames(std::size_t n) {
        std::unique_lock<std::mutex> g(lock_);
        return cv_.wait_for(g, kHangGuard, [&] { return frames_.size() >= n; });
    }
    std::vector<Frame> Frames() const {
        std::lock_guard<std::mutex> g(lock_);
        return frames_;
    }

private:
    Monitor& monitor_;
    SteppedClock& clock_;
    ScriptedSource& source_;
    mutable std::mutex lock_;
    std::condition_variable cv_;
    std::vector<Frame> frames_;
    std::function<void(int)> onFrame_;
};

class RecordingNotifier final : public Notifier {
public:
    void ShowMessage(int messageId, const std::string& text) override {
        std::lock_guard<std::mutex> g(lock_);
        messages_.emplace_back(messageId, text);
    }
    std::vector<std::pair<int, std::string>> Messages() const {
        std::lock_guard<std::mutex> g(lock_);
        return messages_;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::pair<int, std::string>> messages_;
};

// Gives the three lines every monitor has, without the machine-dependent standard axes.
inline void AddMonitorLines(Monitor& m) {
    m.AddLine("Max Values", "");
    m.AddLine("Historical Values", "");
    m.AddLine("Current Values", "");
}

// Waits (bounded by the hang guard) until no collector thread exists.
inline bool WaitUntilCollectorIdle() {
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    while (Collector::IsRunning()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace vantrel::testing
