/*
 * Checks the Monitor directly on the test thread, with no collector running: axes, appearance,
 * settings, samples, sinks and messages. Sample tests take the path a collector would take:
 * BeginRun, then for an axis StoreSample or MarkFailed, then CompleteSample, and EndRun. Results
 * are read back from the diagram cells, from the records a sink was handed, or from the log file
 * once it is closed. Two tables of rows carry the bulk of the rules, one for which settings are
 * accepted and one for how samples turn into maximum, average and current. Where the outcome could
 * depend on the machine, a scripted counter source, a set screen size or a fixed wall clock takes
 * its place.
 */
#include "engine/monitor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/perfdata/counter_source.h"
#include "model/windrose_data.h"
#include "profile/log_writer.h"
#include "tests/engine/engine_fakes.h"
#include "tests/support/row_name.h"
#include "tests/support/temp_folder.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// Every axis runs from 0 to 100 with critical value 80 and multiplier 1, so a raw sample is also
// the shown value unless the axis is inverse. The failure check is an EXPECT because gtest's
// ASSERT macros return without a value and so cannot be used in a function that returns one.
std::unique_ptr<Monitor> MakeMonitor(int axes = 1, bool inverse = false) {
    auto m = std::make_unique<Monitor>(false);
    testing::AddMonitorLines(*m);
    for (int i = 0; i < axes; ++i) {
        EXPECT_TRUE(m->AddCounterAxis("axis" + std::to_string(i), inverse, 0, 100, 80, 1,
                                      "\\Object\\Counter" + std::to_string(i)));
    }
    // Cleared last, so that a later IsModified speaks only of what the test itself did and not of
    // the axes and lines added here.
    m->SetModified(false);
    return m;
}

struct Cell {
    double value;
    CellState state;
};

// The value starts at -99 so that a read which stores nothing is not mistaken for a cell holding
// 0, the value that failed cells have.
Cell CellOf(const Monitor& m, int axis, int line) {
    Cell c{-99, CellState::Normal};
    m.GetCellValue(axis, line, &c.value);
    m.GetCellState(axis, line, &c.state);
    return c;
}

TEST(MonitorConstruction, DefaultSettingsFollowThePrimaryScreen) {
    // The screen size is held outside any monitor and outlives this test. At 1920 by 1080 the
    // right edge is 384 * 2 + 12 = 780 and the bottom edge 216 * 2 + 9 = 441.
    SetPrimaryScreenSize({1920, 1080});
    const MonitorSettings s = DefaultMonitorSettings();
    // Changed before the monitor is built, since the comparison below needs its settings and the
    // fresh defaults to come from the same screen size.
    SetPrimaryScreenSize({1024, 768});
    EXPECT_EQ(s.WndRight, 1920 / 5 * 2 + 12);
    EXPECT_EQ(s.WndBottom, 1080 / 5 * 2 + 9);
    Monitor m(true);
    EXPECT_EQ(m.GetMonitorSettings(), DefaultMonitorSettings());
    EXPECT_EQ(m.GetAxisCapacity(), 32);
    EXPECT_TRUE(m.IsInteractive());
    EXPECT_FALSE(m.IsRunning());
}

TEST(MonitorAxes, CounterAxisOwnsACopyOfItsPath) {
    auto m = MakeMonitor(0);
    std::string path = "\\Memory\\% Committed Bytes In Use";
    ASSERT_TRUE(m->AddCounterAxis("% Memory", false, 0, 100, 80, 1, path));
    // Emptying the caller's string shows that the monitor does not refer to it any more.
    path.clear();
    std::string stored;
    ASSERT_TRUE(m->GetCounterPath(0, &stored));
    EXPECT_EQ(stored, "\\Memory\\% Committed Bytes In Use");
    // Starts non-empty, so the empty result proves that the call wrote it: an axis added from a
    // counter path has no description.
    std::string description = "x";
    m->GetAxisDescription(0, &description);
    EXPECT_EQ(description, "");
    EXPECT_FALSE(m->GetCounterPath(1, &stored));
    EXPECT_EQ(m->GetLastError(), WindroseError::BadIndex);
}

