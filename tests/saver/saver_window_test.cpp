/*
 * Tests the screen saver's window on a Monitor: how stored settings and a profile shape the
 * picture, how the animation blanks and moves the diagram, and how input ends the run. A typical
 * test writes settings, builds a SaverWindow, calls Start, then steps the animation by hand, sends
 * events or renders the window to an image and counts lit pixels. The collector thread runs beside
 * the test, so checks of stopping first wait for it to begin. DrivenClock and TimedSource replace
 * its time and record its collections, so that half a minute of sampling can be checked quickly.
 * PointerRest is also tested alone, with plain lists of motions.
 */
#include "saver/saver_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "diagram/draw.h"
#include "diagram/qt/qpainter_surface.h"
#include "engine/clock.h"
#include "engine/collector.h"
#include "engine/monitor.h"
#include "engine/perfdata/counter_source.h"
#include "profile/profile_file.h"
#include "settings/saver_settings.h"
#include "tests/support/temp_store.h"
#include "tests/support/monitor_axes.h"
#include "tests/support/qt_application.h"
#include "tests/support/row_name.h"

namespace vantrel::saver {
namespace {

using platform::Root;
using settings::kSaverKey;
using test_support::AxisNames;
using test_support::TempStore;

// Takes the expected names from a fresh monitor instead of a fixed list, so the fallback tests
// stay right when the default axes change.
std::vector<std::string> DefaultAxisNames() {
    Monitor fresh(false);
    fresh.InitDiagram();
    return AxisNames(fresh);
}

// Alpha is ignored, so opaque and transparent black count alike.
bool IsBlack(QRgb pixel) { return qRed(pixel) == 0 && qGreen(pixel) == 0 && qBlue(pixel) == 0; }

// Counts the non-black pixels inside and outside a rectangle of the image.
struct PixelCount {
    int inside = 0;
    int outside = 0;
};

// Both edges of the square count as inside: a square from 270 to 754 holds 485 columns, not 484. A
// lit pixel at x = 755 would be counted outside.
PixelCount CountLit(const QImage& image, const Rect& square) {
    PixelCount count;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (IsBlack(image.pixel(x, y))) continue;
            const bool in = x >= square.left && x <= square.right && y >= square.top && y <= square.bottom;
            // The conditional yields the chosen field itself, not a copy of it, so the increment
            // lands in count.
            ++(in ? count.inside : count.outside);
        }
    }
    return count;
}

// A stop that comes before the collector thread has begun is refused (and the monitor's destructor
// waits for the thread instead); tests that check the stop let the thread begin first.
void WaitUntilSampling(const Monitor& monitor) {
    // The limit turns a thread that does not begin into a failed check instead of a test that
    // hangs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!monitor.IsRunning() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    // A failure here returns from this helper alone; the test that called it goes on.
    ASSERT_TRUE(monitor.IsRunning());
}

class SaverWindowTest : public testing::Test {
protected:
    // A QWidget needs the application object to exist before it. This body runs before the test's
    // own, where the windows are built.
    SaverWindowTest() { test_support::OffscreenApplication(); }

