#include "engine/perfdata/linux/catalogue.h"

#include "engine/perfdata/counter_path.h"

namespace vantrel::perf::procfs {

namespace {

constexpr double kPerSecond = 1e9;  // rates against the clock count nanoseconds
constexpr double kKbToMb = 1.0 / 1024;
constexpr double kSectorBytes = 512;  // /proc/diskstats counts 512-byte sectors on every device

Reading Value(double value, double part = 1) {
    return {true, value, part, {}};
}
Reading Value(const Field& field, double part = 1) {
    return field.present ? Value(static_cast<double>(field.value), part) : Reading{};
}
Reading Ratio(const Field& numerator, const Field& denominator) {
    if (!numerator.present || !denominator.present || denominator.value == 0) return {};
    return Value(static_cast<double>(numerator.value), static_cast<double>(denominator.value));
}
Reading Count(std::uint64_t count, std::uint64_t base) {
    return {true, 0, 1, {count, base}};
}
Reading Count(const Field& field, std::uint64_t base) {
    return field.present ? Count(field.value, base) : Reading{};
}

// Processor: the per-processor lines of /proc/stat and their summary line.
const CounterDef kProcessorCounters[] = {
    {6, "% Processor Time", "Share of the time the processor was busy: everything but idle and I/O wait.",
     Kind::kRate, 100, true, Total::kNone, 0,
     [](const Snapshot& s, std::size_t i) { return Count(s.cpus[i].Busy(), s.cpus[i].Total()); }},
    {10002, "% User Time", "Share of the time spent running programs (including niced ones).", Kind::kRate,
     100, true, Total::kNone, 0,
     [](const Snapshot& s, std::size_t i) {
         return Count(s.cpus[i].user + s.cpus[i].nice, s.cpus[i].Total());
     }},
    {10004, "% Privileged Time", "Share of the time spent in the kernel, interrupts included.", Kind::kRate,
     100, true, Total::kNone, 0,
     [](const Snapshot& s, std::size_t i) {
         const CpuTimes& c = s.cpus[i];
         return Count(c.system + c.irq + c.softirq, c.Total());
     }},
    {10006, "% I/O Wait Time", "Share of the time the processor was idle while disk I/O was outstanding.",
     Kind::kRate, 100, true, Total::kNone, 0,
     [](const Snapshot& s, std::size_t i) { return Count(s.cpus[i].iowait, s.cpus[i].Total()); }},
    {10008, "% Idle Time", "Share of the time the processor had nothing to do.", Kind::kRate, 100, true,
     Total::kNone, 0,
     [](const Snapshot& s, std::size_t i) { return Count(s.cpus[i].idle, s.cpus[i].Total()); }},
};

// Memory: /proc/meminfo, in kilobytes.
const CounterDef kMemoryCounters[] = {
    {1406, "% Committed Bytes In Use", "Memory promised to processes as a share of the commit limit.",
     Kind::kInstant, 100, true, Total::kNone, kMeminfo,
     [](const Snapshot& s, std::size_t) { return Ratio(s.memory.committed, s.memory.commitLimit); }},
    {10022, "% Physical Memory In Use", "Physical memory not available to new programs, as a share of all.",
     Kind::kInstant, 100, true, Total::kNone, kMeminfo,
     [](const Snapshot& s, std::size_t) {
         const Meminfo& m = s.memory;
         if (!m.memTotal.present || !m.memAvailable.present || m.memTotal.value == 0) return Reading{};
         const std::uint64_t available = std::min(m.memAvailable.value, m.memTotal.value);
         return Value(static_cast<double>(m.memTotal.value - available),
                      static_cast<double>(m.memTotal.value));
     }},
    {10010, "Available MBytes", "Memory that new programs can get without swapping.", Kind::kInstant, kKbToMb,
     false, Total::kNone, kMeminfo,
     [](const Snapshot& s, std::size_t) { return Value(s.memory.memAvailable); }},
    {10012, "Free MBytes", "Memory not used at all, not even as cache.", Kind::kInstant, kKbToMb, false,
     Total::kNone, kMeminfo, [](const Snapshot& s, std::size_t) { return Value(s.memory.memFree); }},
    {10014, "Cached MBytes", "Memory holding the page cache of files.", Kind::kInstant, kKbToMb, false,
     Total::kNone, kMeminfo, [](const Snapshot& s, std::size_t) { return Value(s.memory.cached); }},
    {10016, "Total MBytes", "Physical memory the kernel manages.", Kind::kInstant, kKbToMb, false,
     Total::kNone, kMeminfo, [](const Snapshot& s, std::size_t) { return Value(s.memory.memTotal); }},
    {10018, "Committed MBytes", "Memory promised to processes.", Kind::kInstant, kKbToMb, false, Total::kNone,
     kMeminfo, [](const Snapshot& s, std::size_t) { return Value(s.memory.committed); }},
    {10020, "Commit Limit MBytes", "Memory that can be promised: swap plus the allowed share of RAM.",
     Kind::kInstant, kKbToMb, false, Total::kNone, kMeminfo,
     [](const Snapshot& s, std::size_t) { return Value(s.memory.commitLimit); }},
};

// Paging File: the swap areas of /proc/swaps, in kilobytes.
const CounterDef kPagingFileCounters[] = {
    {702, "% Usage", "Used share of the swap area.", Kind::kInstant, 100, true, Total::kRatio, 0,
     [](const Snapshot& s, std::size_t i) {
         const SwapArea& a = s.swaps[i];
         return Value(static_cast<double>(a.usedKb), static_cast<double>(a.sizeKb));
     }},
    {10030, "Usage MBytes", "Swap space in use.", Kind::kInstant, kKbToMb, false, Total::kSum, 0,
     [](const Snapshot& s, std::size_t i) { return Value(static_cast<double>(s.swaps[i].usedKb)); }},
    {10032, "Size MBytes", "Size of the swap area.", Kind::kInstant, kKbToMb, false, Total::kSum, 0,
     [](const Snapshot& s, std::size_t i) { return Value(static_cast<double>(s.swaps[i].sizeKb)); }},
};

// Processes: the numeric entries of /proc, a folder listing. Threads: the kernel's count of threads
// when /proc shows the whole machine, otherwise summed over the processes in view (see the reader).
const CounterDef kObjectsCounters[] = {
    {248, "Processes", "Processes that exist now: the numbered entries of /proc.", Kind::kInstant, 1, false,
     Total::kNone, kProcessList, [](const Snapshot& s, std::size_t) { return Value(s.processCount); }},
    {250, "Threads",
     "Threads of all processes: the kernel's own count (/proc/loadavg), or, inside a container, the sum "
     "of the threads of the processes it sees (each one's /proc/PID/stat).",
     Kind::kInstant, 1, false, Total::kNone, kProcessThreads,
     [](const Snapshot& s, std::size_t) { return Value(s.threadCount); }},
};

const CounterDef kSystemCounters[] = {
    // No Linux equivalent: the counter exists so that stored paths stay valid, and never has a value.
    {1350, "% Registry Quota In Use", "Not available on this system: it never has a value.", Kind::kInstant,
     100, true, Total::kNone, 0, [](const Snapshot&, std::size_t) { return Reading{}; }},
    {10040, "Processor Queue Length", "Threads that are running or ready to run.", Kind::kInstant, 1, false,
     Total::kNone, kStat, [](const Snapshot& s, std::size_t) { return Value(s.runnable); }},
    {10042, "Context Switches/sec", "Switches of the processors from one thread to another.", Kind::kRate,
     kPerSecond, false, Total::kNone, kStat,
     [](const Snapshot& s, std::size_t) { return Count(s.contextSwitches, s.timeNs); }},
    {10044, "Processes Created/sec", "New processes and threads started.", Kind::kRate, kPerSecond, false,
     Total::kNone, kStat, [](const Snapshot& s, std::size_t) { return Count(s.processesCreated, s.timeNs); }},
    {10046, "System Up Time", "Seconds since the system started.", Kind::kInstant, 1, false, Total::kNone,
     kUptime,
     [](const Snapshot& s, std::size_t) { return s.uptimeRead ? Value(s.uptimeSeconds) : Reading{}; }},
    {10048, "Load Average 1 Minute", "Threads running or waiting, averaged over a minute.", Kind::kInstant, 1,
     false, Total::kNone, kLoadavg,
     [](const Snapshot& s, std::size_t) { return s.loadRead ? Value(s.load[0]) : Reading{}; }},
    {10050, "Load Average 5 Minutes", "Threads running or waiting, averaged over five minutes.",
     Kind::kInstant, 1, false, Total::kNone, kLoadavg,
     [](const Snapshot& s, std::size_t) { return s.loadRead ? Value(s.load[1]) : Reading{}; }},
    {10052, "Load Average 15 Minutes", "Threads running or waiting, averaged over fifteen minutes.",
     Kind::kInstant, 1, false, Total::kNone, kLoadavg,
     [](const Snapshot& s, std::size_t) { return s.loadRead ? Value(s.load[2]) : Reading{}; }},
};

const CounterDef kServerCounters[] = {
    {314, "Server Sessions", "Users logged in, as the login records list them.", Kind::kInstant, 1, false,
     Total::kNone, kUtmp, [](const Snapshot& s, std::size_t) { return Value(s.sessions); }},
};

Reading MountSpace(const Snapshot& s, std::size_t i, bool available) {
    const Mount& m = s.mounts[i];
    if (!m.spaceRead) return {};
    const double blocks = static_cast<double>(available ? m.space.availableBlocks : m.space.totalBlocks);
    return Value(blocks * static_cast<double>(m.space.blockSize) / (1024.0 * 1024.0));
}

// LogicalDisk: mounted file systems on block devices.
const CounterDef kLogicalDiskCounters[] = {
    {408, "% Free Space", "Share of the file system that unprivileged users can still fill.", Kind::kInstant,
     100, true, Total::kRatio, kSpace,
     [](const Snapshot& s, std::size_t i) {
         const Mount& m = s.mounts[i];
         if (!m.spaceRead) return Reading{};
         return Value(static_cast<double>(m.space.availableBlocks) * static_cast<double>(m.space.blockSize),
                      static_cast<double>(m.space.totalBlocks) * static_cast<double>(m.space.blockSize));
     }},
    {10060, "Free Megabytes", "Space that unprivileged users can still fill.", Kind::kInstant, 1, false,
     Total::kSum, kSpace, [](const Snapshot& s, std::size_t i) { return MountSpace(s, i, true); }},
    {10062, "Total Megabytes", "Size of the file system.", Kind::kInstant, 1, false, Total::kSum, kSpace,
     [](const Snapshot& s, std::size_t i) { return MountSpace(s, i, false); }},
};

// PhysicalDisk: whole block devices of /proc/diskstats.
const CounterDef kPhysicalDiskCounters[] = {
    {200, "% Disk Time", "Share of the time the disk was busy with I/O.", Kind::kRate, 100, true,
     Total::kMean, 0,
     [](const Snapshot& s, std::size_t i) { return Count(s.disks[i].ioMs * 1'000'000, s.timeNs); }},
    {10070, "Disk Read Bytes/sec", "Bytes read from the disk.", Kind::kRate, kPerSecond, false, Total::kSum,
     0,
     [](const Snapshot& s, std::size_t i) {
         return Count(s.disks[i].sectorsRead * static_cast<std::uint64_t>(kSectorBytes), s.timeNs);
     }},
    {10072, "Disk Write Bytes/sec", "Bytes written to the disk.", Kind::kRate, kPerSecond, false, Total::kSum,
     0,
     [](const Snapshot& s, std::size_t i) {
         return Count(s.disks[i].sectorsWritten * static_cast<std::uint64_t>(kSectorBytes), s.timeNs);
     }},
    {10074, "Disk Reads/sec", "Read operations completed.", Kind::kRate, kPerSecond, false, Total::kSum, 0,
     [](const Snapshot& s, std::size_t i) { return Count(s.disks[i].reads, s.timeNs); }},
    {10076, "Disk Writes/sec", "Write operations completed.", Kind::kRate, kPerSecond, false, Total::kSum, 0,
     [](const Snapshot& s, std::size_t i) { return Count(s.disks[i].writes, s.timeNs); }},
    {10078, "Current Disk Queue Length", "Operations issued to the disk and not finished yet.",
     Kind::kInstant, 1, false, Total::kSum, 0,
     [](const Snapshot& s, std::size_t i) { return Value(static_cast<double>(s.disks[i].inProgress)); }},
};

const CounterDef kNetworkCounters[] = {
    {388, "Bytes Total/sec", "Bytes received and sent.", Kind::kRate, kPerSecond, false, Total::kNone, 0,
     [](const Snapshot& s, std::size_t i) {
         return Count(s.interfaces[i].rxBytes + s.interfaces[i].txBytes, s.timeNs);
     }},
    {520, "Current Bandwidth", "Speed of the link in bits per second; none while it cannot be told.",
     Kind::kInstant, 1'000'000, false, Total::kNone, kNetSpeed,
     [](const Snapshot& s, std::size_t i) {
         const Interface& n = s.interfaces[i];
         return n.speedRead && n.speedMbps > 0 ? Value(static_cast<double>(n.speedMbps)) : Reading{};
     }},
    {10080, "Bytes Received/sec", "Bytes received.", Kind::kRate, kPerSecond, false, Total::kNone, 0,
     [](const Snapshot& s, std::size_t i) { return Count(s.interfaces[i].rxBytes, s.timeNs); }},
    {10082, "Bytes Sent/sec", "Bytes sent.", Kind::kRate, kPerSecond, false, Total::kNone, 0,
     [](const Snapshot& s, std::size_t i) { return Count(s.interfaces[i].txBytes, s.timeNs); }},
    {10084, "Packets Received/sec", "Packets received.", Kind::kRate, kPerSecond, false, Total::kNone, 0,
     [](const Snapshot& s, std::size_t i) { return Count(s.interfaces[i].rxPackets, s.timeNs); }},
    {10086, "Packets Sent/sec", "Packets sent.", Kind::kRate, kPerSecond, false, Total::kNone, 0,
     [](const Snapshot& s, std::size_t i) { return Count(s.interfaces[i].txPackets, s.timeNs); }},
    {10088, "Packets Received Errors", "Received packets with errors since the interface came up.",
     Kind::kInstant, 1, false, Total::kNone, 0,
     [](const Snapshot& s, std::size_t i) { return Value(static_cast<double>(s.interfaces[i].rxErrors)); }},
    {10090, "Packets Outbound Errors", "Packets that could not be sent since the interface came up.",
     Kind::kInstant, 1, false, Total::kNone, 0,
     [](const Snapshot& s, std::size_t i) { return Value(static_cast<double>(s.interfaces[i].txErrors)); }},
};

// Process: instances "command#pid", read only for the processes a query names.
const CounterDef kProcessCounters[] = {
    {6, "% Processor Time", "Processor time of the process; above 100 when it keeps several processors busy.",
     Kind::kRate, 100, false, Total::kNone, 0,
     [](const Snapshot& s, std::size_t i) { return Count(s.processes[i].cpuNs, s.timeNs); }},
    {10102, "Resident MBytes", "Memory of the process held in RAM.", Kind::kInstant, kKbToMb, false,
     Total::kNone, kProcStatus,
     [](const Snapshot& s, std::size_t i) {
         const ProcessSample& p = s.processes[i];
         return p.statusRead ? Value(static_cast<double>(p.residentKb)) : Reading{};
     }},
    {10104, "Thread Count", "Threads of the process.", Kind::kInstant, 1, false, Total::kNone, 0,
     [](const Snapshot& s, std::size_t i) { return Value(static_cast<double>(s.processes[i].threads)); }},
    {10106, "Open Files", "File descriptors the process holds open.", Kind::kInstant, 1, false, Total::kNone,
     kProcFd,
     [](const Snapshot& s, std::size_t i) {
         const ProcessSample& p = s.processes[i];
         return p.fdRead ? Value(static_cast<double>(p.openFiles)) : Reading{};
     }},
};

const ObjectDef kObjects[] = {
    {238, "Processor", "The processors, one instance each, from /proc/stat.", false, InstanceSet::kCpus,
     false, false, kStat, kProcessorCounters},
    {4, "Memory", "Physical and committed memory, from /proc/meminfo.", false, InstanceSet::kNone, false,
     false, 0, kMemoryCounters},
    {700, "Paging File", "The swap areas, from /proc/swaps.", false, InstanceSet::kSwaps, true, true, kSwaps,
     kPagingFileCounters},
    {260, "Objects", "Counts of processes and threads.", false, InstanceSet::kNone, false, false, 0,
     kObjectsCounters},
    {2, "System", "Load, scheduling and uptime of the whole system.", false, InstanceSet::kNone, false, false,
     0, kSystemCounters},
    {330, "Server", "Login sessions.", false, InstanceSet::kNone, false, false, 0, kServerCounters},
    {236, "LogicalDisk", "Mounted file systems on block devices, by mount point.", false,
     InstanceSet::kMounts, true, false, kMounts, kLogicalDiskCounters},
    {234, "PhysicalDisk", "Whole disks (no partitions, loop or RAM devices), from /proc/diskstats.", false,
     InstanceSet::kDisks, true, false, kDiskstats | kBlockDevices, kPhysicalDiskCounters},
    {510, "Network Interface", "Network interfaces, from /proc/net/dev.", false, InstanceSet::kInterfaces,
     false, false, kNetDev, kNetworkCounters},
    {10100, "Process", "Each running process, named command#pid. Listing them reads every process.", true,
     InstanceSet::kProcesses, false, false, kProcStat, kProcessCounters},
};

}  // namespace

std::span<const ObjectDef> Objects() {
    return kObjects;
}

const ObjectDef* FindObject(std::string_view name) {
    for (const ObjectDef& object : kObjects) {
        if (SameName(object.name, name)) return &object;
    }
    return nullptr;
}

const CounterDef* FindCounter(const ObjectDef& object, std::string_view name) {
    for (const CounterDef& counter : object.counters) {
        if (SameName(counter.name, name)) return &counter;
    }
    return nullptr;
}

std::size_t InstanceCount(const Snapshot& s, InstanceSet set) {
    switch (set) {
        case InstanceSet::kNone:
            return 0;
        case InstanceSet::kCpus:
            return s.cpus.size();
        case InstanceSet::kSwaps:
            return s.swaps.size();
        case InstanceSet::kMounts:
            return s.mounts.size();
        case InstanceSet::kDisks:
            return s.disks.size();
        case InstanceSet::kInterfaces:
            return s.interfaces.size();
        case InstanceSet::kProcesses:
            return s.processes.size();
    }
    return 0;
}

std::string_view InstanceName(const Snapshot& s, InstanceSet set, std::size_t slot) {
    switch (set) {
        case InstanceSet::kNone:
            return {};
        case InstanceSet::kCpus:
            return s.cpus[slot].name;
        case InstanceSet::kSwaps:
            return s.swaps[slot].name;
        case InstanceSet::kMounts:
            return s.mounts[slot].name;
        case InstanceSet::kDisks:
            return s.disks[slot].name;
        case InstanceSet::kInterfaces:
            return s.interfaces[slot].name;
        case InstanceSet::kProcesses:
            return s.processes[slot].name;
    }
    return {};
}

bool CountsInTotal(const Snapshot& s, InstanceSet set, std::size_t slot) {
    if (set != InstanceSet::kMounts) return true;
    for (std::size_t i = 0; i < slot; ++i) {
        if (s.mounts[i].device == s.mounts[slot].device) return false;
    }
    return true;
}

}  // namespace vantrel::perf::procfs
