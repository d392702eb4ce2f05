/*
 * Builds the standard axes from a scripted counter source and compares what lands on the Monitor
 * with full expected rows. A test first scripts instances, names or failures on the source, then
 * calls BuildStandardCounterSet with a selection mask, and reads the axes back by index through
 * the Monitor's getters. The later tests call the lower helpers directly: making a path from name
 * indexes, refreshing the standard paths, listing instances and reading counters once. The
 * standard paths are looked up without naming a source, so they outlive a fixture and have to be
 * put back after each test. The last test swaps the script for a recorded Linux machine and checks
 * which devices earn an axis.
 */
#include "engine/standard_counter_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/monitor.h"
#include "engine/perfdata/counter_source.h"
#include "tests/engine/engine_fakes.h"
#include "tests/engine/perfdata/fixture_machine.h"
#include "tests/support/row_name.h"

namespace vantrel {
namespace {

using testing::ScriptedSource;

// The defaulted equality compares each field, so one comparison of two vectors covers count, order
// and contents. The expected rows are brace-initialized by position, which makes the order of
// these fields part of every table below.
struct AxisView {
    std::string label;
    bool inverse = false;
    double max = 0;
    double critical = 0;
    double multiplier = 0;
    std::string path;
    bool operator==(const AxisView&) const = default;
};

// GoogleTest prints a mismatch through this operator; without it a failing row would appear as raw
// bytes.
std::ostream& operator<<(std::ostream& os, const AxisView& a) {
    return os << "{" << a.label << (a.inverse ? " inverse" : "") << " max " << a.max << " crit " << a.critical
              << " mult " << a.multiplier << " " << a.path << "}";
}

// Collects the axes in index order. The minimum is checked here and kept out of AxisView, because
// it is expected to be 0 on each axis whatever the selection.
std::vector<AxisView> Axes(const Monitor& m) {
    std::vector<AxisView> axes;
    for (int i = 0; i < m.GetAxisCount(); ++i) {
        AxisView a;
        // Starts at -1 so that a getter that leaves the value untouched fails the check for 0.
        double min = -1;
        m.GetAxisName(i, &a.label);
        m.GetInverse(i, &a.inverse);
        m.GetMinValue(i, &min);
        EXPECT_EQ(min, 0) << a.label;
        m.GetMaxValue(i, &a.max);
        m.GetCriticalValue(i, &a.critical);
        m.GetMultiplier(i, &a.multiplier);
        m.GetCounterPath(i, &a.path);
        axes.push_back(a);
    }
    return axes;
}

std::vector<std::string> Labels(const Monitor& m) {
    std::vector<std::string> labels;
    for (const AxisView& a : Axes(m)) labels.push_back(a.label);
    return labels;
}

// Makes ordinary instances, with the loopback mark off. Tests that need the mark, or an interface
// that is down, write the InstanceInfo rows themselves.
std::vector<perf::InstanceInfo> Instances(std::vector<std::string> names) {
    std::vector<perf::InstanceInfo> out;
    for (std::string& n : names) out.push_back({std::move(n), false});
    return out;
}

// The monitor samples the scripted source, and the standard paths come from it.
class StandardSetTest : public ::testing::Test {
protected:
    // The monitor keeps a pointer to source_, so the source must exist first and live longer. One
    // processor beside _Total is the baseline; a test that needs another list replaces it before
    // building the set.
    void SetUp() override {
        source_.SetInstances("Processor", Instances({"0", "_Total"}));
        monitor_ = std::make_unique<Monitor>(false, MonitorOptions{.counterSource = &source_});
    }
    // The monitor goes first, while its source is still alive. Refreshing from the default source
    // then drops names a test may have scripted, such as "Objekte", which would otherwise leak
    // into later tests.
    void TearDown() override {
        monitor_.reset();
        RefreshStandardPaths(perf::DefaultCounterSource());
    }
    Monitor& M() { return *monitor_; }

