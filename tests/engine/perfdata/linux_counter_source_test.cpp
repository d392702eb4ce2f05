/*
 * Runs the Linux counter source against recorded machines, whose files come as a snapshot "t0" and
 * a later one "t1", and checks the values, statuses, listings and file reads that result. A test
 * adds counters by path to an open query, collects at one or both snapshots and then reads a
 * status and a value per counter. Rates are differences between two collections, so they need
 * both; instant values need one. Some tests split a collection into Load, an edit of the fixture's
 * files and CollectQuery, so that one fact differs from the recording. Most cases sit in tables of
 * rows that feed a single test body.
 */
#include "engine/perfdata/linux/linux_counter_source.h"

#include <gtest/gtest.h>
#include <utmp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "engine/perfdata/linux/catalogue.h"
#include "tests/engine/perfdata/fixture_machine.h"
#include "tests/support/temp_folder.h"

namespace vantrel::perf {
namespace {

using testing::FixtureMachine;

// Negative, and no row expects a negative value, so finding it after a read shows that the source
// left the output alone.
constexpr double kUntouched = -12345.0;

// Reads one counter, keeping the sentinel when the read fails.
std::pair<Status, double> Read(CounterSource& source, CounterHandle counter) {
    // Status and value come back as a pair so that one comparison checks both: a failed read has
    // to equal {status, kUntouched}, which also catches a source that writes a number and then
    // reports failure.
    double value = kUntouched;
    const Status status = source.ReadCounterValue(counter, &value);
    return {status, value};
}

// Drops the flags of the instances but keeps their order, so a comparison with a list of names
// checks the order as well.
std::vector<std::string> Names(const std::vector<InstanceInfo>& instances) {
    std::vector<std::string> names;
    for (const InstanceInfo& instance : instances) names.push_back(instance.name);
    return names;
}

// The hand-written server: two processors, two swap areas, disks that appear and vanish, a
// device-mapper volume and a software RAID beside them, a mount over a USB stick that appears, a bind
// mount, a wired interface, a wireless one whose speed cannot be read and one that is down.
class ServerFixture : public ::testing::Test {
protected:
    // The sizes are given here and are not part of the snapshots, so they stay the same at t0 and
    // t1. For root, used is total less free, 1,000,000 - 300,000 = 700,000 blocks; the 50,000
    // blocks between free and available count neither as used nor as available.
    ServerFixture() : machine("server") {
        // Block size, total, available to users, free (the blocks kept for root included).
        const FileSystemSpace root{4096, 1'000'000, 250'000, 300'000};
        const FileSystemSpace home{4096, 2'000'000, 1'500'000, 1'600'000};
        const FileSystemSpace efi{512, 1'048'576, 524'288, 524'288};
        const FileSystemSpace usb{4096, 1000, 1000, 1000};
        // Most of the free space kept for root: 10 % of the blocks used, 25 % of what users can have.
        const FileSystemSpace data{4096, 1'000'000, 300'000, 900'000};
        // "/home" and "/srv" get the same sizes because they are one file system mounted twice.
        // The key of the USB stick has round brackets, while counter paths name it "/media/usb
        // [1]", since round brackets mark off the instance in a path.
        machine.spaces = {{"/", root},        {"/home", home},          {"/srv", home},
                          {"/boot/efi", efi}, {"/media/usb (1)", usb}, {"/data", data}};
        // EXPECT rather than ASSERT: a fatal assertion returns from its function, which GoogleTest
        // does not allow in a constructor.
        EXPECT_EQ(machine.source->OpenQuery(&query), kOk);
    }

    // Leaves the status of AddCounter unchecked on purpose: the failure tables use this helper for
    // paths that have no instance, and tests call it before a snapshot is loaded. What must hold
    // is that a handle is given even then, because the counter is tried again at the collections
    // that follow.
    CounterHandle Add(const std::string& path) {
        CounterHandle counter = 0;
        machine.source->AddCounter(query, path, &counter);
        EXPECT_NE(counter, 0u) << path;
        return counter;
    }

