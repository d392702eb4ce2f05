#pragma once
// A monitoring profile in memory: a Windrose whose axes are performance counters (each axis's extra
// is its counter path), the 25 profile settings, the run storage that turns raw samples into the
// "Max Values", "Historical Values" and "Current Values" lines, the link to the collector thread and
// the log writer. The collector thread feeds it; the GUI or main thread reads and changes it.
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/host.h"
#include "engine/windrose.h"

namespace vantrel {

class LogWriter;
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

class Monitor : public Windrose {
public:
    explicit Monitor(bool interactive);
    ~Monitor() override;

    // Windrose hooks (bodies in profile/).
    bool WriteAxisExtra(ProfileWriter& file, AxisExtra extra) override;
    bool WriteSettings(ProfileWriter& file) override;
    bool WriteHeader(ProfileWriter& file) override;
    AxisExtra ReadAxisExtra(const std::string& key, const std::string* value) override;
    void ReadSetting(const std::string& key, const std::string* value) override;
    void FreeAxisExtra(AxisExtra extra) override;
    bool Load(const std::string& path) override;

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
    // Shows a message through the notifier when interactive; otherwise nothing. A caller that holds
    // the monitor's lock has the message shown right after its last Unlock, never under the lock.
    void Notify(int messageId, const std::string& text) const;

    // The counter source this monitor samples; the process default unless set.
    void SetCounterSource(perf::CounterSource* source);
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

    // Log (forwarded to the log writer, body in profile/).
    bool SetLogProfile(const std::string& profilePath, bool startRun);
    bool OpenLog(bool forceRotate);
    bool StartRunSection();
    bool CleanLog();
    std::string GetLogPath() const;
    void CloseLog();
    LogWriter& GetLogWriter() const;

    // Paints the diagram, or StatusText while it is set (body in diagram/).
    void Paint(Surface& surface, const Rect& rect);

private:
    friend class LogWriter;
    friend class Collector;

    HostWindowPtr hostWindow_;
    bool interactive_;
    MonitorSettings settings_;
    std::string statusText_;
    Notifier* notifier_ = nullptr;
    perf::CounterSource* source_ = nullptr;

    bool running_ = false;
    std::vector<double> history_;  // kHistoryRingSize per axis
    std::vector<double> maxima_;
    std::vector<double> current_;
    int ringPosition_ = 0;
    int sampleCount_ = 0;

    std::thread collectorThread_;
    std::unique_ptr<LogWriter> log_;
};

}  // namespace vantrel
