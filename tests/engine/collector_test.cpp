/*
 * Runs the collector thread through Monitor against a scripted counter source, a stepped clock and
 * a recording window, and checks its schedule, its cell values and how it starts and stops. A test
 * scripts its counters, builds a monitor, starts the collector and waits for a number of repaints.
 * Each repaint is recorded as a frame with its tick, its cells and the collections made so far,
 * and the checks compare these exactly. The collector is shared by the whole process, so a run
 * left over from one test would make the next start fail. The fixture therefore ends the run and
 * checks for idleness after each test.
 */
#include "engine/collector.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/messages.h"
#include "engine/monitor.h"
#include "tests/engine/engine_fakes.h"

namespace vantrel {
namespace {

using testing::Frame;
using testing::RecordingNotifier;
using testing::RecordingWindow;
using testing::ScriptedSource;
using testing::SteppedClock;

// The tick starts just below the 32-bit wrap, so every run crosses it.
constexpr std::uint32_t kClockStart = 0xFFFFF000u;

class CollectorTest : public ::testing::Test {
protected:
    // The result of the stop is ignored because a test may have ended the run already. Destroying
    // the monitor joins a thread that is still there, and it happens here, while the clock and the
    // source it points to still exist.
    void TearDown() override {
        if (monitor_) {
            monitor_->StopCollector();
            monitor_.reset();
        }
        EXPECT_TRUE(testing::WaitUntilCollectorIdle());
    }

    // A monitor with one axis per path, sampled from the scripted source on the given clock (the
    // fixture's by default), its collector thread made by launcher_ when a test set one.
    Monitor& MakeMonitor(const std::vector<std::string>& paths, int interval = 2, bool interactive = false,
                         SteppedClock* clock = nullptr) {
        // The monitor keeps working with this clock by address, so a clock passed in must outlive
        // it.
        SteppedClock& ticks = clock != nullptr ? *clock : clock_;
        // launcher_ is read here, so a test that wants its own must set it before calling
        // MakeMonitor.
        monitor_ = std::make_unique<Monitor>(
            interactive, MonitorOptions{.counterSource = &source_, .clock = &ticks, .launchThread = launcher_});
        testing::AddMonitorLines(*monitor_);
        // With these limits a value of 90 makes a cell Critical and 40 leaves it Normal, which the
        // flaky counter's test relies on.
        for (const std::string& path : paths) monitor_->AddCounterAxis(path, false, 0, 100, 80, 1, path);
        // Reads the settings, changes one and writes them back, so the others keep their defaults.
        MonitorSettings s = monitor_->GetMonitorSettings();
        s.Interval = interval;
        monitor_->SetMonitorSettings(s);
        window_ = std::make_shared<RecordingWindow>(*monitor_, ticks, source_);
        return *monitor_;
    }

    // What a monitor shows when no run is active: each cell Failed with value 0. The variables
    // start as Normal and -1, so a getter that writes nothing cannot pass.
    static void ExpectAllFailed(const Monitor& m) {
        for (int a = 0; a < m.GetAxisCount(); ++a) {
            for (int l = 0; l < m.GetLineCount(); ++l) {
                CellState state = CellState::Normal;
                double value = -1;
                m.GetCellState(a, l, &state);
                m.GetCellValue(a, l, &value);
                EXPECT_EQ(state, CellState::Failed) << "axis " << a << " line " << l;
                EXPECT_EQ(value, 0) << "axis " << a << " line " << l;
            }
        }
    }

