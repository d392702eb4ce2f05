// PaintMonitor: the status text instead of the diagram while it is set.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "diagram/draw.h"
#include "engine/monitor.h"
#include "engine/sample_record.h"
#include "tests/diagram/recording_surface.h"

namespace vantrel {
namespace {

using testing::RecordingSurface;

// Fills the caller's monitor and hands back the same reference. The expected count of 2 drawn
// lines in the tests below rests on the two axes added here.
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
    // Starting from the current settings keeps every field but the two colours as it was.
    MonitorSettings settings = m.GetMonitorSettings();
    settings.TextColor = 0x00ff00;
    settings.BackColor = 0x202020;
    m.SetMonitorSettings(settings);
    m.SetStatusText("Loading...");
    RecordingSurface s;
    PaintMonitor(m, s, {0, 0, 300, 200});

    ASSERT_EQ(s.texts.size(), 1u);
    EXPECT_EQ(s.texts[0].text, "Loading...");
    EXPECT_EQ(s.texts[0].format, TextFormat::WordBreakCenter);
    // The box is 60 by 12 and centred in the 300 by 200 area: (120+180)/2 = 150 and (94+106)/2 =
    // 100.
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
    // Setting a text first makes this cover the way back from status text to diagram.
    m.SetStatusText("");
    RecordingSurface s;
    PaintMonitor(m, s, {0, 0, 300, 200});

    EXPECT_EQ(s.lines.size(), 2u);
    EXPECT_NE(s.FindText("A"), nullptr);
    EXPECT_EQ(s.FindText("Loading..."), nullptr);
}

// A sink on a disk that hangs: WriteSample waits until the test lets it go.
class BlockingSink : public SampleSink {
public:
    void BeginRun(const RunRecord&) override {}
    void WriteSample(const SampleRecord&) override {
        std::unique_lock lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        // The wait gives up the mutex, so the test thread can still enter WaitUntilEntered and
        // Release. released_ is never reset, so later samples pass straight through.
        changed_.wait(lock, [this] { return released_; });
    }
    void EndRun() override {}
    void WaitUntilEntered() {
        std::unique_lock lock(mutex_);
        // The flag is checked under the mutex, so a sink that entered before this call is not
        // missed.
        changed_.wait(lock, [this] { return entered_; });
    }
    void Release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool released_ = false;
};

TEST(MonitorPaintTest, PaintDoesNotWaitForASlowSink) {
    Monitor m(false);
    MonitorWithTwoAxes(m);
    auto sink = std::make_shared<BlockingSink>();
    m.AddSink(sink);
    m.BeginRun();
    // CompleteSample blocks until Release, so it needs its own thread; called here, it would never
    // return.
    std::thread collector([&m] {
        m.StoreSample(0, 90);
        m.StoreSample(1, 10);
        m.CompleteSample();
    });
    sink->WaitUntilEntered();
    // The sink holds the collector thread inside CompleteSample; painting and reading go on.
    RecordingSurface s;
    // If painting waited for the sink, the test would hang here rather than fail, since Release
    // comes later.
    PaintMonitor(m, s, {0, 0, 300, 200});
    EXPECT_EQ(s.lines.size(), 2u);
    double value = 0;
    EXPECT_TRUE(m.GetCellValue(0, kLineCurrent, &value));
    EXPECT_EQ(value, 90);
    // Release has to come before join, or the collector would never finish.
    sink->Release();
    collector.join();
    m.EndRun();
}

}  // namespace
}  // namespace vantrel