TEST(MonitorAxes, RefusedCounterAxisLeavesNothingBehind) {
    // The refused path is freed at once (the sanitizer run sees any leak).
    auto m = MakeMonitor(32);
    // The 32 axes from MakeMonitor already fill the capacity, so this valid axis is refused for
    // lack of room alone.
    EXPECT_FALSE(m->AddCounterAxis("33rd", false, 0, 100, 80, 1, "\\A\\B"));
    EXPECT_EQ(m->GetLastError(), WindroseError::TableFull);
    // Here the critical value 80 lies above the maximum 10, and the table is still full, so the
    // refusal is checked but not its reason.
    EXPECT_FALSE(m->AddCounterAxis("bad", false, 0, 10, 80, 1, "\\A\\B"));
    EXPECT_EQ(m->GetAxisCount(), 32);
}

TEST(MonitorAppearance, DefaultsShowCurrentAndAverageAndHideMaximum) {
    auto m = MakeMonitor();
    ASSERT_TRUE(m->ApplyAppearance());
    bool visible[3] = {};
    PenDesc pens[3];
    Color text[3] = {};
    for (int l = 0; l < 3; ++l) {
        m->GetLineVisible(l, &visible[l]);
        ASSERT_TRUE(m->GetLinePen(l, &pens[l]));
        // A null pointer stands for a colour the caller does not want.
        m->GetLineColors(l, &text[l], nullptr);
    }
    EXPECT_FALSE(visible[kLineMax]);
    EXPECT_TRUE(visible[kLineAverage]);
    EXPECT_TRUE(visible[kLineCurrent]);
    EXPECT_EQ(pens[kLineCurrent], (PenDesc{PenStyle::Solid, 1, MakeColor(255, 255, 0)}));
    EXPECT_EQ(pens[kLineAverage], (PenDesc{PenStyle::Solid, 2, MakeColor(0, 204, 0)}));
    EXPECT_EQ(pens[kLineMax], (PenDesc{PenStyle::Solid, 1, MakeColor(127, 255, 255)}));
    EXPECT_EQ(text[kLineCurrent], 65535);
    PenDesc pen;
    m->GetCriticalPen(&pen);
    EXPECT_EQ(pen, (PenDesc{PenStyle::Solid, 1, 255}));
    m->GetGridPen(&pen);
    // 8421504 is 128 in each of the three colour bytes, a medium grey; 16777215 below is 255 in
    // each, white.
    EXPECT_EQ(pen, (PenDesc{PenStyle::Solid, 1, 8421504}));
    Color diagramText = 0;
    // Both colours start at something other than the expected value, so a call that wrote nothing
    // would be noticed.
    Color back = 1;
    m->GetColors(&diagramText, &back);
    EXPECT_EQ(diagramText, 16777215);
    EXPECT_EQ(back, 0);
    EXPECT_FALSE(m->IsModified());
}

TEST(MonitorAppearance, BoldFlagsWidenPensAndResultIsTheLastLinePen) {
    auto m = MakeMonitor();
    MonitorSettings s = m->GetMonitorSettings();
    // The critical, maximum and current pens are 1 wide by default, so a width of 2 below can come
    // only from these flags. The average pen is left out because it is 2 wide already.
    s.BoldCrit = 1;
    s.BoldMax = 1;
    s.BoldCur = 1;
    s.ShowMax = 1;
    m->SetMonitorSettings(s);
    ASSERT_TRUE(m->ApplyAppearance());
    PenDesc pen;
    m->GetCriticalPen(&pen);
    EXPECT_EQ(pen.width, 2);
    m->GetLinePen(kLineMax, &pen);
    EXPECT_EQ(pen.width, 2);
    m->GetLinePen(kLineCurrent, &pen);
    EXPECT_EQ(pen.width, 2);
    // Without the current line the last SetLinePen fails, and so does the whole call.
    Monitor bare(false);
    bare.AddLine("Max Values", "");
    bare.AddLine("Historical Values", "");
    EXPECT_FALSE(bare.ApplyAppearance());
    EXPECT_EQ(bare.GetLastError(), WindroseError::BadIndex);
}

