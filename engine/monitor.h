#pragma once
// A monitoring profile in memory: a Windrose whose axes are performance counters (each axis's extra
// is its counter path), the 25 profile settings, the run storage that turns raw samples into the
// "Max Values", "Historical Values" and "Current Values" lines, the link to the collector thread and
// its sinks (the log among them). The collector thread feeds it; the GUI or main thread reads and
// changes it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/host.h"
#include "engine/log_sink.h"
#include "engine/sample_record.h"
#include "model/windrose.h"

namespace vantrel {

class Clock;
namespace perf {
class CounterSource;
}

inline constexpr int kLineMax = 0;
inline constexpr int kLineAverage = 1;
inline constexpr int kLineCurrent = 2;
inline constexpr int kHistoryRingSize = 120;

struct MonitorSettings {
    int Interval = 2;
    int History = 30;
    int Caption = 1;
    int AlwaysOntop = 0;
    int ShowCurrent = 1;
    int ShowAverage = 1;
    int ShowMax = 0;
    int BoldCur = 0;
    int BoldAvg = 1;
    int BoldMax = 0;
    int BoldCrit = 0;
    int CurColor = 65535;
    int AvgColor = 52224;
    int MaxColor = 16777087;
    int BackColor = 0;
    int TextColor = 16777215;
    int LineColor = 8421504;
    int CritColor = 255;
    int WndLeft = 12;
    int WndTop = 9;
    int WndRight = 1024 / 5 * 2 + 12;
    int WndBottom = 768 / 5 * 2 + 9;
    int LogMode = 2;
    int LogFormat = 0;
    int LogFileSize = 16;
    bool operator==(const MonitorSettings&) const = default;
};

// The defaults, with the window rectangle taken from the primary screen's size now.
MonitorSettings DefaultMonitorSettings();

// Starts a thread that runs body and stores it in *thread; false when no thread could be made.
using ThreadLauncher = std::function<bool(std::function<void()> body, std::thread* thread)>;

// What a monitor samples from and how its collector runs. Each left empty is the real one; tests give
// their own where the real one cannot be controlled. Whatever is given must outlive the monitor.
struct MonitorOptions {
    perf::CounterSource* counterSource = nullptr;  // null: perf::DefaultCounterSource()
    Clock* clock = nullptr;                        // the collector's tick and waits; null: SteadyClock()
    ThreadLauncher launchThread{};                 // empty: a std::thread
};

class Monitor : public Windrose {
public:
    explicit Monitor(bool interactive, MonitorOptions options = {});
    ~Monitor() override;

    // Windrose file hooks (bodies in engine/monitor_profile.cpp).
    bool WriteAxisExtra(ProfileWriter& file, AxisExtra extra) override;
    bool WriteSettings(ProfileWriter& file) override;
    bool WriteHeader(ProfileWriter& file) override;
    AxisExtra ReadAxisExtra(const std::string& key, const std::string* value) override;
    void ReadSetting(const std::string& key, const std::string* value) override;
    // Whether key names one of the settings the profile file holds.
    static bool IsSettingKey(std::string_view key);
    void FreeAxisExtra(AxisExtra extra) override;

    // An axis with a private copy of its counter path as the extra.
    bool AddCounterAxis(const std::string& label, bool inverse, double minValue, double maxValue,
                        double criticalValue, double multiplier, const std::string& path);
    // The counter path of an axis (empty when it has none).
    bool GetCounterPath(int index, std::string* out) const;

    void InitDiagram();
    bool ApplyAppearance();
    void ResetSettings();

    MonitorSettings GetMonitorSettings() const;
    void SetMonitorSettings(const MonitorSettings& settings);
    int GetInterval() const;
    void SetStatusText(const std::string& text);
    std::string GetStatusText() const;
    HostWindowPtr GetHostWindow() const;
    bool IsInteractive() const;

    // Where an interactive monitor shows its messages; a non-interactive one never calls it.
    void SetNotifier(Notifier* notifier);
    // Shows a message through the notifier when interactive; otherwise nothing. Never called with
    // the monitor's lock held: the notifier may wait for the GUI thread, which may wait for the lock.
    void Notify(int messageId, const std::string& text) const;

    // Consumers of the completed samples. A sink added during a run is told the run before its first
    // sample. After RemoveSink returns the sink gets no new call, though one already under way may
    // still finish (the monitor keeps the sink alive for it).
    void AddSink(std::shared_ptr<SampleSink> sink);
    void RemoveSink(const std::shared_ptr<SampleSink>& sink);

    // The wall clock of the sample and run times (tests make it fixed).
    using WallClock = std::function<std::chrono::system_clock::time_point()>;
    void SetWallClock(WallClock clock);

    // The counter source this monitor samples: the one of its options, else the process default.
    perf::CounterSource& GetCounterSource() const;

    // Run storage (the collector thread).
    void BeginRun();
    void StoreSample(int axis, double value);
    void MarkFailed(int axis);
    void CompleteSample();
    void EndRun();
    void ResetMaxima();
    bool IsRunning() const;  // run storage exists

    // Collector (body in engine/collector.cpp).
    bool StartCollector(HostWindowPtr window, bool repaintAtStart);
    bool StopCollector();
    void RequestUpdate();

    // The log: a sink that also follows the profile and the log settings (profile/log_writer.h
    // makes the one the programs use). Without one, logging is off.
    void SetLog(std::shared_ptr<LogSink> log);

    // Log, forwarded to the log with the lock released.
    bool SetLogProfile(const std::string& profilePath, bool startRun);
    bool OpenLog(bool forceRotate);
    bool StartRunSection();
    bool CleanLog();
    std::string GetLogPath() const;
    // Where the log goes, or why it goes nowhere although logging is on.
    LogStatus GetLogStatus() const;
    void CloseLog();

private:
    friend class Collector;

    struct SinkEntry {
        std::shared_ptr<SampleSink> sink;
        std::uint64_t runId = 0;  // the run the sink was told of; 0 for none
    };

    // All three under the lock. StoreSettings returns whether the log mode or format changed.
    bool StoreSettings(const MonitorSettings& next);
    void FitHistory();  // under the lock
    LogState CurrentLogState() const;
    RunRecord CurrentRun() const;
    LogState LockedLogState() const;  // takes the lock itself
    std::shared_ptr<LogSink> Log() const;
    void Scale(int axis, double rawValue, CellSample* out) const;
    // Hands a record to every sink, with the lock released.
    void DispatchBegin(const RunRecord& run);
    void DispatchSample(const SampleRecord& sample);
    void DispatchEnd();

    HostWindowPtr hostWindow_;
    bool interactive_;
    MonitorSettings settings_;
    std::string statusText_;
    Notifier* notifier_ = nullptr;
    const MonitorOptions options_;

    bool running_ = false;
    std::vector<double> history_;  // History values per axis of the run
    std::vector<double> maxima_;
    std::vector<double> current_;
    int ringPosition_ = 0;
    int sampleCount_ = 0;

    // The record of the sample under way, and the run it belongs to.
    RunRecord run_;
    SampleRecord sample_;
    std::uint64_t runCount_ = 0;
    WallClock wallClock_;

    std::thread collectorThread_;

    mutable std::mutex sinkMutex_;  // guards log_ and sinks_; never held during a sink's call
    std::shared_ptr<LogSink> log_;
    std::vector<SinkEntry> sinks_;
    std::mutex dispatchMutex_;  // one dispatch at a time, so each sink sees its calls in order
};

}  // namespace vantrel
