#pragma once
// The standard counter set: turns the twelve yes/no choices of the profile wizard (or the built-in
// default) into the axes of a Monitor, with paths composed from the standard object and counter
// indexes in the machine's own names. Objects with several instances (processors, disks, network
// interfaces) get one axis per instance.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class Monitor;
namespace perf {
class CounterSource;
}

// One bit per wizard check box.
enum CounterSelection : unsigned {
    kSelectCpu = 1u << 0,
    kSelectEachDiskSpace = 1u << 1,
    kSelectNetwork = 1u << 2,
    kSelectEachDiskTime = 1u << 3,
    kSelectMemory = 1u << 4,
    kSelectProcesses = 1u << 5,
    kSelectRegistry = 1u << 6,
    kSelectSessions = 1u << 7,
    kSelectThreads = 1u << 8,
    kSelectVirtualMemory = 1u << 9,
    kSelectTotalDiskSpace = 1u << 10,
    kSelectTotalDiskTime = 1u << 11,
};
// CPU, physical memory, processes, threads, virtual memory, total disk space, total disk time.
inline constexpr unsigned kDefaultCounterSelection = 3889;

// Standard object and counter indexes.
namespace std_index {
inline constexpr std::uint32_t kSystem = 2;
inline constexpr std::uint32_t kMemory = 4;
inline constexpr std::uint32_t kProcessorTime = 6;
inline constexpr std::uint32_t kDiskTime = 200;
inline constexpr std::uint32_t kPhysicalDisk = 234;
inline constexpr std::uint32_t kLogicalDisk = 236;
inline constexpr std::uint32_t kProcessor = 238;
inline constexpr std::uint32_t kProcesses = 248;
inline constexpr std::uint32_t kThreads = 250;
inline constexpr std::uint32_t kObjects = 260;
inline constexpr std::uint32_t kServerSessions = 314;
inline constexpr std::uint32_t kServer = 330;
inline constexpr std::uint32_t kBytesTotalPerSec = 388;
inline constexpr std::uint32_t kFreeSpace = 408;
inline constexpr std::uint32_t kNetworkInterface = 510;
inline constexpr std::uint32_t kCurrentBandwidth = 520;
inline constexpr std::uint32_t kPagingFile = 700;
inline constexpr std::uint32_t kPagingUsage = 702;
inline constexpr std::uint32_t kRegistryQuota = 1350;
inline constexpr std::uint32_t kCommittedInUse = 1406;
}  // namespace std_index

// The entries of the process-wide standard path table.
enum class StandardPath : int { Processes, Threads, Memory, VirtualMemory, Registry, Sessions, DiskSpace, DiskTime };

// Assumed for an interface that is collected but reports no bandwidth (wireless and virtual
// interfaces on Linux): 100 Mbit/s, so it still gets an axis with a useful scale.
inline constexpr double kAssumedBandwidthBitsPerSecond = 100000000.0;

// The path of one entry of the table (English names until the first refresh).
std::string StandardCounterPath(StandardPath entry);
// Rebuilds all entries from the source's local names.
void RefreshStandardPaths(perf::CounterSource& source);
void RefreshStandardPaths();  // the process default source

// "\" + object + ["(" + instance + ")"] + "\" + counter, names looked up by index on the local
// machine. A failed lookup leaves that name empty, so the path fails at every read.
std::string MakeCounterPath(perf::CounterSource& source, std::uint32_t objectIndex, std::uint32_t counterIndex,
                            std::optional<std::string_view> instance = std::nullopt);
std::string MakeCounterPath(std::uint32_t objectIndex, std::uint32_t counterIndex,
                            std::optional<std::string_view> instance = std::nullopt);

// The instance names of an object in the source's order, without "_Total"; for the network object
// also without the loopback interface and interfaces that are administratively down. Empty and false
// when they cannot be listed.
bool ListInstances(perf::CounterSource& source, std::uint32_t objectIndex, std::vector<std::string>* instances);
bool ListInstances(std::uint32_t objectIndex, std::vector<std::string>* instances);

// Opens a query, adds every path, collects once and reads each counter. False (and no values) when
// no query can be opened; true with no values when the collection failed; otherwise one entry per
// path, empty for a counter that could not be read.
bool ReadCountersOnce(perf::CounterSource& source, const std::vector<std::string>& paths,
                      std::vector<std::optional<double>>* values);
bool ReadCountersOnce(const std::vector<std::string>& paths, std::vector<std::optional<double>>* values);

// Removes every axis of the monitor and adds the selected standard axes (selection replaced by the
// default when useDefaults is set). Axes beyond the table's capacity are dropped without a message.
void BuildStandardCounterSet(bool useDefaults, unsigned selection, Monitor& monitor, perf::CounterSource& source);
void BuildStandardCounterSet(bool useDefaults, unsigned selection, Monitor& monitor);  // the monitor's source

}  // namespace vantrel
