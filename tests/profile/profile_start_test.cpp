// How the programs start from a profile: read it, or show their fallback.
#include <gtest/gtest.h>

#include <string>

#include "engine/monitor.h"
#include "profile/profile_start.h"
#include "tests/profile/profile_test_support.h"
#include "tests/support/row_name.h"

namespace vantrel {
namespace {

using testing_support::TempFolder;
using testing_support::WriteFile;

// Both texts set Interval=7, a value that neither the fallback cases (2) nor HoldSomething (9)
// use, so the interval tells where the settings came from. This one leaves out History, so the 30
// expected with it can only be the default.
const char* const kOneCounter =
    "Interval=7\nBeginAxis\nName=Load\nMaxValue=100\nCounter=\\Processor(_Total)\\% Processor Time\nEndAxis\n";
const char* const kNoCounter = "Interval=7\nHistory=12\n";

constexpr int kDefaultGridStep = 20;

struct StartCase {
    const char* name;
    const char* contents;  // nullptr: no file at the path
    bool emptyPath;
    bool needsCounters;
    bool loaded;
    int interval;  // what the monitor has after the start, with a fallback that shows nothing
    int history;
};

class ProfileStartTest : public testing::TestWithParam<StartCase> {
protected:
    // A fixture member, so each case gets its own folder, and the settings store is redirected
    // before the test body builds its Monitor.
    TempFolder dir_;
};

// Every start begins from an empty profile with the default settings, whatever the monitor held.
void HoldSomething(Monitor& m) {
    // A failed ASSERT returns from this helper only; the calling test carries on.
    ASSERT_TRUE(m.AddCounterAxis("Old", false, 0, 100, 50, 1, "\\Memory\\% Committed Bytes In Use"));
    MonitorSettings s = m.GetMonitorSettings();
    // 44, 9 and the grid step 33 match no expected value in these tests, so anything left over
    // from before the start fails a check.
    s.History = 44;
    s.Interval = 9;
    m.SetMonitorSettings(s);
    m.SetGridStep(33);
}

TEST_P(ProfileStartTest, ReadsTheProfileOrShowsTheFallback) {
    const StartCase& c = GetParam();
    std::string path = dir_ / "p.vtrl";
    if (c.contents) WriteFile(path, c.contents);
    // The file has already been written, so this case fails to load because of the empty path and
    // not for want of a readable profile.
    if (c.emptyPath) path.clear();

    Monitor m(false);
    m.InitDiagram();
    HoldSomething(m);
    int shown = 0;
    // No axis count can be -1, so a 0 later proves that the callback ran and saw an empty monitor.
    int axesWhenShown = -1;
    const auto show = [&](Monitor& f) {
        ++shown;
        axesWhenShown = f.GetAxisCount();
    };
    EXPECT_EQ(LoadProfileOrFallback(m, path, {.needsCounters = c.needsCounters, .show = show}), c.loaded);
    EXPECT_EQ(shown, c.loaded ? 0 : 1);
    if (!c.loaded) {
        EXPECT_EQ(axesWhenShown, 0) << "the fallback starts from an empty profile";
    }
    // needsCounters also stands for "the file has a counter" here. A new row that loads
    // kOneCounter with needsCounters false would wrongly expect 0 axes.
    EXPECT_EQ(m.GetAxisCount(), c.loaded && c.needsCounters ? 1 : 0);
    EXPECT_EQ(m.GetInterval(), c.interval);
    EXPECT_EQ(m.GetMonitorSettings().History, c.history) << "keys the file does not name have their defaults";
    EXPECT_EQ(m.GetGridStep(), kDefaultGridStep);
}

// In NoCounterWhereOneIsNeeded the file is read but refused: the fallback is shown, yet the file's
// interval 7 and history 12 stay in force.
INSTANTIATE_TEST_SUITE_P(Cases, ProfileStartTest,
                         testing::Values(StartCase{"ProfileWithACounter", kOneCounter, false, true, true, 7, 30},
                                         StartCase{"EmptyPath", kOneCounter, true, false, false, 2, 30},
                                         StartCase{"MissingFile", nullptr, false, false, false, 2, 30},
                                         StartCase{"NoCounterWhereOneIsNeeded", kNoCounter, false, true, false, 7, 12},
                                         StartCase{"NoCounterWhereNoneIsNeeded", kNoCounter, false, false, true, 7, 12}),
                         test_support::RowName());

TEST(ProfileStartNoFallback, KeepsTheEmptyProfile) {
    TempFolder dir;
    Monitor m(false);
    m.InitDiagram();
    HoldSomething(m);
    EXPECT_FALSE(LoadProfileOrFallback(m, dir / "missing.vtrl"));
    EXPECT_EQ(m.GetAxisCount(), 0);
    EXPECT_EQ(m.GetMonitorSettings(), DefaultMonitorSettings());
}

struct DefaultDiagramCase {
    const char* name;
    bool log;
    int logMode;
};

class DefaultDiagramTest : public testing::TestWithParam<DefaultDiagramCase> {};

TEST_P(DefaultDiagramTest, IsTheStandardSetWithTheDefaultSettings) {
    TempFolder dir;
    const std::string path = dir / "p.vtrl";
    WriteFile(path, kNoCounter);
    Monitor m(false);
    m.InitDiagram();
    // Taken before the load below empties the diagram, so the test needs no fixed number of
    // standard axes.
    const int standardAxes = m.GetAxisCount();
    ASSERT_GT(standardAxes, 0);
    // What a file without counters left behind is not part of the fallback.
    ASSERT_TRUE(LoadProfileOrFallback(m, path));
    // Set after the load, so only ShowDefaultDiagram can bring the step back to 20.
    m.SetGridStep(33);
    ShowDefaultDiagram(m, 4, GetParam().log);
    EXPECT_EQ(m.GetAxisCount(), standardAxes);
    // Starting from the defaults means the History=12 just loaded from kNoCounter must be gone as
    // well.
    MonitorSettings expected = DefaultMonitorSettings();
    expected.Interval = 4;
    expected.LogMode = GetParam().logMode;
    EXPECT_EQ(m.GetMonitorSettings(), expected);
    EXPECT_EQ(m.GetGridStep(), kDefaultGridStep);
}

INSTANTIATE_TEST_SUITE_P(Cases, DefaultDiagramTest,
                         testing::Values(DefaultDiagramCase{"WithoutALog", false, 0},
                                         DefaultDiagramCase{"WithTheDefaultLog", true, DefaultMonitorSettings().LogMode}),
                         test_support::RowName());

}  // namespace
}  // namespace vantrel
