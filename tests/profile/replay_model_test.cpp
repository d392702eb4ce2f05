// The replay model: a run recorded by a live monitor and replayed from its HTML and CSV logs shows
// what the monitor showed; filled-forward rows, critical rows and an axis's maximum.
#include "profile/replay_model.h"

#include <gtest/gtest.h>

#include <chrono>

#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "engine/monitor.h"
#include "profile/log_writer.h"
#include "profile/profile_file.h"
#include "tests/profile/profile_test_support.h"

namespace vantrel {
namespace {

using testing_support::kFriday2200;
using testing_support::SourcePath;
using testing_support::TempFolder;
using testing_support::WriteFile;

// The cells the live monitor showed after one sample: [axis][line] with lines max, average, current.
using Shown = std::vector<std::vector<CellSample>>;

// A consumer of the monitor's samples, as the endpoint or a log is: it keeps the three cells of every
// axis after every sample, and the sample's time.
class RecordingSink : public SampleSink {
public:
    void BeginRun(const RunRecord&) override { runs.emplace_back(); }
    void WriteSample(const SampleRecord& sample) override {
        Shown shown;
        for (const AxisSample& axis : sample.axes) shown.push_back({axis.maximum, axis.average, axis.current});
        runs.back().push_back({std::chrono::system_clock::to_time_t(sample.time), std::move(shown)});
    }
    void EndRun() override {}

