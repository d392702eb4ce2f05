// SampleChangeHostWindow: a repaint request reaches the window only when a cell or the status text
// changed since the last request that did.
#include "diagram/sample_change_host_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>

#include "engine/monitor.h"
#include "tests/support/row_name.h"

namespace vantrel {
namespace {

class CountingWindow final : public HostWindow {
public:
    void RequestRepaint() override { ++requests; }
    std::atomic<int> requests{0};
};

// Gives both axes a known value on each of the three lines, so that a row can alter a single cell.
// SetCellValue takes the axis first and the line last: axis 0 holds 10, axis 1 holds 20.
void AddAxesAndLines(Monitor& m) {
    m.AddLine("Max Values", "");
    m.AddLine("Historical Values", "");
    m.AddLine("Current Values", "");
    m.AddAxis("A", "", false, 0.0, 100.0, 80.0, 1.0, nullptr);
    m.AddAxis("B", "", false, 0.0, 100.0, 80.0, 1.0, nullptr);
    for (int line = 0; line < 3; ++line) {
        m.SetCellValue(0, 10.0, line);
        m.SetCellValue(1, 20.0, line);
    }
}

// A monitor with three lines over two axes, its cells set, behind a filter.
struct Filtered {
    // Runs after the members are built, so the filter already exists when the axes are added.
    Filtered() { AddAxesAndLines(monitor); }
    Monitor monitor{false};
    std::shared_ptr<CountingWindow> window = std::make_shared<CountingWindow>();
    // Built from monitor and window, so it must stay declared after them.
    SampleChangeHostWindow filter{monitor, window};
};

struct ChangeRow {
    const char* name;
    std::function<void(Monitor&)> change;  // between two requests
    bool repainted;                        // the second request reaches the window
};

class SampleChangeHostWindowTest : public testing::TestWithParam<ChangeRow> {};

TEST_P(SampleChangeHostWindowTest, SecondRequestReachesTheWindowOnlyAfterAChange) {
    Filtered f;
    f.filter.RequestRepaint();
    // Sets the baseline: the final count of 1 or 2 means something only if exactly one request has
    // passed before the change.
    ASSERT_EQ(f.window->requests, 1) << "the first request always passes";
    GetParam().change(f.monitor);
    f.filter.RequestRepaint();
    EXPECT_EQ(f.window->requests, GetParam().repainted ? 2 : 1);
}

// Each row makes at most one change. AverageMovedByLittle moves a value by the smallest step a
// double can take above 10, so a comparison with a tolerance would fail it.
const ChangeRow kChangeRows[] = {
    {"NothingChanged", [](Monitor&) {}, false},
    {"SameValueStoredAgain", [](Monitor& m) { m.SetCellValue(1, 20.0, 2); }, false},
    {"CurrentValueMoved", [](Monitor& m) { m.SetCellValue(1, 20.5, 2); }, true},
    {"AverageMovedByLittle", [](Monitor& m) { m.SetCellValue(0, std::nextafter(10.0, 11.0), 1); }, true},
    {"MaximumMoved", [](Monitor& m) { m.SetCellValue(0, 90.0, 0); }, true},
    {"BecameCritical", [](Monitor& m) { m.SetCellState(0, CellState::Critical, 2); }, true},
    {"CounterFailed", [](Monitor& m) { m.SetCellState(1, CellState::Failed, 0); }, true},
    {"StatusTextShown", [](Monitor& m) { m.SetStatusText("Loading..."); }, true},
    {"AxisAdded", [](Monitor& m) { m.AddAxis("C", "", false, 0.0, 100.0, 80.0, 1.0, nullptr); }, true},
    {"AxesGone", [](Monitor& m) { m.RemoveAllAxes(); }, true},
};

INSTANTIATE_TEST_SUITE_P(Rows, SampleChangeHostWindowTest, testing::ValuesIn(kChangeRows), test_support::RowName());

TEST(SampleChangeHostWindowOnly, ChangeBackAfterASuppressedRequestStillRepaints) {
    // The comparison is with the last request passed on, not the last one made.
    Filtered f;
    // The first request passes and the second is held back. The move to 11 passes, and so does the
    // return to 10, which makes 3. A filter that kept comparing with the first state would stop at
    // 2.
    f.filter.RequestRepaint();
    f.filter.RequestRepaint();
    f.monitor.SetCellValue(0, 11.0, 2);
    f.filter.RequestRepaint();
    f.monitor.SetCellValue(0, 10.0, 2);
    f.filter.RequestRepaint();
    EXPECT_EQ(f.window->requests, 3);
}

// There is nothing to count here: the test passes when both requests return. The value changes in
// between, so the second request is one that a filter with a window would pass on.
TEST(SampleChangeHostWindowOnly, NoWindowIsNoFault) {
    Monitor m(false);
    AddAxesAndLines(m);
    SampleChangeHostWindow filter(m, nullptr);
    filter.RequestRepaint();
    m.SetCellValue(0, 11.0, 2);
    filter.RequestRepaint();
}

}  // namespace
}  // namespace vantrel
