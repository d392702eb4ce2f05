/*
 * Turns the raw counter values of a run into three diagram lines per axis and into sample records
 * for the sinks. A run goes BeginRun, then for each sample StoreSample or MarkFailed per axis
 * followed by CompleteSample, and at last EndRun. Run storage and settings are guarded by the
 * Windrose lock, the sink list by sinkMutex_, and the order of sink calls by dispatchMutex_. Calls
 * to sinks, the log, the notifier and the collector work on copies made under the lock and start
 * after it is released. Dispatching may take the Monitor's lock itself, so it must not begin with
 * that lock held.
 */
#include "engine/monitor.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

#include "engine/collector.h"
#include "engine/perfdata/counter_source.h"
#include "engine/standard_counter_set.h"
#include "model/windrose_data.h"

namespace vantrel {

namespace {

// RAII over the Windrose's recursive lock, which also guards everything the Monitor adds.
class MonitorLock {
public:
    explicit MonitorLock(const Monitor& m) : m_(m) { m_.Lock(); }
    ~MonitorLock() { m_.Unlock(); }
    MonitorLock(const MonitorLock&) = delete;
    MonitorLock& operator=(const MonitorLock&) = delete;

private:
    const Monitor& m_;
};

constexpr int kMinInterval = 1;
constexpr int kMaxInterval = 120;
constexpr int kMinHistory = 2;
constexpr int kMaxHistory = kHistoryRingSize;
constexpr int kMonitorLines = 3;

int PenWidth(int bold) { return bold ? 2 : 1; }

// The values are matched to LogSettings by position, and all are ints, so a swapped pair would
// still compile.
LogSettings LogPart(const MonitorSettings& s) { return {s.LogMode, s.LogFormat, s.LogFileSize}; }

}  // namespace

MonitorSettings DefaultMonitorSettings() {
    MonitorSettings s;
    const ScreenSize screen = PrimaryScreenSize();
    // The integer division comes first: a width of 1024 gives 204 * 2 + 12 = 420, and a height of
    // 768 gives 153 * 2 + 9 = 315.
    s.WndRight = screen.width / 5 * 2 + 12;
    s.WndBottom = screen.height / 5 * 2 + 9;
    return s;
}

Monitor::Monitor(bool interactive, MonitorOptions options)
    : Windrose(32, 4),
      interactive_(interactive),
      settings_(DefaultMonitorSettings()),
      options_(std::move(options)),
      wallClock_([] { return std::chrono::system_clock::now(); }) {
    // GetCounterSource reads options_, which the initializer list has filled by now.
    RefreshStandardPaths(GetCounterSource());
}

Monitor::~Monitor() {
    // Normally the collector was stopped before; if its stop timed out, wait for the thread here.
    Collector::Release(*this);
    // A virtual call made from the base destructor would no longer reach Monitor's FreeAxisExtra,
    // so the axes go while this is still a whole Monitor.
    RemoveAllAxes();
    CloseLog();
}

void Monitor::FreeAxisExtra(AxisExtra extra) { delete static_cast<std::string*>(extra); }

// The path is copied to the heap and handed to the axis as its extra. Once AddAxis succeeds the
// axis owns it and FreeAxisExtra deletes it; if AddAxis fails, it is deleted here.
bool Monitor::AddCounterAxis(const std::string& label, bool inverse, double minValue, double maxValue,
                             double criticalValue, double multiplier, const std::string& path) {
    std::string* extra = nullptr;
    try {
        extra = new std::string(path);
    } catch (const std::bad_alloc&) {
        SetLastError(WindroseError::NoMemory);
        return false;
    }
    if (!AddAxis(label.c_str(), "", inverse, minValue, maxValue, criticalValue, multiplier, extra)) {
        delete extra;
        return false;
    }
    return true;
}

// The lock is held from the lookup until the copy is done, so the axis cannot lose its path string
// in between. An axis without an extra yields an empty path and still counts as success.
bool Monitor::GetCounterPath(int index, std::string* out) const {
    MonitorLock lock(*this);
    AxisExtra extra = nullptr;
    if (out == nullptr) {
        Data().lastError = WindroseError::NullArgument;
        return false;
    }
    if (!GetAxisExtra(index, &extra)) return false;
    *out = extra != nullptr ? *static_cast<const std::string*>(extra) : std::string();
    return true;
}

void Monitor::InitDiagram() {
    MonitorLock lock(*this);
    FontDesc font;
    font.height = 12;
    font.faceName = "MS Sans Serif";
    SetFont(&font);
    SetColors(16777215, 0);
    SetGridPen(PenStyle::Solid, 1, 8421504);
    SetAxesPen(PenStyle::Solid, 1, 8421504);
    SetCriticalPen(PenStyle::Solid, 1, 255);
    // The lines are added in the order that kLineMax (0), kLineAverage (1) and kLineCurrent (2)
    // expect; another order would send values to the wrong line.
    RemoveAllLines();
    AddLine("Max Values", "");
    AddLine("Historical Values", "");
    AddLine("Current Values", "");
    BuildStandardCounterSet(true, 0, *this);
    ApplyAppearance();
    // Comes last, so that setting up the diagram does not itself count as a change to the profile.
    SetModified(false);
}

// Works from one copy of the settings, so all lines, pens and colors come from the same state even
// if another thread stores new settings meanwhile.
bool Monitor::ApplyAppearance() {
    MonitorSettings s;
    {
        MonitorLock lock(*this);
        s = settings_;
    }
    SetLineColors(kLineMax, s.MaxColor, ColorNone);
    SetLineColors(kLineAverage, s.AvgColor, ColorNone);
    SetLineColors(kLineCurrent, s.CurColor, ColorNone);
    SetLineVisible(kLineMax, s.ShowMax != 0);
    SetLineVisible(kLineAverage, s.ShowAverage != 0);
    SetLineVisible(kLineCurrent, s.ShowCurrent != 0);
    SetGridPen(PenStyle::Solid, 1, s.LineColor);
    SetAxesPen(PenStyle::Solid, 1, s.LineColor);
    SetCriticalPen(PenStyle::Solid, PenWidth(s.BoldCrit), s.CritColor);
    SetColors(s.TextColor, s.BackColor);
    SetLinePen(kLineMax, PenStyle::Solid, PenWidth(s.BoldMax), s.MaxColor);
    SetLinePen(kLineAverage, PenStyle::Solid, PenWidth(s.BoldAvg), s.AvgColor);
    return SetLinePen(kLineCurrent, PenStyle::Solid, PenWidth(s.BoldCur), s.CurColor);
}

void Monitor::ResetSettings() {
    {
        MonitorLock lock(*this);
        // Remembered before the defaults overwrite it, since only a real change of History
        // restarts the averaging window.
        const int history = settings_.History;
        settings_ = DefaultMonitorSettings();
        if (settings_.History != history) {
            // As in StoreSettings: a new averaging window starts.
            ringPosition_ = 0;
            sampleCount_ = 0;
            FitHistory();
        }
    }
    if (auto log = Log()) log->ApplySettings(LockedLogState(), false);
    ResetDisplaySettings();
    ApplyAppearance();
}

MonitorSettings Monitor::GetMonitorSettings() const {
    MonitorLock lock(*this);
    return settings_;
}

void Monitor::SetMonitorSettings(const MonitorSettings& next) {
    LogState state;
    bool logChanged = false;
    bool intervalChanged = false;
    {
        MonitorLock lock(*this);
        const int before = settings_.Interval;
        logChanged = StoreSettings(next);
        intervalChanged = settings_.Interval != before;
        // Taken under the same lock as the store, so the log receives exactly the settings that
        // were just stored.
        state = CurrentLogState();
    }
    // Only a new mode or format reopens the log; a new file size is passed on without a reopen.
    if (auto log = Log()) log->ApplySettings(state, logChanged);
    // A sleeping collector would otherwise keep the old interval until its next sample.
    if (intervalChanged) Collector::IntervalChanged();
}

// Interval must lie in 1..120 and History in 2..120. A value outside keeps the old one while the
// rest is still stored: Interval 0 over a current 2 leaves 2. The caller holds the lock.
bool Monitor::StoreSettings(const MonitorSettings& next) {
    WindroseData& d = Data();
    MonitorSettings merged = next;
    if (next.Interval >= kMinInterval && next.Interval <= kMaxInterval) {
        if (next.Interval != settings_.Interval) d.modified = true;
    } else {
        merged.Interval = settings_.Interval;
    }
    if (next.History >= kMinHistory && next.History <= kMaxHistory) {
        if (next.History != settings_.History) {
            // A new averaging window starts; the ring keeps its contents.
            ringPosition_ = 0;
            sampleCount_ = 0;
            d.modified = true;
        }
    } else {
        merged.History = settings_.History;
    }
    if (next.LogFileSize != settings_.LogFileSize) d.modified = true;
    const bool logChanged = next.LogFormat != settings_.LogFormat || next.LogMode != settings_.LogMode;
    if (logChanged) d.modified = true;
    settings_ = merged;
    FitHistory();
    return logChanged;
}

// The ring holds History values per axis of the run, as many as the average reads. A new History
// starts a new window, so what the ring held is not needed; should the new ring not be had, the
// old one serves, averaging over at most its length.
void Monitor::FitHistory() {
    // current_ has one entry per axis counted at BeginRun, so axes added since do not enlarge the
    // ring. With 8 axes and History 30 the size is 240.
    const std::size_t size = current_.size() * static_cast<std::size_t>(settings_.History);
    if (!running_ || history_.size() == size) return;
    try {
        history_.assign(size, 0.0);
    } catch (const std::bad_alloc&) {
    }
}

int Monitor::GetInterval() const {
    MonitorLock lock(*this);
    return settings_.Interval;
}

void Monitor::SetStatusText(const std::string& text) {
    MonitorLock lock(*this);
    statusText_ = text;
}

std::string Monitor::GetStatusText() const {
    MonitorLock lock(*this);
    return statusText_;
}

HostWindowPtr Monitor::GetHostWindow() const {
    MonitorLock lock(*this);
    return hostWindow_;
}

bool Monitor::IsInteractive() const {
    MonitorLock lock(*this);
    return interactive_;
}

// The notifier is not owned: it must stay alive as long as this monitor may call Notify.
void Monitor::SetNotifier(Notifier* notifier) {
    MonitorLock lock(*this);
    notifier_ = notifier;
}

void Monitor::Notify(int messageId, const std::string& text) const {
    Notifier* notifier = nullptr;
    {
        MonitorLock lock(*this);
        if (!interactive_) return;
        notifier = notifier_;
    }
    if (notifier != nullptr) notifier->ShowMessage(messageId, text);
}

void Monitor::AddSink(std::shared_ptr<SampleSink> sink) {
    if (!sink) return;
    std::lock_guard lock(sinkMutex_);
    // Run 0 means told of none, so DispatchSample sends this sink BeginRun before its first
    // sample.
    sinks_.push_back({std::move(sink), 0});
}

// Takes only sinkMutex_, which is free during sink calls, so a sink may remove itself from within
// its own call without a deadlock.
void Monitor::RemoveSink(const std::shared_ptr<SampleSink>& sink) {
    std::lock_guard lock(sinkMutex_);
    std::erase_if(sinks_, [&sink](const SinkEntry& e) { return e.sink == sink; });
}

void Monitor::SetLog(std::shared_ptr<LogSink> log) {
    // The new log gets its settings before it joins the sink list, so no sample can reach it
    // without them.
    if (log) log->ApplySettings(LockedLogState(), false);
    std::lock_guard lock(sinkMutex_);
    if (log_) {
        std::erase_if(sinks_, [this](const SinkEntry& e) { return e.sink == log_; });
    }
    log_ = log;
    if (log_) sinks_.push_back({log_, 0});
}

// Returns a counted copy, so the log stays alive through the caller's call even if SetLog replaces
// it meanwhile.
std::shared_ptr<LogSink> Monitor::Log() const {
    std::lock_guard lock(sinkMutex_);
    return log_;
}

void Monitor::SetWallClock(WallClock clock) {
    MonitorLock lock(*this);
    wallClock_ = std::move(clock);
}

// Describes a run as it would start now. The caller holds the lock, as axes, settings and clock
// are read together; BeginRun fills in the run number afterwards.
RunRecord Monitor::CurrentRun() const {
    const WindroseData& d = Data();
    RunRecord run;
    run.started = wallClock_();
    run.interval = settings_.Interval;
    run.history = settings_.History;
    run.axes.reserve(static_cast<std::size_t>(d.axisCount));
    for (int i = 0; i < d.axisCount; ++i) {
        const AxisData& a = d.axes[static_cast<std::size_t>(i)];
        AxisHeading h;
        h.label = a.name.value_or(std::string());
        if (a.extra != nullptr) h.counterPath = *static_cast<const std::string*>(a.extra);
        h.minValue = a.minValue;
        h.maxValue = a.maxValue;
        h.criticalValue = a.criticalValue;
        h.multiplier = a.multiplier;
        h.inverse = a.inverse;
        run.axes.push_back(std::move(h));
    }
    return run;
}

LogState Monitor::CurrentLogState() const { return {LogPart(settings_), CurrentRun()}; }

LogState Monitor::LockedLogState() const {
    MonitorLock lock(*this);
    return CurrentLogState();
}

// Marks each sink with the run number and copies the list under sinkMutex_, then calls the sinks
// with only dispatchMutex_ held. That mutex is not recursive, so a sink must not start another
// dispatch from within its call.
void Monitor::DispatchBegin(const RunRecord& run) {
    std::lock_guard dispatch(dispatchMutex_);
    std::vector<std::shared_ptr<SampleSink>> told;
    {
        std::lock_guard lock(sinkMutex_);
        for (SinkEntry& e : sinks_) {
            e.runId = run.runId;
            told.push_back(e.sink);
        }
    }
    for (const auto& sink : told) sink->BeginRun(run);
}

void Monitor::DispatchSample(const SampleRecord& sample) {
    std::lock_guard dispatch(dispatchMutex_);
    std::vector<std::shared_ptr<SampleSink>> late;
    std::vector<std::shared_ptr<SampleSink>> all;
    {
        std::lock_guard lock(sinkMutex_);
        for (SinkEntry& e : sinks_) {
            // Finds sinks that joined after the run began. One added after sample 4 of run 2 still
            // has run 0, so it gets BeginRun for run 2 and then sample 5.
            if (e.runId != sample.runId) {
                e.runId = sample.runId;
                late.push_back(e.sink);
            }
            all.push_back(e.sink);
        }
    }
    if (!late.empty()) {
        RunRecord run;
        {
            // Taken here while dispatchMutex_ is held; a thread that dispatched with the Monitor's
            // lock held could deadlock against this.
            MonitorLock lock(*this);
            run = run_;
        }
        for (const auto& sink : late) sink->BeginRun(run);
    }
    for (const auto& sink : all) sink->WriteSample(sample);
}

void Monitor::DispatchEnd() {
    std::lock_guard dispatch(dispatchMutex_);
    std::vector<std::shared_ptr<SampleSink>> told;
    {
        std::lock_guard lock(sinkMutex_);
        for (SinkEntry& e : sinks_) {
            // A sink that was never told of a run gets no EndRun; the others go back to 0, so the
            // next run is announced to them again.
            if (e.runId == 0) continue;
            e.runId = 0;
            told.push_back(e.sink);
        }
    }
    for (const auto& sink : told) sink->EndRun();
}

perf::CounterSource& Monitor::GetCounterSource() const {
    return options_.counterSource != nullptr ? *options_.counterSource : perf::DefaultCounterSource();
}

// ---- Run storage ----

void Monitor::BeginRun() {
    // The sinks see a run end before the next one begins.
    if (IsRunning()) DispatchEnd();
    RunRecord run;
    {
        MonitorLock lock(*this);
        const auto n = static_cast<std::size_t>(GetAxisCount());
        // All storage is obtained before running_ is set and the counters are reset, so a shortage
        // of memory returns without announcing a run.
        try {
            history_.assign(n * static_cast<std::size_t>(settings_.History), 0.0);
            maxima_.assign(n, 0.0);
            current_.assign(n, 0.0);
            run_ = CurrentRun();
            sample_.axes.assign(n, AxisSample{});
        } catch (const std::bad_alloc&) {
            history_.clear();
            maxima_.clear();
            current_.clear();
            return;
        }
        ringPosition_ = 0;
        sampleCount_ = 0;
        running_ = true;
        // Counting up first makes the first run number 1 and keeps 0 free to mean no run.
        run_.runId = ++runCount_;
        sample_.runId = run_.runId;
        sample_.sampleNumber = 0;
        // An axis that gets no value before the first sample completes shows as 0.
        for (std::size_t i = 0; i < n; ++i) Scale(static_cast<int>(i), 0.0, &sample_.axes[i].current);
        run = run_;
    }
    DispatchBegin(run);
}

// A value that cannot be scaled leaves a default cell instead of whatever the record held before.
void Monitor::Scale(int axis, double rawValue, CellSample* out) const {
    if (!ScaleValue(axis, rawValue, out)) *out = CellSample{};
}

// Stores one raw value, derives the average and maximum from it, and fills both the sample record
// and the three diagram cells. The sinks see the record only at CompleteSample. An axis outside
// the run, for instance one added after BeginRun, is ignored.
void Monitor::StoreSample(int axis, double value) {
    double maximum = 0.0;
    double average = 0.0;
    {
        MonitorLock lock(*this);
        if (!running_ || axis < 0 || axis >= static_cast<int>(current_.size())) return;
        // A multiplier of 0 only comes from a hand-edited profile; the value cannot be scaled, and a
        // non-finite raw value cannot be shown or averaged: both count as a failed sample.
        const double multiplier = Data().axes[static_cast<std::size_t>(axis)].multiplier;
        if (multiplier == 0.0 || !std::isfinite(multiplier) || !std::isfinite(value)) {
            MarkFailed(axis);
            return;
        }
        // Taken from the ring itself and not from History, because FitHistory may have had to keep
        // the old ring. Two axes sharing 60 values have 30 each, and axis 1 starts at index 30.
        const std::size_t length = history_.size() / current_.size();
        double* ring = &history_[static_cast<std::size_t>(axis) * length];
        // If History outgrew a kept ring, ringPosition_ can pass the axis's share; the clamp keeps
        // the write out of the next axis's values.
        const int position = std::clamp(ringPosition_, 0, static_cast<int>(length) - 1);
        current_[static_cast<std::size_t>(axis)] = value;
        ring[position] = value;
        int n = settings_.History;
        // Until the window is full, only the slots filled so far count. With History 30 and 4
        // completed samples n is 5, covering slots 0 to 4; after values 10, 20, 30, 40 and 50 the
        // average is 150 / 5 = 30.
        if (sampleCount_ < settings_.History) n = sampleCount_ + 1;
        n = std::clamp(n, 1, static_cast<int>(length));
        double sum = 0.0;
        for (int i = 0; i < n; ++i) sum += ring[i];
        average = sum / n;
        double& max = maxima_[static_cast<std::size_t>(axis)];
        if (value > max) max = value;
        maximum = max;
        AxisSample& record = sample_.axes[static_cast<std::size_t>(axis)];
        record.raw = value;
        Scale(axis, value, &record.current);
        Scale(axis, average, &record.average);
        Scale(axis, maximum, &record.maximum);
    }
    SetCellValue(axis, maximum, kLineMax);
    SetCellValue(axis, average, kLineAverage);
    SetCellValue(axis, value, kLineCurrent);
}

// StoreSample calls this with the lock already held, which works because the lock is recursive.
// The cells are marked even when no run is active; the record is touched only during one.
void Monitor::MarkFailed(int axis) {
    MonitorLock lock(*this);
    if (running_ && axis >= 0 && axis < static_cast<int>(current_.size())) {
        current_[static_cast<std::size_t>(axis)] = -1.0;
        const CellSample failed{0.0, CellState::Failed};
        sample_.axes[static_cast<std::size_t>(axis)] = {std::numeric_limits<double>::quiet_NaN(), failed, failed, failed};
    }
    for (int line = 0; line < kMonitorLines; ++line) {
        SetCellValue(axis, 0.0, line);
        // Set after the value, so the cell ends as Failed whatever state SetCellValue leaves.
        SetCellState(axis, CellState::Failed, line);
    }
}

// Closes the sample once the axes have been stored: moves the ring on, stamps number and time, and
// sends a copy to the sinks. sample_ is not cleared, so an axis that is neither stored nor marked
// next time keeps its earlier values.
void Monitor::CompleteSample() {
    SampleRecord sample;
    {
        MonitorLock lock(*this);
        if (!running_) return;
        ++ringPosition_;
        // The counters stop at INT_MAX instead of overflowing; the average only needs to know
        // whether the window is full.
        if (sampleCount_ < INT_MAX) ++sampleCount_;
        // With History 3 the position runs 0, 1, 2, 0. Comparing with >= also catches a position
        // beyond the window.
        if (ringPosition_ >= settings_.History) ringPosition_ = 0;
        if (sample_.sampleNumber < INT_MAX) ++sample_.sampleNumber;
        sample_.time = wallClock_();
        sample = sample_;
    }
    // A slow sink (a log on a slow disk) holds up the next sample, never the painting.
    DispatchSample(sample);
}

void Monitor::EndRun() {
    bool ended = false;
    {
        MonitorLock lock(*this);
        const int n = GetAxisCount();
        // Must come before the storage is cleared, since MarkFailed writes to the record only
        // while current_ still has the axis.
        for (int i = 0; i < n; ++i) MarkFailed(i);
        history_.clear();
        history_.shrink_to_fit();
        maxima_.clear();
        current_.clear();
        // Remembers whether a run was active, so a repeated EndRun does not send the sinks a
        // second end.
        ended = running_;
        running_ = false;
    }
    if (ended) DispatchEnd();
}

void Monitor::ResetMaxima() {
    MonitorLock lock(*this);
    if (!running_) return;
    // Axes may have been added or removed since BeginRun, so the loop stays within both the
    // diagram and the run storage.
    const int n = std::min(GetAxisCount(), static_cast<int>(maxima_.size()));
    for (int i = 0; i < n; ++i) {
        CellState state = CellState::Normal;
        // The state is read before the value is written and put back afterwards, so a failed cell
        // stays failed after the reset.
        GetCellState(i, kLineMax, &state);
        SetCellValue(i, current_[static_cast<std::size_t>(i)], kLineMax);
        SetCellState(i, state, kLineMax);
    }
    // With the stored maxima at 0, the next value above 0 becomes the new maximum: after a peak of
    // 90, a value of 40 shows 40.
    std::fill(maxima_.begin(), maxima_.end(), 0.0);
}

bool Monitor::IsRunning() const {
    MonitorLock lock(*this);
    return running_;
}

// ---- Log, forwarded with the lock released ----

// Without a log, logging is off: each operation succeeds and there is no path.
bool Monitor::SetLogProfile(const std::string& profilePath, bool startRun) {
    auto log = Log();
    // LockedLogState releases the lock before it returns, so the log is called without it. Without
    // a log the right-hand side is not evaluated.
    return !log || log->SetLogProfile(profilePath, startRun, LockedLogState());
}

bool Monitor::OpenLog(bool forceRotate) {
    auto log = Log();
    return !log || log->OpenLog(forceRotate, LockedLogState());
}

bool Monitor::StartRunSection() {
    auto log = Log();
    return !log || log->StartRunSection(LockedLogState());
}

bool Monitor::CleanLog() {
    auto log = Log();
    return !log || log->CleanLog(LockedLogState());
}

std::string Monitor::GetLogPath() const {
    auto log = Log();
    return log ? log->GetLogPath() : std::string();
}

LogStatus Monitor::GetLogStatus() const {
    auto log = Log();
    return log ? log->GetLogStatus() : LogStatus{};
}

void Monitor::CloseLog() {
    // The log object stays attached; this only asks it to close its file.
    if (auto log = Log()) log->CloseLog();
}

}  // namespace vantrel
