// Monitor::Paint: the status text instead of the diagram while it is set.
#include <gtest/gtest.h>

#include <string>

#include "engine/monitor.h"
#include "tests/diagram/recording_surface.h"

namespace vantrel {
namespace {

using testing::RecordingSurface;

Monitor& MonitorWithTwoAxes(Monitor& m) {
    m.AddLine("Max Values", "");
    m.AddLine("Historical Values", "");
    m.AddLine("Current Values", "");
    m.AddAxis("A", "", false, 0.0, 100.0, 80.0, 1.0, nullptr);
    m.AddAxis("B", "", false, 0.0, 100.0, 80.0, 1.0, nullptr);
    return m;
}

TEST(MonitorPaintTest, StatusTextReplacesTheDiagram) {
    Monitor m(false);
    MonitorWithTwoAxes(m);
    MonitorSettings settings = m.GetMonitorSettings();
    settings.TextColor = 0x00ff00;
    settings.BackColor = 0x202020;
    m.SetMonitorSettings(settings);
    m.SetStatusText("Loading...");
    RecordingSurface s;
    m.Paint(s, {0, 0, 300, 200});

    ASSERT_EQ(s.texts.size(), 1u);
    EXPECT_EQ(s.texts[0].text, "Loading...");
    EXPECT_EQ(s.texts[0].format, TextFormat::WordBreakCenter);
    EXPECT_EQ(s.texts[0].box, (Rect{120, 94, 180, 106}));
    EXPECT_EQ(s.texts[0].textColor, 0x00ff00);
    EXPECT_EQ(s.texts[0].backColor, 0x202020);
    EXPECT_TRUE(s.lines.empty());
    EXPECT_TRUE(s.circles.empty());
    EXPECT_TRUE(s.polylines.empty());
}

TEST(MonitorPaintTest, EmptyStatusTextDrawsTheDiagram) {
    Monitor m(false);
    MonitorWithTwoAxes(m);
    m.SetStatusText("Loading...");
    m.SetStatusText("");
    RecordingSurface s;
    m.Paint(s, {0, 0, 300, 200});

    EXPECT_EQ(s.lines.size(), 2u);
    EXPECT_NE(s.FindText("A"), nullptr);
    EXPECT_EQ(s.FindText("Loading..."), nullptr);
}

}  // namespace
}  // namespace vantrel
