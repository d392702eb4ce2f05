// The Linux source against this machine's own /proc and /sys.
#include <gtest/gtest.h>
#include <signal.h>
#include <sched.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/perfdata/counter_path.h"
#include "engine/perfdata/linux/linux_counter_source.h"

extern char** environ;

namespace vantrel::perf {
namespace {

// Long enough for every processor to count some clock ticks (100 a second) between two collections.
void LetTicksPass() {
    // At that rate 100 ms gives each processor about ten ticks.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// The status of the listing is not looked at: an empty list and one that holds only the total both
// give false.
bool HasRealInstances(LinuxCounterSource& source, const char* object) {
    std::vector<InstanceInfo> instances;
    source.ListInstances("", object, &instances);
    for (const InstanceInfo& instance : instances) {
        if (instance.name != kTotalInstance) return true;
    }
    return false;
}

// A counter path and the inclusive range its value must lie in.
struct StandardPath {
    std::string path;
    double low, high;
};

// All counters go into one query before the first collection, so two collections and one pause
// serve every path. Only then are the values read, by index.
TEST(RealSystem, EveryStandardPathResolvesAndReadsAPlausibleValue) {
    LinuxCounterSource source;
    const std::vector<StandardPath> paths = {
        {"\\Processor(0)\\% Processor Time", 0, 100},
        {"\\Processor(_Total)\\% Processor Time", 0, 100},
        {"\\Objects\\Processes", 1, 1e7},
        {"\\Objects\\Threads", 1, 1e8},
        {"\\Memory\\% Committed Bytes In Use", 0, 100},
        {"\\Paging File(_Total)\\% Usage", 0, 100},
        {"\\Server\\Server Sessions", 0, 1e5},
        {"\\LogicalDisk(_Total)\\% Free Space", 0, 100},
        {"\\PhysicalDisk(_Total)\\% Disk Time", 0, 100},
    };
    QueryHandle query = 0;
    ASSERT_EQ(source.OpenQuery(&query), kOk);
    std::vector<CounterHandle> counters;
    for (const StandardPath& standard : paths) {
        CounterHandle counter = 0;
        EXPECT_EQ(source.AddCounter(query, standard.path, &counter), kOk) << standard.path;
        // Pushed even when the add failed, so that counters[i] stays the counter of paths[i].
        counters.push_back(counter);
    }
    CounterHandle registry = 0;
    // Adding this path must succeed although reading it must fail further down: the path is
    // accepted, but there is no value behind it.
    EXPECT_EQ(source.AddCounter(query, "\\System\\% Registry Quota In Use", &registry), kOk);
    std::vector<InstanceInfo> interfaces;
    ASSERT_EQ(source.ListInstances("", "Network Interface", &interfaces), kOk);
    std::vector<CounterHandle> traffic;
    for (const InstanceInfo& interface : interfaces) {
        CounterHandle counter = 0;
        EXPECT_EQ(
            source.AddCounter(
                query, MakeCounterPathText("Network Interface", interface.name, "Bytes Total/sec"), &counter),
            kOk);
        // Same order as the interfaces, since the last loop takes the name for its messages from
        // interfaces[i].
        traffic.push_back(counter);
    }

    ASSERT_EQ(source.CollectQuery(query), kOk);
    // Processor time and bytes per second come from the difference of two collections; without the
    // pause there might be no tick between them to divide by.
    LetTicksPass();
    ASSERT_EQ(source.CollectQuery(query), kOk);

    double value = -1;
    EXPECT_NE(source.ReadCounterValue(registry, &value), kOk);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // Set back for each path: -1 lies below every lower bound, so a read that reports kOk
        // without storing a value fails the range check instead of passing with the value before
        // it.
        value = -1;
        const Status status = source.ReadCounterValue(counters[i], &value);
        // A machine whose file systems are all virtual (a container) has nothing to total.
        if (paths[i].path.starts_with("\\LogicalDisk") && !HasRealInstances(source, "LogicalDisk")) continue;
        // With nothing but the total listed, whatever status the read gave is accepted.
        if (paths[i].path.starts_with("\\PhysicalDisk") && !HasRealInstances(source, "PhysicalDisk"))
            continue;
        ASSERT_EQ(status, kOk) << paths[i].path;
        EXPECT_GE(value, paths[i].low) << paths[i].path;
        EXPECT_LE(value, paths[i].high) << paths[i].path;
    }
    for (std::size_t i = 0; i < traffic.size(); ++i) {
        // Starts below zero again, so a value that was never stored is noticed.
        value = -1;
        EXPECT_EQ(source.ReadCounterValue(traffic[i], &value), kOk) << interfaces[i].name;
        EXPECT_GE(value, 0) << interfaces[i].name;
    }
    EXPECT_EQ(source.CloseQuery(query), kOk);
}

TEST(RealSystem, StandardObjectsListTheirInstances) {
    LinuxCounterSource source;
    std::vector<InstanceInfo> processors;
    ASSERT_EQ(source.ListInstances("", "Processor", &processors), kOk);
    // At least one processor and the total, hence two. The checks after it also fix the order:
    // processor 0 first, the total last.
    ASSERT_GE(processors.size(), 2u);
    EXPECT_EQ(processors.front().name, "0");
    EXPECT_EQ(processors.back().name, "_Total");
    std::vector<InstanceInfo> interfaces;
    ASSERT_EQ(source.ListInstances("", "Network Interface", &interfaces), kOk);
    bool loopback = false;
    for (const InstanceInfo& interface : interfaces)
        loopback = loopback || (interface.loopback && interface.name == "lo");
    // The flag and the name must meet in the same entry; an interface flagged as loopback under
    // another name does not count.
    EXPECT_TRUE(loopback);
}

// Finds the instance of the test process by the end of its name, "#" and the process id. The "#"
// belongs to the suffix so that process 23 does not match a name ending in "#123". Returns an
// empty string when there is no match, which the caller must check.
std::string OwnInstance() {
    std::vector<InstanceInfo> processes;
    LinuxCounterSource source;
    source.ListInstances("", "Process", &processes);
    const std::string suffix = "#" + std::to_string(getpid());
    for (const InstanceInfo& process : processes) {
        if (process.name.ends_with(suffix)) return process.name;
    }
    return {};
}

// These three counters describe the state at one moment, so unlike the rates above they can be
// read after a single collection.
TEST(RealSystem, ReadsThisProcess) {
    const std::string self = OwnInstance();
    ASSERT_FALSE(self.empty());
    LinuxCounterSource source;
    QueryHandle query = 0;
    ASSERT_EQ(source.OpenQuery(&query), kOk);
    CounterHandle threads = 0, files = 0, resident = 0;
    ASSERT_EQ(source.AddCounter(query, MakeCounterPathText("Process", self, "Thread Count"), &threads), kOk);
    ASSERT_EQ(source.AddCounter(query, MakeCounterPathText("Process", self, "Open Files"), &files), kOk);
    ASSERT_EQ(source.AddCounter(query, MakeCounterPathText("Process", self, "Resident MBytes"), &resident),
              kOk);
    ASSERT_EQ(source.CollectQuery(query), kOk);
    double value = 0;
    ASSERT_EQ(source.ReadCounterValue(threads, &value), kOk);
    // The running test has at least its main thread.
    EXPECT_GE(value, 1);
    ASSERT_EQ(source.ReadCounterValue(files, &value), kOk);
    EXPECT_GE(value, 3);  // standard input, output and error at least
    ASSERT_EQ(source.ReadCounterValue(resident, &value), kOk);
    EXPECT_GT(value, 0);
}

// Watches a process of its own through its life: the counter is added while the child runs and
// read once, then the child is killed and the same query collected again. The child's counter must
// then report kNoInstance while its neighbour in the query still reads.
TEST(RealSystem, ProcessThatEndsFailsOnlyItsOwnCounters) {
    pid_t child = 0;
    char sleepProgram[] = "sleep";
    // Longer than the two seconds of tries below, yet short enough that the child ends by itself
    // if an assertion leaves the test early.
    char seconds[] = "30";
    char* argv[] = {sleepProgram, seconds, nullptr};
    ASSERT_EQ(posix_spawnp(&child, "sleep", nullptr, nullptr, argv, environ), 0);
    // The name is made of the command and the process id, so it fits only once the child runs
    // sleep.
    const std::string instance = "sleep#" + std::to_string(child);
    LinuxCounterSource source;
    QueryHandle query = 0;
    ASSERT_EQ(source.OpenQuery(&query), kOk);
    CounterHandle childThreads = 0, processes = 0;
    // Until the child has run exec, it still carries the test's command name.
    Status added = kNoInstance;
    // At most 200 tries with 10 ms after each failed one, so about two seconds before the test
    // gives up.
    for (int attempt = 0; attempt < 200 && added != kOk; ++attempt) {
        // Drops the counter an earlier try may have handed out, so that failed tries do not pile
        // up in the query.
        if (childThreads) source.RemoveCounter(childThreads);
        added =
            source.AddCounter(query, MakeCounterPathText("Process", instance, "Thread Count"), &childThreads);
        if (added != kOk) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(added, kOk);
    ASSERT_EQ(source.AddCounter(query, "\\Objects\\Processes", &processes), kOk);
    ASSERT_EQ(source.CollectQuery(query), kOk);
    double value = 0;
    ASSERT_EQ(source.ReadCounterValue(childThreads, &value), kOk);
    // The sleep program runs a single thread.
    EXPECT_EQ(value, 1);

    kill(child, SIGKILL);
    // A killed child stays in /proc as a zombie until its parent has waited for it, so without
    // this the collection below could still find the process.
    waitpid(child, nullptr, 0);
    ASSERT_EQ(source.CollectQuery(query), kOk);
    EXPECT_EQ(source.ReadCounterValue(childThreads, &value), kNoInstance);
    // The collection as a whole succeeded, and the counter that does not depend on the child keeps
    // its value.
    EXPECT_EQ(source.ReadCounterValue(processes, &value), kOk);
}

// A path may begin with a machine name, as in \\host\Memory\...; with this machine's own name it
// must give a local reading.
TEST(RealSystem, ThisHostByNameReadsLocally) {
    char host[256] = {};
    // The buffer starts zeroed and its last byte is held back, so the name stays terminated even
    // if it fills the rest.
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    LinuxCounterSource source;
    QueryHandle query = 0;
    ASSERT_EQ(source.OpenQuery(&query), kOk);
    CounterHandle counter = 0;
    ASSERT_EQ(
        source.AddCounter(query, "\\\\" + std::string(host) + "\\Memory\\% Committed Bytes In Use", &counter),
        kOk);
    ASSERT_EQ(source.CollectQuery(query), kOk);
    double value = -1;
    EXPECT_EQ(source.ReadCounterValue(counter, &value), kOk);
    EXPECT_GE(value, 0);
}

// df's Use% of a mount point (used / (used + available), rounded up), or -1 when df cannot tell.
int DfUsePercent(const std::string& mountPoint) {
    // The child writes its standard output into out[1] and this process reads it from out[0].
    int out[2];
    if (::pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // The child only writes, so it does not keep the reading end.
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // The argument array takes pointers to writable characters, hence this copy and the arrays
    // below.
    std::string point = mountPoint;
    // -P selects the portable format, which keeps each file system on one line however long its
    // name is.
    char df[] = "df", portable[] = "-P";
    char* argv[] = {df, portable, point.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "df", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    // The read returns 0 and ends the loop only when no writing end is left. That is why this
    // process closed its own before it; otherwise the loop would wait forever after df is done.
    // When the spawn failed nothing is read at all.
    for (ssize_t n; spawned == 0 && (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    ::close(out[0]);
    int status = 0;
    // The order matters: the child's id is meaningful only after a successful spawn, and the
    // status only after waitpid returned that child. A df killed by a signal or ending with an
    // error gives -1 too.
    if (spawned != 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    // "Filesystem 1024-blocks Used Available Capacity Mounted on", then one line ending in "NN% /point".
    const auto percent = text.rfind('%');
    // The header of the portable format has no percent sign, so a line where df prints "-" for the
    // capacity ends here.
    if (percent == std::string::npos) return -1;
    // For "... 57% /home" the search goes back from the 7 to the space before the 5; atoi then
    // starts at "57%" and stops at the sign, which gives 57.
    auto start = text.find_last_of(" \n", percent - 1);
    return std::atoi(text.c_str() + (start == std::string::npos ? 0 : start + 1));
}

// Takes df as the independent witness: each file system is read through a counter and through df,
// one right after the other. The counter gives the free share and df the used one, so the former
// is turned round before the comparison.
TEST(RealSystem, UsedSpaceOfEveryFileSystemIsDfsUsePercent) {
    LinuxCounterSource source;
    std::vector<InstanceInfo> instances;
    ASSERT_EQ(source.ListInstances("", "LogicalDisk", &instances), kOk);
    int compared = 0;
    for (const InstanceInfo& instance : instances) {
        // Names with replaced characters are not the mount point any more.
        if (instance.name == kTotalInstance || instance.name.find_first_of("[]") != std::string::npos) continue;
        // A query for each file system keeps its reading close in time to the df run it is
        // compared with.
        QueryHandle query = 0;
        ASSERT_EQ(source.OpenQuery(&query), kOk);
        CounterHandle counter = 0;
        ASSERT_EQ(source.AddCounter(query, "\\LogicalDisk(" + instance.name + ")\\% Free Space", &counter), kOk);
        ASSERT_EQ(source.CollectQuery(query), kOk);
        double free = -1;
        const Status status = source.ReadCounterValue(counter, &free);
        const int df = DfUsePercent(instance.name);
        source.CloseQuery(query);
        // Left out when either side has no number; the query is closed before this, so skipping
        // leaves none open.
        if (status != kOk || df < 0) continue;
        // A busy file system may move between the two readings; otherwise they agree to df's rounding.
        EXPECT_NEAR(std::ceil(100 - free), df, 1) << instance.name << ": " << 100 - free << " % used";
        ++compared;
        RecordProperty(instance.name, std::to_string(100 - free) + " % used, df " + std::to_string(df) + " %");
    }
    // Without a single comparison the loop has proved nothing, so the test is reported as skipped
    // and not as passed.
    if (compared == 0) GTEST_SKIP() << "no file system that both df and the source can read";
}

// The collector thread collects while the counter browser lists objects and instances.
TEST(RealSystem, CollectingAndListingMayRunAtOnce) {
    LinuxCounterSource source;
    QueryHandle query = 0;
    ASSERT_EQ(source.OpenQuery(&query), kOk);
    CounterHandle cpu = 0, memory = 0;
    ASSERT_EQ(source.AddCounter(query, "\\Processor(_Total)\\% Processor Time", &cpu), kOk);
    ASSERT_EQ(source.AddCounter(query, "\\Memory\\% Committed Bytes In Use", &memory), kOk);
    // The results are ignored in this thread, which is there to overlap with the listings below;
    // the memory counter is checked once it has ended.
    std::thread collector([&] {
        for (int i = 0; i < 20; ++i) {
            source.CollectQuery(query);
            double value = 0;
            source.ReadCounterValue(cpu, &value);
            source.ReadCounterValue(memory, &value);
        }
    });
    for (int i = 0; i < 20; ++i) {
        std::vector<InstanceInfo> instances;
        EXPECT_EQ(source.ListInstances("", "PhysicalDisk", &instances), kOk);
        std::vector<ObjectInfo> objects;
        EXPECT_EQ(source.ListObjects("", &objects), kOk);
    }
    // The thread uses the source, the query and the counters by reference, so it must end before
    // they go out of scope. It also leaves the last read without a rival.
    collector.join();
    double value = -1;
    EXPECT_EQ(source.ReadCounterValue(memory, &value), kOk);
}

// What the child of MountTableIsReadAgainOnlyAfterAMountOrUnmount found, as its exit status.
enum MountCheck {
    kMountTableFollowed = 0,
    kUnchangedTableReadAgain = 1,
    kMountMissed = 2,
    kUnmountMissed = 3,
    // The parent turns this one into a skipped test, the other non-zero values into a failure.
    kCannotIsolate = 77,
};

// Runs in a child process with a mount namespace of its own, so its mount never reaches the machine.
int CheckMountTableReads() {
    // A mount namespace alone needs privileges. Without them the second try adds a user namespace,
    // inside which an ordinary user may mount, if the system allows it.
    if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return kCannotIsolate;
    // The new namespace takes over the sharing of the old mounts, so a mount could still travel
    // back to the machine. Making the whole tree private cuts that link, and has to come before
    // the test mount.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return kCannotIsolate;
    std::string folder = (std::filesystem::path(::testing::TempDir()) / "vantrel-mounts-XXXXXX").string();
    // Replaces the XXXXXX in the string itself, so folder holds the real name from here on.
    if (!::mkdtemp(folder.data())) return kCannotIsolate;
    int reads = 0;
    LinuxSourceOptions options;
    options.onRead = [&reads](std::string_view path, InputKind) {
        // Counts only reads of the mount table; the source's other reads pass by.
        if (path.ends_with("/mountinfo")) ++reads;
    };
    LinuxCounterSource source(options);
    QueryHandle query = 0;
    CounterHandle counter = 0;
    source.OpenQuery(&query);
    source.AddCounter(query, "\\LogicalDisk(_Total)\\Total Megabytes", &counter);
    source.CollectQuery(query);
    // Nothing was mounted since the collection before, so this one must do without reading the
    // table.
    source.CollectQuery(query);
    int result = kMountTableFollowed;
    // The count covers adding the counter and both collections together: exactly one read is
    // expected.
    if (reads != 1) {
        result = kUnchangedTableReadAgain;
    } else if (::mount("vantrel-test", folder.c_str(), "tmpfs", 0, "size=1m") != 0) {
        // No mount took place, so there is nothing to judge.
        result = kCannotIsolate;
    } else {
        source.CollectQuery(query);
        // The new mount must have caused exactly one more read, the second.
        if (reads != 2) result = kMountMissed;
        ::umount(folder.c_str());
        source.CollectQuery(query);
        // The unmount must bring the third read. This is judged only if all went well so far, so
        // that a missed mount is not reported as a missed unmount.
        if (result == kMountTableFollowed && reads != 3) result = kUnmountMissed;
    }
    ::rmdir(folder.c_str());
    return result;
}

// The check runs in a forked child because leaving the namespaces would otherwise last for the
// rest of the test program. Its findings come back through the exit status.
TEST(RealSystem, MountTableIsReadAgainOnlyAfterAMountOrUnmount) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // _exit skips the exit handlers and the flushing of output buffers copied by the fork, so the
    // child neither prints the parent's output again nor goes on with the other tests.
    if (child == 0) ::_exit(CheckMountTableReads());
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Only a normal end carries a result; a child killed by a signal fails here.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kCannotIsolate) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(WEXITSTATUS(status), kMountTableFollowed)
        << "1: an unchanged table was read again, 2: a mount was missed, 3: an unmount was missed";
}

bool InFirstPidNamespace() {
    char link[64];
    const ssize_t n = ::readlink("/proc/self/ns/pid", link, sizeof link);
    // readlink does not terminate the text, so the view takes its length from n. A failed call
    // gives -1, and the answer is then false.
    return n > 0 && std::string_view(link, static_cast<std::size_t>(n)) == "pid:[4026531836]";
}

// Runs a short-lived child to its end: the kernel's count of created tasks moves.
void RunAChild() {
    pid_t child = 0;
    char program[] = "true";
    char* argv[] = {program, nullptr};
    ASSERT_EQ(posix_spawnp(&child, "true", nullptr, nullptr, argv, environ), 0);
    // Waiting removes the child from /proc before this returns, so that it is not counted as a
    // process. A failed assertion here leaves only this function; the caller goes on.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
}

// Goes through /proc/stat word by word to the key "processes" and returns the number after it,
// which counts the tasks created since boot and never the ones alive now. Returns 0 if the key is
// not found.
std::uint64_t TasksCreated() {
    std::ifstream stat("/proc/stat");
    std::string key;
    std::uint64_t value = 0;
    while (stat >> key) {
        if (key == "processes" && stat >> value) return value;
    }
    return 0;
}

std::size_t ProcessFolders() {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Folders named by digits alone are the processes; others such as "sys" are not counted.
        if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) ++count;
    }
    return count;
}

// A source with one query, ready to be collected. The constructor does not check its calls; a
// failure shows when the tests collect and read. The options carry the callback that lets a test
// watch the source's reads.
struct ProcessCounter {
    explicit ProcessCounter(LinuxSourceOptions options = {}) : source(std::move(options)) {
        source.OpenQuery(&query);
        source.AddCounter(query, "\\Objects\\Processes", &processes);
        source.AddCounter(query, "\\Processor(_Total)\\% Processor Time", &processor);
    }
    LinuxCounterSource source;
    QueryHandle query = 0;
    CounterHandle processes = 0, processor = 0;
};

// Every collection after a task came once listed /proc, the costliest read of the standard set on a
// busy machine; the kernel's own count of processes makes that unneeded.
TEST(RealSystem, ProcessCountAfterATaskCameNeedsNoListingOfProc) {
    if (!InFirstPidNamespace()) GTEST_SKIP() << "the kernel's count covers more than this PID namespace";
    int listings = 0;
    LinuxSourceOptions options;
    options.onRead = [&listings](std::string_view path, InputKind kind) {
        // Only listings of /proc itself count, not the files read below it.
        if (kind == InputKind::kFolder && path == "/proc") ++listings;
    };
    ProcessCounter counter(options);
    ASSERT_EQ(counter.source.CollectQuery(counter.query), kOk);
    // A listing teaches what the folders of /proc add to its link count only when no process came or
    // went during it, so on a busy machine it may take a few.
    int unlisted = 0;
    // One collection without a listing is enough and ends the loop; up to 20 are tried.
    for (int attempt = 0; attempt < 20 && unlisted == 0; ++attempt) {
        // Creates a task before each try, so the collection cannot pass merely because nothing has
        // changed since the last.
        RunAChild();
        const int before = listings;
        ASSERT_EQ(counter.source.CollectQuery(counter.query), kOk);
        double value = 0;
        ASSERT_EQ(counter.source.ReadCounterValue(counter.processes, &value), kOk);
        EXPECT_GE(value, 1);
        if (listings == before) ++unlisted;
    }
    EXPECT_GT(unlisted, 0);
}

// Compared in a moment when no task was created and the listing stayed the same around the
// collection, so both counted the same processes.
TEST(RealSystem, ProcessCountIsTheNumberOfProcessFoldersOfProc) {
    ProcessCounter counter;
    ASSERT_EQ(counter.source.CollectQuery(counter.query), kOk);
    for (int attempt = 0; attempt < 200; ++attempt) {
        RunAChild();  // so the count is not simply the one of the last collection
        const std::uint64_t created = TasksCreated();
        const std::size_t listed = ProcessFolders();
        ASSERT_EQ(counter.source.CollectQuery(counter.query), kOk);
        double value = 0;
        ASSERT_EQ(counter.source.ReadCounterValue(counter.processes, &value), kOk);
        // Both checks are needed: a process that ended shows in the number of folders, while one
        // that came as another went leaves that number alone but raises the count of created
        // tasks. A disturbed attempt is thrown away, not failed.
        if (ProcessFolders() != listed || TasksCreated() != created) continue;
        EXPECT_EQ(value, static_cast<double>(listed)) << "attempt " << attempt;
        return;
    }
    GTEST_SKIP() << "no moment without a new task in 200 attempts";
}

// One source for the whole process, reading this machine.
TEST(RealSystem, DefaultSourceIsOneAndReadsThisMachine) {
    CounterSource& real = DefaultCounterSource();
    // The addresses are compared, so a second call must return the very same object.
    EXPECT_EQ(&DefaultCounterSource(), &real);
    std::string name;
    EXPECT_EQ(real.LookupNameByIndex(238, &name), kOk);
    EXPECT_EQ(name, "Processor");
}

}  // namespace
}  // namespace vantrel::perf