TEST(MonitorAppearance, InitDiagramGivesTheDefaultLookAndClearsTheFlag) {
    testing::ScriptedSource source;
    // Only Processor has instances. The scripted source answers kNoObject for every other object,
    // so the axis count checked below does not follow the disks or network adapters of the machine
    // running the test.
    source.SetInstances("Processor", {{"0", false}, {"_Total", false}});
    Monitor m(false, MonitorOptions{.counterSource = &source});
    m.SetGridStep(50);
    m.InitDiagram();
    EXPECT_FALSE(m.IsModified());
    ASSERT_EQ(m.GetLineCount(), 3);
    std::string names[3];
    for (int l = 0; l < 3; ++l) m.GetLineName(l, &names[l]);
    EXPECT_EQ(names[0], "Max Values");
    EXPECT_EQ(names[1], "Historical Values");
    EXPECT_EQ(names[2], "Current Values");
    FontDesc font;
    ASSERT_TRUE(m.GetFont(&font));
    EXPECT_EQ(font.height, 12);
    EXPECT_EQ(font.faceName, "MS Sans Serif");
    EXPECT_EQ(font.weight, 0);
    EXPECT_EQ(m.GetAxisCount(), 7);
    // InitDiagram keeps the display settings; only ResetSettings restores them.
    EXPECT_EQ(m.GetGridStep(), 50);
}

// ResetSettings has to undo three kinds of change: the settings record, the label truncation with
// its own setter, and the visibility already applied to a line.
TEST(MonitorSettingsTest, ResetSettingsRestoresDefaultsWithoutTheFlag) {
    auto m = MakeMonitor();
    MonitorSettings s = m->GetMonitorSettings();
    s.Interval = 9;
    s.CurColor = 1;
    s.ShowCurrent = 0;
    m->SetMonitorSettings(s);
    m->SetLabelTrunc(0);
    // The new interval counts as a change of the profile, so the flag is cleared here; otherwise
    // the last check could not tell whether ResetSettings raised it.
    m->SetModified(false);
    m->ResetSettings();
    EXPECT_EQ(m->GetMonitorSettings(), DefaultMonitorSettings());
    EXPECT_EQ(m->GetLabelTrunc(), 2);
    bool visible = false;
    m->GetLineVisible(kLineCurrent, &visible);
    EXPECT_TRUE(visible);
    EXPECT_FALSE(m->IsModified());
}

// SetMonitorSettings: what is stored and what counts as a change of the profile.
struct SettingsRow {
    const char* name;
    // Edits a copy of the monitor's current settings, so all fields but the ones named by the row
    // go back unchanged.
    std::function<void(MonitorSettings&)> change;
    bool modified;
    // Gets the settings as read back afterwards; a refused value shows as the old one still in
    // place.
    std::function<void(const MonitorSettings&)> check;
};

class MonitorSettingsRules : public ::testing::TestWithParam<SettingsRow> {};

TEST_P(MonitorSettingsRules, StoredAndFlagged) {
    auto m = MakeMonitor();
    MonitorSettings s = m->GetMonitorSettings();
    GetParam().change(s);
    m->SetMonitorSettings(s);
    EXPECT_EQ(m->IsModified(), GetParam().modified);
    GetParam().check(m->GetMonitorSettings());
}

// Interval takes 120 but not 0 or 121, and History takes 10 but not 1 or 150. A refused value
// leaves the old one, 2 or 30, and does not raise the flag. Accepted changes to interval, history
// and the log settings raise it, while colour, window position and the display flags are stored
// without raising it.
INSTANTIATE_TEST_SUITE_P(
    Rows, MonitorSettingsRules,
    ::testing::Values(
        SettingsRow{"ColourOnly", [](MonitorSettings& s) { s.CurColor = 255; }, false,
                    [](const MonitorSettings& s) { EXPECT_EQ(s.CurColor, 255); }},
        SettingsRow{"WindowAndFlags",
                    [](MonitorSettings& s) {
                        s.WndLeft = 300;
                        s.AlwaysOntop = 1;
                        s.BoldAvg = 0;
                    },
                    false,
                    [](const MonitorSettings& s) {
                        EXPECT_EQ(s.WndLeft, 300);
                        EXPECT_EQ(s.AlwaysOntop, 1);
                        EXPECT_EQ(s.BoldAvg, 0);
                    }},
        SettingsRow{"IntervalChanged", [](MonitorSettings& s) { s.Interval = 120; }, true,
                    [](const MonitorSettings& s) { EXPECT_EQ(s.Interval, 120); }},
        SettingsRow{"IntervalZeroKept", [](MonitorSettings& s) { s.Interval = 0; }, false,
                    [](const MonitorSettings& s) { EXPECT_EQ(s.Interval, 2); }},
        SettingsRow{"IntervalTooLongKept", [](MonitorSettings& s) { s.Interval = 121; }, false,
                    [](const MonitorSettings& s) { EXPECT_EQ(s.Interval, 2); }},
        SettingsRow{"History150Kept", [](MonitorSettings& s) { s.History = 150; }, false,
                    [](const MonitorSettings& s) { EXPECT_EQ(s.History, 30); }},
        SettingsRow{"HistoryOneKept", [](MonitorSettings& s) { s.History = 1; }, false,
                    [](const MonitorSettings& s) { EXPECT_EQ(s.History, 30); }},
        SettingsRow{"History10", [](MonitorSettings& s) { s.History = 10; }, true,
                    [](const MonitorSettings& s) { EXPECT_EQ(s.History, 10); }},
        SettingsRow{"LogFileSize", [](MonitorSettings& s) { s.LogFileSize = 64; }, true,
                    [](const MonitorSettings& s) { EXPECT_EQ(s.LogFileSize, 64); }},
        SettingsRow{"LogMode", [](MonitorSettings& s) { s.LogMode = 0; }, true,
                    [](const MonitorSettings& s) { EXPECT_EQ(s.LogMode, 0); }},
        SettingsRow{"LogFormat", [](MonitorSettings& s) { s.LogFormat = 1; }, true,
                    [](const MonitorSettings& s) { EXPECT_EQ(s.LogFormat, 1); }}),
    test_support::RowName());