    // The tests call this before they build the window, so that the path is already stored when
    // the settings are read.
    void UseProfilePath(const std::string& path) {
        store_.Set(Root::CurrentUser, kSaverKey, "Profile", path);
    }
    // Takes text, not numbers, so that a test can store values out of range, as a user editing the
    // file by hand could.
    void UseNumbers(const std::string& area, const std::string& timeout) {
        store_.Set(Root::CurrentUser, kSaverKey, "AreaSize", area);
        store_.Set(Root::CurrentUser, kSaverKey, "Timeout", timeout);
    }
    // The image has the widget's own size, so a test that looks at pixels first resizes the window
    // to the size it passes to Start.
    QImage Render(SaverWindow& window) { return window.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    TempStore store_;
    // Declared after store_, so it is destroyed first and the store outlives the monitor. Every
    // test gets a new pair, as googletest builds a new fixture for each.
    Monitor monitor_{false};
};

TEST_F(SaverWindowTest, StartLaysOutTheCentredSquareAndRunsTimerAndCollector) {
    UseProfilePath(store_.Folder() + "/none.vtrl");
    SaverWindow window(monitor_, {.closeOnInput = false, .seed = 1});
    window.resize(1024, 768);
    window.Start({1024, 768});
    // Centred means equal margins: 270 on the left and 1024 - 754 = 270 on the right, 142 above
    // and 768 - 626 = 142 below. Both sides measure 484.
    EXPECT_EQ(window.Animation().Square(), (Rect{270, 142, 754, 626}));
    EXPECT_TRUE(window.Animation().IsShown());
    EXPECT_TRUE(window.IsTimerActive());
    EXPECT_EQ(window.TimerInterval(), 21000) << "the first move comes Timeout + 1 seconds after the start";
    // Expected to hold as soon as Start returns, even if the thread itself has not begun yet; that
    // is why the wait comes only before Stop.
    EXPECT_TRUE(Collector::IsRunning());
    EXPECT_EQ(monitor_.GetShowNames(), 1);
    EXPECT_EQ(monitor_.GetShowValues(), 1);

    WaitUntilSampling(monitor_);
    window.Stop();
    EXPECT_FALSE(window.IsTimerActive());
    EXPECT_FALSE(Collector::IsRunning());
}

TEST_F(SaverWindowTest, DestructionStopsCollectorAndTimer) {
    {
        SaverWindow window(monitor_, {.closeOnInput = false, .seed = 1});
        window.Start({800, 600});
        ASSERT_TRUE(Collector::IsRunning());
        WaitUntilSampling(monitor_);
    }
    // monitor_ is still alive here, so it must be the end of the window, not the monitor's
    // destructor, that stopped the collector.
    EXPECT_FALSE(Collector::IsRunning());
}

struct WidthRow {
    const char* name;
    int width;
    int height;
    int shown;  // names and values
};

// googletest finds this by the row's namespace and prints the name in failure messages; without
// it, it would print the bytes of the struct.
void PrintTo(const WidthRow& row, std::ostream* os) { *os << row.name; }

class PreviewWidthTest : public SaverWindowTest, public testing::WithParamInterface<WidthRow> {};

// The rows put the limit at a width of 400: 399 hides names and values, 400 shows them. Both have
// a height of 300, so the width alone makes the difference.
TEST_P(PreviewWidthTest, NamesAndValuesFollowTheWidth) {
    SaverWindow window(monitor_, {.closeOnInput = false, .seed = 1});
    window.Start({GetParam().width, GetParam().height});
    EXPECT_EQ(monitor_.GetShowNames(), GetParam().shown);
    EXPECT_EQ(monitor_.GetShowValues(), GetParam().shown);
    EXPECT_GT(monitor_.GetAxisCount(), 0) << "axes are still drawn";
}

TEST_F(SaverWindowTest, PreviewPaneWiderThanTheLimitStillHidesNamesAndValues) {
    SaverWindow window(monitor_, {.closeOnInput = false, .seed = 1, .previewPane = true});
    // 474 is above the limit of 400, so by width alone names and values would show; previewPane
    // has to override it.
    window.Start({474, 266});
    EXPECT_EQ(monitor_.GetShowNames(), 0);
    EXPECT_EQ(monitor_.GetShowValues(), 0);
}

const WidthRow kWidthRows[] = {
    {"ControlPanelPreview", 152, 112, 0},
    {"JustBelowLimit", 399, 300, 0},
    {"AtLimit", 400, 300, 1},
    {"FullScreen", 1920, 1080, 1},
};

INSTANTIATE_TEST_SUITE_P(Rows, PreviewWidthTest, testing::ValuesIn(kWidthRows),
                         [](const testing::TestParamInfo<WidthRow>& row) { return row.param.name; });

TEST_F(SaverWindowTest, StoredNumbersShapeTheSquareAndTheCycle) {
    UseNumbers("100", "3");
    SaverWindow window(monitor_, {.closeOnInput = false, .seed = 1});
    window.Start({1920, 1080});
    // Edges are inclusive pixel positions, so a side of 1079 runs from row 0 to row 1079 and fills
    // all 1080 rows.
    EXPECT_EQ(window.Animation().Layout().side, 1079);
    EXPECT_EQ(window.Animation().Timeout(), 3);
}

TEST_F(SaverWindowTest, HandEditedNumbersOutOfRangeAreBroughtIntoRange) {
    UseNumbers("-20", "100000");
    SaverWindow window(monitor_, {.closeOnInput = false, .seed = 1});
    window.Start({1000, 1000});
    EXPECT_EQ(window.Animation().Layout().side, 99);
    EXPECT_EQ(window.Animation().Timeout(), 100);
    // With Timeout brought down to 100, the diagram stays through 100 steps and the 101st blanks
    // it. With the stored 100000 it would still be shown.
    for (int i = 0; i < 101; ++i) window.AnimationStep();
    EXPECT_FALSE(window.Animation().IsShown());
}

TEST_F(SaverWindowTest, ProfileThatLoadsKeepsItsOwnSettings) {
    const std::string path = store_.Folder() + "/kept.vtrl";
    {
        // A separate monitor writes the profile and is gone before the window starts, so monitor_
        // can get these settings only through the file.
        Monitor author(false);
        author.InitDiagram();
        author.RemoveAllAxes();
        author.AddCounterAxis("Load", false, 0, 100, 80, 1, "\\Processor(_Total)\\% Processor Time");
        MonitorSettings settings = author.GetMonitorSettings();
        // 7 seconds here and log mode 1 below differ from the 4 and 0 of the fallback, so finding
        // them later shows that the profile was really used.
        settings.Interval = 7;
        settings.LogMode = 1;
        author.SetMonitorSettings(settings);
        ASSERT_TRUE(SaveProfile(author, path));
    }
    UseProfilePath(path);
    SaverWindow window(monitor_, {.closeOnInput = false, .seed = 1});
    window.Start({1024, 768});
    EXPECT_EQ(AxisNames(monitor_), std::vector<std::string>{"Load"});
    EXPECT_EQ(monitor_.GetInterval(), 7);
    EXPECT_EQ(monitor_.GetMonitorSettings().LogMode, 1);
}

// The collector's clock, driven by the test: each sleep moves it on at once, until a limit where the
// thread waits for the test. Once released it is a real clock again, so that a stop really waits for
// the thread's end.
class DrivenClock final : public Clock {
public:
    // The limit is in this clock's own milliseconds, which start at 0, not in real time.
    explicit DrivenClock(std::uint32_t limitMs) : limit_(limitMs) {}
    std::uint32_t TickMs() override { return now_.load(); }
    // Called on the collector's thread. Below the limit it adds ms and returns at once, so 30000
    // ms of sampling pass in far less real time.
    void SleepMs(std::uint32_t ms) override {
        std::unique_lock<std::mutex> g(lock_);
        // Only a sleep of exactly one collector pass is held at the limit; a sleep of another
        // length goes by even when the limit is reached.
        if (!released_ && ms == kCollectorPassMs && now_ >= limit_) {
            atLimit_ = true;
            changed_.notify_all();
            // The wait gives up the lock while it blocks, so Release can take it and set the flag
            // that ends the wait.
            changed_.wait(g, [this] { return released_; });
        }
        // A sleep that was held at the limit is added too, so the time goes on from there after
        // the release.
        now_ += ms;
        if (released_) {
            // The real sleep must not hold the lock, or another thread that sleeps or calls
            // Release would wait for its whole length.
            g.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        }
    }
    // Blocks the test until the collector is held at the limit. atLimit_ is not reset, so a call
    // that comes after the collector got there returns at once.
    void WaitForLimit() {
        std::unique_lock<std::mutex> g(lock_);
        changed_.wait(g, [this] { return atLimit_; });
    }
    // Lets the held thread go on, for good: released_ is not reset, so later sleeps are not held
    // again.
    void Release() {
        std::lock_guard<std::mutex> g(lock_);
        released_ = true;
        changed_.notify_all();
    }

private:
    // Changed under the lock but read by TickMs without it, hence atomic.
    std::atomic<std::uint32_t> now_{0};
    const std::uint32_t limit_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool atLimit_ = false;
    bool released_ = false;
};

// The real Linux source, with the clock's time of every collection noted.
class TimedSource final : public perf::CounterSource {
public:
    explicit TimedSource(Clock& clock) : clock_(clock) {}
    perf::Status OpenQuery(perf::QueryHandle* q) override { return real_.OpenQuery(q); }
    perf::Status AddCounter(perf::QueryHandle q, std::string_view p, perf::CounterHandle* c) override {
        return real_.AddCounter(q, p, c);
    }
    perf::Status CollectQuery(perf::QueryHandle q) override {
        {
            // The lock covers the noting alone, not the collection below, so Times does not have
            // to wait for a slow read.
            std::lock_guard<std::mutex> g(lock_);
            times_.push_back(clock_.TickMs());
        }
        return real_.CollectQuery(q);
    }
    perf::Status ReadCounterValue(perf::CounterHandle c, double* v) override { return real_.ReadCounterValue(c, v); }
    perf::Status RemoveCounter(perf::CounterHandle c) override { return real_.RemoveCounter(c); }
    perf::Status CloseQuery(perf::QueryHandle q) override { return real_.CloseQuery(q); }
    perf::Status LookupNameByIndex(std::uint32_t i, std::string* n) override { return real_.LookupNameByIndex(i, n); }
    perf::Status ListInstances(std::string_view m, std::string_view o, std::vector<perf::InstanceInfo>* i) override {
        return real_.ListInstances(m, o, i);
    }
    perf::Status ListObjects(std::string_view m, std::vector<perf::ObjectInfo>* o) override {
        return real_.ListObjects(m, o);
    }
    perf::Status ListCounters(std::string_view m, std::string_view o, std::vector<perf::CounterInfo>* c) override {
        return real_.ListCounters(m, o, c);
    }
    // Returns a copy, since the collector's thread may add to the list while the test reads its
    // result.
    std::vector<std::uint32_t> Times() {
        std::lock_guard<std::mutex> g(lock_);
        return times_;
    }

private:
    perf::CounterSource& real_ = perf::DefaultCounterSource();
    Clock& clock_;
    std::mutex lock_;
    std::vector<std::uint32_t> times_;
};

TEST_F(SaverWindowTest, MissingProfileShowsDefaultSetEveryFourSecondsWithoutLog) {
    // The folder is missing as well as the file, so the check at the end can tell whether anything
    // was created on the way to the fallback.
    const std::string gone = store_.Folder() + "/profiles/removed.vtrl";
    UseProfilePath(gone);
    // Clock and source stand outside the block below because the monitor holds pointers to both;
    // they must outlive it. The source in turn refers to the clock, which therefore comes first.
    DrivenClock clock(30000);
    TimedSource source(clock);
    {
        Monitor monitor(false, MonitorOptions{.counterSource = &source, .clock = &clock});
        SaverWindow window(monitor, {.closeOnInput = false, .seed = 1});
        window.Start({1024, 768});
        EXPECT_EQ(AxisNames(monitor), DefaultAxisNames());
        EXPECT_EQ(monitor.GetInterval(), 4);
        EXPECT_EQ(monitor.GetMonitorSettings().LogMode, 0);

        // From here the collector is held in its sleep, so the list of times no longer grows while
        // it is checked.
        clock.WaitForLimit();
        const std::vector<std::uint32_t> times = source.Times();
        // A priming collection and the first sample come at once; then one every 4 seconds.
        ASSERT_GE(times.size(), 6u);
        // Starts at the gap between times[2] and times[3], past the collections that come at once.
        // With the 6 entries required above, at least three gaps are checked.
        for (std::size_t i = 3; i < times.size(); ++i) {
            const std::uint32_t gap = times[i] - times[i - 1];
            EXPECT_GE(gap, 4000u) << "collection " << i;
            // The clock moves in whole sleeps, so a collection may come a little after its 4000 ms
            // are up.
            EXPECT_LE(gap, 4100u) << "collection " << i;
        }
        EXPECT_EQ(monitor.GetLogPath(), "");
        // Must come before Stop: the collector is held inside the clock and cannot end until it is
        // released.
        clock.Release();
        window.Stop();
        EXPECT_FALSE(Collector::IsRunning());
    }
    // Looked at after window and monitor are gone, so that files written during their shutdown
    // would be found too.
    EXPECT_FALSE(std::filesystem::exists(store_.Folder() + "/profiles"));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(store_.Folder()))
        EXPECT_NE(entry.path().filename(), "Logs") << entry.path();
}

