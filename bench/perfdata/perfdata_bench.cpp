// One collection plus the reads of every counter of a query, beside a baseline that reads the same
// /proc and /sys inputs once and parses nothing. Allocations are counted through a replaced operator
// new: after warming up, collections must neither allocate nor grow the heap.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "engine/perfdata/counter_path.h"
#include "engine/perfdata/linux/linux_counter_source.h"

namespace {

// Both totals cover the whole program from its start, so a measurement takes the difference of two
// readings, as HeapWatch does. Relaxed order is enough because no other data is published through
// them.
std::atomic<long long> g_allocations{0};
// Counts the bytes callers asked for, without the header that operator new adds or the rounding
// that malloc does.
std::atomic<long long> g_liveBytes{0};

}  // namespace

// Every allocation of the program goes through here; the size sits in front of the block so that
// delete knows how much left.
void* operator new(std::size_t size) {
    // The header is as wide as the strictest ordinary alignment, not just the size of a size_t, so
    // that the pointer handed out stays as well aligned as the one from malloc. With a header of
    // 16, a request for 100 bytes takes 116 from malloc and adds 100 to the live bytes.
    constexpr std::size_t header = alignof(std::max_align_t);
    auto* block = static_cast<unsigned char*>(std::malloc(size + header));
    if (!block) throw std::bad_alloc();
    *reinterpret_cast<std::size_t*>(block) = size;
    // Counted only after malloc succeeded, so a request that ends in bad_alloc changes neither
    // total.
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    g_liveBytes.fetch_add(static_cast<long long>(size), std::memory_order_relaxed);
    return block + header;
}

void operator delete(void* pointer) noexcept {
    // Deleting null is legal, and there is no header in front of null to step back to.
    if (!pointer) return;
    constexpr std::size_t header = alignof(std::max_align_t);
    // Must step back by the same header as operator new stepped forward: free needs the address
    // malloc returned, and the size is stored there.
    auto* block = static_cast<unsigned char*>(pointer) - header;
    g_liveBytes.fetch_sub(static_cast<long long>(*reinterpret_cast<std::size_t*>(block)),
                          std::memory_order_relaxed);
    std::free(block);
}