TEST(MonitorSettingsTest, ChangingTheLogFormatReopensTheLog) {
    // Declared before the monitor and so destroyed after it: the folder object outlives the
    // monitor that logs into it.
    const test_support::TempFolder temp("vantrel-monitor");
    const fs::path dir = temp.Path();
    auto m = MakeMonitor();
    AttachLogWriter(*m);
    const std::string profile = (dir / "watch.vtrl").string();
    // The log goes to a Logs folder beside the profile and is named after it, watch.vtrl giving
    // watch-log. With the default format the ending is html, and format 1 makes it csv.
    m->SetLogProfile(profile, false);
    ASSERT_TRUE(fs::exists(dir / "Logs" / "watch-log.html"));
    MonitorSettings s = m->GetMonitorSettings();
    s.LogFormat = 1;
    m->SetMonitorSettings(s);
    EXPECT_TRUE(fs::exists(dir / "Logs" / "watch-log.csv"));
    EXPECT_EQ(m->GetLogPath(), (dir / "Logs" / "watch-log.csv").string());
    m->CloseLog();
}

// The road of samples through one counter (max 100, critical 80).
struct Step {
    // The kind decides what value means: the raw sample for Sample, the new window length for
    // History, and nothing for the others.
    enum Kind { Sample, Failed, ResetMax, History, End } kind;
    double value = 0;
    // Expected cells afterwards (max, average, current), when given.
    std::optional<Cell> max;
    // A cell left empty is not compared, so a row states only what it is about.
    std::optional<Cell> average;
    std::optional<Cell> current;
};

// Builds the usual step for a plain axis, with the state derived from the expected number: above
// 80 is critical, exactly 80 is normal. Steps whose shown value differs from the raw one, or whose
// state does not follow from the number, must spell out their cells instead.
Step Store(double v, std::optional<double> avg = std::nullopt, std::optional<double> max = std::nullopt) {
    Step s{Step::Sample, v, {}, {}, {}};
    if (avg) s.average = Cell{*avg, *avg > 80 ? CellState::Critical : CellState::Normal};
    if (max) s.max = Cell{*max, *max > 80 ? CellState::Critical : CellState::Normal};
    s.current = Cell{v, v > 80 ? CellState::Critical : CellState::Normal};
    return s;
}

// A failed sample blanks all three lines to 0, but only on the diagram. The samples and the
// maximum gathered before it live on, and the failure itself enters the average as 0: 10, failed,
// 30 gives 40 / 3.
Step Fail() {
    const Cell failed{0, CellState::Failed};
    return Step{Step::Failed, 0, failed, failed, failed};
}

struct SampleRow {
    const char* name;
    int history;
    std::vector<Step> steps;
    // An inverse axis shows the maximum minus the raw figure. Raw 15 shows as 85, and after raw 45
    // the average of 30 shows as 70. The maximum line folds the highest raw value, 45, and so
    // reads 55 rather than 85.
    bool inverse = false;
};

class SampleRoad : public ::testing::TestWithParam<SampleRow> {};

