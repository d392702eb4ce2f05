#include "engine/monitor.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

#include "engine/collector.h"
#include "engine/perfdata/counter_source.h"
#include "engine/standard_counter_set.h"
#include "engine/windrose_data.h"
#include "profile/log_writer.h"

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

}  // namespace

MonitorSettings DefaultMonitorSettings() {
    MonitorSettings s;
    const ScreenSize screen = PrimaryScreenSize();
    s.WndRight = screen.width / 5 * 2 + 12;
    s.WndBottom = screen.height / 5 * 2 + 9;
    return s;
}

Monitor::Monitor(bool interactive)
    : Windrose(32, 4),
      interactive_(interactive),
      settings_(DefaultMonitorSettings()),
      log_(std::make_unique<LogWriter>(*this)) {
    RefreshStandardPaths(GetCounterSource());
}

Monitor::~Monitor() {
    // Normally the collector was stopped before; if its stop timed out, wait for the thread here.
    Collector::Release(*this);
    RemoveAllAxes();
    CloseLog();
}

void Monitor::FreeAxisExtra(AxisExtra extra) { delete static_cast<std::string*>(extra); }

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
    RemoveAllLines();
    AddLine("Max Values", "");
    AddLine("Historical Values", "");
    AddLine("Current Values", "");
    BuildStandardCounterSet(true, 0, *this);
    ApplyAppearance();
    SetModified(false);
}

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
        settings_ = DefaultMonitorSettings();
    }
    ResetDisplaySettings();
    ApplyAppearance();
}

MonitorSettings Monitor::GetMonitorSettings() const {
    MonitorLock lock(*this);
    return settings_;
}

void Monitor::SetMonitorSettings(const MonitorSettings& next) {
    MonitorLock lock(*this);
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
    // Everything is stored before the log is reopened, so the reopened log obeys the new size limit.
    settings_ = merged;
    if (logChanged) {
        d.modified = true;
        log_->OpenLog(false);
        log_->StartRunSection();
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
    if (notifier == nullptr) return;
    // Never shown under the lock, even when the caller holds it (the log writer does): the notifier
    // may wait for the GUI thread, which may be waiting for the lock.
    Data().lock.RunUnlocked([notifier, messageId, text] { notifier->ShowMessage(messageId, text); });
}

void Monitor::SetCounterSource(perf::CounterSource* source) {
    MonitorLock lock(*this);
    source_ = source;
}

perf::CounterSource& Monitor::GetCounterSource() const {
    MonitorLock lock(*this);
    return source_ != nullptr ? *source_ : perf::DefaultCounterSource();
}

// ---- Run storage ----

void Monitor::BeginRun() {
    MonitorLock lock(*this);
    const auto n = static_cast<std::size_t>(GetAxisCount());
    try {
        history_.assign(n * kHistoryRingSize, 0.0);
        maxima_.assign(n, 0.0);
        current_.assign(n, 0.0);
    } catch (const std::bad_alloc&) {
        history_.clear();
        maxima_.clear();
        current_.clear();
        return;
    }
    ringPosition_ = 0;
    sampleCount_ = 0;
    running_ = true;
    log_->BeginRun(static_cast<int>(n));
    log_->StartRunSection();
}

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
        double* ring = &history_[static_cast<std::size_t>(axis) * kHistoryRingSize];
        const int position = std::clamp(ringPosition_, 0, kHistoryRingSize - 1);
        current_[static_cast<std::size_t>(axis)] = value;
        ring[position] = value;
        int n = settings_.History;
        if (sampleCount_ < settings_.History) n = sampleCount_ + 1;
        n = std::clamp(n, 1, kHistoryRingSize);
        double sum = 0.0;
        for (int i = 0; i < n; ++i) sum += ring[i];
        average = sum / n;
        double& max = maxima_[static_cast<std::size_t>(axis)];
        if (value > max) max = value;
        maximum = max;
    }
    SetCellValue(axis, maximum, kLineMax);
    SetCellValue(axis, average, kLineAverage);
    SetCellValue(axis, value, kLineCurrent);
}

void Monitor::MarkFailed(int axis) {
    MonitorLock lock(*this);
    if (running_ && axis >= 0 && axis < static_cast<int>(current_.size())) {
        current_[static_cast<std::size_t>(axis)] = -1.0;
    }
    for (int line = 0; line < kMonitorLines; ++line) {
        SetCellValue(axis, 0.0, line);
        SetCellState(axis, CellState::Failed, line);
    }
}

void Monitor::CompleteSample() {
    MonitorLock lock(*this);
    if (!running_) return;
    ++ringPosition_;
    if (sampleCount_ < INT_MAX) ++sampleCount_;
    if (ringPosition_ >= settings_.History) ringPosition_ = 0;
    log_->WriteLogRow(current_);
}

void Monitor::EndRun() {
    MonitorLock lock(*this);
    const int n = GetAxisCount();
    for (int i = 0; i < n; ++i) MarkFailed(i);
    history_.clear();
    history_.shrink_to_fit();
    maxima_.clear();
    current_.clear();
    running_ = false;
    log_->EndRun();
}

void Monitor::ResetMaxima() {
    MonitorLock lock(*this);
    if (!running_) return;
    const int n = std::min(GetAxisCount(), static_cast<int>(maxima_.size()));
    for (int i = 0; i < n; ++i) {
        CellState state = CellState::Normal;
        GetCellState(i, kLineMax, &state);
        SetCellValue(i, current_[static_cast<std::size_t>(i)], kLineMax);
        SetCellState(i, state, kLineMax);
    }
    std::fill(maxima_.begin(), maxima_.end(), 0.0);
}

bool Monitor::IsRunning() const {
    MonitorLock lock(*this);
    return running_;
}

// ---- Log, forwarded under the lock ----

bool Monitor::SetLogProfile(const std::string& profilePath, bool startRun) {
    MonitorLock lock(*this);
    return log_->SetLogProfile(profilePath, startRun);
}

bool Monitor::OpenLog(bool forceRotate) {
    MonitorLock lock(*this);
    return log_->OpenLog(forceRotate);
}

bool Monitor::StartRunSection() {
    MonitorLock lock(*this);
    return log_->StartRunSection();
}

bool Monitor::CleanLog() {
    MonitorLock lock(*this);
    return log_->CleanLog();
}

std::string Monitor::GetLogPath() const {
    MonitorLock lock(*this);
    return log_->GetLogPath();
}

void Monitor::CloseLog() {
    MonitorLock lock(*this);
    log_->CloseLog();
}

LogWriter& Monitor::GetLogWriter() const { return *log_; }

}  // namespace vantrel
