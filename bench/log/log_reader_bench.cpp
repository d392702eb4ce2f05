// Reading a log of 100,000 rows of 32 counters, written by the real log writer in CSV and in HTML.
//   log_reader_bench --make-logs FOLDER   writes FOLDER/big-log.csv and FOLDER/big-log.html
//   log_reader_bench --memory FILE        reads FILE once and prints its peak memory beside its size
//   log_reader_bench [benchmark options]  times ReadLog on $VANTREL_BENCH_LOGS/big-log.{csv,html}
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "engine/monitor.h"
#include "profile/log_reader.h"
#include "profile/log_writer.h"

namespace {

// The timed runs never use these two sizes: they shape only the logs that --make-logs writes, so a
// change here takes effect once the logs are written again.
constexpr int kAxes = 32;
constexpr int kRows = 100000;

int MakeLog(const std::string& folder, int format) {
    vantrel::Monitor monitor(false);
    vantrel::AttachLogWriter(monitor);
    for (int i = 0; i < kAxes; ++i) {
        monitor.AddCounterAxis("Counter " + std::to_string(i), false, 0, 1000, 800, 1,
                               "\\Object(" + std::to_string(i) + ")\\Value");
    }
    // The clock starts at a fixed time and the monitor reads it through a reference to this
    // variable, so adding 2 after each row moves the monitor's time on by two seconds and both
    // formats get the same times.
    std::time_t now = 1797631200;
    monitor.SetWallClock([&now] { return std::chrono::system_clock::from_time_t(now); });
    vantrel::MonitorSettings s = monitor.GetMonitorSettings();
    s.LogMode = 1;
    s.LogFormat = format;
    // The limit is in KB, so 1 << 22 is 4 GB, meant to keep all rows in one file instead of
    // rotating.
    s.LogFileSize = 1 << 22;
    monitor.SetMonitorSettings(s);
    monitor.SetLogProfile(folder + "/big.vtrl", false);
    monitor.BeginRun();
    for (long row = 0; row < kRows; ++row) {
        for (int i = 0; i < kAxes; ++i) {
            // Counter 7 fails on rows 0, 5, 10 and so on, 20,000 of the 100,000, so the reader
            // also meets cells without a value.
            if (i == 7 && row % 5 == 0) {
                monitor.MarkFailed(i);
            } else {
                // Row 1 of counter 2 stores (37 + 202) / 97, about 2.46. The remainder keeps
                // values below 1031, and dividing by 97 gives most of them long fractions.
                monitor.StoreSample(i, static_cast<double>((row * 37 + i * 101) % 100000) / 97.0);
            }
        }
        now += 2;
        monitor.CompleteSample();
    }
    monitor.EndRun();
    monitor.CloseLog();
    return 0;
}

std::string LogPath(const char* extension) {
    const char* folder = std::getenv("VANTREL_BENCH_LOGS");
    if (!folder) {
        std::fprintf(stderr, "log_reader_bench: set VANTREL_BENCH_LOGS to the folder of --make-logs\n");
        std::exit(2);
    }
    return std::string(folder) + "/Logs/big-log." + extension;
}

// The log is built and destroyed inside each iteration, so the time includes freeing it. The row
// count is copied out because the log is gone when the loop ends.
void ReadOnce(benchmark::State& state, const std::string& path) {
    long rows = 0;
    for (auto _ : state) {
        vantrel::LogFile log;
        std::string error;
        if (vantrel::ReadLog(path, &log, &error) != vantrel::LogReadResult::Ok) {
            state.SkipWithError(error.c_str());
            // SkipWithError does not leave the loop by itself, so the return is needed.
            return;
        }
        rows = log.RowCount();
        benchmark::DoNotOptimize(log.runs.data());
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_ReadCsvLog(benchmark::State& state) { ReadOnce(state, LogPath("csv")); }
void BM_ReadHtmlLog(benchmark::State& state) { ReadOnce(state, LogPath("html")); }
BENCHMARK(BM_ReadCsvLog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadHtmlLog)->Unit(benchmark::kMillisecond);

int Memory(const std::string& path) {
    struct rusage before {};
    getrusage(RUSAGE_SELF, &before);
    vantrel::LogFile log;
    std::string error;
    if (vantrel::ReadLog(path, &log, &error) != vantrel::LogReadResult::Ok) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    struct rusage after {};
    getrusage(RUSAGE_SELF, &after);
    struct stat st {};
    stat(path.c_str(), &st);
    const double fileMb = static_cast<double>(st.st_size) / 1e6;
    // Linux gives ru_maxrss in units of 1024 bytes and as a peak that never falls, so the
    // difference is how far the read raised it: 50,000 units print as 51.2 MB.
    const double peakMb = static_cast<double>(after.ru_maxrss - before.ru_maxrss) * 1024 / 1e6;
    std::printf("%s: %d rows, file %.1f MB, memory while reading %.1f MB (%.2f x the file)\n", path.c_str(),
                log.RowCount(), fileMb, peakMb, peakMb / fileMb);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--make-logs") == 0) {
        // The registry store of a monitor stays inside the folder.
        setenv("VANTREL_USER_REGISTRY", (std::string(argv[2]) + "/user-registry.ini").c_str(), 1);
        setenv("VANTREL_SYSTEM_REGISTRY", (std::string(argv[2]) + "/system-registry.ini").c_str(), 1);
        // MakeLog returns 0 on success, so || goes on to the HTML log after the CSV one and yields
        // exit code 0 when both are written.
        return MakeLog(argv[2], 1) || MakeLog(argv[2], 0);
    }
    if (argc == 3 && std::strcmp(argv[1], "--memory") == 0) return Memory(argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
