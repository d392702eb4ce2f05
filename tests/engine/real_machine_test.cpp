// The engine on this machine, with the real Linux counter source and the real clock. These assert
// what was read and how often, never how long it took.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/collector.h"
#include "engine/monitor.h"
#include "engine/perfdata/counter_source.h"
#include "engine/standard_counter_set.h"
#include "profile/log_writer.h"
#include "tests/engine/engine_fakes.h"
#include "tests/support/temp_folder.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// Lets the monitor build its standard set, then reads each axis's counter path straight from the
// source, without a collector. The results are kept by axis label, so the checks do not depend on
// the order of the axes.
TEST(RealMachine, DefaultStandardSetReadsPlausibleValues) {
    perf::CounterSource& source = perf::DefaultCounterSource();
    Monitor m(false);
    testing::AddMonitorLines(m);
    BuildStandardCounterSet(true, 0, m, source);
    ASSERT_GE(m.GetAxisCount(), 7);

    perf::QueryHandle query = 0;
    ASSERT_EQ(source.OpenQuery(&query), perf::kOk);
    std::vector<perf::CounterHandle> counters(static_cast<std::size_t>(m.GetAxisCount()), 0);
    std::vector<std::string> labels(counters.size());
    for (std::size_t i = 0; i < counters.size(); ++i) {
        std::string path;
        m.GetCounterPath(static_cast<int>(i), &path);
        m.GetAxisName(static_cast<int>(i), &labels[i]);
        // The status is not checked: not every machine offers every counter, and the checks on the
        // map below decide which ones must be there.
        source.AddCounter(query, path, &counters[i]);
    }
    // Rates need two collections some time apart.
    ASSERT_EQ(source.CollectQuery(query), perf::kOk);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(source.CollectQuery(query), perf::kOk);

    std::map<std::string, double> read;
    for (std::size_t i = 0; i < counters.size(); ++i) {
        double value = 0;
        // Only successful reads enter the map, so a counter without a value appears as an absent
        // label and not as 0.
        if (source.ReadCounterValue(counters[i], &value) == perf::kOk) read[labels[i]] = value;
    }
    // The source is shared by the whole process, so the test takes its counters and query out
    // again.
    for (std::size_t i = 0; i < counters.size(); ++i) source.RemoveCounter(counters[i]);
    source.CloseQuery(query);

    // Every machine has processors, processes, threads and committed memory.
    const std::string cpu = read.count("% CPU") != 0 ? "% CPU" : "% CPU-1";
    // Presence is asserted before the value is used, since the map's [] would add an absent label
    // with the value 0.
    ASSERT_EQ(read.count(cpu), 1u) << "no processor time was read";
    EXPECT_GE(read[cpu], 0.0);
    EXPECT_LE(read[cpu], 100.0);
    ASSERT_EQ(read.count("# Processes"), 1u);
    ASSERT_EQ(read.count("# Threads"), 1u);
    EXPECT_GE(read["# Processes"], 1.0);
    // Each process has at least one thread.
    EXPECT_GE(read["# Threads"], read["# Processes"]);
    ASSERT_EQ(read.count("% Memory"), 1u);
    EXPECT_GT(read["% Memory"], 0.0);
    for (const auto& [label, value] : read) {
        EXPECT_GE(value, 0.0) << label;
        // Memory is the one percentage without an upper bound here.
        if (label[0] == '%' && label != "% Memory") {
            EXPECT_LE(value, 100.0) << label;
        }
    }
}

// Stands in for the window and counts the repaint requests, so the test can wait for samples by
// number and not by time.
class CountingWindow : public HostWindow {
public:
    void RequestRepaint() override {
        {
            // The inner block frees the lock before the notification, so the woken waiter need not
            // wait for it again.
            std::lock_guard<std::mutex> g(lock_);
            ++repaints_;
        }
        cv_.notify_all();
    }
    bool WaitFor(int n) {
        std::unique_lock<std::mutex> g(lock_);
        // The condition is tested before sleeping too, so requests that came earlier count.
        // Returns false if the guard time runs out first.
        return cv_.wait_for(g, testing::kHangGuard, [&] { return repaints_ >= n; });
    }

private:
    std::mutex lock_;
    std::condition_variable cv_;
    int repaints_ = 0;
};

// Follows samples from the real source to the stored cells and on to the log file, with everything
// set up before the collector starts.
TEST(RealMachine, MonitorAtIntervalOneStoresAndLogsSamples) {
    const test_support::TempFolder temp("vantrel-real");
    const fs::path dir = temp.Path();

    Monitor m(false);
    AttachLogWriter(m);
    testing::AddMonitorLines(m);
    BuildStandardCounterSet(true, 0, m);
    MonitorSettings s = m.GetMonitorSettings();
    s.Interval = 1;
    s.LogMode = 1;  // a row for every sample
    s.LogFormat = 1;
    m.SetMonitorSettings(s);
    m.SetLogProfile((dir / "machine.vtrl").string(), false);

    auto window = std::make_shared<CountingWindow>();
    ASSERT_TRUE(m.StartCollector(window, false));
    // Four requests here are what the four rows expected at the end rest on.
    ASSERT_TRUE(window->WaitFor(4));
    // Read while running: the processor axis holds a real, classified value.
    CellState state = CellState::Failed;
    double value = -1;
    // The state starts as Failed and the value as -1, so a call that stores nothing fails the
    // checks.
    m.GetCellState(0, kLineCurrent, &state);
    m.GetCellValue(0, kLineCurrent, &value);
    EXPECT_NE(state, CellState::Failed);
    EXPECT_GE(value, 0.0);
    ASSERT_TRUE(m.StopCollector());
    // The collector is stopped and the log closed before the file is read, so that no row is still
    // on its way.
    m.CloseLog();

    std::ifstream in(dir / "Logs" / "machine-log.csv");
    ASSERT_TRUE(in.good());
    std::string line;
    int rows = 0;
    bool header = false;
    while (std::getline(in, line)) {
        // Searching backwards from position 0 can match only at the start of the line.
        if (line.rfind("Date,Time,% CPU", 0) == 0) header = true;
        // A row starts with the date "mm/dd,".
        if (line.size() > 6 && line[2] == '/' && line[5] == ',') ++rows;
    }
    EXPECT_TRUE(header);
    EXPECT_GE(rows, 4);
}

}  // namespace
}  // namespace vantrel