// Looks at axis 0 only. The step in the message counts from 0, and the double comparison allows
// for rounding in averages such as 140 / 3.
void ExpectCell(const Monitor& m, int line, const std::optional<Cell>& want, std::size_t step) {
    if (!want) return;
    const Cell got = CellOf(m, 0, line);
    EXPECT_DOUBLE_EQ(got.value, want->value) << "line " << line << " after step " << step;
    EXPECT_EQ(got.state, want->state) << "line " << line << " after step " << step;
}

TEST_P(SampleRoad, CellsAfterEveryStep) {
    const SampleRow& row = GetParam();
    auto m = MakeMonitor(1, row.inverse);
    MonitorSettings s = m->GetMonitorSettings();
    s.History = row.history;
    // Set before the run starts, so that the first sample already falls into a window of the row's
    // length.
    m->SetMonitorSettings(s);
    m->BeginRun();
    ASSERT_TRUE(m->IsRunning());
    for (std::size_t i = 0; i < row.steps.size(); ++i) {
        const Step& step = row.steps[i];
        switch (step.kind) {
            case Step::Sample:
                m->StoreSample(0, step.value);
                // StoreSample covers one axis; CompleteSample then closes the sample for the whole
                // monitor, so it follows a failure in the same way.
                m->CompleteSample();
                break;
            case Step::Failed:
                m->MarkFailed(0);
                m->CompleteSample();
                break;
            case Step::ResetMax:
                m->ResetMaxima();
                break;
            // Goes through SetMonitorSettings in the middle of a run, so the range rule applies
            // here too: 150 is refused and the window goes on, while an accepted length starts it
            // afresh.
            case Step::History: {
                MonitorSettings h = m->GetMonitorSettings();
                h.History = static_cast<int>(step.value);
                m->SetMonitorSettings(h);
                break;
            }
            case Step::End:
                m->EndRun();
                break;
        }
        ExpectCell(*m, kLineMax, step.max, i);
        ExpectCell(*m, kLineAverage, step.average, i);
        ExpectCell(*m, kLineCurrent, step.current, i);
    }
}

// Checks the maximum alone. After 90 and 30 a reset puts the current 30 into the cell but leaves
// its state critical until the next sample. That sample, 20, becomes the new maximum, so the 30
// was only shown and not remembered. The average keeps its window: (90 + 30 + 20) / 3.
Step ResetMax(Cell max) { return Step{Step::ResetMax, 0, max, {}, {}}; }
Step SetHistory(int h) { return Step{Step::History, static_cast<double>(h), {}, {}, {}}; }
// Ending a run leaves the same picture as a failed sample, whatever the last values were.
Step End() {
    const Cell failed{0, CellState::Failed};
    return Step{Step::End, 0, failed, failed, failed};
}

// With length 3 the fourth sample pushes out the first: (6 + 9 + 12) / 3 = 9. After a change from
// 2 to 4 the samples 10 and 20 are gone, 30, 50, 70, 90 average 60, and then 110 pushes out 30,
// giving 80, which is still normal. That 110 is also shown as it is, beyond the axis maximum of
// 100. The running maximum starts at 0, which is why negative samples never lower it.
INSTANTIATE_TEST_SUITE_P(
    Rows, SampleRoad,
    ::testing::Values(
        SampleRow{"HistoryThreeWraps", 3, {Store(3, 3, 3), Store(6, 4.5, 6), Store(9, 6, 9), Store(12, 9, 12)}},
        SampleRow{"FailedMiddleSampleCountsAsZero", 30, {Store(10, 10), Fail(), Store(30, 40.0 / 3)}},
        SampleRow{"FailureKeepsTheMaximum", 30, {Store(50, 50, 50), Fail(), Store(10, 20, 50)}},
        SampleRow{"NegativeValuesKeepMaximumZero", 30, {Store(-5, -5, 0), Store(-7, -6, 0)}},
        SampleRow{"ResetMaximaDuringRun",
                  30,
                  {Store(90, 90, 90), Store(30, 60, 90), ResetMax(Cell{30, CellState::Critical}),
                   Store(20, 140.0 / 3, 20)}},
        SampleRow{"ResetMaximaThenHigherSample", 30,
                  {Store(50, 50, 50), ResetMax(Cell{50, CellState::Normal}), Store(60, 55, 60)}},
        SampleRow{"History150KeepsTheWindow", 30,
                  {Store(10), Store(20), SetHistory(150), Store(30, 20)}},
        SampleRow{"History10RestartsTheWindow", 30,
                  {Store(10), Store(20), SetHistory(10), Store(30, 30), Store(40, 35)}},
        // A longer window during the run: its first samples past the old length count, none falls out.
        SampleRow{"LongerHistoryHoldsMoreSamples", 2,
                  {Store(10), Store(20), SetHistory(4), Store(30, 30), Store(50, 40), Store(70, 50),
                   Store(90, 60), Store(110, 80)}},
        SampleRow{"EndRunLeavesEveryCellFailed", 30, {Store(95), End()}},
        SampleRow{"InverseAxisFoldsAllThreeLines",
                  30,
                  {Step{Step::Sample, 15, Cell{85, CellState::Critical}, Cell{85, CellState::Critical},
                        Cell{85, CellState::Critical}},
                   Step{Step::Sample, 45, Cell{55, CellState::Normal}, Cell{70, CellState::Normal},
                        Cell{55, CellState::Normal}}},
                  true}),
    test_support::RowName());