    // The tick wraps 4096 ms after this start. Tests subtract ticks as unsigned 32-bit numbers,
    // which gives the right distance across the wrap.
    SteppedClock clock_{kClockStart};
    ThreadLauncher launcher_;
    ScriptedSource source_;
    std::unique_ptr<Monitor> monitor_;
    std::shared_ptr<RecordingWindow> window_;
};

// The n-th collection gives n.
std::optional<double> CollectionNumber(int n) { return n; }

// Makes the collector thread, which begins only once gate is ready.
ThreadLauncher LaunchWhenOpen(std::shared_future<void> gate) {
    // Reports success at once, so StartCollector returns while the body has yet to run. That holds
    // the gap between start and first step open for as long as a test needs it. The gate is
    // captured by value, so the thread has its own copy.
    return [gate](std::function<void()> body, std::thread* thread) {
        *thread = std::thread([gate, body = std::move(body)] {
            gate.wait();
            body();
        });
        return true;
    };
}

TEST_F(CollectorTest, FirstCollectionPrimesFirstValuesComeOnePassLaterThenEveryInterval) {
    // Since collection n yields n, a value in a frame names the collection it came from.
    source_.SetCounter("\\A\\count", CollectionNumber);
    Monitor& m = MakeMonitor({"\\A\\count"}, 2);
    ASSERT_TRUE(m.StartCollector(window_, false));
    ASSERT_TRUE(window_->WaitForFrames(3));
    ASSERT_TRUE(m.StopCollector());
    const std::vector<Frame> frames = window_->Frames();
    // The value of the first collection is never shown.
    EXPECT_EQ(frames[0].collections, 2);
    // The first repaint shows collection 2 and the next one collection 3.
    EXPECT_EQ(frames[0].cells[0][kLineCurrent].value, 2);
    EXPECT_EQ(frames[1].cells[0][kLineCurrent].value, 3);
    EXPECT_EQ(static_cast<std::uint32_t>(frames[0].tick - kClockStart), kCollectorPassMs);
    // 2 s interval, exactly: the schedule does not drift by the time a pass takes.
    EXPECT_EQ(static_cast<std::uint32_t>(frames[1].tick - frames[0].tick), 2000u);
    // The repaints fall at 100, 2100 and 4100 ms after the start, so this step crosses the wrap at
    // 4096.
    EXPECT_EQ(static_cast<std::uint32_t>(frames[2].tick - frames[1].tick), 2000u);
    // (2 + 3) / 2. Had the priming value 1 been counted, the average would be 2.
    EXPECT_EQ(frames[1].cells[0][kLineAverage].value, 2.5);
    // Stopping clears the cells, so old values cannot pass for current ones.
    ExpectAllFailed(m);
    EXPECT_FALSE(m.IsRunning());
    EXPECT_EQ(source_.OpenQueries(), 0);
    EXPECT_EQ(source_.OpenCounters(), 0);
}

TEST_F(CollectorTest, AnIntervalChangedOnTheCollectorThreadAppliesToTheNextWait) {
    source_.SetCounter("\\A\\count", CollectionNumber);
    Monitor& m = MakeMonitor({"\\A\\count"}, 1);
    // The callback runs on the collector thread during the repaint, so it also shows that a window
    // may call back into the monitor there. The change made in frame 2 must count for the wait
    // right after it: repaints at 100, 1100 and 4100 ms.
    window_->OnFrame([&m](int frame) {
        if (frame == 2) {
            MonitorSettings s = m.GetMonitorSettings();
            s.Interval = 3;
            m.SetMonitorSettings(s);
        }
    });
    ASSERT_TRUE(m.StartCollector(window_, false));
    ASSERT_TRUE(window_->WaitForFrames(3));
    const std::vector<Frame> frames = window_->Frames();
    EXPECT_EQ(static_cast<std::uint32_t>(frames[1].tick - frames[0].tick), 1000u);
    EXPECT_EQ(static_cast<std::uint32_t>(frames[2].tick - frames[1].tick), 3000u);
}

TEST_F(CollectorTest, AnIntervalShortenedDuringALongWaitWakesTheCollector) {
    source_.SetCounter("\\A\\count", CollectionNumber);
    Monitor& m = MakeMonitor({"\\A\\count"}, 60);
    // Parking is asked for from within the first repaint, so it catches the 60 s wait that
    // follows.
    window_->OnFrame([this](int frame) {
        if (frame == 1) clock_.ParkNextPass();
    });
    ASSERT_TRUE(m.StartCollector(window_, false));
    // Without this the new interval could be set before the wait began, and the test would not
    // show that a wait in progress is cut short.
    ASSERT_TRUE(clock_.WaitUntilParked());
    MonitorSettings s = m.GetMonitorSettings();
    s.Interval = 1;
    m.SetMonitorSettings(s);
    clock_.Unpark();
    ASSERT_TRUE(window_->WaitForFrames(3));
    const std::vector<Frame> frames = window_->Frames();
    // Planned again from the first sample's slot, not after the 60 s it was waiting for.
    EXPECT_EQ(static_cast<std::uint32_t>(frames[1].tick - frames[0].tick), 1000u);
    EXPECT_EQ(static_cast<std::uint32_t>(frames[2].tick - frames[1].tick), 1000u);
}

// Collections that take long, at Interval 1: the tick of every repaint from the start.
TEST_F(CollectorTest, ALateSampleNeitherPushesTheLaterOnesNorCausesABurst) {
    // ticks are milliseconds from the start, one per expected repaint. The first is the 100 ms
    // pass after priming, and the slots then lie 1000 ms apart: 1100, 2100, 3100 and so on.
    struct Case {
        const char* name;
        int slowCollection;  // the collection (1-based, the priming one included) that takes long
        std::uint32_t takesMs;
        std::vector<std::uint32_t> ticks;
    };
    // A late sample is shown when it is done, and slots missed meanwhile are dropped. In the
    // second case collection 3 is due at 1100 and ends at 2300; slot 2100 has passed, so the next
    // is 3100. In the third, collection 4 runs from 2100 to 4600, slots 3100 and 4100 are lost,
    // and 5100 follows.
    const Case cases[] = {
        {"overrun within the interval", 3, 350, {100, 1450, 2100, 3100, 4100}},
        {"overrun past the next slot", 3, 1200, {100, 2300, 3100, 4100, 5100}},
        {"hang over several slots", 4, 2500, {100, 1100, 4600, 5100, 6100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SteppedClock clock(kClockStart);
        // Called during the collection, so advancing the clock here makes the collection itself
        // appear to take that long.
        source_.SetCounter("\\A\\count", [&clock, &c](int n) -> std::optional<double> {
            if (n == c.slowCollection) clock.Advance(c.takesMs);
            return n;
        });
        Monitor& m = MakeMonitor({"\\A\\count"}, 1, false, &clock);
        ASSERT_TRUE(m.StartCollector(window_, false));
        ASSERT_TRUE(window_->WaitForFrames(c.ticks.size()));
        ASSERT_TRUE(m.StopCollector());
        const std::vector<Frame> frames = window_->Frames();
        for (std::size_t i = 0; i < c.ticks.size(); ++i) {
            EXPECT_EQ(static_cast<std::uint32_t>(frames[i].tick - kClockStart), c.ticks[i]) << "frame " << i;
        }
        // The monitor points to this round's clock, which goes out of scope at the end of the loop
        // body, so the monitor must go first.
        monitor_.reset();
    }
}

TEST_F(CollectorTest, RepaintAtStartComesBeforeAnyCollection) {
    source_.SetCounter("\\A\\count", CollectionNumber);
    Monitor& m = MakeMonitor({"\\A\\count"});
    m.SetStatusText("Loading...");
    // The second argument asks for a repaint straight away, before there is anything to show but
    // the status text.
    ASSERT_TRUE(m.StartCollector(window_, true));
    ASSERT_TRUE(window_->WaitForFrames(2));
    const std::vector<Frame> frames = window_->Frames();
    EXPECT_EQ(frames[0].collections, 0);
    // One collection for priming and one for the first values; the repaint at start does not
    // replace either.
    EXPECT_EQ(frames[1].collections, 2);
    // The text set before the start is gone once values have arrived.
    EXPECT_EQ(m.GetStatusText(), "");
}

TEST_F(CollectorTest, ACounterFailingOnOnePassFailsOnlyThere) {
    // Collection 3 is the second one shown, so the failure belongs in frames[1], between the
    // values 20 and 40.
    source_.SetCounter("\\A\\flaky", [](int n) -> std::optional<double> {
        if (n == 3) return std::nullopt;
        return 10.0 * n;
    });
    source_.SetCounter("\\A\\steady", [](int) { return std::optional<double>(90); });
    Monitor& m = MakeMonitor({"\\A\\flaky", "\\A\\steady"});
    ASSERT_TRUE(m.StartCollector(window_, false));
    ASSERT_TRUE(window_->WaitForFrames(3));
    ASSERT_TRUE(m.StopCollector());
    const std::vector<Frame> frames = window_->Frames();
    // A failed sample fails the average and maximum of its axis as well as the current value,
    // while the neighbouring axis is untouched.
    for (int line = 0; line < 3; ++line) {
        EXPECT_EQ(frames[1].cells[0][line].state, CellState::Failed) << line;
        EXPECT_EQ(frames[1].cells[1][line].state, CellState::Critical) << line;
    }
    EXPECT_EQ(frames[2].cells[0][kLineCurrent].value, 40);
    EXPECT_EQ(frames[2].cells[0][kLineCurrent].state, CellState::Normal);
    // The failed pass wrote nothing into the ring: (20 + 0 + 40) / 3.
    EXPECT_EQ(frames[2].cells[0][kLineAverage].value, 20);
    EXPECT_EQ(frames[2].cells[0][kLineMax].value, 40);
}

TEST_F(CollectorTest, AnUnknownPathFailsEverySampleWhileTheOthersWork) {
    source_.SetCounter("\\A\\known", [](int) { return std::optional<double>(5); });
    // The unknown path sits in the middle and the known one appears twice, so a skipped axis or a
    // merged duplicate would shift the results or shorten the list of added paths.
    Monitor& m = MakeMonitor({"\\A\\known", "\\Nowhere(7)\\Nothing", "\\A\\known"});
    ASSERT_TRUE(m.StartCollector(window_, false));
    ASSERT_TRUE(window_->WaitForFrames(3));
    ASSERT_TRUE(m.StopCollector());
    for (const Frame& frame : window_->Frames()) {
        for (int line = 0; line < 3; ++line) {
            EXPECT_EQ(frame.cells[0][line].value, 5);
            EXPECT_EQ(frame.cells[1][line].state, CellState::Failed);
            EXPECT_EQ(frame.cells[2][line].value, 5);
        }
    }
    // Each axis got its own counter, the unknown one included, in axis order.
    EXPECT_EQ(source_.AddedPaths(),
              (std::vector<std::string>{"\\A\\known", "\\Nowhere(7)\\Nothing", "\\A\\known"}));
}

TEST_F(CollectorTest, UpdateRequestIsServedAtOnceAndStartsTheScheduleAfresh) {
    source_.SetCounter("\\A\\count", CollectionNumber);
    Monitor& m = MakeMonitor({"\\A\\count"}, 60);
    // The request is made during the first repaint, when the thread would otherwise go on to wait
    // 60 s.
    window_->OnFrame([&m](int frame) {
        if (frame == 1) m.RequestUpdate();
    });
    ASSERT_TRUE(m.StartCollector(window_, false));
    ASSERT_TRUE(window_->WaitForFrames(3));
    const std::vector<Frame> frames = window_->Frames();
    // The clock has not moved, yet a further collection was made: the request was served without a
    // wait.
    EXPECT_EQ(static_cast<std::uint32_t>(frames[1].tick - frames[0].tick), 0u);
    EXPECT_EQ(frames[1].collections, 3);
    // Counted from the update: repaints at 100, 100 and 60100 ms.
    EXPECT_EQ(static_cast<std::uint32_t>(frames[2].tick - frames[1].tick), 60000u);
}

// Sooner than one pass after the priming collection, the first rates would cover next to no time.
TEST_F(CollectorTest, AnUpdateRequestedBeforeTheFirstValuesDoesNotHastenThem) {
    source_.SetCounter("\\A\\count", CollectionNumber);
    std::promise<void> go;
    // Keeps the thread from starting, so that the second request certainly comes before its first
    // collection.
    launcher_ = LaunchWhenOpen(go.get_future().share());
    Monitor& m = MakeMonitor({"\\A\\count"}, 60);
    m.RequestUpdate();  // while nothing runs
    ASSERT_TRUE(m.StartCollector(window_, false));
    m.RequestUpdate();  // before the thread began
    go.set_value();
    ASSERT_TRUE(window_->WaitForFrames(1));
    // Neither request moved the first values forward; they still come one full pass after the
    // start.
    EXPECT_EQ(static_cast<std::uint32_t>(window_->Frames()[0].tick - kClockStart), kCollectorPassMs);
}

TEST_F(CollectorTest, StopDuringTheWaitEndsTheRunBeforeTheNextCollection) {
    source_.SetCounter("\\A\\count", CollectionNumber);
    Monitor& m = MakeMonitor({"\\A\\count"}, 1);
    window_->OnFrame([this](int frame) {
        if (frame == 2) clock_.ParkNextPass();
    });
    ASSERT_TRUE(m.StartCollector(window_, false));
    ASSERT_TRUE(clock_.WaitUntilParked());
    // Read while the thread is parked, so the count cannot change before the stop.
    const int collections = source_.Collections();
    // StopCollector blocks until the thread has ended, and the thread is parked until this test
    // releases it. Called directly here, it would keep the test from reaching Unpark.
    std::future<bool> stopped = std::async(std::launch::async, [&m] { return m.StopCollector(); });
    // The stop has been requested once it waits; then the thread may wake.
    while (clock_.StopWaits() == 0) std::this_thread::yield();
    clock_.Unpark();
    EXPECT_TRUE(stopped.get());
    // The thread woke to the stop and left without a last collection or repaint.
    EXPECT_EQ(source_.Collections(), collections);
    EXPECT_EQ(window_->Frames().size(), 2u);
    ExpectAllFailed(m);
    EXPECT_EQ(source_.OpenQueries(), 0);
}

TEST_F(CollectorTest, StopReturnsAtTheTickTheThreadEndsNotAPollLater) {
    source_.SetCounter("\\A\\count", CollectionNumber);
    Monitor& m = MakeMonitor({"\\A\\count"}, 1);
    window_->OnFrame([this](int frame) {
        if (frame == 1) clock_.ParkNextPass();
    });
    ASSERT_TRUE(m.StartCollector(window_, false));
    ASSERT_TRUE(clock_.WaitUntilParked());
    const std::uint32_t ended = clock_.TickMs();  // the parked wait returns on the stop, at this tick
    std::future<bool> stopped = std::async(std::launch::async, [&m] { return m.StopCollector(); });
    while (clock_.StopWaits() == 0) std::this_thread::yield();
    clock_.Unpark();
    EXPECT_TRUE(stopped.get());
    // A stop that slept in fixed steps before looking again would have moved the clock past this
    // tick.
    EXPECT_EQ(clock_.TickMs(), ended);
}

TEST_F(CollectorTest, StartWhileRunningIsRefusedAndLeavesTheRunAlone) {
    source_.SetCounter("\\A\\count", CollectionNumber);
    Monitor& m = MakeMonitor({"\\A\\count"});
    ASSERT_TRUE(m.StartCollector(window_, false));
    ASSERT_TRUE(window_->WaitForFrames(1));
    // A second monitor is refused too, because only one run can exist in the process.
    Monitor other(false);
    EXPECT_FALSE(other.StartCollector(nullptr, false));
    // The null window and the repaint flag differ from those of the running collector, so a
    // refused start that stored its arguments anyway would show below.
    EXPECT_FALSE(m.StartCollector(nullptr, true));
    // Still the first run, still repainting the first window.
    EXPECT_EQ(m.GetHostWindow(), window_);
    ASSERT_TRUE(window_->WaitForFrames(2));
    // One open query means that neither refused start opened its own.
    EXPECT_EQ(source_.OpenQueries(), 1);
    EXPECT_TRUE(other.StopCollector());  // stops whatever runs in the process
    EXPECT_FALSE(Collector::IsRunning());
    EXPECT_FALSE(m.IsRunning());
}

TEST_F(CollectorTest, StopWithNothingRunningSucceeds) {
    Monitor& m = MakeMonitor({});
    EXPECT_TRUE(m.StopCollector());
}

TEST_F(CollectorTest, StopBeforeTheThreadBeganIsRefused) {
    source_.SetCounter("\\A\\count", CollectionNumber);
    std::promise<void> go;
    launcher_ = LaunchWhenOpen(go.get_future().share());
    Monitor& m = MakeMonitor({"\\A\\count"});
    ASSERT_TRUE(m.StartCollector(window_, false));
    // The thread exists but has not begun its work, and the stop returns false instead of waiting
    // for it.
    EXPECT_FALSE(m.StopCollector());
    go.set_value();
    // The refused stop left no request behind: once released, the run goes on to its first values.
    // A stop that timed out differs, as its request stays pending.
    ASSERT_TRUE(window_->WaitForFrames(1));
    EXPECT_TRUE(m.StopCollector());
    ExpectAllFailed(m);
}

TEST_F(CollectorTest, AThreadThatCannotBeMadeLeavesTheControlBlockIdle) {
    source_.SetCounter("\\A\\count", CollectionNumber);
    // The first thread cannot be made, the next one can.
    auto launches = std::make_shared<int>(0);
    // The counter is held through a shared pointer, so copies of the launcher count together.
    launcher_ = [launches](std::function<void()> body, std::thread* thread) {
        if ((*launches)++ == 0) return false;
        *thread = std::thread(std::move(body));
        return true;
    };
    Monitor& m = MakeMonitor({"\\A\\count"});
    EXPECT_FALSE(m.StartCollector(window_, false));
    EXPECT_FALSE(Collector::IsRunning());
    // After the failed launch there is nothing to stop, which counts as success. The start below
    // then shows that the failure did not block later runs.
    EXPECT_TRUE(m.StopCollector());
    ASSERT_TRUE(m.StartCollector(window_, false));
    ASSERT_TRUE(window_->WaitForFrames(1));
    EXPECT_TRUE(m.StopCollector());
}

TEST_F(CollectorTest, QueryThatCannotBeOpenedInteractiveTellsTheUserAndEndsTheRun) {
    source_.FailOpenQuery(true);
    RecordingNotifier notifier;
    Monitor& m = MakeMonitor({"\\A\\count"}, 2, true);
    m.SetNotifier(&notifier);
    // Start returns true although the query will fail; the failure reaches the user through the
    // notifier instead.
    ASSERT_TRUE(m.StartCollector(window_, false));
    // No repaint will come in this case, so the test waits for the thread to end rather than for a
    // frame.
    ASSERT_TRUE(testing::WaitUntilCollectorIdle());
    const auto messages = notifier.Messages();
    ASSERT_EQ(messages.size(), 1u);
    // Number and text are written out as well as compared with the constant, so a change to either
    // in the message table is noticed.
    EXPECT_EQ(messages[0].first, 61216);
    EXPECT_EQ(messages[0].second, "Cannot create a query for performance data.");
    EXPECT_EQ(messages[0].second, MessageText(kMsgCannotCreateQuery));
    EXPECT_TRUE(window_->Frames().empty());
    ExpectAllFailed(m);
    // The thread ended by itself; a stop finds nothing to stop and a new start works.
    EXPECT_TRUE(m.StopCollector());
    source_.FailOpenQuery(false);
    source_.SetCounter("\\A\\count", CollectionNumber);
    ASSERT_TRUE(m.StartCollector(window_, false));
    ASSERT_TRUE(window_->WaitForFrames(1));
}

TEST_F(CollectorTest, QueryThatCannotBeOpenedQuietlyFailsEverySample) {
    source_.FailOpenQuery(true);
    source_.SetCounter("\\A\\count", CollectionNumber);
    RecordingNotifier notifier;
    // The same failure as before, but on a monitor that is not interactive: it must not show a
    // message, and the run goes on with Failed cells instead of ending.
    Monitor& m = MakeMonitor({"\\A\\count", "\\A\\count"}, 1, false);
    m.SetNotifier(&notifier);
    ASSERT_TRUE(m.StartCollector(window_, false));
    ASSERT_TRUE(window_->WaitForFrames(2));
    ASSERT_TRUE(m.StopCollector());
    EXPECT_TRUE(notifier.Messages().empty());
    for (const Frame& frame : window_->Frames()) {
        for (const auto& axis : frame.cells) {
            for (const auto& cell : axis) EXPECT_EQ(cell.state, CellState::Failed);
        }
    }
    // Repaints kept their rhythm without a query to collect from.
    EXPECT_EQ(source_.Collections(), 0);
}

TEST_F(CollectorTest, StopTimesOutWhileACollectionHangsAndTheMonitorOutlivesTheThread) {
    source_.SetCounter("\\A\\count", CollectionNumber);
    Monitor& m = MakeMonitor({"\\A\\count"});
    ASSERT_TRUE(m.StartCollector(window_, false));
    ASSERT_TRUE(window_->WaitForFrames(1));
    // The next collection blocks inside the source, so the thread cannot see a stop request.
    // Waiting until it is held makes sure the stop meets exactly that state.
    source_.HoldCollections();
    ASSERT_TRUE(source_.WaitUntilCollectionHeld());
    clock_.FreePolls();
    const std::uint32_t before = clock_.TickMs();
    EXPECT_FALSE(m.StopCollector());
    // The stop gave up after 5000 ms, on the clock its wait advances.
    EXPECT_EQ(clock_.TickMs() - before, kStopTimeoutMs);
    // The request stays pending.
    EXPECT_FALSE(m.StopCollector());
    EXPECT_TRUE(Collector::IsRunning());
    // Must come before the reset, which waits for the thread and would otherwise block on the held
    // collection.
    source_.ReleaseCollections();
    // Destroying the monitor waits for the thread instead of leaving it a dangling monitor.
    monitor_.reset();
    EXPECT_FALSE(Collector::IsRunning());
    EXPECT_EQ(source_.OpenQueries(), 0);
}

TEST_F(CollectorTest, DestroyingARunningMonitorStopsAndJoinsItsThread) {
    source_.SetCounter("\\A\\count", CollectionNumber);
    // The returned reference is left unused because the test destroys the monitor through monitor_
    // and must not touch it afterwards.
    MakeMonitor({"\\A\\count"});
    ASSERT_TRUE(monitor_->StartCollector(window_, false));
    ASSERT_TRUE(window_->WaitForFrames(1));
    // No stop was requested before this, so ending the run is left entirely to the destructor.
    monitor_.reset();
    EXPECT_FALSE(Collector::IsRunning());
    EXPECT_EQ(source_.OpenQueries(), 0);
}

// Start and stop over and over from one thread while another changes settings and reads cells;
// the thread sanitizer run checks the locking.
TEST_F(CollectorTest, StartStopStormWithSettingsAndReadsAlongside) {
    source_.SetCounter("\\A\\a", CollectionNumber);
    // Each third collection fails, so failed passes are mixed into the reads and resets as well.
    source_.SetCounter("\\A\\b", [](int n) -> std::optional<double> {
        if (n % 3 == 0) return std::nullopt;
        return n;
    });
    Monitor& m = MakeMonitor({"\\A\\a", "\\A\\b"}, 1);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        int round = 0;
        while (!done) {
            MonitorSettings s = m.GetMonitorSettings();
            // History runs from 2 to 51 and the interval alternates between 1 and 2, so the stored
            // samples are resized and the schedule replanned while the collector is working.
            s.History = 2 + round % 50;
            s.Interval = 1 + round % 2;
            s.CurColor = round;
            m.SetMonitorSettings(s);
            m.ApplyAppearance();
            m.RequestUpdate();
            m.ResetMaxima();
            double v = 0;
            CellState state = CellState::Normal;
            for (int a = 0; a < 2; ++a) {
                for (int l = 0; l < 3; ++l) {
                    m.GetCellValue(a, l, &v);
                    m.GetCellState(a, l, &state);
                }
            }
            ++round;
            std::this_thread::yield();
        }
    });
    int started = 0;
    for (int i = 0; i < 200; ++i) {
        // Even rounds ask for the repaint at start and odd ones do not, so both ways into a run
        // are covered.
        if (m.StartCollector(window_, i % 2 == 0)) ++started;
        // Giving way in one round of three varies how far the new thread gets before the stop.
        if (i % 3 == 0) std::this_thread::yield();
        // A stop right after a start may find the thread not yet begun; then it is retried.
        while (!m.StopCollector()) std::this_thread::yield();
    }
    // The reader uses m and must be joined before the test ends. It runs until this flag is set,
    // so it overlaps all 200 rounds.
    done = true;
    reader.join();
    // Each round retries its stop until it succeeds, so the next start always finds the collector
    // idle and none may be refused.
    EXPECT_EQ(started, 200);
    EXPECT_FALSE(Collector::IsRunning());
    // The last stop leaves the cells Failed even though settings were still being changed around
    // it.
    ExpectAllFailed(m);
    EXPECT_EQ(source_.OpenQueries(), 0);
}

}  // namespace
}  // namespace vantrel