TEST_F(SaverWindowTest, EmptyProfilePathFallsBackWithoutReadingAnything) {
    SaverWindow window(monitor_, {.closeOnInput = false, .seed = 1});
    window.Start({1024, 768});
    EXPECT_EQ(window.Settings().profilePath, "");
    EXPECT_EQ(AxisNames(monitor_), DefaultAxisNames());
    EXPECT_EQ(monitor_.GetInterval(), 4);
}

TEST_F(SaverWindowTest, PaintsOnlyInsideTheSquareAndBlackWhileHidden) {
    UseNumbers("40", "1");
    SaverWindow window(monitor_, {.closeOnInput = false, .seed = 4242});
    window.resize(640, 480);
    window.Start({640, 480});
    const Rect first = window.Animation().Square();

    PixelCount lit = CountLit(Render(window), first);
    EXPECT_GT(lit.inside, 0) << "the diagram is drawn in its square";
    EXPECT_EQ(lit.outside, 0) << "everything else is black";

    window.AnimationStep();  // tick 1: within Timeout 1
    window.AnimationStep();  // tick 2: move and blank
    ASSERT_FALSE(window.Animation().IsShown());
    // The step that blanks the diagram also moves it, so the new square is known while the screen
    // is black and is the one used for the next picture.
    const Rect moved = window.Animation().Square();
    // If the seed gave the same place again, the later check for leftovers at the old place would
    // prove nothing.
    ASSERT_NE(moved, first);
    lit = CountLit(Render(window), moved);
    EXPECT_EQ(lit.inside + lit.outside, 0) << "one second of black";

    window.AnimationStep();  // tick 3: shown at the new place
    ASSERT_TRUE(window.Animation().IsShown());
    lit = CountLit(Render(window), moved);
    EXPECT_GT(lit.inside, 0);
    EXPECT_EQ(lit.outside, 0) << "nothing is left at the old place";
}