TEST(MonitorSamples, ZeroMultiplierFromAProfileCountsAsAFailedSample) {
    const test_support::TempFolder temp("vantrel-monitor");
    const fs::path dir = temp.Path();
    auto m = std::make_unique<Monitor>(false);
    AttachLogWriter(*m);
    testing::AddMonitorLines(*m);
    // AddAxis does not look at the multiplier; a hand-edited profile is the usual way in.
    ASSERT_TRUE(m->AddCounterAxis("zero", false, 0, 100, 80, 0, "\\A\\B"));
    ASSERT_TRUE(m->AddCounterAxis("good", false, 0, 100, 80, 1, "\\A\\C"));
    MonitorSettings s = m->GetMonitorSettings();
    s.LogFormat = 1;
    s.LogMode = 1;
    // Settings go in before the log profile, so the log is opened as csv from the start.
    m->SetMonitorSettings(s);
    m->SetLogProfile((dir / "zero.vtrl").string(), false);
    m->BeginRun();
    m->StoreSample(0, 50);
    m->StoreSample(1, 50);
    m->CompleteSample();
    // After a single sample maximum, average and current are equal, so the good axis must read 50
    // on all three lines, untouched by its failed neighbour.
    for (int line = 0; line < 3; ++line) {
        const Cell c = CellOf(*m, 0, line);
        EXPECT_EQ(c.state, CellState::Failed);
        EXPECT_EQ(c.value, 0);
        EXPECT_EQ(CellOf(*m, 1, line).value, 50);
    }
    m->EndRun();
    // Closed before reading, so that the test does not look at a file still being written.
    m->CloseLog();
    const std::string log = test_support::ReadFile(dir / "Logs" / "zero-log.csv");
    // The leading comma ends the time column, which is left out of the search because it changes
    // with every run.
    EXPECT_NE(log.find(",N/A,50.00\n"), std::string::npos) << log;
}

TEST(MonitorSamples, RunStorageFollowsTheAxesPresentAtBeginRun) {
    auto m = MakeMonitor(2);
    m->BeginRun();
    // An axis added during a run (which callers must not do) has no storage and is left alone.
    ASSERT_TRUE(m->AddCounterAxis("late", false, 0, 100, 80, 1, "\\A\\B"));
    // Storage was laid out for axes 0 and 1, so index 2 is as much out of range as -1, and both
    // samples are dropped.
    m->StoreSample(2, 50);
    m->StoreSample(-1, 50);
    EXPECT_EQ(CellOf(*m, 2, kLineCurrent).value, 0);
    m->EndRun();
    EXPECT_FALSE(m->IsRunning());
    // EndRun marks the late axis as failed too, although it had no storage in the run.
    EXPECT_EQ(CellOf(*m, 2, kLineCurrent).state, CellState::Failed);
    // Outside a run the samples and ResetMaxima change nothing.
    m->StoreSample(0, 70);
    m->ResetMaxima();
    EXPECT_EQ(CellOf(*m, 0, kLineCurrent).state, CellState::Failed);
}

