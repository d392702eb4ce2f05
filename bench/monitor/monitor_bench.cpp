// The cost of logging one complete sample of 32 counters: CompleteSample builds the sample record
// and, with the monitor's lock released, hands it to the log writer, which looks at the log's end
// once and writes the row over the end marker (HTML) or appends it (CSV) in one write. LogMode 1, so
// every sample writes a row.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/monitor.h"
#include "profile/log_writer.h"

namespace {

constexpr int kAxes = 32;

class LoggingMonitor {
public:
    LoggingMonitor(int format, int fileSizeKb) : monitor_(false) {
        char pattern[] = "/tmp/vantrel-bench-log-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        folder_ = pattern;
        setenv("VANTREL_USER_REGISTRY", (folder_ + "/user-registry.ini").c_str(), 1);
        setenv("VANTREL_SYSTEM_REGISTRY", (folder_ + "/system-registry.ini").c_str(), 1);
        vantrel::AttachLogWriter(monitor_);
        monitor_.InitDiagram();
        monitor_.RemoveAllAxes();
        for (int i = 0; i < kAxes; ++i) {
            monitor_.AddCounterAxis("Counter " + std::to_string(i), i % 3 == 0, 0, 1000, 800, 1 + i % 4,
                                    "\\Object(" + std::to_string(i) + ")\\Value");
        }
        MonitorSettingsFor(format, fileSizeKb);
        monitor_.SetLogProfile(folder_ + "/bench.vtrl", false);
        monitor_.BeginRun();
    }
    ~LoggingMonitor() {
        monitor_.EndRun();
        monitor_.CloseLog();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // Values that change every sample, some crossing the critical value, one failing now and then.
    void Store(long sample) {
        for (int i = 0; i < kAxes; ++i) {
            if (i == 7 && sample % 5 == 0) {
                monitor_.MarkFailed(i);
            } else {
                monitor_.StoreSample(i, static_cast<double>((sample * 37 + i * 101) % 1000));
            }
        }
    }
    void Complete() { monitor_.CompleteSample(); }

private:
    void MonitorSettingsFor(int format, int fileSizeKb) {
        vantrel::MonitorSettings s = monitor_.GetMonitorSettings();
        s.LogMode = 1;
        s.LogFormat = format;
        s.LogFileSize = fileSizeKb;
        monitor_.SetMonitorSettings(s);
    }

    std::string folder_;
    vantrel::Monitor monitor_;
};

// Arguments: format (0 HTML, 1 CSV), LogFileSize in KB (10240 rarely rotates, 16 every few rows).
void BM_CompleteSampleWithLogRow(benchmark::State& state) {
    LoggingMonitor m(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    long sample = 0;
    for (auto _ : state) {
        state.PauseTiming();
        m.Store(++sample);
        state.ResumeTiming();
        m.Complete();
    }
    state.SetLabel(state.range(0) == 0 ? "HTML" : "CSV");
}
BENCHMARK(BM_CompleteSampleWithLogRow)
    ->ArgNames({"csv", "limitKB"})
    ->Args({0, 10240})
    ->Args({1, 10240})
    ->Args({0, 16})
    ->Args({1, 16})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