    ScriptedSource source_;
    std::unique_ptr<Monitor> monitor_;
};

// With the first argument true, the zero mask still yields the default seven axes; with false it
// yields none, as SelectionZeroRemovesEveryAxis shows. The single processor gets the plain label
// "% CPU" without a number. The disk space axis is inverse because its label speaks of used space
// while its counter reports free space.
TEST_F(StandardSetTest, DefaultSelectionOnOneProcessor) {
    BuildStandardCounterSet(true, 0, M());
    const std::vector<AxisView> want = {
        {"% CPU", false, 100, 80, 1, "\\Processor(0)\\% Processor Time"},
        {"# Processes", false, 1000, 100, 1, "\\Objects\\Processes"},
        {"# Threads", false, 1000, 800, 1, "\\Objects\\Threads"},
        {"% Memory", false, 100, 80, 1, "\\Memory\\% Committed Bytes In Use"},
        {"% Virtual Memory", false, 100, 50, 1, "\\Paging File(_Total)\\% Usage"},
        {"% Disk Space Used", true, 100, 80, 1, "\\LogicalDisk(_Total)\\% Free Space"},
        {"% Hard Drive Time", false, 100, 80, 1, "\\PhysicalDisk(_Total)\\% Disk Time"},
    };
    EXPECT_EQ(Axes(M()), want);
    // Starts non-empty so that the check proves the getter wrote an empty description.
    std::string description = "x";
    M().GetAxisDescription(0, &description);
    EXPECT_EQ(description, "");
}

// Numbers come from the position in the source's list, not from the instance name: instance "3" is
// listed first and becomes "% CPU-1". Dropping _Total from second place leaves no gap in the
// numbering.
TEST_F(StandardSetTest, FourProcessorsAreNumberedInTheSourceOrder) {
    source_.SetInstances("Processor", Instances({"3", "_Total", "0", "2", "1"}));
    BuildStandardCounterSet(false, kSelectCpu, M());
    EXPECT_EQ(Labels(M()), (std::vector<std::string>{"% CPU-1", "% CPU-2", "% CPU-3", "% CPU-4"}));
    std::string path;
    M().GetCounterPath(0, &path);
    EXPECT_EQ(path, "\\Processor(3)\\% Processor Time");
}

// The axes follow the builder's own order, not the order in which the flags are written: memory is
// named last in the mask and comes out first.
TEST_F(StandardSetTest, EveryOtherFixedAxis) {
    BuildStandardCounterSet(false, kSelectRegistry | kSelectSessions | kSelectMemory, M());
    const std::vector<AxisView> want = {
        {"% Memory", false, 100, 80, 1, "\\Memory\\% Committed Bytes In Use"},
        {"% Registry Used", false, 100, 80, 1, "\\System\\% Registry Quota In Use"},
        {"# Sessions", false, 100, 50, 1, "\\Server\\Server Sessions"},
    };
    EXPECT_EQ(Axes(M()), want);
}

// Drives carry their name in the label, so they need no numbers, and the _Total between them
// disappears.
TEST_F(StandardSetTest, EachDriveIsAnInverseAxisNamedAfterIt) {
    source_.SetInstances("LogicalDisk", Instances({"C:", "_Total", "D:"}));
    BuildStandardCounterSet(false, kSelectEachDiskSpace, M());
    const std::vector<AxisView> want = {
        {"% Used on C:", true, 100, 80, 1, "\\LogicalDisk(C:)\\% Free Space"},
        {"% Used on D:", true, 100, 80, 1, "\\LogicalDisk(D:)\\% Free Space"},
    };
    EXPECT_EQ(Axes(M()), want);
}

// A lone disk gets no number, while two disks get -1 and -2. The second build also shows that a
// new set replaces the old axes, since the earlier label is gone.
TEST_F(StandardSetTest, PhysicalDisksOneAndSeveral) {
    source_.SetInstances("PhysicalDisk", Instances({"sda", "_Total"}));
    BuildStandardCounterSet(false, kSelectEachDiskTime, M());
    EXPECT_EQ(Labels(M()), (std::vector<std::string>{"% H.Drive Time"}));
    source_.SetInstances("PhysicalDisk", Instances({"sda", "nvme0n1", "_Total"}));
    BuildStandardCounterSet(false, kSelectEachDiskTime, M());
    EXPECT_EQ(Labels(M()), (std::vector<std::string>{"% H.Drive-1 Time", "% H.Drive-2 Time"}));
}

// A failed listing falls back to the _Total instance instead of leaving the axis out. The time
// axis has its own label here, "% Disk Access Time", although its path equals that of "% Hard
// Drive Time" in the default set.
TEST_F(StandardSetTest, DisksThatCannotBeListedGetOneTotalAxis) {
    // No LogicalDisk or PhysicalDisk instances are known to the source.
    BuildStandardCounterSet(false, kSelectEachDiskSpace | kSelectEachDiskTime, M());
    const std::vector<AxisView> want = {
        {"% Disk Space Used", true, 100, 80, 1, "\\LogicalDisk(_Total)\\% Free Space"},
        {"% Disk Access Time", false, 100, 80, 1, "\\PhysicalDisk(_Total)\\% Disk Time"},
    };
    EXPECT_EQ(Axes(M()), want);
}

// Network: bandwidth scripts per interface, the loopback never counted.
struct NetworkRow {
    // Becomes part of the test name, so it must be unique within the table and hold only letters,
    // digits and underscores.
    const char* name;
    std::vector<perf::InstanceInfo> interfaces;
    // An interface past the end of this list, or one with an empty entry, reports no bandwidth.
    std::vector<std::optional<double>> bandwidths;  // per interface, in order
    bool collectFails;
    std::vector<AxisView> axes;
};

class StandardNetwork : public StandardSetTest, public ::testing::WithParamInterface<NetworkRow> {};

// Each interface takes the next bandwidth, skipped ones included, so a speed matched to the wrong
// interface shows up as a wrong maximum. After the build no query or counter may stay open, and
// that holds for the row whose collection fails too.
TEST_P(StandardNetwork, AxesFromBandwidth) {
    const NetworkRow& row = GetParam();
    source_.SetInstances("Network Interface", row.interfaces);
    std::size_t b = 0;
    for (const perf::InstanceInfo& i : row.interfaces) {
        const std::optional<double> speed = b < row.bandwidths.size() ? row.bandwidths[b++] : std::nullopt;
        // The speed is captured by value because the source calls this function later, when the
        // loop variable is gone.
        source_.SetCounter("\\Network Interface(" + i.name + ")\\Current Bandwidth", [speed](int) { return speed; });
    }
    source_.FailCollect(row.collectFails);
    BuildStandardCounterSet(false, kSelectNetwork, M());
    EXPECT_EQ(Axes(M()), row.axes);
    EXPECT_EQ(source_.OpenQueries(), 0);
    EXPECT_EQ(source_.OpenCounters(), 0);
}

const char* const kEth0Traffic = "\\Network Interface(eth0)\\Bytes Total/sec";

// The maximum is the link speed in KB/s, cut to a whole number, and the critical value is a fifth
// of it: 1e8 bit/s / 8 / 1024 = 12207.03 gives 12207 and 2441, and 1e9 gives 122070 and 24414. A
// missing or zero bandwidth counts as 1e8, but a failed collection gives no axis at all. A
// loopback is recognized by its mark or, as in WindowsLoopbackName, by its name alone.
INSTANTIATE_TEST_SUITE_P(
    Rows, StandardNetwork,
    ::testing::Values(
        NetworkRow{"HundredMegabit", {{"eth0", false}}, {1e8}, false, {{"Network KB/s", false, 12207, 2441, 1024, kEth0Traffic}}},
        NetworkRow{"Gigabit", {{"eth0", false}}, {1e9}, false, {{"Network KB/s", false, 122070, 24414, 1024, kEth0Traffic}}},
        NetworkRow{"LoopbackSkipped",
                   {{"lo", true}, {"eth0", false}},
                   {1e9, 1e8},
                   false,
                   {{"Network KB/s", false, 12207, 2441, 1024, kEth0Traffic}}},
        NetworkRow{"OnlyLoopback", {{"lo", true}}, {1e9}, false, {}},
        NetworkRow{"AdministrativelyDownSkipped",
                   {{"eth1", false, true}, {"eth0", false}},
                   {1e9, 1e8},
                   false,
                   {{"Network KB/s", false, 12207, 2441, 1024, kEth0Traffic}}},
        NetworkRow{"WindowsLoopbackName", {{"MS TCP Loopback interface", false}}, {1e8}, false, {}},
        NetworkRow{"TotalSkipped", {{"_Total", false}}, {1e8}, false, {}},
        NetworkRow{"TwoInterfacesNumbered",
                   {{"eth0", false}, {"wlan0", false}},
                   {1e8, 1e9},
                   false,
                   {{"Network-1 KB/s", false, 12207, 2441, 1024, kEth0Traffic},
                    {"Network-2 KB/s", false, 122070, 24414, 1024, "\\Network Interface(wlan0)\\Bytes Total/sec"}}},
        // Wireless and virtual interfaces report no speed: 100 Mbit/s is assumed.
        NetworkRow{"UnreadableBandwidthAssumed",
                   {{"wlan0", false}},
                   {std::nullopt},
                   false,
                   {{"Network KB/s", false, 12207, 2441, 1024, "\\Network Interface(wlan0)\\Bytes Total/sec"}}},
        NetworkRow{"ZeroBandwidthAssumed",
                   {{"veth1", false}},
                   {0.0},
                   false,
                   {{"Network KB/s", false, 12207, 2441, 1024, "\\Network Interface(veth1)\\Bytes Total/sec"}}},
        NetworkRow{"FailedCollectionNoAxis", {{"eth0", false}}, {1e8}, true, {}}),
    test_support::RowName());

// The interface can be listed but no query opens to read its speed. That leaves the axis out; the
// assumed 100 Mbit/s applies only when the collection itself worked.
TEST_F(StandardSetTest, NoNetworkAxisWithoutAQuery) {
    source_.SetInstances("Network Interface", Instances({"eth0"}));
    source_.FailOpenQuery(true);
    BuildStandardCounterSet(false, kSelectNetwork, M());
    EXPECT_EQ(M().GetAxisCount(), 0);
}

TEST_F(StandardSetTest, SelectionZeroRemovesEveryAxis) {
    BuildStandardCounterSet(true, 0, M());
    // Makes sure there is something to remove, or the final check would pass on a monitor that was
    // empty all along.
    ASSERT_GT(M().GetAxisCount(), 0);
    BuildStandardCounterSet(false, 0, M());
    EXPECT_EQ(M().GetAxisCount(), 0);
}

// Forty processors compete for 32 places. Processors come before the process count, so indexes 0
// to 31 hold "% CPU-1" to "% CPU-32", and the last eight processors and the "# Processes" axis are
// lost.
TEST_F(StandardSetTest, AxesBeyondThirtyTwoAreDroppedSilently) {
    std::vector<std::string> cpus;
    for (int i = 0; i < 40; ++i) cpus.push_back(std::to_string(i));
    source_.SetInstances("Processor", Instances(cpus));
    BuildStandardCounterSet(false, kSelectCpu | kSelectProcesses, M());
    ASSERT_EQ(M().GetAxisCount(), 32);
    std::string last;
    M().GetAxisName(31, &last);
    EXPECT_EQ(last, "% CPU-32");
}

// The numbers are name indexes that the source turns into text: 510 is the network object and 388
// its byte counter. Without an instance the parentheses are left out as well.
TEST_F(StandardSetTest, MakeCounterPathAndAFailedLookup) {
    EXPECT_EQ(MakeCounterPath(source_, 510, 388, "eth0"), "\\Network Interface(eth0)\\Bytes Total/sec");
    EXPECT_EQ(MakeCounterPath(source_, 4, 1406), "\\Memory\\% Committed Bytes In Use");
    // An unknown name leaves the path wrong, so that axis fails at every read.
    EXPECT_EQ(MakeCounterPath(source_, 9999, 6), "\\\\% Processor Time");
}

// Only the two renamed parts change; the disk path keeps the names the source still gives for its
// indexes.
TEST_F(StandardSetTest, RefreshTakesTheLocalNames) {
    source_.SetName(260, "Objekte");
    source_.SetName(248, "Prozesse");
    RefreshStandardPaths(source_);
    EXPECT_EQ(StandardCounterPath(StandardPath::Processes), "\\Objekte\\Prozesse");
    EXPECT_EQ(StandardCounterPath(StandardPath::DiskSpace), "\\LogicalDisk(_Total)\\% Free Space");
}

TEST_F(StandardSetTest, ListInstancesDropsTotalOnlyByExactName) {
    source_.SetInstances("Processor", Instances({"_total", "0", "_Total"}));
    std::vector<std::string> list;
    ASSERT_TRUE(ListInstances(source_, 238, &list));
    EXPECT_EQ(list, (std::vector<std::string>{"_total", "0"}));
    // The loopback mark only matters for the network object.
    source_.SetInstances("LogicalDisk", {{"/", true}});
    ASSERT_TRUE(ListInstances(source_, 236, &list));
    EXPECT_EQ(list, (std::vector<std::string>{"/"}));
    // No instances are scripted for this object, so the call fails. The list must come back empty
    // and not keep the "/" from the call before.
    EXPECT_FALSE(ListInstances(source_, 234, &list));
    EXPECT_TRUE(list.empty());
}

// Entries stay aligned with the requested paths, so a missing counter gives an empty optional and
// not a shorter list.
TEST_F(StandardSetTest, ReadCountersOnceGivesOneEntryPerPath) {
    source_.SetCounter("\\A\\one", [](int) { return std::optional<double>(1); });
    std::vector<std::optional<double>> values;
    ASSERT_TRUE(ReadCountersOnce(source_, {"\\A\\one", "\\A\\missing"}, &values));
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0], 1.0);
    EXPECT_FALSE(values[1].has_value());
    // A failed collection still returns true but empties the list, so a caller has to check the
    // size before indexing. False is the answer when the query cannot be opened.
    source_.FailCollect(true);
    ASSERT_TRUE(ReadCountersOnce(source_, {"\\A\\one"}, &values));
    EXPECT_TRUE(values.empty());
    source_.FailOpenQuery(true);
    EXPECT_FALSE(ReadCountersOnce(source_, {"\\A\\one"}, &values));
    EXPECT_EQ(source_.OpenQueries(), 0);
}