TEST(MonitorSamples, LogRowCarriesCurrentValuesAndFailures) {
    const test_support::TempFolder temp("vantrel-monitor");
    const fs::path dir = temp.Path();
    auto m = MakeMonitor(2);
    AttachLogWriter(*m);
    MonitorSettings s = m->GetMonitorSettings();
    s.LogFormat = 1;
    s.LogMode = 1;
    m->SetMonitorSettings(s);
    m->SetLogProfile((dir / "rows.vtrl").string(), false);
    m->BeginRun();
    // Values are logged with two decimals, 12.5 as 12.50, and a failed axis keeps its column as
    // N/A so that later columns do not shift.
    m->StoreSample(0, 12.5);
    m->MarkFailed(1);
    m->CompleteSample();
    m->StoreSample(0, 13);
    m->StoreSample(1, 99);
    m->CompleteSample();
    m->EndRun();
    m->CloseLog();
    const std::string log = test_support::ReadFile(dir / "Logs" / "rows-log.csv");
    EXPECT_NE(log.find("Date,Time,axis0,axis1\n"), std::string::npos) << log;
    EXPECT_NE(log.find(",12.50,N/A\n"), std::string::npos) << log;
    EXPECT_NE(log.find(",13.00,99.00\n"), std::string::npos) << log;
}

class CountingNotifier : public Notifier {
public:
    // Needs no lock, unlike RecordingNotifier, because these tests call Notify on their own
    // thread.
    void ShowMessage(int id, const std::string& text) override { shown.emplace_back(id, text); }
    std::vector<std::pair<int, std::string>> shown;
};

TEST(MonitorNotify, OnlyAnInteractiveMonitorWithANotifierShowsMessages) {
    CountingNotifier notifier;
    Monitor quiet(false);
    quiet.SetNotifier(&notifier);
    quiet.Notify(61216, "text");
    EXPECT_TRUE(notifier.shown.empty());
    Monitor interactive(true);
    // Dropped and not kept for later: once a notifier is set, only the next message arrives.
    interactive.Notify(61216, "no notifier yet");
    interactive.SetNotifier(&notifier);
    interactive.Notify(61210, "shown");
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0].first, 61210);
    EXPECT_EQ(notifier.shown[0].second, "shown");
}

TEST(MonitorSource, IsTheOneGivenElseTheProcessSource) {
    testing::ScriptedSource source;
    Monitor plain(false);
    EXPECT_EQ(&plain.GetCounterSource(), &perf::DefaultCounterSource());
    Monitor given(false, MonitorOptions{.counterSource = &source});
    EXPECT_EQ(&given.GetCounterSource(), &source);
}

// Keeps what a monitor hands it, one string per call, and the records themselves.
class RecordingSink : public SampleSink {
public:
    // Records are copied, so a test can look at them after the call that handed them over has
    // returned.
    void BeginRun(const RunRecord& run) override {
        calls.push_back("begin " + std::to_string(run.runId));
        runs.push_back(run);
    }
    void WriteSample(const SampleRecord& sample) override {
        // Written as run.sample, so "sample 3.1" is the first sample of the third run.
        calls.push_back("sample " + std::to_string(sample.runId) + "." + std::to_string(sample.sampleNumber));
        samples.push_back(sample);
    }
    void EndRun() override { calls.push_back("end"); }
    std::vector<std::string> calls;
    std::vector<RunRecord> runs;
    std::vector<SampleRecord> samples;
};