// The size passed by the compiler is ignored in favour of the stored one, so sized and unsized
// deletes subtract the same amount that was added.
void operator delete(void* pointer, std::size_t) noexcept {
    operator delete(pointer);
}
// The array forms forward to the single ones, so an array is counted once and carries the same
// header.
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete[](void* pointer) noexcept {
    operator delete(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
    operator delete(pointer);
}

namespace {

using vantrel::perf::CounterHandle;
using vantrel::perf::InputKind;
using vantrel::perf::InstanceInfo;
using vantrel::perf::LinuxCounterSource;
using vantrel::perf::LinuxSourceOptions;
using vantrel::perf::MakeCounterPathText;
using vantrel::perf::QueryHandle;

// Uses a source of its own with default options, which is gone before the measured one is created.
// The status is not looked at: the caller gets whatever the list holds.
std::vector<InstanceInfo> Instances(const char* object) {
    LinuxCounterSource source;
    std::vector<InstanceInfo> instances;
    source.ListInstances("", object, &instances);
    return instances;
}

// The default standard set: one axis per processor, then processes, threads, memory, virtual memory,
// total disk space and total disk time.
std::vector<std::string> StandardSetPaths() {
    std::vector<std::string> paths;
    for (const InstanceInfo& cpu : Instances("Processor")) {
        // The total is left out because the set has one axis per processor. A machine with four
        // processors gives 4 + 6 = 10 paths, so the size of this set depends on the machine.
        if (cpu.name != "_Total")
            paths.push_back(MakeCounterPathText("Processor", cpu.name, "% Processor Time"));
    }
    for (const char* path : {"\\Objects\\Processes", "\\Objects\\Threads",
                             "\\Memory\\% Committed Bytes In Use", "\\Paging File(_Total)\\% Usage",
                             "\\LogicalDisk(_Total)\\% Free Space", "\\PhysicalDisk(_Total)\\% Disk Time"}) {
        paths.emplace_back(path);
    }
    return paths;
}

std::string OwnProcess() {
    // The suffix starts with # so that the whole process number has to match: process 42 looks for
    // "#42", which "name#142" does not end with.
    std::string suffix = "#";
    suffix += std::to_string(getpid());
    for (const InstanceInfo& process : Instances("Process")) {
        if (process.name.ends_with(suffix)) return process.name;
    }
    // A name is returned even when no instance matches, so SpreadPaths still yields its full
    // number of paths.
    return "missing#0";
}

// 32 counters over every object.
std::vector<std::string> SpreadPaths() {
    // 22 fixed paths here, then 4 for a network interface, 4 for this process and 2 more at the
    // end make the 32 of the benchmark's name. Keep the sum when exchanging a counter, or the
    // results no longer compare with the other sets of 32.
    std::vector<std::string> paths = {
        "\\Processor(_Total)\\% Processor Time",
        "\\Processor(_Total)\\% User Time",
        "\\Processor(0)\\% Processor Time",
        "\\Processor(0)\\% I/O Wait Time",
        "\\Memory\\% Committed Bytes In Use",
        "\\Memory\\Available MBytes",
        "\\Memory\\Cached MBytes",
        "\\Memory\\% Physical Memory In Use",
        "\\Paging File(_Total)\\% Usage",
        "\\Paging File(_Total)\\Usage MBytes",
        "\\Objects\\Processes",
        "\\Objects\\Threads",
        "\\System\\% Registry Quota In Use",
        "\\System\\Context Switches/sec",
        "\\System\\Load Average 1 Minute",
        "\\System\\System Up Time",
        "\\Server\\Server Sessions",
        "\\LogicalDisk(_Total)\\% Free Space",
        "\\LogicalDisk(_Total)\\Free Megabytes",
        "\\PhysicalDisk(_Total)\\% Disk Time",
        "\\PhysicalDisk(_Total)\\Disk Read Bytes/sec",
        "\\PhysicalDisk(_Total)\\Current Disk Queue Length",
    };
    // The first interface that is not a loopback replaces this. A machine without one keeps "lo",
    // so the four network paths are there in any case.
    std::string interface = "lo";
    for (const InstanceInfo& candidate : Instances("Network Interface")) {
        if (!candidate.loopback) {
            interface = candidate.name;
            break;
        }
    }
    for (const char* counter :
         {"Bytes Total/sec", "Current Bandwidth", "Bytes Received/sec", "Packets Sent/sec"}) {
        paths.push_back(MakeCounterPathText("Network Interface", interface, counter));
    }
    const std::string self = OwnProcess();
    for (const char* counter : {"% Processor Time", "Resident MBytes", "Thread Count", "Open Files"}) {
        paths.push_back(MakeCounterPathText("Process", self, counter));
    }
    paths.push_back("\\Processor(1)\\% Privileged Time");
    paths.push_back("\\Memory\\Free MBytes");
    return paths;
}

// 32 counters over the objects beyond the standard ones that this machine has: pressure, protocols,
// sockets and file handles (a machine without sensors, batteries or control groups of its own).
std::vector<std::string> MachineObjectPaths() {
    std::vector<std::string> paths;
    // Three resources with five counters each give 15 paths, and the 17 listed below bring the set
    // to 32.
    for (const char* resource : {"cpu", "io", "memory"}) {
        for (const char* counter : {"% Some 10 Seconds", "% Some 60 Seconds", "% Full 10 Seconds",
                                    "% Some Stall Time", "% Full Stall Time"}) {
            paths.push_back(MakeCounterPathText("Pressure", resource, counter));
        }
    }
    for (const char* path :
         {"\\TCP\\Connections Established", "\\TCP\\Active Opens/sec", "\\TCP\\Passive Opens/sec",
          "\\TCP\\Segments Retransmitted/sec", "\\TCP\\% Segments Retransmitted", "\\TCP\\Resets Sent/sec",
          "\\TCP\\Listen Overflows/sec", "\\UDP\\Datagrams Received/sec", "\\UDP\\Datagrams Sent/sec",
          "\\UDP\\Receive Errors/sec", "\\Sockets\\Sockets In Use", "\\Sockets\\TCP Sockets In Use",
          "\\Sockets\\UDP Sockets In Use", "\\File Handles\\Allocated", "\\File Handles\\% In Use",
          "\\File Handles\\Maximum", "\\Sockets\\TCP Sockets In Time Wait"}) {
        paths.emplace_back(path);
    }
    return paths;
}

// The hand-written laptop of the tests, read where it lies: two hwmon chips and two of one name, two
// batteries and an adapter, a cgroup v2 tree.
LinuxSourceOptions LaptopOptions() {
    LinuxSourceOptions options;
    // The root makes the source read files below the fixture folder instead of the running
    // machine's, so the input stays the same from machine to machine. The path is fixed when the
    // benchmark is compiled, so the source tree must still be there when it runs.
    options.root = std::string(VANTREL_SOURCE_DIR) + "/tests/engine/perfdata/fixtures/laptop/t0";
    return options;
}

std::vector<std::string> LaptopPaths() {
    std::vector<std::string> paths;
    // Four temperatures, four other sensor readings, two batteries with three counters each, two
    // adapter states and four groups with four counters each: 4 + 4 + 6 + 2 + 16 = 32.
    for (const char* sensor :
         {"coretemp/Package id 0", "coretemp/Core 0", "nvme#2/Composite", "nvme#3/Composite"})
        paths.push_back(MakeCounterPathText("Sensor", sensor, "Temperature"));
    paths.push_back("\\Sensor(coretemp/Package id 0)\\Critical Temperature");
    paths.push_back("\\Sensor(nct6775/CPU Fan)\\Fan RPM");
    paths.push_back("\\Sensor(nct6775/in0)\\Volts");
    paths.push_back("\\Sensor(nct6775/power1)\\Watts");
    for (const char* supply : {"BAT0", "BAT1"}) {
        for (const char* counter : {"% Charge", "Discharge Rate Watts", "Minutes To Empty"})
            paths.push_back(MakeCounterPathText("Power Supply", supply, counter));
    }
    paths.push_back("\\Power Supply(AC)\\On AC Power");
    paths.push_back("\\Power Supply(BAT0)\\On AC Power");
    for (const char* group : {"system.slice", "system.slice/ssh.service",
                              "user.slice/user-1000.slice/session-2.scope", "init.scope"}) {
        for (const char* counter : {"% Processor Time", "Memory MBytes", "I/O Read Bytes/sec", "Tasks"})
            paths.push_back(MakeCounterPathText("Control Group", group, counter));
    }
    return paths;
}

// The kind is kept with the path because the baseline has to repeat the same sort of access: read
// a file, walk a folder or ask for a file system's figures.
struct Input {
    std::string path;
    InputKind kind;
};

// What one collection of these paths reads once collections are under way, as the source reports it.
std::vector<Input> InputsOf(const std::vector<std::string>& paths, LinuxSourceOptions options) {
    std::vector<Input> inputs;
    bool recording = false;
    options.onRead = [&](std::string_view path, InputKind kind) {
        // The hook receives a view, so the path is copied into a string that outlasts the call.
        if (recording) inputs.push_back({std::string(path), kind});
    };
    LinuxCounterSource source(options);
    QueryHandle query = 0;
    source.OpenQuery(&query);
    for (const std::string& path : paths) {
        CounterHandle counter = 0;
        source.AddCounter(query, path, &counter);
    }
    // The steady state: an unchanged mount table and the same disks are not read again.
    source.CollectQuery(query);
    // Two collections go by unrecorded, as many as RunCollections does before it measures, and
    // only the third is recorded. Recording from the start would add inputs that are read just
    // once to the baseline and make it look dearer than a steady collection.
    source.CollectQuery(query);
    recording = true;
    source.CollectQuery(query);
    source.CloseQuery(query);
    return inputs;
}

// Reads every input once and parses nothing: the least any collection of them costs.
void ReadInputsOnce(const std::vector<Input>& inputs, char* buffer, std::size_t size) {
    // An input that cannot be opened is skipped without a word, as can happen when a process has
    // ended since the list was recorded. The baseline then does a little less work.
    for (const Input& input : inputs) {
        switch (input.kind) {
            case InputKind::kFile: {
                const int fd = ::open(input.path.c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0) break;
                // Reads until the end of the file or an error, each time over the same buffer. A
                // file of 5 KB in a buffer of 64 KB takes two reads, the second one returning 0.
                while (::read(fd, buffer, size) > 0) {
                }
                ::close(fd);
                break;
            }
            case InputKind::kFolder: {
                DIR* dir = ::opendir(input.path.c_str());
                if (!dir) break;
                while (const dirent* entry = ::readdir(dir)) benchmark::DoNotOptimize(entry);
                ::closedir(dir);
                break;
            }
            case InputKind::kFileSystem: {
                // The result goes to DoNotOptimize, which keeps the call's outcome in use although
                // nobody looks at the figures.
                struct statvfs info {};
                benchmark::DoNotOptimize(::statvfs(input.path.c_str(), &info));
                break;
            }
        }
    }
}

// Allocations and heap growth of the measured work alone, not of the benchmark loop around it.
struct HeapWatch {
    long long allocations = 0;
    long long growth = 0;
    long long startAllocations = 0;
    long long startLive = 0;
    void Begin() {
        startAllocations = g_allocations.load(std::memory_order_relaxed);
        startLive = g_liveBytes.load(std::memory_order_relaxed);
    }
    void End() {
        allocations += g_allocations.load(std::memory_order_relaxed) - startAllocations;
        // A block of 100 bytes allocated and freed between Begin and End adds one allocation and
        // no growth. Freeing a block from before Begin makes the growth negative.
        growth += g_liveBytes.load(std::memory_order_relaxed) - startLive;
    }
    // The same counters for every run, as the CSV output needs.
    void Report(benchmark::State& state, std::size_t counters) const {
        state.counters["counters"] = static_cast<double>(counters);
        // Allocations are an average and growth is a sum over the run. Three allocations in 1,000
        // iterations show as 0.003, while a single block of 64 bytes that stays shows as 64 and is
        // not averaged away.
        state.counters["allocs_per_iteration"] =
            static_cast<double>(allocations) / static_cast<double>(state.iterations());
        state.counters["heap_growth_bytes"] = static_cast<double>(growth);
    }
};

// Everything that allocates for the setup, from the query to the list of handles, happens before
// the loop. Inside it lie one collection and one read of each counter, which is the work compared
// with RunBaseline over the same paths.
void RunCollections(benchmark::State& state, const std::vector<std::string>& paths,
                    const LinuxSourceOptions& options = {}) {
    LinuxCounterSource source(options);
    QueryHandle query = 0;
    source.OpenQuery(&query);
    std::vector<CounterHandle> counters;
    for (const std::string& path : paths) {
        CounterHandle counter = 0;
        source.AddCounter(query, path, &counter);
        // A handle is kept whether or not its path was accepted, so the loop makes one read call
        // for each path of the set.
        counters.push_back(counter);
    }
    // Two collections to reach the steady state where every buffer has its size.
    source.CollectQuery(query);
    // This must come before the first Begin. Otherwise the first growth of the source's buffers
    // would count as allocations of a steady collection.
    source.CollectQuery(query);
    HeapWatch heap;
    double sum = 0;
    for (auto _ : state) {
        // The two snapshots lie inside the timed part, but they are only a few atomic loads, and
        // RunBaseline pays the same.
        heap.Begin();
        source.CollectQuery(query);
        for (const CounterHandle counter : counters) {
            double value = 0;
            // Only good values are summed, so a counter that this machine lacks costs its call but
            // does not disturb the sum. The sum exists to give the values that were read a use.
            if (source.ReadCounterValue(counter, &value) == vantrel::perf::kOk) sum += value;
        }
        heap.End();
    }
    benchmark::DoNotOptimize(sum);
    heap.Report(state, paths.size());
    source.CloseQuery(query);
}

void RunBaseline(benchmark::State& state, const std::vector<std::string>& paths,
                 const LinuxSourceOptions& options = {}) {
    // The list is recorded once, before timing, with a source that is closed again. The loop
    // replays it, so processes that start later are not part of the baseline.
    const std::vector<Input> inputs = InputsOf(paths, options);
    // Allocated outside the loop and shared by all inputs, so that the baseline's own buffer does
    // not show up in its heap figures.
    std::vector<char> buffer(64 * 1024);
    HeapWatch heap;
    for (auto _ : state) {
        heap.Begin();
        ReadInputsOnce(inputs, buffer.data(), buffer.size());
        heap.End();
    }
    heap.Report(state, paths.size());
}

void BM_CollectStandardSet(benchmark::State& state) {
    // The paths are worked out before RunCollections starts, so listing the processors is not
    // timed.
    RunCollections(state, StandardSetPaths());
}
void BM_BaselineStandardSet(benchmark::State& state) {
    RunBaseline(state, StandardSetPaths());
}
void BM_CollectSpread32(benchmark::State& state) {
    RunCollections(state, SpreadPaths());
}
void BM_BaselineSpread32(benchmark::State& state) {
    RunBaseline(state, SpreadPaths());
}

void BM_CollectMachineObjects32(benchmark::State& state) {
    RunCollections(state, MachineObjectPaths());
}
void BM_BaselineMachineObjects32(benchmark::State& state) {
    RunBaseline(state, MachineObjectPaths());
}
void BM_CollectLaptop32(benchmark::State& state) {
    // The paths and the options belong together: these sensors, batteries and groups are looked up
    // under the fixture root that the options name.
    RunCollections(state, LaptopPaths(), LaptopOptions());
}
void BM_BaselineLaptop32(benchmark::State& state) {
    RunBaseline(state, LaptopPaths(), LaptopOptions());
}

// What listing every instance costs: the control groups of a hierarchy shaped like a desktop's
// (state.range(0) groups with cgroupfs's forty files each), beside the processes of this machine.
class GroupTree {
public:
    explicit GroupTree(int groups) {
        char pattern[] = "/tmp/vantrel-groups-XXXXXX";
        // mkdtemp replaces the X characters in the array itself, which is why the pattern is a
        // writable array and not a pointer to a literal.
        root_ = ::mkdtemp(pattern) ? pattern : "";
        const std::string top = root_ + "/sys/fs/cgroup";
        std::error_code ignored;
        std::filesystem::create_directories(top, ignored);
        Files(top);
        // Parents stand before their children because Group makes one folder level at a time with
        // mkdir and does not create missing parents.
        const char* slices[] = {"system.slice", "user.slice", "user.slice/user-1000.slice",
                                "user.slice/user-1000.slice/user@1000.service",
                                "user.slice/user-1000.slice/user@1000.service/app.slice"};
        for (const char* slice : slices) Group(top + "/" + slice);
        // The five slices count towards the number asked for: 50 groups means 45 units. Odd ones
        // go under system.slice and even ones under the deep app.slice, here 22 and 23, so the
        // listing has to walk both shallow and deep branches. With five or fewer no unit is added.
        for (int i = 0; i < groups - 5; ++i) {
            const std::string parent = i % 2 ? top + "/system.slice" : top + "/" + slices[4];
            Group(parent + "/unit-" + std::to_string(i) + ".service");
        }
    }
    ~GroupTree() {
        std::error_code ignored;
        if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
    }
    const std::string& root() const { return root_; }

private:
    static void Files(const std::string& folder) {
        // The files are empty and serve as entries that a walk over the folders has to pass.
        for (int f = 0; f < 40; ++f) {
            const std::string file = folder + "/file." + std::to_string(f);
            const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0) ::close(fd);
        }
        // In cgroup v2 each group has a file of this name, so it is added to the forty numbered
        // ones, which makes 41 per folder.
        const std::string controllers = folder + "/cgroup.controllers";
        const int fd = ::open(controllers.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) ::close(fd);
    }
    static void Group(const std::string& folder) {
        ::mkdir(folder.c_str(), 0755);
        Files(folder);
    }
    std::string root_;
};

// Lists every instance of an object, again and again; "counters" is the number of instances here.
void RunListing(benchmark::State& state, const LinuxSourceOptions& options, const char* object) {
    LinuxCounterSource source(options);
    // The vector lives across the iterations, so it can keep its capacity, and after the loop it
    // still holds the last listing, whose size is reported.
    std::vector<InstanceInfo> instances;
    HeapWatch heap;
    for (auto _ : state) {
        heap.Begin();
        source.ListInstances("", object, &instances);
        heap.End();
        benchmark::DoNotOptimize(instances.data());
    }
    heap.Report(state, instances.size());
}

void BM_ListControlGroups(benchmark::State& state) {
    // The tree is built before the loop and removed after the measurement, so neither is timed. It
    // is declared before the options that take their root from it and stays alive until RunListing
    // has returned.
    GroupTree tree(static_cast<int>(state.range(0)));
    LinuxSourceOptions options;
    options.root = tree.root();
    RunListing(state, options, "Control Group");
}
void BM_ListProcesses(benchmark::State& state) {
    RunListing(state, {}, "Process");
}
void BM_ListNetworkInterfaces(benchmark::State& state) {
    RunListing(state, {}, "Network Interface");
}

// The ways to a thread total, reading no more than each needs: every /proc/PID/stat, every
// /proc/PID/task listing, or the kernel's own count in /proc/loadavg (what the source uses on a host).
template <typename PerProcess>
long long ForEachProcess(PerProcess perProcess) {
    long long total = 0;
    DIR* proc = ::opendir("/proc");
    if (!proc) return 0;
    while (const dirent* entry = ::readdir(proc)) {
        // Process numbers do not begin with 0, so a first character from 1 to 9 picks the process
        // folders and passes over "self", "." and names such as "meminfo".
        if (entry->d_name[0] >= '1' && entry->d_name[0] <= '9') total += perProcess(entry->d_name);
    }
    ::closedir(proc);
    return total;
}

void BM_ThreadTotalFromStatFiles(benchmark::State& state) {
    char buffer[1024];
    HeapWatch heap;
    for (auto _ : state) {
        heap.Begin();
        // Adds one for each stat file that could be read, not the thread number inside it: the
        // text is left unparsed, so the result shows what the reading alone costs.
        benchmark::DoNotOptimize(ForEachProcess([&buffer](const char* pid) {
            // A directory entry's name has at most 255 characters, so with "/proc/", "/stat" and
            // the closing zero it needs at most 267 of the 300.
            char path[300];
            std::snprintf(path, sizeof path, "/proc/%s/stat", pid);
            const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
            if (fd < 0) return 0;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            ::close(fd);
            return n > 0 ? 1 : 0;
        }));
        heap.End();
    }
    heap.Report(state, 1);
}

void BM_ThreadTotalFromTaskFolders(benchmark::State& state) {
    HeapWatch heap;
    for (auto _ : state) {
        heap.Begin();
        benchmark::DoNotOptimize(ForEachProcess([](const char* pid) {
            char path[300];
            std::snprintf(path, sizeof path, "/proc/%s/task", pid);
            DIR* tasks = ::opendir(path);
            // The process may have ended since /proc was listed; it then adds nothing.
            if (!tasks) return 0;
            int threads = 0;
            while (const dirent* task = ::readdir(tasks)) threads += task->d_name[0] != '.';
            ::closedir(tasks);
            // The folder has one entry per thread beside "." and "..", which the loop leaves out:
            // a process with three threads lists five entries and returns 3.
            return threads;
        }));
        heap.End();
    }
    heap.Report(state, 1);
}

// One open, one read and one close whatever the number of processes, while the two other ways grow
// with it. The text is read but not parsed, as in the stat variant.
void BM_ThreadTotalFromLoadavg(benchmark::State& state) {
    char buffer[256];
    HeapWatch heap;
    for (auto _ : state) {
        heap.Begin();
        const int fd = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
        benchmark::DoNotOptimize(::read(fd, buffer, sizeof buffer));
        ::close(fd);
        heap.End();
    }
    heap.Report(state, 1);
}

// Benchmarks run in the order of registration, so each baseline is printed just above the
// collection it belongs to.
BENCHMARK(BM_ThreadTotalFromStatFiles)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThreadTotalFromTaskFolders)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThreadTotalFromLoadavg)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BaselineStandardSet)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CollectStandardSet)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BaselineSpread32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CollectSpread32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BaselineMachineObjects32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CollectMachineObjects32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BaselineLaptop32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CollectLaptop32)->Unit(benchmark::kMicrosecond);
// Each Arg makes a run of its own and arrives as state.range(0), the number of groups, so the two
// runs show how the cost grows from 50 to 300.
BENCHMARK(BM_ListControlGroups)->Arg(50)->Arg(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListProcesses)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListNetworkInterfaces)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