    struct Sample {
        std::time_t time;
        Shown shown;
    };
    std::vector<std::vector<Sample>> runs;
};

const char* StateName(CellState s) {
    return s == CellState::Normal ? "Normal" : s == CellState::Critical ? "Critical" : "Failed";
}

void ExpectCell(const CellSample& live, const CellSample& replayed, const std::string& where) {
    EXPECT_STREQ(StateName(replayed.state), StateName(live.state)) << where;
    if (live.state != CellState::Failed) {
        EXPECT_NEAR(replayed.value, live.value, 1e-9) << where;
    }
}

struct RoundTripCase {
    const char* name;
    int mode;
    int format;
};

class ReplayRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// A profile of three axes (a plain one, an inverse one, a scaled one whose label needs escaping and
// loses its comma in CSV), History 3 so the ring wraps, two runs. Values are exact in two decimals,
// so what the log rounds is what the monitor had. (An inverse axis logs 0.00 for any value at or
// beyond its maximum, so such a value is replayed as the maximum; the samples stay below it.)
TEST_P(ReplayRoundTrip, ShowsWhatTheLiveMonitorShowed) {
    const RoundTripCase& c = GetParam();
    TempFolder dir;
    const std::string profile = dir / "Web.vtrl";
    auto sink = std::make_shared<RecordingSink>();
    {
        Monitor monitor(false);
        AttachLogWriter(monitor);
        monitor.InitDiagram();
        monitor.RemoveAllAxes();
        monitor.AddCounterAxis("CPU", false, 0, 100, 50, 1, "\\Processor(_Total)\\% Processor Time");
        monitor.AddCounterAxis("Free", true, 0, 100, 90, 1, "\\LogicalDisk(/)\\% Free Space");
        monitor.AddCounterAxis("Net <KB>, in", false, 0, 1000, 500, 1024, "\\Network Interface(eth0)\\Bytes Total/sec");
        MonitorSettings s = monitor.GetMonitorSettings();
        s.History = 3;
        s.LogMode = c.mode;
        s.LogFormat = c.format;
        s.LogFileSize = 1024;
        monitor.SetMonitorSettings(s);
        ASSERT_TRUE(SaveProfile(monitor, profile));
        std::time_t now = kFriday2200;
        monitor.SetWallClock([&now] { return std::chrono::system_clock::from_time_t(now); });
        monitor.SetLogProfile(profile, false);
        monitor.AddSink(sink);
        // Per sample: CPU, the raw free share (its axis shows 100 minus it), bytes; -1 fails it.
        const std::vector<std::vector<double>> samples = {
            {10, 30, 1024 * 100.5}, {60, 30, 1024 * 100.5}, {60, -1, 1024 * 600}, {60, 5, 1024 * 600},
            {20.25, 5, -1},         {20.25, 5, 1024 * 2},   {75.5, 95, 1024 * 2}, {75.5, 95, 1024 * 2},
            {75.5, 100, 1024 * 2},  {-1, 40, 1024 * 499.75}};
        for (int run = 0; run < 2; ++run) {
            monitor.BeginRun();
            now += 5;
            for (const auto& sample : samples) {
                now += 2;
                for (int a = 0; a < 3; ++a) {
                    const double v = sample[static_cast<std::size_t>(a)] * (run == 1 && a == 0 ? 2.0 : 1.0);
                    if (sample[static_cast<std::size_t>(a)] == -1) {
                        monitor.MarkFailed(a);
                    } else {
                        monitor.StoreSample(a, v);
                    }
                }
                monitor.CompleteSample();
            }
            monitor.EndRun();
        }
        monitor.RemoveSink(sink);
        monitor.CloseLog();
    }
    ASSERT_EQ(sink->runs.size(), 2u);

    const std::string logPath = dir / (std::string("Logs/Web-log.") + (c.format == 1 ? "csv" : "html"));
    LogFile log;
    std::string error;
    ASSERT_EQ(ReadLog(logPath, &log, &error), LogReadResult::Ok) << error;
    ASSERT_TRUE(log.messages.empty()) << log.messages.front();
    ASSERT_EQ(ProfileBesideLog(logPath), profile);
    Monitor scratch(false);
    ReplayProfile replayProfile;
    ASSERT_TRUE(ReadReplayProfile(profile, scratch, &replayProfile));
    ReplayModel model(std::move(log), &replayProfile);
    ASSERT_EQ(model.RunCount(), 2);

    for (int run = 0; run < 2; ++run) {
        const LogRun& lr = model.Log().runs[static_cast<std::size_t>(run)];
        if (c.mode == 1) {
            ASSERT_EQ(lr.RowCount(), 10);
        }
        for (int row = 0; row < lr.RowCount(); ++row) {
            // The row's time says which sample it is.
            const LogTime t = lr.rowTimes[static_cast<std::size_t>(row)];
            const std::vector<RecordingSink::Sample>& recorded = sink->runs[static_cast<std::size_t>(run)];
            std::size_t sample = 0;
            while (sample < recorded.size()) {
                std::tm tm{};
                gmtime_r(&recorded[sample].time, &tm);
                if (tm.tm_hour == t.hour && tm.tm_min == t.minute && tm.tm_sec == t.second) break;
                ++sample;
            }
            ASSERT_LT(sample, recorded.size());
            const ReplayFrame frame = model.Frame(model.FirstRowOfRun(run) + row);
            const Shown& shown = recorded[sample].shown;
            for (std::size_t a = 0; a < 3; ++a) {
                const std::string where = "run " + std::to_string(run) + " sample " + std::to_string(sample) +
                                          " axis " + std::to_string(a);
                ExpectCell(shown[a][2], frame.axes[a].current, where + " current");
                if (c.mode == 3) continue;
                ExpectCell(shown[a][1], frame.axes[a].average, where + " average");
                ExpectCell(shown[a][0], frame.axes[a].maximum, where + " maximum");
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Logs, ReplayRoundTrip,
                         ::testing::Values(RoundTripCase{"EveryUpdateHtml", 1, 0}, RoundTripCase{"EveryUpdateCsv", 1, 1},
                                           RoundTripCase{"ValueChangesHtml", 2, 0},
                                           RoundTripCase{"ValueChangesCsv", 2, 1},
                                           RoundTripCase{"StateChangesHtml", 3, 0},
                                           RoundTripCase{"StateChangesCsv", 3, 1}),
                         [](const ::testing::TestParamInfo<RoundTripCase>& row) { return std::string(row.param.name); });

LogFile Parse(const std::string& text) {
    LogFile log;
    std::string error;
    EXPECT_EQ(ParseLog(text, "t.csv", &log, &error), LogReadResult::Ok) << error;
    return log;
}

// A changes-only log: the rows stand for the samples up to the next row, so the average counts
// the repeated value as often as it was sampled.
TEST(ReplayModel, FillsAChangesOnlyLogForward) {
    ReplayProfile profile;
    profile.history = 4;
    profile.interval = 2;
    profile.logMode = 2;
    profile.axes.push_back({"A", "", 0, 100, 50, 1, false});
    ReplayModel model(Parse("Vantrel Log: T\n\nStarted on Friday 12/18/2026 at 22:00:00\nDate,Time,A\n"
                            "12/18,22:00:02,8.00\n12/18,22:00:08,20.00\n12/18,22:00:20,0.00\n"),
                      &profile);
    ASSERT_EQ(model.RowCount(), 3);
    // Row 2 stands for samples 8, 8, 8 before 20: average (8 + 8 + 8 + 20) / 4.
    EXPECT_DOUBLE_EQ(model.Frame(1).axes[0].average.value, 11.0);
    EXPECT_DOUBLE_EQ(model.Frame(1).axes[0].maximum.value, 20.0);
    // Five samples of 20 fill the ring before the 0.
    EXPECT_DOUBLE_EQ(model.Frame(2).axes[0].average.value, 15.0);
    EXPECT_DOUBLE_EQ(model.Frame(2).axes[0].current.value, 0.0);
    EXPECT_DOUBLE_EQ(model.Frame(2).axes[0].maximum.value, 20.0);
}

TEST(ReplayModel, FindsCriticalRowsAnAxisMaximumAndATime) {
    ReplayProfile profile;
    profile.axes.push_back({"A", "", 0, 100, 50, 1, false});
    profile.axes.push_back({"B", "", 0, 100, 50, 1, false});
    ReplayModel model(Parse("Vantrel Log: T\n\nStarted on Friday 12/18/2026 at 22:00:00\nDate,Time,A,B\n"
                            "12/18,22:00:02,8.00,1.00\n12/18,22:00:04,60.00,1.00\n12/18,22:00:06,50.00,N/A\n"
                            "\nStarted on Friday 12/18/2026 at 23:00:00\nDate,Time,B,A\n"
                            "12/18,23:00:02,70.00,2.00\n12/18,23:00:04,3.00,90.00\n"),
                      &profile);
    ASSERT_EQ(model.RowCount(), 5);
    EXPECT_FALSE(model.IsCriticalRow(2));  // equal to the critical value is normal on the diagram
    EXPECT_EQ(model.NextCriticalRow(-1), 1);
    EXPECT_EQ(model.NextCriticalRow(1), 3);
    EXPECT_EQ(model.NextCriticalRow(4), -1);
    EXPECT_EQ(model.PreviousCriticalRow(3), 1);
    EXPECT_EQ(model.PreviousCriticalRow(1), -1);
    EXPECT_EQ(model.MaximumRow("A"), 4);
    EXPECT_EQ(model.MaximumRow("B"), 3);
    EXPECT_EQ(model.MaximumRow("C"), -1);
    EXPECT_EQ(model.AxisLabels(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(model.FindTime("12/18 23:00:04"), 4);
    EXPECT_EQ(model.FindTime("12/18 23:00:05"), -1);
    EXPECT_EQ(model.FindTime("garbage"), -1);
    EXPECT_EQ(model.RowTimeText(1), "12/18 22:00:04");
    EXPECT_DOUBLE_EQ(model.SecondsToNext(0), 2.0);
    EXPECT_DOUBLE_EQ(model.SecondsToNext(2), 0.0);  // the next row is another run's
    EXPECT_EQ(model.RunOfRow(3), 1);
    EXPECT_EQ(model.FileLine(3), 11);
    // A failed cell is failed on all three lines.
    EXPECT_EQ(model.Frame(2).axes[1].maximum.state, CellState::Failed);
    // The second run's axes are matched by name, whatever their order.
    EXPECT_DOUBLE_EQ(model.Frame(4).axes[1].current.value, 90.0);
    EXPECT_EQ(model.Frame(4).axes[1].current.state, CellState::Critical);
}

TEST(ReplayModel, WithoutAProfileTakesRangesFromTheValuesAndStatesFromTheLog) {
    LogFile log;
    std::string error;
    ASSERT_EQ(ReadLog(SourcePath("tests/profile/golden/web_two_runs_backup.html"), &log, &error), LogReadResult::Ok);
    ReplayModel model(std::move(log), nullptr);
    ASSERT_EQ(model.RowCount(), 3);
    const std::vector<ReplayAxis>& axes = model.Axes(0);
    EXPECT_FALSE(axes[0].fromProfile);
    EXPECT_DOUBLE_EQ(axes[0].maxValue, 100.0);  // 80 seen
    EXPECT_DOUBLE_EQ(axes[2].maxValue, 500.0);
    EXPECT_EQ(model.Frame(1).axes[0].current.state, CellState::Critical);  // pink in the log
    EXPECT_EQ(model.Frame(0).axes[0].current.state, CellState::Normal);
    EXPECT_EQ(model.NextCriticalRow(-1), 1);
    EXPECT_EQ(model.History(), 30);
}

// Every golden log of the log writer replays: each row gives a frame with one cell per label (the
// backup left by two Clean Logs holds a run heading and no row).
TEST(ReplayModel, ReplaysTheGoldenLogs) {
    int frames = 0;
    for (const char* name : {"web.csv", "web_after_clean.html", "web_after_rotation.html", "web_clean_backup.html",
                             "web_two_runs_backup.html"}) {
        LogFile log;
        std::string error;
        ASSERT_EQ(ReadLog(SourcePath(std::string("tests/profile/golden/") + name), &log, &error), LogReadResult::Ok);
        ReplayModel model(std::move(log), nullptr);
        EXPECT_EQ(model.RowCount() == 0, std::string(name) == "web_clean_backup.html") << name;
        for (int row = 0; row < model.RowCount(); ++row, ++frames) {
            const ReplayFrame frame = model.Frame(row);
            EXPECT_EQ(frame.row, row) << name;
            EXPECT_EQ(frame.axes.size(), model.Axes(frame.run).size()) << name;
        }
    }
    EXPECT_EQ(frames, 3 + 1 + 2 + 0 + 3);
}

// A made-up log with more columns than a monitor has axes replays the first 32 and says so.
TEST(ReplayModel, ReplaysAtMostAMonitorsAxes) {
    std::string text = "Vantrel Log: W\n\nStarted on Friday 12/18/2026 at 22:00:00\nDate,Time";
    for (int i = 0; i < 40; ++i) text += ",c" + std::to_string(i);
    text += "\n12/18,22:00:02";
    for (int i = 0; i < 40; ++i) text += "," + std::to_string(i) + ".00";
    text += "\n";
    ReplayModel model(Parse(text), nullptr);
    EXPECT_EQ(model.Axes(0).size(), 32u);
    EXPECT_EQ(model.Frame(0).axes.size(), 32u);
    EXPECT_EQ(model.AxisLabels().size(), 32u);
    EXPECT_EQ(model.MaximumRow("c39"), -1);
    ASSERT_EQ(model.Log().messages.size(), 1u);
    EXPECT_EQ(model.Log().messages[0], "t.csv:3: the run has 40 counters; the first 32 are replayed");
}

TEST(ReplayModel, FindsTheProfileBesideTheLog) {
    struct Row {
        const char* log;
        const char* profile;
    };
    for (Row row : {Row{"/p/Logs/Web-log.html", "/p/Web.vtrl"}, Row{"/p/Logs/Web-log-bkup.csv", "/p/Web.vtrl"},
                    Row{"Logs/a-b-log.csv", "a-b.vtrl"}, Row{"/p/Web-log.html", ""}, Row{"/p/Logs/Web.html", ""}}) {
        EXPECT_EQ(ProfileBesideLog(row.log), row.profile) << row.log;
    }
}

TEST(ReplayModel, ShowsAFrameInADisplayMonitor) {
    TempFolder dir;
    ReplayProfile profile;
    profile.axes.push_back({"Free", "", 0, 100, 90, 1, true});
    ReplayModel model(Parse("Vantrel Log: T\n\nStarted on Friday 12/18/2026 at 22:00:00\nDate,Time,Free\n"
                            "12/18,22:00:02,95.00\n"),
                      &profile);
    Monitor display(false);
    display.InitDiagram();
    ShowReplayRun(display, model, 0);
    ASSERT_EQ(display.GetAxisCount(), 1);
    ShowReplayFrame(display, model.Frame(0));
    double value = 0;
    CellState state = CellState::Failed;
    display.GetCellValue(0, kLineCurrent, &value);
    display.GetCellState(0, kLineCurrent, &state);
    EXPECT_DOUBLE_EQ(value, 95.0);
    EXPECT_EQ(state, CellState::Critical);
    EXPECT_FALSE(display.IsModified());
}

}  // namespace
}  // namespace vantrel