TEST(MonitorSinks, ARecordCarriesRawScaledAndStateOfEveryLine) {
    auto m = MakeMonitor(0);
    ASSERT_TRUE(m->AddCounterAxis("Free", true, 0, 100, 70, 1, "\\Disk\\Free"));
    ASSERT_TRUE(m->AddCounterAxis("Net", false, 0, 1000, 500, 1024, "\\Net\\Bytes"));
    ASSERT_TRUE(m->AddCounterAxis("Gone", false, 0, 100, 80, 1, "\\Gone\\X"));
    const auto at = std::chrono::system_clock::from_time_t(1'800'000'000);
    // Set before BeginRun because the start of the run is stamped from this clock as well as every
    // sample.
    m->SetWallClock([at] { return at; });
    auto sink = std::make_shared<RecordingSink>();
    m->AddSink(sink);

    m->BeginRun();
    m->StoreSample(0, 20);
    // The multiplier divides the raw value: 1024 * 600 shows as 600, above the critical 500, and
    // 1024 * 200 as 200.
    m->StoreSample(1, 1024.0 * 600);
    m->MarkFailed(2);
    m->CompleteSample();
    m->StoreSample(0, 40);
    m->StoreSample(1, 1024.0 * 200);
    // Axis 2 gets neither a sample nor a failure this time, and its record is still expected to
    // say failed with no raw number.
    m->CompleteSample();

    ASSERT_EQ(sink->runs.size(), 1u);
    const RunRecord& run = sink->runs[0];
    EXPECT_EQ(run.started, at);
    ASSERT_EQ(run.axes.size(), 3u);
    EXPECT_EQ(run.axes[0].label, "Free");
    EXPECT_EQ(run.axes[0].counterPath, "\\Disk\\Free");
    EXPECT_TRUE(run.axes[0].inverse);
    EXPECT_EQ(run.axes[1].multiplier, 1024);
    EXPECT_EQ(run.interval, m->GetInterval());

    ASSERT_EQ(sink->samples.size(), 2u);
    const SampleRecord& second = sink->samples[1];
    EXPECT_EQ(second.time, at);
    EXPECT_EQ(second.sampleNumber, 2);
    ASSERT_EQ(second.axes.size(), 3u);
    // The inverse axis folds at its maximum: 40 free is 60 used, the average of 80 and 60 is 70.
    EXPECT_EQ(second.axes[0].raw, 40);
    EXPECT_EQ(second.axes[0].current.value, 60);
    EXPECT_EQ(second.axes[0].average.value, 70);
    // The average equals the critical value 70 exactly, and only a value beyond it is critical.
    EXPECT_EQ(second.axes[0].average.state, CellState::Normal);
    EXPECT_EQ(second.axes[1].current.value, 200);
    EXPECT_EQ(second.axes[1].maximum.value, 600);
    EXPECT_EQ(second.axes[1].maximum.state, CellState::Critical);
    // NaN is unequal even to itself, so it has to be tested with isnan.
    EXPECT_TRUE(std::isnan(second.axes[2].raw));
    EXPECT_EQ(second.axes[2].current.state, CellState::Failed);
    // The record and the diagram agree.
    EXPECT_EQ(CellOf(*m, 0, kLineCurrent).value, second.axes[0].current.value);
    EXPECT_EQ(CellOf(*m, 1, kLineMax).state, second.axes[1].maximum.state);
}

TEST(MonitorSinks, EverySinkSeesBeginSamplesEndInOrder) {
    auto m = MakeMonitor(1);
    auto early = std::make_shared<RecordingSink>();
    auto late = std::make_shared<RecordingSink>();
    auto removed = std::make_shared<RecordingSink>();
    m->AddSink(early);
    m->AddSink(removed);
    m->BeginRun();
    // No axis was given a value, yet the completed sample still reaches the sinks and uses up a
    // number.
    m->CompleteSample();
    // A sink removed during a run hears nothing more, not even the end.
    m->RemoveSink(removed);
    // The late sink's first sample is 1.2, since numbers belong to the run and not to the sink.
    m->AddSink(late);  // during the run: told of it before its first sample
    m->CompleteSample();
    m->EndRun();
    m->EndRun();  // no run to end
    m->BeginRun();
    // Sinks see the end of run 2 before run 3 begins, so begin and end stay paired. Run 3 is still
    // open when the calls are compared, which is why the lists stop at its sample.
    m->BeginRun();  // a new run ends the one under way
    m->CompleteSample();

    EXPECT_EQ(early->calls, (std::vector<std::string>{"begin 1", "sample 1.1", "sample 1.2", "end", "begin 2", "end",
                                                      "begin 3", "sample 3.1"}));
    EXPECT_EQ(late->calls,
              (std::vector<std::string>{"begin 1", "sample 1.2", "end", "begin 2", "end", "begin 3", "sample 3.1"}));
    EXPECT_EQ(removed->calls, (std::vector<std::string>{"begin 1", "sample 1.1"}));
    EXPECT_EQ(late->runs[0].axes.size(), 1u);
}

// Without BeginRun a completed sample reaches no sink, so a sink can rely on having seen a run's
// axes before its samples.
TEST(MonitorSinks, NoSampleOutsideARun) {
    auto m = MakeMonitor(1);
    auto sink = std::make_shared<RecordingSink>();
    m->AddSink(sink);
    m->AddSink(nullptr);
    m->StoreSample(0, 5);
    m->CompleteSample();
    EXPECT_TRUE(sink->calls.empty());
}

}  // namespace
}  // namespace vantrel