// The Linux source over the hand-written server: the per-instance axes leave out what is no physical
// disk (loop3, dm-0, md127), a second mount point of a file system (/srv is /home's bind mount), the
// loopback and an interface that is down (eth1).
TEST(StandardSetOnFixture, AxesOnlyForRealDisksFileSystemsAndLinks) {
    perf::testing::FixtureMachine machine("server");
    machine.Load("t0");
    Monitor monitor(false);
    // This monitor was made without a scripted source, so the fixture's source is passed
    // explicitly.
    BuildStandardCounterSet(false, kSelectEachDiskSpace | kSelectEachDiskTime | kSelectNetwork, monitor,
                            *machine.source);
    const std::vector<std::string> want = {
        "% Used on /",      "% Used on /boot/efi", "% Used on /home",   "% Used on /data",
        "% H.Drive-1 Time", "% H.Drive-2 Time",    "% H.Drive-3 Time",  "Network-1 KB/s",
        "Network-2 KB/s"};
    EXPECT_EQ(Labels(monitor), want);
    std::vector<std::string> paths;
    for (const AxisView& a : Axes(monitor)) paths.push_back(a.path);
    // Four file systems take indexes 0 to 3, three disks 4 to 6 and two links 7 and 8. The
    // numbered labels do not say which device they stand for, so the paths are checked too.
    EXPECT_EQ(paths[4], "\\PhysicalDisk(nvme0n1)\\% Disk Time");
    EXPECT_EQ(paths[6], "\\PhysicalDisk(sdc)\\% Disk Time");
    EXPECT_EQ(paths[7], "\\Network Interface(enp3s0)\\Bytes Total/sec");
    EXPECT_EQ(paths[8], "\\Network Interface(wlan0)\\Bytes Total/sec");
}

}  // namespace
}  // namespace vantrel
