// The objects beyond the standard ones: sensors, power supplies, pressure, protocols, file handles and
// control groups, on a hand-written laptop (two hwmon chips and two of one name, two batteries, a
// cgroup v2 tree), the server (a thermal zone, cgroup v1 alone, no pressure information) and this
// machine as captured (pressure, protocol tables, file handles, the hybrid cgroup layout).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "engine/perfdata/counter_path.h"
#include "engine/perfdata/linux/linux_counter_source.h"
#include "tests/engine/perfdata/fixture_machine.h"

namespace vantrel::perf {
namespace {

using testing::FixtureMachine;

// Checks the Linux counter source by asking it for counters by path and comparing status and value
// with tables of expected results. Most tests build a fixture machine, load one of its snapshots,
// t0 or t1, add counters to a query, collect and then read. Other tests look at the listings of
// objects and instances, and at which files a collection reads. The last tests run the source on
// the real machine and compare it with the kernel's files or with connections they make
// themselves. A query must be opened and its counters added before it is collected, and a rate
// needs two collections.
constexpr double kUntouched = -12345.0;
using Strings = std::vector<std::string>;

// The value starts as kUntouched, so a caller can tell whether a failed read wrote to it. Status
// and value come back as a pair, which lets other tests compare both at once, and exactly, with
// std::make_pair.
std::pair<Status, double> Read(CounterSource& source, CounterHandle counter) {
    double value = kUntouched;
    const Status status = source.ReadCounterValue(counter, &value);
    return {status, value};
}

// The snapshots a row collects before its counter is read: rates need both.
enum class At { kFirst, kSecond, kBoth };

// One counter read on one fixture. The rates in the tables are a difference over the 2 s step:
// active opens going from 47 to 269 give 222 / 2 = 111 a second, and a stall growing by 14069 us
// gives 0.70345 % of the step.
struct Row {
    const char* name;
    const char* fixture;
    At at;
    std::string path;
    Status status;
    // Rows that expect another status put 0 here, and the test doesn't look at it: it checks for
    // kUntouched instead.
    double expected;  // when the status is kOk
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Row.
// Without it, a failing row would be printed as raw bytes.
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

// Holds no state: every row builds its own machine and query in the test body, so rows can run in
// any order or alone.
class Objects : public ::testing::TestWithParam<Row> {};

TEST_P(Objects, ReadWhatTheKernelFilesSay) {
    const Row& row = GetParam();
    FixtureMachine machine(row.fixture);
    QueryHandle query = 0;
    ASSERT_EQ(machine.source->OpenQuery(&query), kOk);
    // The snapshot in place when the counter is added is the one the row collects first: t1 for
    // kSecond, t0 for the others. An instance found only in t0 is therefore there when a kBoth row
    // adds it, and gone by the second collection.
    machine.Load(row.at == At::kSecond ? "t1" : "t0");
    CounterHandle counter = 0;
    // The returned status is left unchecked on purpose of the table: rows that expect kNoObject or
    // kNoInstance pass through here too. What they need is a handle, since their failure is
    // checked when the counter is read.
    machine.source->AddCounter(query, row.path, &counter);
    ASSERT_NE(counter, 0u);
    // The two conditions together give kFirst only t0, kSecond only t1, and kBoth t0 followed by
    // t1. The order matters for rates, which are taken from the earlier to the later snapshot.
    // Each collection must return kOk even where the row's own counter is expected to fail.
    if (row.at != At::kSecond) {
        ASSERT_EQ(machine.CollectAt(query, "t0"), kOk);
    }
    if (row.at != At::kFirst) {
        ASSERT_EQ(machine.CollectAt(query, "t1"), kOk);
    }
    const auto [status, value] = Read(*machine.source, counter);
    // Stops the row when the status differs, because the value means nothing until the status is
    // the expected one.
    ASSERT_EQ(status, row.status) << row.path;
    if (status == kOk) {
        // The tolerance is relative for values above 1 and absolute below: an expected 2,000,000
        // bytes a second may be off by 0.002, an expected 0 by 1e-9. That leaves room for
        // floating-point division and no more.
        EXPECT_NEAR(value, row.expected, 1e-9 * std::max(1.0, std::abs(row.expected))) << row.path;
    } else {
        // A read that fails must leave the caller's variable alone. The comparison can be exact,
        // as no arithmetic is done on the sentinel.
        EXPECT_EQ(value, kUntouched);
    }
}

// The laptop's rates come from snapshots 2 s apart; this machine's as well.
INSTANTIATE_TEST_SUITE_P(
    Laptop, Objects,
    ::testing::Values(
        Row{"Temperature", "laptop", At::kSecond, "\\Sensor(coretemp/Package id 0)\\Temperature", kOk, 47},
        Row{"CriticalTemperature", "laptop", At::kFirst, "\\Sensor(coretemp/Core 0)\\Critical Temperature",
            kOk, 100},
        Row{"MaximumTemperature", "laptop", At::kFirst, "\\Sensor(coretemp/Core 0)\\Maximum Temperature", kOk,
            80},
        Row{"BelowFreezing", "laptop", At::kFirst, "\\Sensor(nct6775/temp7)\\Temperature", kOk, -5},
        Row{"NoCriticalValueStated", "laptop", At::kFirst, "\\Sensor(nct6775/temp7)\\Critical Temperature",
            kInvalidData, 0},
        Row{"SameChipNameByNumber", "laptop", At::kFirst, "\\Sensor(nvme#3/Composite)\\Temperature", kOk,
            41.85},
        Row{"FanWithLabel", "laptop", At::kSecond, "\\Sensor(nct6775/CPU Fan)\\Fan RPM", kOk, 1350},
        Row{"FanInputUnreadable", "laptop", At::kFirst, "\\Sensor(nct6775/fan2)\\Fan RPM", kInvalidData, 0},
        Row{"VoltageWithoutLabel", "laptop", At::kFirst, "\\Sensor(nct6775/in0)\\Volts", kOk, 1.04},
        Row{"Power", "laptop", At::kFirst, "\\Sensor(nct6775/power1)\\Watts", kOk, 15.5},
        Row{"FanIsNoTemperature", "laptop", At::kFirst, "\\Sensor(nct6775/CPU Fan)\\Temperature",
            kInvalidData, 0},
        Row{"LabelWithoutInput", "laptop", At::kFirst, "\\Sensor(coretemp/Core 1)\\Temperature", kNoInstance,
            0},
        Row{"ZoneIgnoredBesideChips", "laptop", At::kFirst, "\\Sensor(acpitz/thermal_zone0)\\Temperature",
            kNoInstance, 0},
        Row{"DischargingCapacity", "laptop", At::kFirst, "\\Power Supply(BAT0)\\% Charge", kOk, 60},
        Row{"DischargeRate", "laptop", At::kFirst, "\\Power Supply(BAT0)\\Discharge Rate Watts", kOk, 10},
        Row{"NoChargeWhileDischarging", "laptop", At::kFirst, "\\Power Supply(BAT0)\\Charge Rate Watts", kOk,
            0},
        Row{"MinutesToEmptyFromEnergy", "laptop", At::kFirst, "\\Power Supply(BAT0)\\Minutes To Empty", kOk,
            180},
        Row{"OnBattery", "laptop", At::kFirst, "\\Power Supply(BAT0)\\On AC Power", kOk, 0},
        Row{"AdapterUnplugged", "laptop", At::kFirst, "\\Power Supply(AC)\\On AC Power", kOk, 0},
        Row{"ChargeFromChargeCounts", "laptop", At::kFirst, "\\Power Supply(BAT1)\\% Charge", kOk, 75},
        // 1.5 A, reported as -1.5 A, at 12 V; 3 Ah left at 1.5 A.
        Row{"DischargeRateFromCurrent", "laptop", At::kFirst, "\\Power Supply(BAT1)\\Discharge Rate Watts",
            kOk, 18},
        Row{"MinutesToEmptyFromCharge", "laptop", At::kFirst, "\\Power Supply(BAT1)\\Minutes To Empty", kOk,
            120},
        Row{"ChargeRate", "laptop", At::kSecond, "\\Power Supply(BAT0)\\Charge Rate Watts", kOk, 19},
        // 19 Wh to go at 19 W.
        Row{"MinutesToFull", "laptop", At::kSecond, "\\Power Supply(BAT0)\\Minutes To Full", kOk, 60},
        Row{"NoTimeToEmptyWhileCharging", "laptop", At::kSecond, "\\Power Supply(BAT0)\\Minutes To Empty",
            kInvalidData, 0},
        Row{"OnMains", "laptop", At::kSecond, "\\Power Supply(BAT0)\\On AC Power", kOk, 1},
        Row{"AdapterPluggedIn", "laptop", At::kSecond, "\\Power Supply(AC)\\On AC Power", kOk, 1},
        Row{"FullBattery", "laptop", At::kSecond, "\\Power Supply(BAT1)\\Minutes To Full", kOk, 0},
        Row{"AdapterHasNoCharge", "laptop", At::kSecond, "\\Power Supply(AC)\\% Charge", kInvalidData, 0},
        // 0.5 s of processor time in 2 s, of 4 processors.
        Row{"GroupProcessorTime", "laptop", At::kBoth,
            "\\Control Group(system.slice/ssh.service)\\% Processor Time", kOk, 25},
        Row{"GroupMachineProcessorTime", "laptop", At::kBoth,
            "\\Control Group(system.slice/ssh.service)\\% Machine Processor Time", kOk, 6.25},
        Row{"GroupMemory", "laptop", At::kFirst, "\\Control Group(system.slice/ssh.service)\\Memory MBytes",
            kOk, 50},
        Row{"GroupPeakMemory", "laptop", At::kFirst,
            "\\Control Group(system.slice/ssh.service)\\Peak Memory MBytes", kOk, 100},
        Row{"GroupWithoutPeak", "laptop", At::kFirst, "\\Control Group(init.scope)\\Peak Memory MBytes",
            kInvalidData, 0},
        // Read over two devices: 8:0 and 259:0 together.
        Row{"GroupReadBytes", "laptop", At::kBoth,
            "\\Control Group(system.slice/ssh.service)\\I/O Read Bytes/sec", kOk, 4'000'000.0 / 2},
        Row{"GroupWriteBytes", "laptop", At::kBoth,
            "\\Control Group(system.slice/ssh.service)\\I/O Write Bytes/sec", kOk, 400'000.0 / 2},
        Row{"GroupTasks", "laptop", At::kFirst, "\\Control Group(system.slice/ssh.service)\\Tasks", kOk, 3},
        Row{"GroupPressure", "laptop", At::kFirst,
            "\\Control Group(system.slice/ssh.service)\\% Processor Pressure", kOk, 1.5},
        Row{"NestedGroup", "laptop", At::kBoth,
            "\\Control Group(user.slice/user-1000.slice/session-2.scope)\\% Processor Time", kOk, 10},
        // systemd writes a "-" of a unit's name as "\x2d" in the group's folder name.
        Row{"EscapedSliceName", "laptop", At::kFirst,
            "\\Control Group(system.slice/system-serial-getty.slice/serial-getty@ttyS0.service)\\Tasks", kOk,
            1},
        Row{"UnitThatStopped", "laptop", At::kBoth, "\\Control Group(system.slice/backup.service)\\Tasks",
            kNoInstance, 0},
        Row{"UnitThatStarted", "laptop", At::kBoth,
            "\\Control Group(system.slice/cron.service)\\% Processor Time", kNoData, 0}),
    [](const ::testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

// This machine as captured, beside what the files say: cpu some total 18076493 -> 18090562 us.
INSTANTIATE_TEST_SUITE_P(
    Captured, Objects,
    ::testing::Values(
        Row{"PressureShare", "vm", At::kFirst, "\\Pressure(cpu)\\% Some 60 Seconds", kOk, 4.43},
        Row{"PressureFull", "vm", At::kFirst, "\\Pressure(io)\\% Full 10 Seconds", kOk, 1.34},
        Row{"PressureStall", "vm", At::kBoth, "\\Pressure(cpu)\\% Some Stall Time", kOk,
            100.0 * (18090562 - 18076493) * 1000 / FixtureMachine::kStepNs},
        Row{"TcpEstablished", "vm", At::kFirst, "\\TCP\\Connections Established", kOk, 0},
        Row{"TcpActiveOpens", "vm", At::kBoth, "\\TCP\\Active Opens/sec", kOk, (269.0 - 47) / 2},
        Row{"TcpPassiveOpens", "vm", At::kBoth, "\\TCP\\Passive Opens/sec", kOk, (251.0 - 29) / 2},
        Row{"TcpRetransmittedShare", "vm", At::kBoth, "\\TCP\\% Segments Retransmitted", kOk, 0},
        Row{"UdpSent", "vm", At::kBoth, "\\UDP\\Datagrams Sent/sec", kOk, (297.0 - 75) / 2},
        Row{"Sockets", "vm", At::kFirst, "\\Sockets\\Sockets In Use", kOk, 21},
        Row{"TimeWait", "vm", At::kSecond, "\\Sockets\\TCP Sockets In Time Wait", kOk, 251},
        Row{"FileHandles", "vm", At::kFirst, "\\File Handles\\Allocated", kOk, 1280},
        Row{"FileHandleShare", "vm", At::kSecond, "\\File Handles\\% In Use", kOk,
            100.0 * 1541 / 9223372036854775807.0},
        // The server has a thermal zone and no chips; no pressure files, only cgroup v1.
        Row{"ThermalZone", "server", At::kSecond, "\\Sensor(x86_pkg_temp/thermal_zone0)\\Temperature", kOk,
            55},
        Row{"ThermalZoneCritical", "server", At::kFirst,
            "\\Sensor(x86_pkg_temp/thermal_zone0)\\Critical Temperature", kOk, 105},
        Row{"ThermalZoneHot", "server", At::kFirst,
            "\\Sensor(x86_pkg_temp/thermal_zone0)\\Maximum Temperature", kOk, 95},
        Row{"NoPressureInformation", "server", At::kFirst, "\\Pressure(cpu)\\% Some 10 Seconds", kNoObject,
            0},
        Row{"OnlyCgroupV1", "server", At::kFirst, "\\Control Group(system.slice)\\Tasks", kNoObject, 0},
        Row{"NoProtocolTables", "server", At::kFirst, "\\TCP\\Connections Established", kInvalidData, 0}),
    [](const ::testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

// Keeps the order the source gave, which lets the listing tests check order as well as content.
std::vector<std::string> Names(const std::vector<InstanceInfo>& instances) {
    std::vector<std::string> names;
    for (const InstanceInfo& instance : instances) names.push_back(instance.name);
    return names;
}

// The status is checked with EXPECT, as ASSERT can't be used in a function that returns a value.
// After a failure the test goes on with whatever was filled in.
Strings ListInstances(FixtureMachine& machine, const char* object) {
    std::vector<InstanceInfo> instances;
    EXPECT_EQ(machine.source->ListInstances("", object, &instances), kOk) << object;
    return Names(instances);
}

Strings ListObjects(FixtureMachine& machine) {
    std::vector<ObjectInfo> objects;
    EXPECT_EQ(machine.source->ListObjects("", &objects), kOk);
    Strings names;
    for (const ObjectInfo& object : objects) names.push_back(object.name);
    return names;
}

TEST(MachineObjects, LaptopListsChipsBatteriesAndGroupsInOrder) {
    FixtureMachine machine("laptop");
    machine.Load("t0");
    // The order is not alphabetical: "Package id 0" comes before "Core 0", and the nct6775 chip
    // gives its temperature first, then fans, voltage and power. The two chips called nvme get a
    // number after the name, so that their otherwise equal "Composite" inputs stay distinct
    // instances.
    EXPECT_EQ(
        ListInstances(machine, "Sensor"),
        (Strings{"coretemp/Package id 0", "coretemp/Core 0", "nct6775/temp7", "nct6775/CPU Fan",
                 "nct6775/fan2", "nct6775/in0", "nct6775/power1", "nvme#2/Composite", "nvme#3/Composite"}));
    EXPECT_EQ(ListInstances(machine, "Power Supply"), (Strings{"AC", "BAT0", "BAT1"}));
    // A group comes before the groups inside it, and groups of one parent are sorted by name. The
    // whole path is the instance name, so a unit can be told from one of the same name in another
    // slice.
    EXPECT_EQ(ListInstances(machine, "Control Group"),
              (Strings{"init.scope", "system.slice", "system.slice/backup.service",
                       "system.slice/ssh.service", "system.slice/system-serial-getty.slice",
                       "system.slice/system-serial-getty.slice/serial-getty@ttyS0.service", "user.slice",
                       "user.slice/user-1000.slice", "user.slice/user-1000.slice/session-2.scope",
                       "user.slice/user-1000.slice/user@1000.service",
                       "user.slice/user-1000.slice/user@1000.service/app.slice"}));
    // Only the files change here, with no query and no collection, so the listing has to follow
    // the group tree as it is now and not the one listed before.
    machine.Load("t1");
    const Strings groups = ListInstances(machine, "Control Group");
    // The unit that stopped must be gone and the one that started must appear exactly once; the
    // rest of the t1 tree is not checked.
    EXPECT_EQ(std::count(groups.begin(), groups.end(), "system.slice/backup.service"), 0);
    EXPECT_EQ(std::count(groups.begin(), groups.end(), "system.slice/cron.service"), 1);
    std::vector<ObjectInfo> objects;
    ASSERT_EQ(machine.source->ListObjects("", &objects), kOk);
    const auto group = std::find_if(objects.begin(), objects.end(),
                                    [](const ObjectInfo& o) { return o.name == "Control Group"; });
    // Has to be an ASSERT: the iterator is dereferenced next, which is undefined at the end of the
    // vector.
    ASSERT_NE(group, objects.end());
    EXPECT_TRUE(group->costly);
}

// Object names a fixture must offer and names it must not. Objects in neither list are not
// checked, so a new object doesn't break existing rows.
struct OfferRow {
    const char* name;
    const char* fixture;
    Strings offered;
    Strings absent;
};

void PrintTo(const OfferRow& row, std::ostream* out) {
    *out << row.name;
}

class Offered : public ::testing::TestWithParam<OfferRow> {};

// A kernel feature the machine lacks, or a kind of device it has none of, is no object at all.
TEST_P(Offered, OnlyObjectsTheMachineHas) {
    const OfferRow& row = GetParam();
    FixtureMachine machine(row.fixture);
    machine.Load("t0");
    const Strings objects = ListObjects(machine);
    // A count of exactly 1 catches an object listed twice as well as one left out.
    for (const std::string& name : row.offered)
        EXPECT_EQ(std::count(objects.begin(), objects.end(), name), 1) << name;
    for (const std::string& name : row.absent) {
        EXPECT_EQ(std::count(objects.begin(), objects.end(), name), 0) << name;
        // An absent object must also be refused when asked for by name, with kNoObject and not an
        // empty list that reports kOk. The instance listing is checked this way for the two names
        // below only.
        std::vector<InstanceInfo> instances;
        std::vector<CounterInfo> counters;
        EXPECT_EQ(machine.source->ListCounters("", name, &counters), kNoObject) << name;
        if (name == "Pressure" || name == "Control Group") {
            EXPECT_EQ(machine.source->ListInstances("", name, &instances), kNoObject) << name;
        }
    }
}

// The lambda makes the row's name the end of the test's name. GoogleTest therefore needs the names
// in one table to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Machines, Offered,
    ::testing::Values(
        OfferRow{"Laptop", "laptop", {"Sensor", "Power Supply", "Control Group"}, {"Pressure"}},
        OfferRow{"Server", "server", {"Sensor", "Processor"}, {"Pressure", "Control Group", "Power Supply"}},
        // The hybrid layout: cgroup v2 beside v1, at /sys/fs/cgroup/unified.
        OfferRow{"ThisMachine",
                 "vm",
                 {"Pressure", "TCP", "UDP", "Sockets", "File Handles", "Control Group"},
                 {"Sensor", "Power Supply"}}),
    [](const ::testing::TestParamInfo<OfferRow>& row) { return std::string(row.param.name); });

TEST(MachineObjects, ThisMachineOffersThePressureOfEachResource) {
    FixtureMachine machine("vm");
    machine.Load("t0");
    EXPECT_EQ(ListInstances(machine, "Pressure"), (Strings{"cpu", "io", "memory"}));
    // An object can be offered and still have no instances: the Control Group listing returns kOk
    // here with an empty list, unlike the kNoObject of a machine without the object.
    EXPECT_TRUE(ListInstances(machine, "Control Group").empty());
}

// The paths all go into one query, in order. The reads must match in number and order, so an extra
// read fails the row just as a missing one does.
struct ReadsRow {
    const char* name;
    const char* fixture;
    Strings paths;
    Strings reads;  // below the root, in the order of the reads
    // The value of the last path only. In the row with three paths it is the 50 MB of "Memory
    // MBytes", not the temperature or the task count.
    double lastValue;
};

void PrintTo(const ReadsRow& row, std::ostream* out) {
    *out << row.name;
}

class Reads : public ::testing::TestWithParam<ReadsRow> {};

// Once collections are under way, a collection reads the listing of the chips, and then only the
// inputs, pressure files and group files its counters name.
TEST_P(Reads, OnlyWhatTheCountersName) {
    const ReadsRow& row = GetParam();
    FixtureMachine machine(row.fixture);
    QueryHandle query = 0;
    ASSERT_EQ(machine.source->OpenQuery(&query), kOk);
    machine.Load("t0");
    CounterHandle counter = 0;
    // Each call overwrites the same handle, so after the loop it stands for the last path, the one
    // lastValue belongs to.
    for (const std::string& path : row.paths) machine.source->AddCounter(query, path, &counter);
    ASSERT_EQ(machine.CollectAt(query, "t0"), kOk);
    // Drops the reads made while adding the counters and in the first collection, which may
    // include work done once. What is left to compare is the second collection alone.
    machine.reads.clear();
    ASSERT_EQ(machine.CollectAt(query, "t1"), kOk);
    Strings expected;
    for (const std::string& read : row.reads) expected.push_back(machine.RootPath(read));
    // The order need not be that of the counters: the laptop row adds "Tasks" before "Memory
    // MBytes", yet memory.current is read before pids.current.
    EXPECT_EQ(machine.reads, expected);
    EXPECT_EQ(Read(*machine.source, counter), std::make_pair(kOk, row.lastValue));
}

INSTANTIATE_TEST_SUITE_P(
    Queries, Reads,
    ::testing::Values(
        ReadsRow{
            "OnePressureResource", "vm", {"\\Pressure(io)\\% Full 10 Seconds"}, {"proc/pressure/io"}, 1.34},
        ReadsRow{
            "ChosenSensorAndGroupFiles",
            "laptop",
            {"\\Sensor(coretemp/Core 0)\\Temperature", "\\Control Group(system.slice/ssh.service)\\Tasks",
             "\\Control Group(system.slice/ssh.service)\\Memory MBytes"},
            {"sys/class/hwmon", "sys/class/hwmon/hwmon0/temp2_input",
             "sys/fs/cgroup/system.slice/ssh.service/memory.current",
             "sys/fs/cgroup/system.slice/ssh.service/pids.current"},
            50}),
    [](const ::testing::TestParamInfo<ReadsRow>& row) { return std::string(row.param.name); });

// Every counter of every instance the laptop offers in one query: each file is read once a collection.
TEST(MachineObjects, OneCollectionOfEveryCounterReadsEachFileOnce) {
    FixtureMachine machine("laptop");
    QueryHandle query = 0;
    ASSERT_EQ(machine.source->OpenQuery(&query), kOk);
    machine.Load("t0");
    std::vector<ObjectInfo> objects;
    ASSERT_EQ(machine.source->ListObjects("", &objects), kOk);
    for (const ObjectInfo& object : objects) {
        std::vector<InstanceInfo> instances;
        if (object.hasInstances) {
            ASSERT_EQ(machine.source->ListInstances("", object.name, &instances), kOk);
        } else {
            // An object without instances gets one default entry, so the loops below run once for
            // it. With an empty vector its counters would never be added.
            instances.push_back({});
        }
        std::vector<CounterInfo> counters;
        ASSERT_EQ(machine.source->ListCounters("", object.name, &counters), kOk);
        for (const InstanceInfo& instance : instances) {
            for (const CounterInfo& counter : counters) {
                CounterHandle handle = 0;
                // As in the table tests, only the handle is checked: some pairs have no value,
                // such as a temperature asked of a fan, and still belong in the query.
                machine.source->AddCounter(
                    query, MakeCounterPathText(object.name, instance.name, counter.name), &handle);
                ASSERT_NE(handle, 0u);
            }
        }
    }
    ASSERT_EQ(machine.CollectAt(query, "t0"), kOk);
    machine.reads.clear();
    // Collects the same snapshot again, after the first collection's reads have been cleared, so
    // the counts describe a later collection and not the first.
    ASSERT_EQ(machine.CollectAt(query, "t0"), kOk);
    std::map<std::string, int> times;
    for (const std::string& path : machine.reads) ++times[path];
    // A path is in the map only if it was read, so the count here is at least 1 and the check
    // catches repeats, as when several counters share a file and each reads it for itself.
    for (const auto& [path, count] : times) EXPECT_EQ(count, 1) << path;
    // The loop above would also pass if nothing had been read. These files, from different
    // objects, show that the collection did reach them.
    for (const char* file :
         {"sys/class/power_supply/BAT0/uevent", "sys/class/hwmon/hwmon0/temp1_crit",
          "sys/fs/cgroup/system.slice/ssh.service/io.stat", "sys/devices/system/cpu/online"}) {
        EXPECT_EQ(times.count(machine.RootPath(file)), 1u) << file;
    }
}

// This machine itself: the kernel's own files against what the source makes of them.
TEST(MachineObjectsHere, PressureIsOfferedExactlyWhenTheKernelGivesIt) {
    LinuxCounterSource source;
    std::vector<ObjectInfo> objects;
    ASSERT_EQ(source.ListObjects("", &objects), kOk);
    const bool offered =
        std::any_of(objects.begin(), objects.end(), [](const ObjectInfo& o) { return o.name == "Pressure"; });
    std::ifstream cpu("/proc/pressure/cpu");
    std::string word;
    // Opening the file is not enough: a word must be read from it, and it must be "some". The &&
    // reads first and compares after, and a missing file gives false, in which case the object
    // must not be offered.
    EXPECT_EQ(offered, static_cast<bool>(cpu >> word) && word == "some");
}

TEST(MachineObjectsHere, FileHandleMaximumIsTheKernelsOwn) {
    std::ifstream file("/proc/sys/fs/file-nr");
    double allocated = 0, unused = 0, maximum = 0;
    // The first two numbers are read only to get to the third.
    ASSERT_TRUE(file >> allocated >> unused >> maximum);
    LinuxCounterSource source;
    QueryHandle query = 0;
    ASSERT_EQ(source.OpenQuery(&query), kOk);
    CounterHandle counter = 0;
    ASSERT_EQ(source.AddCounter(query, "\\File Handles\\Maximum", &counter), kOk);
    ASSERT_EQ(source.CollectQuery(query), kOk);
    // One collection is enough, as the maximum is not a rate. The match is exact: a limit of
    // 9223372036854775807 can't be held exactly in a double, but it rounds to the same value on
    // both sides if both convert the same number.
    EXPECT_EQ(Read(source, counter), std::make_pair(kOk, maximum));
}

// Connections made over the loopback between two collections: the rate counts at least those, over at
// most the time the two collections took.
TEST(MachineObjectsHere, ActiveOpensCountConnectionsMadeBetweenCollections) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    // Zeroed, so the port is 0 and bind lets the kernel choose a free one. A fixed port could
    // clash with another program or a parallel run.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 64), 0);
    socklen_t length = sizeof address;
    // Writes the chosen port back into address, which the clients below connect to. Without this
    // call they would try port 0.
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);

    LinuxCounterSource source;
    QueryHandle query = 0;
    ASSERT_EQ(source.OpenQuery(&query), kOk);
    CounterHandle opens = 0;
    ASSERT_EQ(source.AddCounter(query, "\\TCP\\Active Opens/sec", &opens), kOk);
    constexpr int kConnections = 20;
    // Taken before the first collection, and the end is taken after the second, so the measured
    // time can't be shorter than the time between the two.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(source.CollectQuery(query), kOk);
    for (int i = 0; i < kConnections; ++i) {
        const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(client, 0);
        ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // Takes the connection off the listener's queue, so the queue doesn't grow with the loop.
        // The result may be an error, because the connect before it has already succeeded and that
        // is the side being counted.
        const int accepted = ::accept(listener, nullptr, nullptr);
        ::close(client);
        if (accepted >= 0) ::close(accepted);
    }
    ASSERT_EQ(source.CollectQuery(query), kOk);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::close(listener);
    const auto [status, rate] = Read(source, opens);
    ASSERT_EQ(status, kOk);
    // A lower bound, as other programs may open connections meanwhile. With 20 connections in a
    // measured 0.010 s the bound is 2000 a second; if the collections were 0.008 s apart, the
    // source would report at least 2500.
    EXPECT_GE(rate, kConnections / seconds);
}

}  // namespace
}  // namespace vantrel::perf