// The timer wakes the saver only for the ticks that change the screen: the move to black, and the
// diagram shown again a second later.
struct WakeRow {
    const char* name;
    int timeout;
    int ticks;     // AnimationSteps after the start
    bool shown;
    int interval;  // ms to the next wake-up
};

class SaverWakeTest : public SaverWindowTest, public testing::WithParamInterface<WakeRow> {};

TEST_P(SaverWakeTest, TimerIsDueAtTheNextChangeOnly) {
    UseNumbers("40", std::to_string(GetParam().timeout));
    SaverWindow window(monitor_, {.closeOnInput = false, .seed = 1});
    window.Start({1024, 768});
    // No events are processed here, so the window's own timer cannot fire and these calls are the
    // only steps.
    for (int i = 0; i < GetParam().ticks; ++i) window.AnimationStep();
    EXPECT_EQ(window.Animation().IsShown(), GetParam().shown);
    EXPECT_TRUE(window.IsTimerActive());
    EXPECT_EQ(window.TimerInterval(), GetParam().interval);
}

// While shown, the wait is Timeout + 1 less the ticks so far: with Timeout 3, one tick gives 4 - 1
// = 3 seconds. Black lasts one second, which counts as the first tick of the next cycle, so the
// diagram then shows for 3 seconds, not 4.
const WakeRow kWakeRows[] = {
    {"AtStart", 3, 0, true, 4000},
    {"OneTickIn", 3, 1, true, 3000},
    {"LastShownTick", 3, 3, true, 1000},
    {"Black", 3, 4, false, 1000},
    {"ShownAgainForTimeoutSeconds", 3, 5, true, 3000},
    {"TimeoutOneAtStart", 1, 0, true, 2000},
    {"TimeoutOneBlack", 1, 2, false, 1000},
};

