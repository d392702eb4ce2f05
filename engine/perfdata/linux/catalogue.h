#pragma once
// The Linux counter catalogue as data: every object, its instances, and every counter with its index,
// kind (instant or rate), scale, limits, the inputs it needs and how "_Total" combines instances.
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/perfdata/linux/snapshot.h"
#include "engine/perfdata/rate.h"

namespace vantrel::perf::procfs {

enum class InstanceSet {
    kNone,
    kCpus,
    kSwaps,
    kMounts,
    kDisks,
    kInterfaces,
    kProcesses,
    kSensors,
    kPowerSupplies,
    kPressure,
    kGroups,
};
enum class Kind { kInstant, kRate };
// How a "_Total" formed from the instances combines them.
enum class Total { kNone, kSum, kRatio, kMean };

// What one counter reads from one snapshot: an instant value is scale × value / part (part 1 unless it
// is a ratio); a rate is scale × Δcount / Δbase between two snapshots.
struct Reading {
    bool ok = false;
    double value = 0;
    double part = 1;
    CumulativeSample sample;
};

struct CounterDef {
    std::uint32_t index;
    std::string_view name;
    std::string_view explanation;
    Kind kind;
    double scale;
    bool percent;  // clamped to 0..100
    Total total;
    Sources sources;  // besides the instances' own
    Reading (*read)(const Snapshot& snapshot, std::size_t slot);
};

struct ObjectDef {
    std::uint32_t index;
    std::string_view name;
    std::string_view explanation;
    bool costly;
    InstanceSet instances;
    bool formedTotal;       // "_Total" is formed from the instances (Processor reads its own)
    bool emptyTotalIsZero;  // with no instance at all, "_Total" reads 0 rather than failing
    Sources instanceSources;
    std::span<const CounterDef> counters;
};

std::span<const ObjectDef> Objects();
const ObjectDef* FindObject(std::string_view name);
const CounterDef* FindCounter(const ObjectDef& object, std::string_view name);

std::size_t InstanceCount(const Snapshot& snapshot, InstanceSet set);
std::string_view InstanceName(const Snapshot& snapshot, InstanceSet set, std::size_t slot);
// What tells an instance from a later one of the same name (a disk's device number, an interface's
// index); 0 for instances that have none. A rate is made only between readings of the same identity.
std::uint64_t InstanceIdentity(const Snapshot& snapshot, InstanceSet set, std::size_t slot);
// Whether an instance adds to a formed "_Total" and is listed: a file system mounted at several points
// counts once, at its first mount point.
bool CountsInTotal(const Snapshot& snapshot, InstanceSet set, std::size_t slot);

}  // namespace vantrel::perf::procfs