    FixtureMachine machine;
    // Opened in the constructor and shared by the counters that Add creates, so one CollectAt
    // samples them together.
    QueryHandle query = 0;
};

// One path with the value it must have once t0 and t1 have been collected in that order. The name
// becomes part of the test's name, so it may hold only letters, digits and underscores.
struct ValueRow {
    const char* name;
    std::string path;
    double expected;
};

// GoogleTest finds this overload by argument type and prints the row's name in its messages;
// without it a row would be dumped as raw bytes. It has to stay in the namespace of the row type
// to be found. The same goes for the overloads of the other row types.
void PrintTo(const ValueRow& row, std::ostream* out) {
    *out << row.name;
}

// Takes the machine from ServerFixture, which is a Test already, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class ServerValues : public ServerFixture, public ::testing::WithParamInterface<ValueRow> {};

TEST_P(ServerValues, ReadExactlyAfterTwoCollections) {
    const ValueRow& row = GetParam();
    const CounterHandle counter = Add(row.path);
    ASSERT_EQ(machine.CollectAt(query, "t0"), kOk);
    ASSERT_EQ(machine.CollectAt(query, "t1"), kOk);
    const auto [status, value] = Read(*machine.source, counter);
    ASSERT_EQ(status, kOk) << row.path;
    // The tolerance is relative for large values and absolute below 1: a bandwidth of 1e9 may be
    // off by 1, an expected 0 by 1e-9. Without the floor of 1.0 an expected 0 would leave no
    // tolerance.
    EXPECT_NEAR(value, row.expected, 1e-9 * std::max(1.0, row.expected)) << row.path;
}

// Unique file systems of the _Total: "/", "/boot/efi", "/home" ("/srv" is the same device), "/data"
// and the USB stick mounted at the second snapshot. Shares are of used plus available space, as df
// counts them: the blocks kept for root are neither.
constexpr double kAvailableBytes =
    250'000.0 * 4096 + 524'288.0 * 512 + 1'500'000.0 * 4096 + 300'000.0 * 4096 + 1000.0 * 4096;
// Total less free blocks of each file system: 700,000 for "/", 524,288 for "/boot/efi", 400,000
// for "/home" and 100,000 for "/data". The USB stick has all of its 1000 blocks free, so it adds
// to the available bytes but has no term here.
constexpr double kUsedBytes = 700'000.0 * 4096 + 524'288.0 * 512 + 400'000.0 * 4096 + 100'000.0 * 4096;

// The snapshots are two seconds apart, hence the division by 2 in the rates: 5000 context switches
// give 2500 per second, and 1000 ms of disk activity in 2000 ms give 50 %. Processor shares divide
// by the ticks that passed instead, 400 busy of 500 on processor 0. Free space divides by used
// plus available: "/data" has 300,000 / (100,000 + 300,000) = 75 %. Instant values such as the
// queue length or the resident size are those of t1. Expected values are written as sums so that
// the counts from the files stay visible.
INSTANTIATE_TEST_SUITE_P(
    Counters, ServerValues,
    ::testing::Values(
        // busy = user + nice + system + irq + softirq + steal; guest time is inside user already.
        ValueRow{"ProcessorTotal", "\\Processor(_Total)\\% Processor Time", 100.0 * 400 / 600},
        ValueRow{"ProcessorBusy", "\\Processor(0)\\% Processor Time", 100.0 * 400 / 500},
        ValueRow{"ProcessorIdle", "\\Processor(1)\\% Processor Time", 0.0},
        ValueRow{"UserTime", "\\Processor(0)\\% User Time", 100.0 * 300 / 500},
        ValueRow{"IoWaitTime", "\\Processor(0)\\% I/O Wait Time", 100.0 * 50 / 500},
        // Of MemTotal + SwapTotal: the limit is not enforced in the fixture's overcommit mode 0.
        ValueRow{"CommittedBytes", "\\Memory\\% Committed Bytes In Use", 100.0 * 6'000'000 / 20'000'000},
        ValueRow{"PhysicalMemory", "\\Memory\\% Physical Memory In Use", 100.0 * 12'000'000 / 16'000'000},
        ValueRow{"AvailableMBytes", "\\Memory\\Available MBytes", 4'000'000.0 / 1024},
        ValueRow{"SwapTotal", "\\Paging File(_Total)\\% Usage", 100.0 * 750'000 / 4'000'000},
        ValueRow{"SwapPartition", "\\Paging File(/dev/nvme0n1p3)\\% Usage", 25.0},
        ValueRow{"SwapFileWithSpace", "\\Paging File(/var/swap file)\\% Usage", 0.0},
        ValueRow{"SwapUsedMBytes", "\\Paging File(_Total)\\Usage MBytes", 750'000.0 / 1024},
        ValueRow{"Processes", "\\Objects\\Processes", 3},
        // The kernel's count from /proc/loadavg: the host has far more than the three processes kept.
        ValueRow{"Threads", "\\Objects\\Threads", 400},
        ValueRow{"ContextSwitches", "\\System\\Context Switches/sec", 5000.0 / 2},
        ValueRow{"QueueLength", "\\System\\Processor Queue Length", 4},
        ValueRow{"LoadAverage", "\\System\\Load Average 1 Minute", 1.5},
        ValueRow{"UpTime", "\\System\\System Up Time", 12345.67},
        ValueRow{"FreeSpaceRoot", "\\LogicalDisk(/)\\% Free Space", 100.0 * 250'000 / 950'000},
        ValueRow{"FreeSpaceBesideLargeReservation", "\\LogicalDisk(/data)\\% Free Space", 75.0},
        ValueRow{"FreeSpaceWithoutReservation", "\\LogicalDisk(/boot/efi)\\% Free Space", 50.0},
        // Not listed (its file system is, at /home), but a stored path naming it still reads.
        ValueRow{"FreeSpaceBindMount", "\\LogicalDisk(/srv)\\% Free Space", 100.0 * 1'500'000 / 1'900'000},
        ValueRow{"FreeSpaceAppearedMount", "\\LogicalDisk(/media/usb [1])\\% Free Space", 100.0},
        ValueRow{"FreeSpaceTotal", "\\LogicalDisk(_Total)\\% Free Space",
                 100.0 * kAvailableBytes / (kUsedBytes + kAvailableBytes)},
        ValueRow{"FreeMegabytesTotal", "\\LogicalDisk(_Total)\\Free Megabytes",
                 kAvailableBytes / (1024.0 * 1024)},
        ValueRow{"DiskTime", "\\PhysicalDisk(nvme0n1)\\% Disk Time", 100.0 * 1000 / 2000},
        // The mean of the disks that were there at both collections: sdb only just appeared.
        // Neither dm-0 nor md127 counts: their I/O is already on the disks below them.
        ValueRow{"DiskTimeTotal", "\\PhysicalDisk(_Total)\\% Disk Time", (50.0 + 25.0) / 2},
        ValueRow{"DiskReadBytes", "\\PhysicalDisk(nvme0n1)\\Disk Read Bytes/sec", 4000.0 * 512 / 2},
        ValueRow{"DiskWritesTotal", "\\PhysicalDisk(_Total)\\Disk Writes/sec", (100.0 + 200.0) / 2},
        ValueRow{"QueueLengthTotal", "\\PhysicalDisk(_Total)\\Current Disk Queue Length", 2 + 1 + 0},
        ValueRow{"NetworkBytes", "\\Network Interface(enp3s0)\\Bytes Total/sec", 3'000'000.0 / 2},
        ValueRow{"NetworkReceived", "\\Network Interface(enp3s0)\\Bytes Received/sec", 2'000'000.0 / 2},
        ValueRow{"NetworkPackets", "\\Network Interface(enp3s0)\\Packets Sent/sec", 1000.0 / 2},
        ValueRow{"NetworkErrors", "\\Network Interface(enp3s0)\\Packets Received Errors", 3},
        ValueRow{"Bandwidth", "\\Network Interface(enp3s0)\\Current Bandwidth", 1e9},
        ValueRow{"ProcessTime", "\\Process(Web Content [x]#4242)\\% Processor Time", 100.0 * 2.0 / 2},
        ValueRow{"ProcessResident", "\\Process(Web Content [x]#4242)\\Resident MBytes", 512},
        ValueRow{"ProcessThreads", "\\Process(Web Content [x]#4242)\\Thread Count", 31},
        ValueRow{"ProcessOpenFiles", "\\Process(systemd#1)\\Open Files", 3},
        ValueRow{"DownInterfaceStillReads", "\\Network Interface(eth1)\\Bytes Total/sec", 0},
        ValueRow{"NamesIgnoreCase", "\\memory\\% COMMITTED bytes in use", 30.0},
        ValueRow{"LocalhostMachine", "\\\\localhost\\Memory\\% Committed Bytes In Use", 30.0},
        ValueRow{"LoopbackMachine", "\\\\127.0.0.1\\Memory\\% Committed Bytes In Use", 30.0}),
    [](const ::testing::TestParamInfo<ValueRow>& row) { return std::string(row.param.name); });

// A path whose counter can be added and collected but must read as the given status, with no value
// written.
struct FailureRow {
    const char* name;
    std::string path;
    Status expected;
};

void PrintTo(const FailureRow& row, std::ostream* out) {
    *out << row.name;
}

class ServerFailures : public ServerFixture, public ::testing::WithParamInterface<FailureRow> {};

// Two counters share the query, one that fails and one that works. Both collections must still
// return kOk: a failure belongs to the counter's own status and must not fail the collection or
// its neighbour. The failing counter is added first, so a source that stopped at the first failure
// would leave the healthy one without a value.
TEST_P(ServerFailures, FailOnlyTheirOwnCounter) {
    const FailureRow& row = GetParam();
    const CounterHandle failing = Add(row.path);
    const CounterHandle healthy = Add("\\Memory\\% Committed Bytes In Use");
    ASSERT_EQ(machine.CollectAt(query, "t0"), kOk);
    ASSERT_EQ(machine.CollectAt(query, "t1"), kOk);
    EXPECT_EQ(Read(*machine.source, failing), std::make_pair(row.expected, kUntouched)) << row.path;
    EXPECT_EQ(Read(*machine.source, healthy).first, kOk);
}

// Three statuses are kept apart. kNoInstance: nothing of that name and kind is there at the last
// collection, as with sdc, which is gone by t1, or a partition asked for as a disk. kNoData: the
// instance is there but has one reading so far, as with sdb, which is new at t1. kInvalidData: it
// is there but gives no usable number, as with a count that fell between the snapshots. Process
// 4242 exists, but its command is not bash, so the path does not match it.
INSTANTIATE_TEST_SUITE_P(
    Counters, ServerFailures,
    ::testing::Values(
        FailureRow{"RegistryQuota", "\\System\\% Registry Quota In Use", kInvalidData},
        FailureRow{"WirelessSpeedUnreadable", "\\Network Interface(wlan0)\\Current Bandwidth", kInvalidData},
        FailureRow{"CountWentBackwards", "\\Network Interface(wlan0)\\Bytes Total/sec", kInvalidData},
        FailureRow{"DiskAppeared", "\\PhysicalDisk(sdb)\\% Disk Time", kNoData},
        FailureRow{"DiskVanished", "\\PhysicalDisk(sdc)\\% Disk Time", kNoInstance},
        FailureRow{"PartitionIsNoDisk", "\\PhysicalDisk(sda1)\\% Disk Time", kNoInstance},
        FailureRow{"LoopIsNoDisk", "\\PhysicalDisk(loop3)\\% Disk Time", kNoInstance},
        FailureRow{"DeviceMapperIsNoDisk", "\\PhysicalDisk(dm-0)\\% Disk Time", kNoInstance},
        FailureRow{"SoftwareRaidIsNoDisk", "\\PhysicalDisk(md127)\\Disk Read Bytes/sec", kNoInstance},
        FailureRow{"TmpfsIsNoDisk", "\\LogicalDisk(/tmp)\\% Free Space", kNoInstance},
        FailureRow{"KernelThreadHasNoResidentSize", "\\Process(kworker/0:1#77)\\Resident MBytes",
                   kInvalidData},
        FailureRow{"NumberReusedByAnotherCommand", "\\Process(bash#4242)\\Thread Count", kNoInstance},
        FailureRow{"ProcessGone", "\\Process(ghost#999)\\Thread Count", kNoInstance}),
    [](const ::testing::TestParamInfo<FailureRow>& row) { return std::string(row.param.name); });

// Before the first collection both kinds of counter have no data. After it the committed share is
// known, 9,000,000 / 20,000,000 = 45 %, while the processor time still lacks a second reading to
// subtract from.
TEST_F(ServerFixture, FirstCollectionGivesInstantValuesButNoRates) {
    const CounterHandle rate = Add("\\Processor(_Total)\\% Processor Time");
    const CounterHandle committed = Add("\\Memory\\% Committed Bytes In Use");
    EXPECT_EQ(Read(*machine.source, rate).first, kNoData);
    EXPECT_EQ(Read(*machine.source, committed).first, kNoData);
    ASSERT_EQ(machine.CollectAt(query, "t0"), kOk);
    EXPECT_EQ(Read(*machine.source, rate), std::make_pair(kNoData, kUntouched));
    EXPECT_EQ(Read(*machine.source, committed), std::make_pair(kOk, 100.0 * 9'000'000 / 20'000'000));
}

// The memory counter makes the first collection a real one for the query. The late counter still
// starts with t1 as its first reading, so it must not borrow the processor counts the query may
// have seen at t0.
TEST_F(ServerFixture, CounterAddedBetweenCollectionsWaitsForTwoOfItsOwn) {
    Add("\\Memory\\% Committed Bytes In Use");
    ASSERT_EQ(machine.CollectAt(query, "t0"), kOk);
    const CounterHandle late = Add("\\Processor(0)\\% Processor Time");
    ASSERT_EQ(machine.CollectAt(query, "t1"), kOk);
    EXPECT_EQ(Read(*machine.source, late).first, kNoData);
    ASSERT_EQ(machine.CollectAt(query, "t0"), kOk);  // the counts go back: no value rather than a wrong one
    EXPECT_EQ(Read(*machine.source, late).first, kInvalidData);
}

// AddCounter reports the missing instance at once but still hands out a working handle, so a
// caller can keep the counter and wait for the device. The status is worked out again at each
// collection: no instance at t0, a value at t1.
TEST_F(ServerFixture, InstanceThatAppearsLaterIsReadOnceItIsThere) {
    CounterHandle counter = 0;
    // Load puts the files of a snapshot in place without collecting, so that AddCounter has a
    // machine to check the instance against.
    machine.Load("t0");
    EXPECT_EQ(machine.source->AddCounter(query, "\\LogicalDisk(/media/usb [1])\\Free Megabytes", &counter),
              kNoInstance);
    ASSERT_NE(counter, 0u);
    ASSERT_EQ(machine.CollectAt(query, "t0"), kOk);
    EXPECT_EQ(Read(*machine.source, counter).first, kNoInstance);
    ASSERT_EQ(machine.CollectAt(query, "t1"), kOk);
    // 1000 blocks of 4096 bytes are 3.90625 MB, which a double holds exactly, so comparing without
    // a tolerance works.
    EXPECT_EQ(Read(*machine.source, counter), std::make_pair(kOk, 1000.0 * 4096 / (1024 * 1024)));
}

// Adds each counter of each instance the server offers at t0 and then counts how often a single
// collection touches each path. Counters that need the same file must share one read: it saves
// work, and values taken from one file then belong to the same moment.
TEST_F(ServerFixture, OneCollectionReadsEachFileOnce) {
    std::vector<CounterHandle> counters;
    std::vector<ObjectInfo> offered;
    machine.Load("t0");
    ASSERT_EQ(machine.source->ListObjects("", &offered), kOk);
    for (const procfs::ObjectDef& object : procfs::Objects()) {
        // The catalogue also describes objects that this machine does not have; those are skipped,
        // as there would be nothing to add.
        if (std::none_of(offered.begin(), offered.end(),
                         [&](const ObjectInfo& o) { return o.name == object.name; }))
            continue;
        std::vector<InstanceInfo> instances;
        machine.Load("t0");
        ASSERT_EQ(machine.source->ListInstances("", object.name, &instances), kOk);
        // An object without instances lists none. One blank entry makes the loop below run once
        // for it, and the blank name leaves the brackets out of the path.
        if (object.instances == procfs::InstanceSet::kNone) instances.push_back({});
        for (const InstanceInfo& instance : instances) {
            for (const procfs::CounterDef& def : object.counters) {
                // Gives "\Processor(0)\% Processor Time" for an object with instances and
                // "\Memory\Free MBytes" for one without.
                const std::string path = "\\" + std::string(object.name) +
                                         (instance.name.empty() ? "" : "(" + instance.name + ")") + "\\" +
                                         std::string(def.name);
                counters.push_back(Add(path));
            }
        }
    }
    // Listing and adding may have read files too; only the reads of the collection below are to be
    // counted.
    machine.reads.clear();
    ASSERT_EQ(machine.CollectAt(query, "t1"), kOk);
    std::map<std::string, int> times;
    for (const std::string& path : machine.reads) ++times[path];
    for (const auto& [path, count] : times) EXPECT_EQ(count, 1) << path;
    // The loop above would also pass if nothing had been read. These three lines make sure that a
    // system-wide file, a file of one process and a file system were among the reads.
    EXPECT_EQ(times.count(machine.RootPath("proc/stat")), 1u);
    EXPECT_EQ(times.count(machine.RootPath("proc/4242/stat")), 1u);
    EXPECT_EQ(times.count("/home"), 1u);  // the file-system statistics too
}

// Compares the whole list of reads, so an extra file, a second read or another order fails the
// test. Two memory counters share one read of meminfo, and the overcommit mode is there because
// the committed share depends on it.
TEST_F(ServerFixture, CollectionReadsNothingNoCounterNeeds) {
    Add("\\Memory\\% Committed Bytes In Use");
    Add("\\Memory\\Free MBytes");
    machine.reads.clear();
    ASSERT_EQ(machine.CollectAt(query, "t0"), kOk);
    EXPECT_EQ(machine.reads, (std::vector<std::string>{machine.RootPath("proc/meminfo"),
                                                        machine.RootPath("proc/sys/vm/overcommit_memory")}));

    // A counter added later brings in only its own files: the interface list and the speed of the
    // one interface it names, not the speeds of the others.
    const CounterHandle bandwidth = Add("\\Network Interface(enp3s0)\\Current Bandwidth");
    machine.reads.clear();
    ASSERT_EQ(machine.CollectAt(query, "t1"), kOk);
    EXPECT_EQ(machine.reads,
              (std::vector<std::string>{machine.RootPath("proc/meminfo"), machine.RootPath("proc/sys/vm/overcommit_memory"),
                                        machine.RootPath("proc/net/dev"), machine.RootPath("sys/class/net/enp3s0/speed")}));

    // What a collection reads follows from the counters still in the query, so removing the last
    // user of a file must end its reads.
    ASSERT_EQ(machine.source->RemoveCounter(bandwidth), kOk);
    machine.reads.clear();
    ASSERT_EQ(machine.CollectAt(query, "t1"), kOk);
    EXPECT_EQ(machine.reads, (std::vector<std::string>{machine.RootPath("proc/meminfo"),
                                                        machine.RootPath("proc/sys/vm/overcommit_memory")}));
}

// A text for the process namespace link, the thread total it must lead to and the way that total
// is obtained.
struct NamespaceRow {
    const char* name;
    std::string pidNamespace;  // the link's text; empty: no link
    double threads;
    bool readsEveryProcess;
};

void PrintTo(const NamespaceRow& row, std::ostream* out) {
    *out << row.name;
}

class ThreadTotal : public ServerFixture, public ::testing::WithParamInterface<NamespaceRow> {};

// On a host the kernel's count is the answer; in a container it would count the host's threads too,
// so the threads of the processes in view are summed: systemd 1, a kernel worker 1, Web Content 30.
TEST_P(ThreadTotal, ComesFromTheKernelOnlyWhenProcShowsTheWholeMachine) {
    const NamespaceRow& row = GetParam();
    // Set before the counters are added and collected, so that the source sees this namespace from
    // its first look.
    machine.pidNamespace = row.pidNamespace;
    const CounterHandle threads = Add("\\Objects\\Threads");
    const CounterHandle processes = Add("\\Objects\\Processes");
    machine.reads.clear();
    ASSERT_EQ(machine.CollectAt(query, "t0"), kOk);
    // Process 4242 stands for the processes in view: its stat file is needed when threads are
    // summed and is left alone when the kernel's count is used.
    const bool readProcess = std::count(machine.reads.begin(), machine.reads.end(),
                                        machine.RootPath("proc/4242/stat")) == 1;
    EXPECT_EQ(readProcess, row.readsEveryProcess);
    // The two ways exclude each other: when the threads are summed, loadavg is not read at all.
    EXPECT_EQ(std::count(machine.reads.begin(), machine.reads.end(), machine.RootPath("proc/loadavg")),
              row.readsEveryProcess ? 0 : 1);
    EXPECT_EQ(Read(*machine.source, threads), std::make_pair(kOk, row.threads));
    // The number of processes comes from the process folders in both cases, so it is 3 whichever
    // way the threads are counted.
    EXPECT_EQ(Read(*machine.source, processes), std::make_pair(kOk, 3.0));
}

// Only the exact text of the first namespace selects the kernel's count of 400. Another namespace,
// a missing link and a link without its closing bracket all fall back to the sum, 1 + 1 + 30 = 32,
// since a machine that cannot be recognised as the whole host must not report threads of processes
// that are out of view.
INSTANTIATE_TEST_SUITE_P(
    Namespaces, ThreadTotal,
    ::testing::Values(NamespaceRow{"Host", std::string(FixtureMachine::kFirstPidNamespace), 400, false},
                      NamespaceRow{"Container", "pid:[4026532301]", 32, true},
                      NamespaceRow{"NamespaceUnknown", "", 32, true},
                      NamespaceRow{"NotANamespace", "pid:[4026531836", 32, true}),
    [](const ::testing::TestParamInfo<NamespaceRow>& row) { return std::string(row.param.name); });

// Two objects, one file: the list of reads must hold loadavg once and nothing else, so neither the
// process folders nor a second read is needed.
TEST_F(ServerFixture, ThreadsAndLoadAveragesShareOneReadOfLoadavg) {
    const CounterHandle threads = Add("\\Objects\\Threads");
    const CounterHandle load = Add("\\System\\Load Average 5 Minutes");
    machine.reads.clear();
    ASSERT_EQ(machine.CollectAt(query, "t0"), kOk);
    EXPECT_EQ(machine.reads, std::vector<std::string>{machine.RootPath("proc/loadavg")});
    EXPECT_EQ(Read(*machine.source, threads), std::make_pair(kOk, 400.0));
    EXPECT_EQ(Read(*machine.source, load), std::make_pair(kOk, 0.75));
}

// The line written here ends after the three averages, without the field that holds running and
// total tasks. Threads must then fail instead of showing 0, while the load average from the same
// line still reads: a damaged field costs only the counters that use it.
TEST_F(ServerFixture, ThreadsFailWhenLoadavgHasNoThreadCount) {
    const CounterHandle threads = Add("\\Objects\\Threads");
    const CounterHandle load = Add("\\System\\Load Average 1 Minute");
    machine.Load("t0");
    std::ofstream(machine.RootPath("proc/loadavg")) << "1.50 0.75 0.25\n";
    // Collects directly on the source, because the file was edited after Load; going through
    // CollectAt would put the recorded t0 in place again.
    ASSERT_EQ(machine.source->CollectQuery(query), kOk);
    EXPECT_EQ(Read(*machine.source, threads).first, kInvalidData);
    EXPECT_EQ(Read(*machine.source, load), std::make_pair(kOk, 1.5));
}

// A change to the machine, whether the next collection must list the processes again, and the
// number of processes it must then report.
struct ListingRow {
    const char* name;
    std::function<void(FixtureMachine&)> change;  // made to the root between two collections
    bool lists;
    double processes;
};

void PrintTo(const ListingRow& row, std::ostream* out) {
    *out << row.name;
}

class ProcessListing : public ServerFixture, public ::testing::WithParamInterface<ListingRow> {};

// The processes are listed again only when a task was created or one ended since the last listing.
TEST_P(ProcessListing, HappensOnlyWhenTheCreatedCountOrTheTaskTotalMoved) {
    const ListingRow& row = GetParam();
    const CounterHandle processes = Add("\\Objects\\Processes");
    // This counter is served from proc/stat, the file that also holds the count of created tasks.
    Add("\\Processor(_Total)\\% Processor Time");
    // Looks for the process folder itself, not for files below it, and asks for exactly one
    // listing, so listing twice in a collection would fail as well.
    const auto listed = [&] {
        return std::count(machine.reads.begin(), machine.reads.end(), machine.RootPath("proc")) == 1;
    };
    machine.reads.clear();
    ASSERT_EQ(machine.CollectAt(query, "t0"), kOk);
    // With no earlier listing to rely on, the first collection has to list.
    EXPECT_TRUE(listed());
    EXPECT_EQ(Read(*machine.source, processes), std::make_pair(kOk, 3.0));

    // Loads the same snapshot again before the change, so the row's edit is the only difference
    // between the two collections.
    machine.Load("t0");
    row.change(machine);
    machine.reads.clear();
    ASSERT_EQ(machine.source->CollectQuery(query), kOk);
    EXPECT_EQ(listed(), row.lists);
    EXPECT_EQ(Read(*machine.source, processes), std::make_pair(kOk, row.processes));
}

// A process folder that appears with neither count moving cannot happen on a real kernel; here it
// shows whether the folder was listed.
void AddProcess(FixtureMachine& machine) {
    // The copy has the same command and contents as process 77 but another number, which is enough
    // to raise the count from 3 to 4 if the folder is listed.
    std::filesystem::copy(machine.RootPath("proc/77"), machine.RootPath("proc/78"),
                          std::filesystem::copy_options::recursive);
}

// Replaces the first match of a text in a fixture file. The assertion stops the helper before
// replace would be called with npos, which throws. As a fatal assertion it returns from this
// helper alone, which is why the helper returns nothing; the calling test goes on but is marked as
// failed.
void Write(FixtureMachine& machine, const std::string& file, const std::string& from, const std::string& to) {
    std::string text = test_support::ReadFile(machine.RootPath(file));
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << file;
    text.replace(at, from.size(), to);
    test_support::WriteFile(machine.RootPath(file), text);
}

// In the first row a fourth folder exists but the answer stays 3, which proves that the earlier
// listing was reused.
INSTANTIATE_TEST_SUITE_P(
    Counts, ProcessListing,
    ::testing::Values(
        ListingRow{"BothUnchanged", [](FixtureMachine& m) { AddProcess(m); }, false, 3},
        ListingRow{"TaskCreated",
                   [](FixtureMachine& m) {
                       AddProcess(m);
                       // The count of tasks created since boot goes up by one while the task total
                       // stays at 400, so this row shows that the created count is enough on its
                       // own to cause a listing.
                       Write(m, "proc/stat", "processes 5000", "processes 5001");
                   },
                   true, 4},
        ListingRow{"TaskEnded",
                   [](FixtureMachine& m) {
                       std::filesystem::remove_all(m.RootPath("proc/77"));
                       // The created count never goes down, so a task that ended shows only in the
                       // total, here 400 to 399.
                       Write(m, "proc/loadavg", "3/400", "3/399");
                   },
                   true, 2},
        ListingRow{"TotalUnreadable",
                   [](FixtureMachine& m) {
                       AddProcess(m);
                       // A total that cannot be read cannot show that nothing changed, so the
                       // processes are listed again and the added folder is found.
                       Write(m, "proc/loadavg", "3/400", "3/x");
                   },
                   true, 4}),
    [](const ::testing::TestParamInfo<ListingRow>& row) { return std::string(row.param.name); });

// A mode file's text with the status and the share it must lead to.
struct OvercommitRow {
    const char* name;
    const char* mode;  // the text of /proc/sys/vm/overcommit_memory; null: no such file
    Status status;
    double committed;  // at the second snapshot: 6,000,000 kB committed
};

void PrintTo(const OvercommitRow& row, std::ostream* out) {
    *out << row.name;
}

class CommittedShare : public ServerFixture, public ::testing::WithParamInterface<OvercommitRow> {};

// The kernel holds Committed_AS to CommitLimit only in mode 2; otherwise the share is of RAM and swap
// together (16,000,000 + 4,000,000 kB), as sar -r's %commit.
TEST_P(CommittedShare, DependsOnWhetherTheKernelEnforcesTheLimit) {
    const OvercommitRow& row = GetParam();
    const CounterHandle committed = Add("\\Memory\\% Committed Bytes In Use");
    const CounterHandle limit = Add("\\Memory\\Commit Limit MBytes");
    machine.Load("t1");
    const std::string modeFile = machine.RootPath("proc/sys/vm/overcommit_memory");
    // Writing replaces the recorded mode; a null mode takes the file away, which is a different
    // case from a file that holds no number.
    if (row.mode)
        std::ofstream(modeFile) << row.mode;
    else
        std::filesystem::remove(modeFile);
    ASSERT_EQ(machine.source->CollectQuery(query), kOk);
    const auto [status, value] = Read(*machine.source, committed);
    EXPECT_EQ(status, row.status);
    // On failure the value is still the sentinel, so the row's number, a mere 0 there, is not
    // compared.
    if (status == kOk) {
        EXPECT_DOUBLE_EQ(value, row.committed);
    }
    // The limit itself is a plain value of meminfo and must read the same in each mode, also when
    // the mode is unreadable: 8,000,000 kB are 7812.5 MB.
    EXPECT_EQ(Read(*machine.source, limit), std::make_pair(kOk, 8'000'000.0 / 1024));
}

// The same 6,000,000 kB give 30 % of RAM and swap in modes 0 and 1, and 75 % of the 8,000,000 kB
// limit in mode 2. When the mode is missing or is not a number, the counter fails rather than pick
// one of the two.
INSTANTIATE_TEST_SUITE_P(
    Modes, CommittedShare,
    ::testing::Values(OvercommitRow{"Heuristic", "0\n", kOk, 100.0 * 6'000'000 / 20'000'000},
                      OvercommitRow{"Always", "1\n", kOk, 100.0 * 6'000'000 / 20'000'000},
                      OvercommitRow{"Strict", "2\n", kOk, 100.0 * 6'000'000 / 8'000'000},
                      OvercommitRow{"ModeUnreadable", nullptr, kInvalidData, 0},
                      OvercommitRow{"ModeNotANumber", "strict\n", kInvalidData, 0}),
    [](const ::testing::TestParamInfo<OvercommitRow>& row) { return std::string(row.param.name); });

// 9,000,000 of 8,000,000 kB would be 112.5 %; the share is held at 100.
TEST_F(ServerFixture, CommittedShareAboveTheEnforcedLimitShowsAsFull) {
    const CounterHandle committed = Add("\\Memory\\% Committed Bytes In Use");
    machine.Load("t0");  // 9,000,000 kB committed of a limit of 8,000,000
    std::ofstream(machine.RootPath("proc/sys/vm/overcommit_memory")) << "2\n";
    ASSERT_EQ(machine.source->CollectQuery(query), kOk);
    EXPECT_EQ(Read(*machine.source, committed), std::make_pair(kOk, 100.0));
}

// A counter and the edit that gives its device a new identity while the name stays the same.
struct RecreatedRow {
    const char* name;
    std::string path;
    std::string file;  // rewritten at the second snapshot
    std::string from, to;
};

void PrintTo(const RecreatedRow& row, std::ostream* out) {
    *out << row.name;
}

class RecreatedInstance : public ServerFixture, public ::testing::WithParamInterface<RecreatedRow> {};

// Removed and made again under the same name between two collections: the counts belong to another
// device, so there is no rate until it has two readings of its own.
TEST_P(RecreatedInstance, StartsANewRate) {
    const RecreatedRow& row = GetParam();
    const CounterHandle counter = Add(row.path);
    ASSERT_EQ(machine.CollectAt(query, "t0"), kOk);
    // The edit goes on top of t1, so the counts have grown as usual. A source that matched devices
    // by name alone would work out a believable rate here.
    machine.Load("t1");
    const std::string file = machine.RootPath(row.file);
    std::string text = test_support::ReadFile(file);
    const auto at = text.find(row.from);
    ASSERT_NE(at, std::string::npos) << row.from;
    text.replace(at, row.from.size(), row.to);
    test_support::WriteFile(file, text);
    ASSERT_EQ(machine.source->CollectQuery(query), kOk);
    // CollectQuery does not move the fixture's clock, so the step is made by hand; otherwise no
    // time would lie between this collection and the next, and a rate needs some to divide by.
    machine.nowNs += FixtureMachine::kStepNs;
    // The reading at t1 is the first of the new device, so there is nothing yet to subtract from,
    // and no value is written.
    EXPECT_EQ(Read(*machine.source, counter), std::make_pair(kNoData, kUntouched));
    // The second reading belongs to the same device as the first, so a rate exists again; with
    // equal counts it is a true 0, not missing data.
    ASSERT_EQ(machine.source->CollectQuery(query), kOk);  // the same counts again: nothing moved
    EXPECT_EQ(Read(*machine.source, counter), std::make_pair(kOk, 0.0));
}

// An interface is told apart by its ifindex, a disk by its device numbers in diskstats, here 259:0
// becoming 259:5. Received and sent bytes have a row each, as both must notice the new device.
INSTANTIATE_TEST_SUITE_P(
    Devices, RecreatedInstance,
    ::testing::Values(
        RecreatedRow{"Interface", "\\Network Interface(enp3s0)\\Bytes Total/sec", "sys/class/net/enp3s0/ifindex",
                     "2", "7"},
        RecreatedRow{"InterfaceSent", "\\Network Interface(enp3s0)\\Bytes Sent/sec",
                     "sys/class/net/enp3s0/ifindex", "2", "7"},
        RecreatedRow{"Disk", "\\PhysicalDisk(nvme0n1)\\Disk Read Bytes/sec", "proc/diskstats", " 259       0 nvme0n1",
                     " 259       5 nvme0n1"}),
    [](const ::testing::TestParamInfo<RecreatedRow>& row) { return std::string(row.param.name); });

// sda gets a new minor number between the collections, so its 200 writes must drop out of the
// total for this interval. The total does not fail for that: the 100 writes of nvme0n1 over two
// seconds give 50.
TEST_F(ServerFixture, RecreatedDiskLeavesTheOthersInTheTotal) {
    const CounterHandle total = Add("\\PhysicalDisk(_Total)\\Disk Writes/sec");
    ASSERT_EQ(machine.CollectAt(query, "t0"), kOk);
    machine.Load("t1");
    std::string text = test_support::ReadFile(machine.RootPath("proc/diskstats"));
    // The old text is 16 characters long and the new one has the same width, so the columns of the
    // line stay as they were. The number 0 before the name keeps the match on the disk itself and
    // off its partitions.
    text.replace(text.find("   8       0 sda"), 16, "   8      48 sda");
    test_support::WriteFile(machine.RootPath("proc/diskstats"), text);
    ASSERT_EQ(machine.source->CollectQuery(query), kOk);
    EXPECT_EQ(Read(*machine.source, total), std::make_pair(kOk, 100.0 / 2));  // nvme0n1 alone
}

// Which block devices are whole disks is remembered between collections. The folder is listed at
// the first collection and when the set of disks in diskstats changes, not when the same disks
// come up again.
TEST_F(ServerFixture, BlockDevicesAreListedAgainOnlyWhenTheDisksChange) {
    const CounterHandle queue = Add("\\PhysicalDisk(_Total)\\Current Disk Queue Length");
    // Clears the reads after counting, so each call reports on the collections since the previous
    // call.
    const auto listings = [this] {
        const auto count = std::count(machine.reads.begin(), machine.reads.end(), machine.RootPath("sys/block"));
        machine.reads.clear();
        return count;
    };
    // Drops reads made while the counter was added, which would otherwise count towards the first
    // collection.
    machine.reads.clear();
    ASSERT_EQ(machine.CollectAt(query, "t0"), kOk);
    EXPECT_EQ(listings(), 1);
    ASSERT_EQ(machine.CollectAt(query, "t0"), kOk);
    EXPECT_EQ(listings(), 0);
    // sdc went, sdb came: the new disk counts once it is known to be a whole disk.
    ASSERT_EQ(machine.CollectAt(query, "t1"), kOk);
    EXPECT_EQ(listings(), 1);
    EXPECT_EQ(Read(*machine.source, queue), std::make_pair(kOk, 2.0 + 1 + 0));
    ASSERT_EQ(machine.CollectAt(query, "t1"), kOk);
    EXPECT_EQ(listings(), 0);
    EXPECT_EQ(Read(*machine.source, queue), std::make_pair(kOk, 2.0 + 1 + 0));
}

// Writes five login records of different types. Only the two of type USER_PROCESS are sessions;
// the boot record, the waiting login and the ended one are not.
TEST_F(ServerFixture, CountsLoginSessionsOfTheLoginRecords) {
    std::ofstream utmpFile(machine.UtmpPath(), std::ios::binary);
    for (const short type : {BOOT_TIME, USER_PROCESS, LOGIN_PROCESS, USER_PROCESS, DEAD_PROCESS}) {
        utmp record;
        // Zeroes the whole record first, so the unused fields have a fixed content and the user
        // name stays terminated: strncpy below writes at most all but the last byte.
        std::memset(&record, 0, sizeof record);
        record.ut_type = type;
        std::strncpy(record.ut_user, "someone", sizeof record.ut_user - 1);
        // The login records file is a plain row of these structures without a header, so the raw
        // bytes are written one record after another.
        utmpFile.write(reinterpret_cast<const char*>(&record), sizeof record);
    }
    // Closing flushes the stream; until then the records may sit in its buffer, where the source
    // cannot see them.
    utmpFile.close();
    const CounterHandle sessions = Add("\\Server\\Server Sessions");
    ASSERT_EQ(machine.CollectAt(query, "t0"), kOk);
    EXPECT_EQ(Read(*machine.source, sessions), std::make_pair(kOk, 2.0));
}

// This test writes no login records, and that counts as nobody logged in: 0 with kOk, not a failed
// counter.
TEST_F(ServerFixture, NoLoginRecordsMeansNoSessions) {
    const CounterHandle sessions = Add("\\Server\\Server Sessions");
    ASSERT_EQ(machine.CollectAt(query, "t0"), kOk);
    EXPECT_EQ(Read(*machine.source, sessions), std::make_pair(kOk, 0.0));
}

// _Total comes last where the object has one; interfaces and processes have none. Processes are in
// order of their number, 1, 77, 4242, where sorting the names as text would differ, and mounts are
// not sorted by name either, as "/data" follows "/home".
TEST_F(ServerFixture, ListsInstancesInThePlatformOrder) {
    machine.Load("t0");
    // Uses EXPECT because a fatal assertion cannot return from a lambda that yields a value.
    const auto list = [this](const char* object) {
        std::vector<InstanceInfo> instances;
        EXPECT_EQ(machine.source->ListInstances("", object, &instances), kOk) << object;
        return instances;
    };
    using Strings = std::vector<std::string>;
    EXPECT_EQ(Names(list("Processor")), (Strings{"0", "1", "_Total"}));
    EXPECT_EQ(Names(list("Paging File")), (Strings{"/dev/nvme0n1p3", "/var/swap file", "_Total"}));
    // One instance per file system, at its first mount point: "/srv" is /home's file system again.
    EXPECT_EQ(Names(list("LogicalDisk")), (Strings{"/", "/boot/efi", "/home", "/data", "_Total"}));
    EXPECT_EQ(Names(list("PhysicalDisk")), (Strings{"nvme0n1", "sda", "sdc", "_Total"}));
    EXPECT_EQ(Names(list("Process")), (Strings{"systemd#1", "kworker/0:1#77", "Web Content [x]#4242"}));
    EXPECT_TRUE(list("Memory").empty());
    const std::vector<InstanceInfo> interfaces = list("Network Interface");
    ASSERT_EQ(Names(interfaces), (Strings{"lo", "enp3s0", "wlan0", "eth1"}));
    EXPECT_TRUE(interfaces[0].loopback);
    EXPECT_FALSE(interfaces[1].loopback);
    EXPECT_FALSE(interfaces[2].loopback);
    EXPECT_FALSE(interfaces[3].loopback);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE(interfaces[i].down) << interfaces[i].name;
    // An interface that is down is listed and flagged, not left out, so that a caller can decide
    // whether to show it.
    EXPECT_TRUE(interfaces[3].down);
}

TEST_F(ServerFixture, ListingRefusesUnknownObjectsAndOtherMachines) {
    // An entry put there beforehand shows that a refused listing leaves the caller's list as it
    // was.
    std::vector<InstanceInfo> instances{{"stale", false}};
    EXPECT_EQ(machine.source->ListInstances("", "Nothing", &instances), kNoObject);
    EXPECT_EQ(machine.source->ListInstances("elsewhere.invalid", "Processor", &instances), kNoMachine);
    EXPECT_EQ(instances.size(), 1u);
    std::vector<ObjectInfo> objects;
    EXPECT_EQ(machine.source->ListObjects("elsewhere.invalid", &objects), kNoMachine);
    std::vector<CounterInfo> counters;
    EXPECT_EQ(machine.source->ListCounters("", "Nothing", &counters), kNoObject);
}

// Uses a source without a fixture, so it checks what holds on whatever Linux machine the test runs
// on: the ten common objects are there once, and objects and counters come with explanations.
TEST(LinuxCounterSource, ListsObjectsAndCountersWithExplanations) {
    LinuxCounterSource source;
    std::vector<ObjectInfo> objects;
    ASSERT_EQ(source.ListObjects("", &objects), kOk);
    std::map<std::string, ObjectInfo> byName;
    for (const ObjectInfo& object : objects) {
        EXPECT_FALSE(object.explanation.empty()) << object.name;
        // The lookups by name further down use operator[], which makes a blank entry for a missing
        // name; the counts checked in between report such a name first.
        byName[object.name] = object;
        std::vector<CounterInfo> counters;
        ASSERT_EQ(source.ListCounters("localhost", object.name, &counters), kOk);
        EXPECT_FALSE(counters.empty()) << object.name;
        for (const CounterInfo& counter : counters) EXPECT_FALSE(counter.explanation.empty()) << counter.name;
    }
    for (const char* name : {"Processor", "Memory", "Paging File", "Objects", "System", "Server",
                             "LogicalDisk", "PhysicalDisk", "Network Interface", "Process"}) {
        EXPECT_EQ(byName.count(name), 1u) << name;
    }
    EXPECT_TRUE(byName["Process"].costly);
    EXPECT_FALSE(byName["Processor"].costly);
    EXPECT_TRUE(byName["Processor"].hasInstances);
    EXPECT_FALSE(byName["Memory"].hasInstances);

    std::vector<CounterInfo> processor;
    ASSERT_EQ(source.ListCounters("", "Processor", &processor), kOk);
    // The first counter of an object is pinned for Processor and Memory, so a new counter must not
    // be put in front of these.
    EXPECT_EQ(processor[0].name, "% Processor Time");
    EXPECT_TRUE(processor[0].rate);
    std::vector<CounterInfo> memory;
    ASSERT_EQ(source.ListCounters("", "Memory", &memory), kOk);
    EXPECT_EQ(memory[0].name, "% Committed Bytes In Use");
    EXPECT_FALSE(memory[0].rate);
}

// An index and the English name it stands for. Objects and counters share one numbering, so the
// row does not say which of the two it is.
struct IndexRow {
    const char* name;
    std::uint32_t index;
    const char* expected;
};

void PrintTo(const IndexRow& row, std::ostream* out) {
    *out << row.name;
}

class StandardIndexes : public ::testing::TestWithParam<IndexRow> {};

TEST_P(StandardIndexes, LookUpTheirEnglishNames) {
    LinuxCounterSource source;
    // Starts with a text no row expects, so a lookup that returns kOk without writing the name
    // fails.
    std::string name = "untouched";
    ASSERT_EQ(source.LookupNameByIndex(GetParam().index, &name), kOk);
    EXPECT_EQ(name, GetParam().expected);
}

// The numbers are written out rather than taken from the catalogue, so changing an index there by
// mistake fails here. The next test takes them from the catalogue and could not notice that.
INSTANTIATE_TEST_SUITE_P(
    Names, StandardIndexes,
    ::testing::Values(
        IndexRow{"Processor", 238, "Processor"}, IndexRow{"ProcessorTime", 6, "% Processor Time"},
        IndexRow{"Memory", 4, "Memory"}, IndexRow{"Committed", 1406, "% Committed Bytes In Use"},
        IndexRow{"PagingFile", 700, "Paging File"}, IndexRow{"Usage", 702, "% Usage"},
        IndexRow{"Objects", 260, "Objects"}, IndexRow{"Processes", 248, "Processes"},
        IndexRow{"Threads", 250, "Threads"}, IndexRow{"System", 2, "System"},
        IndexRow{"Registry", 1350, "% Registry Quota In Use"}, IndexRow{"Server", 330, "Server"},
        IndexRow{"Sessions", 314, "Server Sessions"}, IndexRow{"LogicalDisk", 236, "LogicalDisk"},
        IndexRow{"FreeSpace", 408, "% Free Space"}, IndexRow{"PhysicalDisk", 234, "PhysicalDisk"},
        IndexRow{"DiskTime", 200, "% Disk Time"}, IndexRow{"Network", 510, "Network Interface"},
        IndexRow{"BytesTotal", 388, "Bytes Total/sec"}, IndexRow{"Bandwidth", 520, "Current Bandwidth"}),
    [](const ::testing::TestParamInfo<IndexRow>& row) { return std::string(row.param.name); });

// If two entries with different names shared an index, the lookup could give only one of the names
// and the other entry would fail. Entries with the same name may share an index.
TEST(LinuxCounterSource, EveryIndexNamesOneThing) {
    LinuxCounterSource source;
    for (const procfs::ObjectDef& object : procfs::Objects()) {
        std::string name;
        ASSERT_EQ(source.LookupNameByIndex(object.index, &name), kOk);
        EXPECT_EQ(name, object.name) << object.index;
        for (const procfs::CounterDef& counter : object.counters) {
            ASSERT_EQ(source.LookupNameByIndex(counter.index, &name), kOk);
            EXPECT_EQ(name, counter.name) << counter.index;
        }
    }
    std::string name = "untouched";
    // An unknown index is refused and leaves the name from the caller alone.
    EXPECT_EQ(source.LookupNameByIndex(999'999, &name), kNotFound);
    EXPECT_EQ(name, "untouched");
}

// A path that can never give a value on the named machine. The fixture comes last with a default,
// so rows for the server can leave it out.
struct HostileRow {
    const char* name;
    std::string path;
    Status expected;
    const char* fixture = "server";
};

void PrintTo(const HostileRow& row, std::ostream* out) {
    *out << row.name;
}

// Not built on ServerFixture, because the row chooses which recorded machine is set up; the test
// opens its own query.
class HostilePaths : public ::testing::TestWithParam<HostileRow> {};

// The status that AddCounter returns must also be what two collections later reads give, with no
// value written. Even a path that cannot be parsed gets a handle, and that handle must be
// removable like any other.
TEST_P(HostilePaths, GiveACounterThatAlwaysFails) {
    const HostileRow& row = GetParam();
    FixtureMachine machine(row.fixture);
    QueryHandle query = 0;
    ASSERT_EQ(machine.source->OpenQuery(&query), kOk);
    CounterHandle counter = 0;
    // The instance is checked while the counter is added, so the files must be in place before
    // that.
    machine.Load("t0");
    EXPECT_EQ(machine.source->AddCounter(query, row.path, &counter), row.expected);
    ASSERT_NE(counter, 0u);
    ASSERT_EQ(machine.CollectAt(query, "t0"), kOk);
    ASSERT_EQ(machine.CollectAt(query, "t1"), kOk);
    EXPECT_EQ(Read(*machine.source, counter), std::make_pair(row.expected, kUntouched));
    EXPECT_EQ(machine.source->RemoveCounter(counter), kOk);
}

// Text that does not split into machine, object, instance and counter is kBadPath; a well-formed
// path fails with the status of the part that was not found. Object and counter names ignore case,
// but instance names do not, as Linux names differ by case. Control group names must be plain
// relative paths: a leading slash, an empty step, "." and ".." are answered with kNoInstance, so a
// name cannot lead out of the hierarchy. Empty brackets are a malformed path, not a group without
// a name.
INSTANTIATE_TEST_SUITE_P(
    Paths, HostilePaths,
    ::testing::Values(
        HostileRow{"Empty", "", kBadPath},
        HostileRow{"NoLeadingBackslash", "Memory\\% Committed Bytes In Use", kBadPath},
        HostileRow{"ObjectOnly", "\\Memory", kBadPath}, HostileRow{"EmptyCounter", "\\Memory\\", kBadPath},
        HostileRow{"EmptyObject", "\\\\\\Memory\\Free MBytes", kBadPath},
        HostileRow{"MachineOnly", "\\\\localhost", kBadPath},
        HostileRow{"UnclosedInstance", "\\Processor(0\\% Processor Time", kBadPath},
        HostileRow{"UnopenedInstance", "\\Processor0)\\% Processor Time", kBadPath},
        HostileRow{"NestedParentheses", "\\Processor((0))\\% Processor Time", kBadPath},
        HostileRow{"BackslashInInstance", "\\LogicalDisk(a\\b)\\% Free Space", kBadPath},
        HostileRow{"TextAfterInstance", "\\Processor(0)x\\% Processor Time", kBadPath},
        HostileRow{"ParenthesisInCounter", "\\Memory\\Free (MBytes", kBadPath},
        HostileRow{"ControlCharacter", "\\Memory\\Free\nMBytes", kBadPath},
        HostileRow{"NotUtf8", "\\Memory\\Free MBytes\xFF", kBadPath},
        HostileRow{"OverlongUtf8", "\\Memory\\Free \xC0\xAF", kBadPath},
        HostileRow{"VeryLong", "\\Memory\\" + std::string(5000, 'x'), kBadPath},
        HostileRow{"VeryLongInstance", "\\Processor(" + std::string(5000, '0') + ")\\% Processor Time",
                   kBadPath},
        HostileRow{"UnknownObject", "\\Nothing\\Free MBytes", kNoObject},
        HostileRow{"UnknownCounter", "\\Memory\\Nothing", kNoCounter},
        HostileRow{"UnknownInstance", "\\Processor(99)\\% Processor Time", kNoInstance},
        HostileRow{"MissingInstance", "\\Processor\\% Processor Time", kNoInstance},
        HostileRow{"InstanceOfSingleObject", "\\Memory(0)\\Free MBytes", kNoInstance},
        HostileRow{"ProcessWithoutNumber", "\\Process(systemd)\\Thread Count", kNoInstance},
        HostileRow{"InstanceCaseMatters", "\\Network Interface(ENP3S0)\\Bytes Total/sec", kNoInstance},
        HostileRow{"OtherMachine", "\\\\elsewhere.invalid\\Memory\\Free MBytes", kNoMachine},
        HostileRow{"SensorOfNoChip", "\\Sensor(coretemp/Core 0)\\Temperature", kNoInstance},
        HostileRow{"SensorWithoutChip", "\\Sensor(Package id 0)\\Temperature", kNoInstance, "laptop"},
        HostileRow{"SingleSensorObjectWithoutInstance", "\\Sensor\\Temperature", kNoInstance, "laptop"},
        HostileRow{"BatteryNamedLikeAPath", "\\Power Supply(../BAT0)\\% Charge", kNoInstance, "laptop"},
        HostileRow{"PressureOfNoResource", "\\Pressure(irq)\\% Some 10 Seconds", kNoInstance, "vm"},
        HostileRow{"ProtocolWithInstance", "\\TCP(eth0)\\Active Opens/sec", kNoInstance, "vm"},
        HostileRow{"GroupOutsideTheHierarchy", "\\Control Group(../../../etc)\\Tasks", kNoInstance, "laptop"},
        HostileRow{"GroupClimbingOut", "\\Control Group(system.slice/../../..)\\Tasks", kNoInstance,
                   "laptop"},
        HostileRow{"GroupFromTheTop", "\\Control Group(/system.slice)\\Tasks", kNoInstance, "laptop"},
        HostileRow{"GroupWithEmptyStep", "\\Control Group(system.slice//ssh.service)\\Tasks", kNoInstance,
                   "laptop"},
        HostileRow{"GroupOfItself", "\\Control Group(.)\\Tasks", kNoInstance, "laptop"},
        HostileRow{"EmptyGroup", "\\Control Group()\\Tasks", kBadPath, "laptop"},
        HostileRow{"GroupCaseMatters", "\\Control Group(System.slice)\\Tasks", kNoInstance, "laptop"}),
    [](const ::testing::TestParamInfo<HostileRow>& row) { return std::string(row.param.name); });

// A wrong query handle differs from a bad path: no counter is made, and the handle stays 0.
// Removing one counter leaves the others of the query working, while closing the query ends the
// counters in it too. Using a handle again after that is reported as kInvalidHandle, also for a
// second removal or close.
TEST_F(ServerFixture, HandlesThatAreGoneAreRefused) {
    CounterHandle counter = 0;
    EXPECT_EQ(machine.source->AddCounter(query + 1000, "\\Memory\\Free MBytes", &counter), kInvalidHandle);
    EXPECT_EQ(counter, 0u);
    const CounterHandle removed = Add("\\Memory\\Free MBytes");
    const CounterHandle kept = Add("\\Memory\\Total MBytes");
    ASSERT_EQ(machine.source->RemoveCounter(removed), kOk);
    EXPECT_EQ(machine.source->RemoveCounter(removed), kInvalidHandle);
    ASSERT_EQ(machine.CollectAt(query, "t0"), kOk);
    EXPECT_EQ(Read(*machine.source, removed).first, kInvalidHandle);
    EXPECT_EQ(Read(*machine.source, kept), std::make_pair(kOk, 16'000'000.0 / 1024));
    ASSERT_EQ(machine.source->CloseQuery(query), kOk);
    EXPECT_EQ(Read(*machine.source, kept).first, kInvalidHandle);
    EXPECT_EQ(machine.source->CollectQuery(query), kInvalidHandle);
    EXPECT_EQ(machine.source->CloseQuery(query), kInvalidHandle);
}

// The other query collects in between, at t1. That must neither count as a reading for the first
// query, which still sees 400 busy of 500 ticks, nor let the other one use the t0 reading it did
// not take.
TEST_F(ServerFixture, QueriesKeepTheirOwnSamples) {
    QueryHandle other = 0;
    ASSERT_EQ(machine.source->OpenQuery(&other), kOk);
    ASSERT_NE(other, query);
    const CounterHandle mine = Add("\\Processor(0)\\% Processor Time");
    CounterHandle theirs = 0;
    machine.source->AddCounter(other, "\\Processor(0)\\% Processor Time", &theirs);
    ASSERT_EQ(machine.CollectAt(query, "t0"), kOk);
    ASSERT_EQ(machine.CollectAt(other, "t1"), kOk);
    ASSERT_EQ(machine.CollectAt(query, "t1"), kOk);
    EXPECT_EQ(Read(*machine.source, mine), std::make_pair(kOk, 80.0));
    EXPECT_EQ(Read(*machine.source, theirs).first, kNoData);
}

// This machine, as captured: one disk, no swap, an interface whose speed is -1.
class VmFixture : public ::testing::Test {
protected:
    // The block size is 1024, so the numbers are in kB. Free is written as total less used, which
    // makes the used space exactly what df reported; it is far more than the space available to
    // users.
    VmFixture() : machine("vm") {
        // As statvfs gave it for this machine's root: df said 23,982,144 used and 76,355,044 available
        // of 264,212,084 kB, Use% 24.
        machine.spaces = {{"/", FileSystemSpace{1024, 264'212'084, 76'355'044, 264'212'084 - 23'982'144}}};
        EXPECT_EQ(machine.source->OpenQuery(&query), kOk);
    }
    // Adds a counter and gives it two readings of its own. It can be called repeatedly in a test:
    // the earlier counters stay in the query and see the snapshots go back from t1 to t0, but only
    // the new counter is read.
    std::pair<Status, double> ReadAfterTwoCollections(const std::string& path) {
        CounterHandle counter = 0;
        machine.source->AddCounter(query, path, &counter);
        EXPECT_EQ(machine.CollectAt(query, "t0"), kOk);
        EXPECT_EQ(machine.CollectAt(query, "t1"), kOk);
        return Read(*machine.source, counter);
    }
    FixtureMachine machine;
    QueryHandle query = 0;
};

TEST_F(VmFixture, ProcessorTime) {
    // cpu busy 80047 -> 80058, total 1967035 -> 1968685.
    EXPECT_EQ(ReadAfterTwoCollections("\\Processor(_Total)\\% Processor Time"),
              std::make_pair(kOk, 100.0 * 11 / 1650));
}

TEST_F(VmFixture, CommittedBytes) {
    // As sar -r's %commit: of MemTotal + SwapTotal (no swap here), not of the CommitLimit 12,340,348.
    EXPECT_EQ(ReadAfterTwoCollections("\\Memory\\% Committed Bytes In Use"),
              std::make_pair(kOk, 100.0 * 124820 / (24680700 + 0)));
}

// With no swap the share would be 0 / 0; it is defined as 0 with kOk, so a machine without swap
// does not show an error.
TEST_F(VmFixture, NoSwapIsZeroPerCent) {
    EXPECT_EQ(ReadAfterTwoCollections("\\Paging File(_Total)\\% Usage"), std::make_pair(kOk, 0.0));
}

// Equal counts at both snapshots are a rate of 0, unlike the missing data of a first reading.
TEST_F(VmFixture, IdleDiskAndNetwork) {
    EXPECT_EQ(ReadAfterTwoCollections("\\PhysicalDisk(_Total)\\% Disk Time"), std::make_pair(kOk, 0.0));
    EXPECT_EQ(ReadAfterTwoCollections("\\Network Interface(eth0)\\Bytes Total/sec"),
              std::make_pair(kOk, 0.0));
}

// A speed of -1 means that the speed is not known, so the counter fails instead of giving a
// negative bandwidth.
TEST_F(VmFixture, SpeedMinusOneIsNoBandwidth) {
    EXPECT_EQ(ReadAfterTwoCollections("\\Network Interface(eth0)\\Current Bandwidth").first, kInvalidData);
}

TEST_F(VmFixture, FreeSpaceOfTheOnlyRealFileSystem) {
    const auto [status, free] = ReadAfterTwoCollections("\\LogicalDisk(_Total)\\% Free Space");
    ASSERT_EQ(status, kOk);
    EXPECT_DOUBLE_EQ(free, 100.0 * 76'355'044 / (23'982'144 + 76'355'044));
    // Used is 23,982,144 of 100,337,188 kB, about 23.9 %, which rounds up to the 24 that df
    // showed.
    EXPECT_EQ(std::ceil(100 - free), 24);  // df rounds the used share up
    // The listings below look at the files in place; the same vector is passed three times, and
    // each listing replaces what the one before left.
    machine.Load("t1");
    std::vector<InstanceInfo> instances;
    ASSERT_EQ(machine.source->ListInstances("", "LogicalDisk", &instances), kOk);
    EXPECT_EQ(Names(instances), (std::vector<std::string>{"/", "_Total"}));
    ASSERT_EQ(machine.source->ListInstances("", "PhysicalDisk", &instances), kOk);
    EXPECT_EQ(Names(instances), (std::vector<std::string>{"vda", "_Total"}));
    ASSERT_EQ(machine.source->ListInstances("", "Paging File", &instances), kOk);
    // Without swap areas the total is still listed, which keeps its path valid on such a machine.
    EXPECT_EQ(Names(instances), (std::vector<std::string>{"_Total"}));
}

TEST_F(VmFixture, ProcessCounters) {
    // 2328 kB are 2.2734375 MB, exact in a double, so no tolerance is needed.
    EXPECT_EQ(ReadAfterTwoCollections("\\Process(bash#29181)\\Resident MBytes"),
              std::make_pair(kOk, 2328.0 / 1024));
    EXPECT_EQ(ReadAfterTwoCollections("\\Process(bash#29181)\\Open Files"), std::make_pair(kOk, 5.0));
    EXPECT_EQ(ReadAfterTwoCollections("\\Objects\\Threads"), std::make_pair(kOk, 247.0));
}

}  // namespace
}  // namespace vantrel::perf
