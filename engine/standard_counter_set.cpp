/*
 * Composes counter paths from numeric indexes and builds a monitor's axes from them. A
 * process-wide table under its own lock holds eight fixed paths, which start in English and are
 * replaced together by RefreshStandardPaths. BuildStandardCounterSet takes machine-wide axes from
 * that table, while for processors, disks and network interfaces it lists the instances and
 * composes a path for each through the given source. Network axes also need one immediate reading
 * of the interface speeds, which sets their scale.
 */
#include "engine/standard_counter_set.h"

#include <array>
#include <cmath>
#include <mutex>

#include "engine/monitor.h"
#include "engine/perfdata/counter_source.h"

namespace vantrel {

namespace {

struct StandardEntry {
    std::uint32_t object;
    std::uint32_t counter;
    bool total;  // the "_Total" instance
};

// The order must follow StandardPath and the initial strings in PathTable, because the enum value
// is used directly as the index: Registry is 4, so the fifth row must be the registry quota.
constexpr std::array<StandardEntry, 8> kEntries = {{
    {std_index::kObjects, std_index::kProcesses, false},
    {std_index::kObjects, std_index::kThreads, false},
    {std_index::kMemory, std_index::kCommittedInUse, false},
    {std_index::kPagingFile, std_index::kPagingUsage, true},
    {std_index::kSystem, std_index::kRegistryQuota, false},
    {std_index::kServer, std_index::kServerSessions, false},
    {std_index::kLogicalDisk, std_index::kFreeSpace, true},
    {std_index::kPhysicalDisk, std_index::kDiskTime, true},
}};

constexpr std::string_view kTotal = "_Total";
constexpr std::string_view kWindowsLoopbackName = "MS TCP Loopback interface";

// The lock guards paths, which any thread may read while a refresh replaces them.
struct PathTable {
    std::mutex lock;
    std::array<std::string, 8> paths = {
        "\\Objects\\Processes",
        "\\Objects\\Threads",
        "\\Memory\\% Committed Bytes In Use",
        "\\Paging File(_Total)\\% Usage",
        "\\System\\% Registry Quota In Use",
        "\\Server\\Server Sessions",
        "\\LogicalDisk(_Total)\\% Free Space",
        "\\PhysicalDisk(_Total)\\% Disk Time",
    };
};

// A function-local static is built on first use, and only once even when threads race for it, so
// the table is ready however early another static object asks.
PathTable& Table() {
    static PathTable table;
    return table;
}

// On failure an empty string is returned whatever the source may have left in name.
std::string LookupName(perf::CounterSource& source, std::uint32_t index) {
    std::string name;
    if (source.LookupNameByIndex(index, &name) != perf::kOk) return std::string();
    return name;
}

// The "%d" of a numbered label such as "% CPU-%d".
std::string Numbered(std::string_view before, std::size_t number, std::string_view after = {}) {
    std::string label(before);
    label += std::to_string(number);
    label += after;
    return label;
}

}  // namespace

// Returns a copy made while the lock is held; a reference would let a refresh change the string
// under the caller.
std::string StandardCounterPath(StandardPath entry) {
    PathTable& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    return t.paths[static_cast<std::size_t>(entry)];
}

void RefreshStandardPaths(perf::CounterSource& source) {
    // All names are looked up before the lock is taken, so a slow source does not hold up readers,
    // and the table changes in one step without mixing old and new names.
    std::array<std::string, 8> fresh;
    for (std::size_t i = 0; i < kEntries.size(); ++i) {
        const StandardEntry& e = kEntries[i];
        fresh[i] = MakeCounterPath(source, e.object, e.counter,
                                   e.total ? std::optional<std::string_view>(kTotal) : std::nullopt);
    }
    PathTable& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    t.paths = std::move(fresh);
}

void RefreshStandardPaths() { RefreshStandardPaths(perf::DefaultCounterSource()); }

std::string MakeCounterPath(perf::CounterSource& source, std::uint32_t objectIndex, std::uint32_t counterIndex,
                            std::optional<std::string_view> instance) {
    std::string path = "\\";
    path += LookupName(source, objectIndex);
    // Tests for presence, not content: nullopt leaves the parentheses out, while an empty instance
    // name would still give "()".
    if (instance) {
        path += '(';
        path += *instance;
        path += ')';
    }
    path += '\\';
    path += LookupName(source, counterIndex);
    return path;
}

std::string MakeCounterPath(std::uint32_t objectIndex, std::uint32_t counterIndex,
                            std::optional<std::string_view> instance) {
    return MakeCounterPath(perf::DefaultCounterSource(), objectIndex, counterIndex, instance);
}

bool ListInstances(perf::CounterSource& source, std::uint32_t objectIndex, std::vector<std::string>* instances) {
    if (instances == nullptr) return false;
    // Cleared before anything can fail, so a caller that ignores the result sees an empty list and
    // not its earlier contents.
    instances->clear();
    std::string object;
    if (source.LookupNameByIndex(objectIndex, &object) != perf::kOk) return false;
    std::vector<perf::InstanceInfo> listed;
    if (source.ListInstances("", object, &listed) != perf::kOk) return false;
    const bool network = objectIndex == std_index::kNetworkInterface;
    for (perf::InstanceInfo& info : listed) {
        if (info.name == kTotal) continue;
        // The loopback interface is recognised by the source's flag or by its Windows name; either
        // one is enough. Other objects skip this test.
        if (network && (info.loopback || info.down || info.name == kWindowsLoopbackName)) continue;
        instances->push_back(std::move(info.name));
    }
    // True with an empty list is possible, when every listed instance was filtered out.
    return true;
}

bool ListInstances(std::uint32_t objectIndex, std::vector<std::string>* instances) {
    return ListInstances(perf::DefaultCounterSource(), objectIndex, instances);
}

bool ReadCountersOnce(perf::CounterSource& source, const std::vector<std::string>& paths,
                      std::vector<std::optional<double>>* values) {
    if (values == nullptr) return false;
    values->clear();
    perf::QueryHandle query = 0;
    if (source.OpenQuery(&query) != perf::kOk) return false;
    // Zero marks a handle that was not filled in; the cleanup below skips those.
    std::vector<perf::CounterHandle> counters(paths.size(), 0);
    for (std::size_t i = 0; i < paths.size(); ++i) source.AddCounter(query, paths[i], &counters[i]);
    if (source.CollectQuery(query) == perf::kOk) {
        // Pushes one entry per handle whether or not its read succeeds, so values[i] belongs to
        // paths[i].
        for (perf::CounterHandle counter : counters) {
            double value = 0.0;
            if (source.ReadCounterValue(counter, &value) == perf::kOk) {
                values->emplace_back(value);
            } else {
                values->emplace_back(std::nullopt);
            }
        }
    }
    // Reached after a failed collection too, and the counters are released before the query that
    // holds them.
    for (perf::CounterHandle counter : counters) {
        if (counter != 0) source.RemoveCounter(counter);
    }
    source.CloseQuery(query);
    return true;
}

bool ReadCountersOnce(const std::vector<std::string>& paths, std::vector<std::optional<double>>* values) {
    return ReadCountersOnce(perf::DefaultCounterSource(), paths, values);
}

void BuildStandardCounterSet(bool useDefaults, unsigned selection, Monitor& monitor, perf::CounterSource& source) {
    using namespace std_index;
    // Held from the removal of the old axes to the last new one, so other users of the lock never
    // see a half-built set. The pairing with Unlock is by hand: a return added in between would
    // leave the monitor locked.
    monitor.Lock();
    monitor.RemoveAllAxes();
    // 3889 is 1 + 16 + 32 + 256 + 512 + 1024 + 2048, the bits of the seven default choices.
    if (useDefaults) selection = kDefaultCounterSelection;
    const auto selected = [selection](unsigned bit) { return (selection & bit) != 0; };
    // A full table refuses further axes by itself; the surplus is dropped without a message.
    const auto add = [&monitor](const std::string& label, bool inverse, double max, double critical,
                                double multiplier, const std::string& path) {
        monitor.AddCounterAxis(label, inverse, 0.0, max, critical, multiplier, path);
    };
    // Shared by the sections below. ListInstances clears it on each call, so a failed listing
    // cannot show the instances of the section before.
    std::vector<std::string> instances;

    if (selected(kSelectCpu)) {
        ListInstances(source, kProcessor, &instances);
        for (std::size_t i = 0; i < instances.size(); ++i) {
            // The number is the position in the list, not the instance's name: instances "0" and
            // "1" become "% CPU-1" and "% CPU-2", while the path keeps the real name.
            const std::string label = instances.size() == 1 ? "% CPU" : Numbered("% CPU-", i + 1);
            add(label, false, 100, 80, 1, MakeCounterPath(source, kProcessor, kProcessorTime, instances[i]));
        }
    }
    if (selected(kSelectProcesses)) add("# Processes", false, 1000, 100, 1, StandardCounterPath(StandardPath::Processes));
    if (selected(kSelectThreads)) add("# Threads", false, 1000, 800, 1, StandardCounterPath(StandardPath::Threads));
    if (selected(kSelectMemory)) add("% Memory", false, 100, 80, 1, StandardCounterPath(StandardPath::Memory));
    if (selected(kSelectVirtualMemory)) {
        add("% Virtual Memory", false, 100, 50, 1, StandardCounterPath(StandardPath::VirtualMemory));
    }
    if (selected(kSelectRegistry)) add("% Registry Used", false, 100, 80, 1, StandardCounterPath(StandardPath::Registry));
    if (selected(kSelectTotalDiskSpace)) {
        // The counter gives free space but the label speaks of used space, hence the inverse flag
        // here and for the single disks below.
        add("% Disk Space Used", true, 100, 80, 1, StandardCounterPath(StandardPath::DiskSpace));
    }
    if (selected(kSelectEachDiskSpace)) {
        ListInstances(source, kLogicalDisk, &instances);
        // Without instances the total stands in, so the choice still yields an axis. Processors
        // and network interfaces have no such fallback.
        if (instances.empty()) {
            add("% Disk Space Used", true, 100, 80, 1, MakeCounterPath(source, kLogicalDisk, kFreeSpace, kTotal));
        }
        for (const std::string& instance : instances) {
            add("% Used on " + instance, true, 100, 80, 1, MakeCounterPath(source, kLogicalDisk, kFreeSpace, instance));
        }
    }
    if (selected(kSelectTotalDiskTime)) {
        add("% Hard Drive Time", false, 100, 80, 1, StandardCounterPath(StandardPath::DiskTime));
    }
    if (selected(kSelectEachDiskTime)) {
        ListInstances(source, kPhysicalDisk, &instances);
        if (instances.empty()) {
            add("% Disk Access Time", false, 100, 80, 1, MakeCounterPath(source, kPhysicalDisk, kDiskTime, kTotal));
        }
        for (std::size_t i = 0; i < instances.size(); ++i) {
            const std::string label =
                instances.size() == 1 ? "% H.Drive Time" : Numbered("% H.Drive-", i + 1, " Time");
            add(label, false, 100, 80, 1, MakeCounterPath(source, kPhysicalDisk, kDiskTime, instances[i]));
        }
    }
    if (selected(kSelectNetwork)) {
        ListInstances(source, kNetworkInterface, &instances);
        // Two lists in step: traffic[i] becomes the axis, and bandwidth[i] is read once here only
        // to scale it.
        std::vector<std::string> traffic;
        std::vector<std::string> bandwidth;
        for (const std::string& instance : instances) {
            traffic.push_back(MakeCounterPath(source, kNetworkInterface, kBytesTotalPerSec, instance));
            bandwidth.push_back(MakeCounterPath(source, kNetworkInterface, kCurrentBandwidth, instance));
        }
        std::vector<std::optional<double>> speeds;
        // If the query cannot be opened, or the collection fails and speeds stays empty, no
        // network axis is added.
        if (!bandwidth.empty() && ReadCountersOnce(source, bandwidth, &speeds)) {
            for (std::size_t i = 0; i < speeds.size(); ++i) {
                // Wireless and virtual interfaces report no speed (or 0) on Linux; an assumed
                // 100 Mbit/s still gives them an axis with a useful scale.
                double bitsPerSecond = speeds[i].value_or(0.0);
                // Written as a negated comparison so that NaN is caught along with zero and
                // negative speeds.
                if (!(bitsPerSecond > 0.0) || !std::isfinite(bitsPerSecond)) {
                    bitsPerSecond = kAssumedBandwidthBitsPerSecond;
                }
                // 8 bits to a byte times 1024 bytes to a kilobyte. The assumed 100000000 bit/s
                // gives 12207.03, so the axis ends at 12207 and turns critical at 2441, a fifth of
                // it.
                const double kilobytes = bitsPerSecond / 8192.0;
                const std::string label =
                    speeds.size() == 1 ? "Network KB/s" : Numbered("Network-", i + 1, " KB/s");
                add(label, false, std::trunc(kilobytes), std::trunc(0.2 * kilobytes), 1024, traffic[i]);
            }
        }
    }
    // Axes are added in the order of these sections, not of the selection bits, so when the table
    // fills up this one is the first to be lost.
    if (selected(kSelectSessions)) add("# Sessions", false, 100, 50, 1, StandardCounterPath(StandardPath::Sessions));
    monitor.Unlock();
}

// Uses the monitor's own source, where the other short forms in this code use the process default.
void BuildStandardCounterSet(bool useDefaults, unsigned selection, Monitor& monitor) {
    BuildStandardCounterSet(useDefaults, selection, monitor, monitor.GetCounterSource());
}

}  // namespace vantrel