INSTANTIATE_TEST_SUITE_P(Rows, SaverWakeTest, testing::ValuesIn(kWakeRows), test_support::RowName());

TEST_F(SaverWindowTest, RealTimerBlanksAfterTimeoutPlusOneSecond) {
    UseNumbers("40", "1");
    SaverWindow window(monitor_, {.closeOnInput = false, .seed = 1});
    window.Start({640, 480});
    const auto start = std::chrono::steady_clock::now();
    // Qt timers fire only while events are processed. With Timeout 1 the change is due after 2
    // seconds; the limit of 10 ends the loop if it does not come.
    while (window.Animation().IsShown() && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    EXPECT_FALSE(window.Animation().IsShown());
    // One wake-up after 2000 ms stands for two ticks. If it ran just one, the count would be 1 and
    // the diagram still shown; the move sets it back to 0.
    EXPECT_EQ(window.Animation().TickCount(), 0) << "the ticks of the wait ran, the move among them";
    EXPECT_EQ(window.TimerInterval(), 1000);
}

// Only the square is repainted after a sample; what the screen shows must be what a paint of the whole
// window, black first and the diagram in its square, would show.
TEST_F(SaverWindowTest, SquareShowsWhatAWholeScreenPaintShows) {
    UseNumbers("40", "20");
    SaverWindow window(monitor_, {.closeOnInput = false, .seed = 4242});
    window.resize(800, 600);
    window.Start({800, 600});
    // Stop has to take effect here: a sample arriving between the two paintings would make them
    // differ for no fault of the painting.
    WaitUntilSampling(monitor_);
    window.Stop();  // the cells stay as they are from here on

    QImage whole(800, 600, QImage::Format_RGB32);
    whole.fill(Qt::black);
    {
        QPainter painter(&whole);
        QPainterSurface surface(painter);
        PaintMonitor(monitor_, surface, window.Animation().Square());
    }
    // Rendered into an image twice: the second repaint copies what the first kept.
    for (const char* paint : {"first", "second"}) {
        // A new QImage has undefined contents, so the comparison below also shows that the window
        // paints its black parts itself.
        QImage shown(800, 600, QImage::Format_RGB32);
        window.render(&shown);
        // Checked before the full comparison, so that a failure tells a spill outside the square
        // from a difference within it.
        EXPECT_EQ(CountLit(shown, window.Animation().Square()).outside, 0) << paint;
        EXPECT_TRUE(shown == whole) << paint;
    }
}

TEST_F(SaverWindowTest, ProfileBackColourStaysInsideTheDiagram) {
    const std::string path = store_.Folder() + "/blue.vtrl";
    {
        Monitor author(false);
        author.InitDiagram();
        MonitorSettings settings = author.GetMonitorSettings();
        // Blue is not black, so any background painted beyond the square would be counted as lit
        // outside it.
        settings.BackColor = MakeColor(0, 0, 255);
        settings.LogMode = 0;
        author.SetMonitorSettings(settings);
        ASSERT_TRUE(SaveProfile(author, path));
    }
    UseProfilePath(path);
    SaverWindow window(monitor_, {.closeOnInput = false, .seed = 1});
    window.resize(800, 600);
    window.Start({800, 600});
    const QImage image = Render(window);
    EXPECT_EQ(CountLit(image, window.Animation().Square()).outside, 0);
    EXPECT_TRUE(IsBlack(image.pixel(2, 2)));
}

// Takes a place on the screen and works out the one in the widget, as a real event carries both.
// sendEvent returns after the widget has handled it, so the caller can check the result at once.
void SendMove(QWidget& widget, QPoint global) {
    QMouseEvent move(QEvent::MouseMove, widget.mapFromGlobal(global).toPointF(), global.toPointF(), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
}

TEST_F(SaverWindowTest, FullScreenEndsOnKey) {
    SaverWindow window(monitor_, {.closeOnInput = true, .seed = 1});
    window.Start({1024, 768});
    // Needed because the key is expected to stop the collector, which only works once the thread
    // has begun.
    WaitUntilSampling(monitor_);
    QSignalSpy input(&window, &SaverWindow::userInput);
    // Shift alone is enough: a key that types nothing still ends the saver.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    QApplication::sendEvent(&window, &key);
    EXPECT_EQ(input.count(), 1);
    // The test does not call Stop, so the window must have done it while handling the key.
    EXPECT_FALSE(Collector::IsRunning());
    EXPECT_EQ(window.cursor().shape(), Qt::BlankCursor);
}

TEST_F(SaverWindowTest, FullScreenEndsOnMouseButton) {
    SaverWindow window(monitor_, {.closeOnInput = true, .seed = 1});
    window.Start({1024, 768});
    QSignalSpy input(&window, &SaverWindow::userInput);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &press);
    EXPECT_EQ(input.count(), 1);
}

TEST_F(SaverWindowTest, FullScreenIgnoresSmallMouseDriftButEndsOnARealMove) {
    SaverWindow window(monitor_, {.closeOnInput = true, .seed = 1});
    window.Start({1024, 768});
    QSignalSpy input(&window, &SaverWindow::userInput);
    // The first motion sets the rest place, wherever the pointer is (Wayland never says where).
    const QPoint rest(700, 20);
    SendMove(window, rest);
    SendMove(window, rest + QPoint(4, -4));
    // This is 8 pixels each way from the motion before, yet within 4 of the rest place: drift is
    // measured from where the pointer first was, not from its last place.
    SendMove(window, rest + QPoint(-4, 4));
    EXPECT_EQ(input.count(), 0);
    SendMove(window, rest + QPoint(0, 5));
    EXPECT_EQ(input.count(), 1);
}

struct RestRow {
    const char* name;
    std::vector<std::pair<int, QPoint>> motions;  // window number, place in it
    bool left;
};

class PointerRestTest : public testing::TestWithParam<RestRow> {};

TEST_P(PointerRestTest, LeavesOnlyBeyondTheToleranceOrIntoAnotherWindow) {
    PointerRest rest;
    // Only the addresses matter: HasLeft is given them to tell one window from another, so no real
    // windows are needed.
    const int windows[2] = {0, 1};
    bool left = false;
    // Later answers replace earlier ones, so each row states what the last of its motions should
    // give.
    for (const auto& [window, place] : GetParam().motions) left = rest.HasLeft(&windows[window], place);
    EXPECT_EQ(left, GetParam().left);
}

// The two axes are judged apart: from (10, 10) to (14, 6) is about 5.7 pixels in a straight line
// but 4 on each axis, and stays, while 5 on one axis leaves. Another window counts as leaving even
// at the same coordinates.
INSTANTIATE_TEST_SUITE_P(
    Motions, PointerRestTest,
    testing::Values(RestRow{"first_motion_anywhere", {{0, {900, 900}}}, false},
                    RestRow{"two_pixels", {{0, {10, 10}}, {0, {12, 12}}}, false},
                    RestRow{"at_the_tolerance", {{0, {10, 10}}, {0, {14, 6}}}, false},
                    RestRow{"beyond_the_tolerance", {{0, {10, 10}}, {0, {10, 15}}}, true},
                    RestRow{"back_within_after_drift", {{0, {10, 10}}, {0, {13, 13}}, {0, {10, 11}}}, false},
                    RestRow{"into_another_screen", {{0, {10, 10}}, {1, {10, 10}}}, true},
                    RestRow{"first_motion_on_another_screen", {{1, {5, 5}}, {1, {6, 6}}}, false}),
    test_support::RowName());

TEST_F(SaverWindowTest, BlackWindowOfAnotherScreenEndsTheSaverToo) {
    // Shared by both windows, so that the rest place set in one is known to the other. Declared
    // first, as both keep its address.
    PointerRest rest;
    SaverWindow window(monitor_, {.closeOnInput = true, .seed = 1, .pointerRest = &rest});
    window.Start({1024, 768});
    BlankingWindow other(true, &rest);
    other.resize(800, 600);
    QSignalSpy input(&other, &BlankingWindow::userInput);
    SendMove(window, {100, 100});
    // The place is the same, so it is the change of window that ends the saver. With a PointerRest
    // of its own, this window would take the motion as its first and stay.
    SendMove(other, {100, 100});
    EXPECT_EQ(input.count(), 1);
    const QImage image = other.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(image.pixel(400, 300), qRgb(0, 0, 0));
}

TEST_F(SaverWindowTest, PreviewLeavesInputToItsHost) {
    SaverWindow window(monitor_, {.closeOnInput = false, .seed = 1});
    window.Start({152, 112});
    QSignalSpy input(&window, &SaverWindow::userInput);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(&window, &key);
    SendMove(window, {0, 0});
    // A jump of 100 pixels, far beyond the tolerance, would end a full-screen saver; with
    // closeOnInput off it must pass without a signal and leave the collector running.
    SendMove(window, {100, 100});
    EXPECT_EQ(input.count(), 0);
    EXPECT_TRUE(Collector::IsRunning());
}

}  // namespace
}  // namespace vantrel::saver
