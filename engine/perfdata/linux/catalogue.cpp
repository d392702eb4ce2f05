/*
 * Defines, in constant tables, which objects and counters exist and how each counter takes its raw
 * numbers from a Snapshot. A name is looked up with FindObject and then FindCounter; the entry
 * found carries the flags of the files it needs and a function that turns one instance slot into a
 * Reading. Instant counters give a value and the part it is measured against, rates give a running
 * count and its base, and an empty Reading means there is no value. The Instance functions map an
 * InstanceSet to the matching list of the Snapshot. Nothing here reads a file or keeps state.
 */
#include "engine/perfdata/linux/catalogue.h"

#include <optional>

#include "engine/perfdata/counter_path.h"

namespace vantrel::perf::procfs {

namespace {

// With a base in nanoseconds, count over base is a rate per nanosecond, and this scale makes it
// one per second: 3,000 switches over 2,000,000,000 ns come out as 1,500 a second.
constexpr double kPerSecond = 1e9;  // rates against the clock count nanoseconds
// The sources counted in kilobytes hand over raw kilobytes and leave the conversion to the scale:
// 2,097,152 kB times this is 2,048 MB.
constexpr double kKbToMb = 1.0 / 1024;
constexpr double kSectorBytes = 512;  // /proc/diskstats counts 512-byte sectors on every device

// Value and part stay separate instead of being divided here, so a share keeps both its numerator
// and its whole. The counter's scale then sets the unit: 1 of 4 with scale 100 is 25 percent.
// Plain amounts use a part of 1.
Reading Value(double value, double part = 1) {
    return {true, value, part, {}};
}
// A field that was not found gives an empty Reading, not 0, so a missing line in a /proc file
// cannot pass for a measured zero.
Reading Value(const Field& field, double part = 1) {
    return field.present ? Value(static_cast<double>(field.value), part) : Reading{};
}
// A zero denominator gives no value, which keeps a division by zero from reaching the result. This
// happens for real: a kernel without swap or a limit can report 0.
Reading Ratio(const Field& numerator, const Field& denominator) {
    if (!numerator.present || !denominator.present || denominator.value == 0) return {};
    return Value(static_cast<double>(numerator.value), static_cast<double>(denominator.value));
}
// Carries totals that keep growing; the rate comes from the change in count over the change in
// base between two collections. Both stay 64-bit integers because a double would lose the low
// digits of large totals, and with them small differences. The base is the clock for rates per
// second, or another total for shares, such as all processor time.
Reading Count(std::uint64_t count, std::uint64_t base) {
    return {true, 0, 1, {count, base}};
}
Reading Count(const Field& field, std::uint64_t base) {
    return field.present ? Count(field.value, base) : Reading{};
}

// Processor: the per-processor lines of /proc/stat and their summary line.
constexpr CounterDef kProcessorCounters[] = {
    {6, "% Processor Time", "Share of the time the processor was busy: everything but idle and I/O wait.",
     Kind::kRate, 100, true, Total::kNone, 0,
     [](const Snapshot& s, std::size_t i) { return Count(s.cpus[i].Busy(), s.cpus[i].Total()); }},
    {10002, "% User Time", "Share of the time spent running programs (including niced ones).", Kind::kRate,
     100, true, Total::kNone, 0,
     [](const Snapshot& s, std::size_t i) {
         // Niced programs have their own column in /proc/stat, so user time alone would leave them
         // out.
         return Count(s.cpus[i].user + s.cpus[i].nice, s.cpus[i].Total());
     }},
    {10004, "% Privileged Time", "Share of the time spent in the kernel, interrupts included.", Kind::kRate,
     100, true, Total::kNone, 0,
     [](const Snapshot& s, std::size_t i) {
         // Time in hard and soft interrupts is listed apart from system time in /proc/stat, so all
         // three are added. If they grow by 10, 2 and 3 ticks while the total grows by 100, the
         // result is 15 percent.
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
constexpr CounterDef kMemoryCounters[] = {
    {1406, "% Committed Bytes In Use",
     "Memory promised to processes as a share of RAM and swap together; of the commit limit where the "
     "kernel enforces one (vm.overcommit_memory 2).",
     Kind::kInstant, 100, true, Total::kNone, kMeminfo | kOvercommit,
     [](const Snapshot& s, std::size_t) {
         // The whole depends on the kernel's overcommit mode, which is why this counter asks for a
         // second file. In mode 2 the commit limit is enforced, so the share is taken of that; in
         // the other modes the limit is not applied and RAM plus swap is the yardstick. With
         // 16,000,000 kB of RAM, 4,000,000 kB of swap and 5,000,000 kB committed, that gives 25
         // percent. If the mode is not known there is no value, as either yardstick could be the
         // wrong one.
         const Meminfo& m = s.memory;
         if (!m.overcommitMode.present) return Reading{};
         constexpr std::uint64_t kStrictOvercommit = 2;
         if (m.overcommitMode.value == kStrictOvercommit) return Ratio(m.committed, m.commitLimit);
         if (!m.memTotal.present || !m.swapTotal.present) return Reading{};
         // The sum is put into a Field so that it goes through Ratio and its checks for a missing
         // numerator and a zero whole. A machine without swap has a present swapTotal of 0, which
         // is fine here; only a missing one ends in no value.
         Field whole;
         whole.Set(m.memTotal.value + m.swapTotal.value);
         return Ratio(m.committed, whole);
     }},
    {10022, "% Physical Memory In Use", "Physical memory not available to new programs, as a share of all.",
     Kind::kInstant, 100, true, Total::kNone, kMeminfo,
     [](const Snapshot& s, std::size_t) {
         const Meminfo& m = s.memory;
         if (!m.memTotal.present || !m.memAvailable.present || m.memTotal.value == 0) return Reading{};
         // The values are unsigned, so an available figure above the total would wrap the
         // subtraction to a huge number. Capping it makes the used share 0 in that case. Normally,
         // 16,000,000 kB in total with 12,000,000 available leaves 4,000,000 in use, or 25
         // percent.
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
constexpr CounterDef kPagingFileCounters[] = {
    {702, "% Usage", "Used share of the swap area.", Kind::kInstant, 100, true, Total::kRatio, 0,
     [](const Snapshot& s, std::size_t i) {
         // Both sides stay in kilobytes because the unit cancels out. An area of 2,097,152 kB with
         // 524,288 kB used gives 25 percent. The Total::kRatio rule of this row differs from the
         // kSum of the two rows below, since percentages of areas of different size cannot simply
         // be added.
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
constexpr CounterDef kObjectsCounters[] = {
    {248, "Processes", "Processes that exist now: the numbered entries of /proc.", Kind::kInstant, 1, false,
     Total::kNone, kProcessList, [](const Snapshot& s, std::size_t) { return Value(s.processCount); }},
    {250, "Threads",
     "Threads of all processes: the kernel's own count (/proc/loadavg), or, inside a container, the sum "
     "of the threads of the processes it sees (each one's /proc/PID/stat).",
     Kind::kInstant, 1, false, Total::kNone, kProcessThreads,
     [](const Snapshot& s, std::size_t) { return Value(s.threadCount); }},
};

// The object itself asks for no files, so each row must name the one it reads, and a query for
// uptime need not touch /proc/stat. The slot is ignored, as the object has no instances. Uptime
// and the load averages are plain numbers with a separate read flag; without testing it, a file
// that could not be read would show as an idle or freshly started machine.
constexpr CounterDef kSystemCounters[] = {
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

// The single row reads the login records and nothing else, so they are only needed when a query
// names this counter. A count that is missing gives no value instead of zero sessions.
constexpr CounterDef kServerCounters[] = {
    {314, "Server Sessions", "Users logged in, as the login records list them.", Kind::kInstant, 1, false,
     Total::kNone, kUtmp, [](const Snapshot& s, std::size_t) { return Value(s.sessions); }},
};

// Gives megabytes directly, so the rows that use it have a scale of 1. Blocks become a double
// before they are multiplied, which avoids overflowing 64 bits on very large file systems. For
// example, 262,144 blocks of 4,096 bytes are 1,024 MB. A mount whose space could not be read has
// no value.
Reading MountSpace(const Snapshot& s, std::size_t i, bool available) {
    const Mount& m = s.mounts[i];
    if (!m.spaceRead) return {};
    const double blocks = static_cast<double>(available ? m.space.availableBlocks : m.space.totalBlocks);
    return Value(blocks * static_cast<double>(m.space.blockSize) / (1024.0 * 1024.0));
}

// LogicalDisk: mounted file systems on block devices.
constexpr CounterDef kLogicalDiskCounters[] = {
    // Of the space users can have: what is used plus what they may still fill, as df counts it, so the
    // blocks kept for root count neither as used nor as free and 100 minus this is df's Use%.
    {408, "% Free Space", "Share of the file system that unprivileged users can still fill, of used and fillable space together.",
     Kind::kInstant, 100, true, Total::kRatio, kSpace,
     [](const Snapshot& s, std::size_t i) {
         const Mount& m = s.mounts[i];
         if (!m.spaceRead) return Reading{};
         const FileSystemSpace& f = m.space;
         // Used space is worked out from all free blocks, while the share is taken from the blocks
         // open to ordinary users. With 1,000 blocks, 300 free and 250 of those available, 700 are
         // used and the result is 250 of 950, about 26.3 percent. Should a file system report more
         // free blocks than it has, used becomes 0 instead of wrapping around.
         const std::uint64_t used = f.totalBlocks > f.freeBlocks ? f.totalBlocks - f.freeBlocks : 0;
         // Within one mount the block size cancels out. It is there so that both numbers are in
         // bytes and mounts with different block sizes can be combined under the Total::kRatio
         // rule; in plain blocks, a file system with small blocks would weigh too much.
         const double blockSize = static_cast<double>(f.blockSize);
         return Value(static_cast<double>(f.availableBlocks) * blockSize,
                      static_cast<double>(used + f.availableBlocks) * blockSize);
     }},
    {10060, "Free Megabytes", "Space that unprivileged users can still fill.", Kind::kInstant, 1, false,
     Total::kSum, kSpace, [](const Snapshot& s, std::size_t i) { return MountSpace(s, i, true); }},
    {10062, "Total Megabytes", "Size of the file system.", Kind::kInstant, 1, false, Total::kSum, kSpace,
     [](const Snapshot& s, std::size_t i) { return MountSpace(s, i, false); }},
};

// PhysicalDisk: whole block devices of /proc/diskstats.
constexpr CounterDef kPhysicalDiskCounters[] = {
    {200, "% Disk Time", "Share of the time the disk was busy with I/O.", Kind::kRate, 100, true,
     Total::kMean, 0,
     [](const Snapshot& s, std::size_t i) { return Count(s.disks[i].ioMs * 1'000'000, s.timeNs); }},
    {10070, "Disk Read Bytes/sec", "Bytes read from the disk.", Kind::kRate, kPerSecond, false, Total::kSum,
     0,
     [](const Snapshot& s, std::size_t i) {
         // The factor is cast back to an integer so that the running total stays exact. If 2,048
         // more sectors were read within one second, the rate is 1,048,576 bytes a second. Busy
         // time in the row above is likewise turned from milliseconds into nanoseconds to match
         // its base: 250 ms of I/O in one second is 25 percent.
         return Count(s.disks[i].sectorsRead * static_cast<std::uint64_t>(kSectorBytes), s.timeNs);
     }},
    {10072, "Disk Write Bytes/sec", "Bytes written to the disk.", Kind::kRate, kPerSecond, false, Total::kSum,
     0,
     [](const Snapshot& s, std::size_t i) {
         // Uses the same 512-byte unit as reads, whatever the physical sector size of the disk,
         // since the kernel reports both in it.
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

// The rows that measure traffic ask for kNetIndex, which supplies the number that InstanceIdentity
// hands out for an interface. A new traffic rate has to name it too; without it the identity is 0
// and a replaced interface looks like the old one. The error counts are shown as they stand, not
// as rates, and do without it.
constexpr CounterDef kNetworkCounters[] = {
    // Rates read the interface's index too, so one re-created under the same name starts afresh.
    {388, "Bytes Total/sec", "Bytes received and sent.", Kind::kRate, kPerSecond, false, Total::kNone,
     kNetIndex,
     [](const Snapshot& s, std::size_t i) {
         // Both directions are added before the difference is taken, so the result equals the sum
         // of the separate received and sent rates over the same two collections.
         return Count(s.interfaces[i].rxBytes + s.interfaces[i].txBytes, s.timeNs);
     }},
    {520, "Current Bandwidth", "Speed of the link in bits per second; none while it cannot be told.",
     Kind::kInstant, 1'000'000, false, Total::kNone, kNetSpeed,
     [](const Snapshot& s, std::size_t i) {
         // Linux reports -1 as the speed of a link it cannot tell, and a link that is down may
         // show no usable number, so only a positive speed counts. The field holds megabits; the
         // row's scale of 1,000,000 turns 1,000 into 1,000,000,000 bits per second.
         const Interface& n = s.interfaces[i];
         return n.speedRead && n.speedMbps > 0 ? Value(static_cast<double>(n.speedMbps)) : Reading{};
     }},
    {10080, "Bytes Received/sec", "Bytes received.", Kind::kRate, kPerSecond, false, Total::kNone, kNetIndex,
     [](const Snapshot& s, std::size_t i) { return Count(s.interfaces[i].rxBytes, s.timeNs); }},
    {10082, "Bytes Sent/sec", "Bytes sent.", Kind::kRate, kPerSecond, false, Total::kNone, kNetIndex,
     [](const Snapshot& s, std::size_t i) { return Count(s.interfaces[i].txBytes, s.timeNs); }},
    {10084, "Packets Received/sec", "Packets received.", Kind::kRate, kPerSecond, false, Total::kNone, kNetIndex,
     [](const Snapshot& s, std::size_t i) { return Count(s.interfaces[i].rxPackets, s.timeNs); }},
    {10086, "Packets Sent/sec", "Packets sent.", Kind::kRate, kPerSecond, false, Total::kNone, kNetIndex,
     [](const Snapshot& s, std::size_t i) { return Count(s.interfaces[i].txPackets, s.timeNs); }},
    {10088, "Packets Received Errors", "Received packets with errors since the interface came up.",
     Kind::kInstant, 1, false, Total::kNone, 0,
     [](const Snapshot& s, std::size_t i) { return Value(static_cast<double>(s.interfaces[i].rxErrors)); }},
    {10090, "Packets Outbound Errors", "Packets that could not be sent since the interface came up.",
     Kind::kInstant, 1, false, Total::kNone, 0,
     [](const Snapshot& s, std::size_t i) { return Value(static_cast<double>(s.interfaces[i].txErrors)); }},
};

// Process: instances "command#pid", read only for the processes a query names.
constexpr CounterDef kProcessCounters[] = {
    {6, "% Processor Time", "Processor time of the process; above 100 when it keeps several processors busy.",
     Kind::kRate, 100, false, Total::kNone, 0,
     [](const Snapshot& s, std::size_t i) { return Count(s.processes[i].cpuNs, s.timeNs); }},
    {10102, "Resident MBytes", "Memory of the process held in RAM.", Kind::kInstant, kKbToMb, false,
     Total::kNone, kProcStatus,
     [](const Snapshot& s, std::size_t i) {
         // The flag keeps a process whose status file could not be read, for instance because it
         // has just ended, from showing 0 MB. Memory comes from a file beyond the one the object
         // needs for all its instances, hence kProcStatus in this row.
         const ProcessSample& p = s.processes[i];
         return p.statusRead ? Value(static_cast<double>(p.residentKb)) : Reading{};
     }},
    {10104, "Thread Count", "Threads of the process.", Kind::kInstant, 1, false, Total::kNone, 0,
     [](const Snapshot& s, std::size_t i) { return Value(static_cast<double>(s.processes[i].threads)); }},
    {10106, "Open Files", "File descriptors the process holds open.", Kind::kInstant, 1, false, Total::kNone,
     kProcFd,
     [](const Snapshot& s, std::size_t i) {
         // Listing another user's descriptors needs privileges on Linux, so this can fail for a
         // process whose other counters work. It then has no value, which differs from a process
         // that really has 0 files open.
         const ProcessSample& p = s.processes[i];
         return p.fdRead ? Value(static_cast<double>(p.openFiles)) : Reading{};
     }},
};

// A gauge holds a measured decimal number with its own present flag. Zero is a legitimate reading,
// such as 0 degrees or a fan standing still, so only the flag decides whether there is a value.
Reading Value(const Gauge& gauge) {
    return gauge.present ? Value(gauge.value) : Reading{};
}

// For amounts that arrive in bytes. It is applied as a row's scale, so the reading itself stays in
// bytes: 268,435,456 bytes are shown as 256 MB.
constexpr double kBytesToMb = 1.0 / (1024 * 1024);
// Brings totals counted in microseconds to the nanoseconds of timeNs, so that count and base share
// a unit and their quotient is a plain share of the time. It is cast to an integer where it is
// used, to keep the totals exact.
constexpr double kUsToNs = 1000;

// Sensor: one instance per sensor input; each counter reads the sensors of its own kind.
Reading SensorValue(const Snapshot& s, std::size_t i, SensorKind kind, Gauge Sensor::*gauge) {
    // Sensors of all kinds share one instance list, so a path can combine a fan with the
    // Temperature counter. The kind test makes that come out empty; without it the fan's speed
    // would be shown as degrees. The member pointer picks the measured input or one of the limits.
    const Sensor& sensor = s.sensors[i];
    return sensor.kind == kind ? Value(sensor.*gauge) : Reading{};
}

// The measured inputs need no more than the object's own files. Only the two limits add
// kSensorLimits, so a query that never names a limit does not ask for it. The scale is 1
// throughout, so the gauges must already hold degrees, volts, watts and revolutions per minute.
constexpr CounterDef kSensorCounters[] = {
    {10202, "Temperature", "Temperature in degrees Celsius; temperature sensors only.", Kind::kInstant, 1,
     false, Total::kNone, 0,
     [](const Snapshot& s, std::size_t i) {
         return SensorValue(s, i, SensorKind::kTemperature, &Sensor::input);
     }},
    {10204, "Critical Temperature",
     "The temperature the chip calls critical, in degrees Celsius: the hardware may switch off there.",
     Kind::kInstant, 1, false, Total::kNone, kSensorLimits,
     [](const Snapshot& s, std::size_t i) {
         return SensorValue(s, i, SensorKind::kTemperature, &Sensor::critical);
     }},
    {10206, "Maximum Temperature",
     "The highest temperature the chip allows in normal use, in degrees Celsius.", Kind::kInstant, 1, false,
     Total::kNone, kSensorLimits,
     [](const Snapshot& s, std::size_t i) {
         return SensorValue(s, i, SensorKind::kTemperature, &Sensor::maximum);
     }},
    {10208, "Fan RPM", "Speed of the fan in revolutions per minute; fan sensors only.", Kind::kInstant, 1,
     false, Total::kNone, 0,
     [](const Snapshot& s, std::size_t i) { return SensorValue(s, i, SensorKind::kFan, &Sensor::input); }},
    {10210, "Volts", "Voltage the sensor measures; voltage sensors only.", Kind::kInstant, 1, false,
     Total::kNone, 0,
     [](const Snapshot& s, std::size_t i) {
         return SensorValue(s, i, SensorKind::kVoltage, &Sensor::input);
     }},
    {10212, "Watts", "Power the sensor measures; power sensors only.", Kind::kInstant, 1, false, Total::kNone,
     0,
     [](const Snapshot& s, std::size_t i) { return SensorValue(s, i, SensorKind::kPower, &Sensor::input); }},
};

// Power Supply: the properties of each supply's uevent, in micro-units.
std::optional<double> SupplyWatts(const PowerSupply& p) {
    // A power figure from the supply itself is preferred and only converted from microwatts.
    if (p.powerNow.present) return static_cast<double>(p.powerNow.value) / 1e6;
    // Microamperes times microvolts are millionths of millionths of a watt, hence 1e12: 2,000,000
    // µA at 12,000,000 µV make 24 W. Both are converted to double first, since the product of two
    // large integers could overflow.
    if (p.currentNow.present && p.voltageNow.present)
        return static_cast<double>(p.currentNow.value) * static_cast<double>(p.voltageNow.value) / 1e12;
    return std::nullopt;
}

// Tries the sources in a fixed order: the battery's own percentage, then energy, then charge, as
// batteries report different sets. A capacity of 80 is passed as 80 of 100 so that the row's scale
// of 100 yields 80 again; 30,000,000 of 50,000,000 in energy gives 60. When the last pair is
// incomplete too, Ratio returns an empty reading. Mains adapters have no charge and no value.
Reading SupplyPercent(const Snapshot& s, std::size_t i) {
    const PowerSupply& p = s.supplies[i];
    if (!p.read || !p.battery) return {};
    if (p.capacity.present) return Value(p.capacity, 100);
    if (p.energyNow.present && p.energyFull.present) return Ratio(p.energyNow, p.energyFull);
    return Ratio(p.chargeNow, p.chargeFull);
}

// The rate a battery charges (or discharges) at; 0 while it does the other thing or rests.
Reading SupplyRate(const Snapshot& s, std::size_t i, ChargeState direction) {
    const PowerSupply& p = s.supplies[i];
    // An unknown state is no value and not 0, because 0 states that the battery is not moving in
    // this direction, which cannot be claimed here.
    if (!p.read || !p.battery || p.state == ChargeState::kUnknown) return {};
    // This comes before the power is looked up, so a full battery shows 0 in both directions even
    // if it reports no power or current at all.
    if (p.state != direction) return Value(0.0);
    const std::optional<double> watts = SupplyWatts(p);
    return watts ? Value(*watts) : Reading{};
}

// The battery's own estimate when it gives one, else what is left to go at the present rate.
Reading SupplyMinutes(const Snapshot& s, std::size_t i, ChargeState direction) {
    const PowerSupply& p = s.supplies[i];
    if (!p.read || !p.battery) return {};
    // A full battery is no longer in the charging state, so without this line it would fall to the
    // state test below and lose its value. There is no such case for discharging: a battery at
    // rest has no time to empty.
    if (direction == ChargeState::kCharging && p.state == ChargeState::kFull) return Value(0.0);
    if (p.state != direction) return {};
    // The estimate is in seconds, so 5,400 becomes 90 minutes. It wins over the calculation below,
    // which only extrapolates the present rate.
    const Field& estimate = direction == ChargeState::kCharging ? p.timeToFull : p.timeToEmpty;
    if (estimate.present) return Value(static_cast<double>(estimate.value) / 60);
    // What is left to go depends on the direction: all that is stored when discharging, the gap up
    // to full when charging. If full is missing or below the present amount there is no answer;
    // subtracting anyway would wrap the unsigned value. The caller must pair the result with a
    // rate of the same family, energy with power or charge with current, as only then do the
    // micro-units cancel and leave hours.
    const auto left = [direction](const Field& now, const Field& full) -> std::optional<double> {
        if (!now.present) return std::nullopt;
        if (direction == ChargeState::kDischarging) return static_cast<double>(now.value);
        if (!full.present || full.value < now.value) return std::nullopt;
        return static_cast<double>(full.value - now.value);
    };
    // Energy over power, or charge over current: hours.
    if (const auto energy = left(p.energyNow, p.energyFull);
        energy && p.powerNow.present && p.powerNow.value > 0)
        return Value(*energy * 60 / static_cast<double>(p.powerNow.value));
    // Reached when the energy figures or the power are missing, or the power is 0. A battery with
    // 3,000,000 µAh left that gives 1,500,000 µA lasts 3,000,000 * 60 / 1,500,000 = 120 minutes. A
    // current of 0 is skipped as well, so it yields no value instead of a division by zero.
    if (const auto charge = left(p.chargeNow, p.chargeFull);
        charge && p.currentNow.present && p.currentNow.value > 0)
        return Value(*charge * 60 / static_cast<double>(p.currentNow.value));
    return {};
}

// The object's own files already hold all that these rows read, so none of them asks for more.
// Each pair of rows shares one function and differs only in the direction passed, which keeps
// charging and discharging consistent with each other.
constexpr CounterDef kPowerSupplyCounters[] = {
    {10222, "% Charge", "How full the battery is; batteries only.", Kind::kInstant, 100, true, Total::kNone,
     0, SupplyPercent},
    {10224, "Charge Rate Watts", "Power flowing into the battery while it charges; 0 otherwise.",
     Kind::kInstant, 1, false, Total::kNone, 0,
     [](const Snapshot& s, std::size_t i) { return SupplyRate(s, i, ChargeState::kCharging); }},
    {10226, "Discharge Rate Watts", "Power the battery gives while it discharges; 0 otherwise.",
     Kind::kInstant, 1, false, Total::kNone, 0,
     [](const Snapshot& s, std::size_t i) { return SupplyRate(s, i, ChargeState::kDischarging); }},
    {10228, "Minutes To Empty", "Time left on the battery at the present rate; only while it discharges.",
     Kind::kInstant, 1, false, Total::kNone, 0,
     [](const Snapshot& s, std::size_t i) { return SupplyMinutes(s, i, ChargeState::kDischarging); }},
    {10230, "Minutes To Full", "Time until the battery is charged at the present rate; 0 once it is full.",
     Kind::kInstant, 1, false, Total::kNone, 0,
     [](const Snapshot& s, std::size_t i) { return SupplyMinutes(s, i, ChargeState::kCharging); }},
    {10232, "On AC Power",
     "1 while the machine runs on mains power, 0 on battery: an adapter's own state, or for a battery "
     "whether it is discharging.",
     Kind::kInstant, 1, false, Total::kNone, 0,
     [](const Snapshot& s, std::size_t i) {
         const PowerSupply& p = s.supplies[i];
         if (!p.read) return Reading{};
         // An adapter is on when its online value is anything but 0, since Linux also uses 2 for
         // some supplies. An adapter that does not report it has no value.
         if (!p.battery) return p.online.present ? Value(p.online.value != 0 ? 1.0 : 0.0) : Reading{};
         if (p.state == ChargeState::kUnknown) return Reading{};
         // A battery that is full or resting without discharging counts as mains power; only
         // discharging gives 0.
         return Value(p.state == ChargeState::kDischarging ? 0.0 : 1.0);
     }},
};

// Pressure: each resource's pressure file.
Reading PressureShare(const Snapshot& s, std::size_t i, PressureLine Pressure::*line, int period) {
    // The kernel has already averaged these as percentages, so they pass through with a scale of
    // 1; a scale of 100 would turn 2.5 percent into 250. The period is an index into the three
    // averages: 0 for 10 seconds, 1 for 60 and 2 for 300. The index is not checked, so callers
    // must stay within that range.
    return Value((s.pressure[i].*line).average[period]);
}
// Uses the running total of stalled time instead of the kernel's averages, so the share covers
// exactly the span between two collections. If the total grows by 250,000 µs in one second, that
// is 250,000,000 of 1,000,000,000 ns, or 25 percent.
Reading PressureStall(const Snapshot& s, std::size_t i, PressureLine Pressure::*line) {
    const Field& total = (s.pressure[i].*line).totalUs;
    return total.present ? Count(total.value * static_cast<std::uint64_t>(kUsToNs), s.timeNs) : Reading{};
}

// The first six rows are instant and can show a value after one collection. The two stall rows are
// rates and need two, but they follow short spikes that the averages smooth out.
constexpr CounterDef kPressureCounters[] = {
    {10242, "% Some 10 Seconds", "Share of the last 10 seconds in which some task waited for the resource.",
     Kind::kInstant, 1, true, Total::kNone, 0,
     [](const Snapshot& s, std::size_t i) { return PressureShare(s, i, &Pressure::some, 0); }},
    {10244, "% Some 60 Seconds", "Share of the last minute in which some task waited for the resource.",
     Kind::kInstant, 1, true, Total::kNone, 0,
     [](const Snapshot& s, std::size_t i) { return PressureShare(s, i, &Pressure::some, 1); }},
    {10246, "% Some 300 Seconds",
     "Share of the last five minutes in which some task waited for the resource.", Kind::kInstant, 1, true,
     Total::kNone, 0,
     [](const Snapshot& s, std::size_t i) { return PressureShare(s, i, &Pressure::some, 2); }},
    {10248, "% Full 10 Seconds",
     "Share of the last 10 seconds in which every runnable task waited for the resource at once.",
     Kind::kInstant, 1, true, Total::kNone, 0,
     [](const Snapshot& s, std::size_t i) { return PressureShare(s, i, &Pressure::full, 0); }},
    {10250, "% Full 60 Seconds", "Share of the last minute in which every runnable task waited at once.",
     Kind::kInstant, 1, true, Total::kNone, 0,
     [](const Snapshot& s, std::size_t i) { return PressureShare(s, i, &Pressure::full, 1); }},
    {10252, "% Full 300 Seconds",
     "Share of the last five minutes in which every runnable task waited at once.", Kind::kInstant, 1, true,
     Total::kNone, 0,
     [](const Snapshot& s, std::size_t i) { return PressureShare(s, i, &Pressure::full, 2); }},
    {10254, "% Some Stall Time",
     "Share of the time between the last two collections in which some task waited.", Kind::kRate, 100, true,
     Total::kNone, 0, [](const Snapshot& s, std::size_t i) { return PressureStall(s, i, &Pressure::some); }},
    {10256, "% Full Stall Time",
     "Share of the time between the last two collections in which every runnable task waited.", Kind::kRate,
     100, true, Total::kNone, 0,
     [](const Snapshot& s, std::size_t i) { return PressureStall(s, i, &Pressure::full); }},
};

// TCP and UDP: the kernel's protocol statistics. Linux counts TCP over IPv4 and IPv6 in one table.
constexpr CounterDef kTcpCounters[] = {
    {10262, "Connections Established", "TCP connections now established or closing from the other side.",
     Kind::kInstant, 1, false, Total::kNone, kSnmp,
     [](const Snapshot& s, std::size_t) { return Value(s.protocols.tcpEstablished); }},
    {10264, "Active Opens/sec", "Connections this machine opened to others.", Kind::kRate, kPerSecond, false,
     Total::kNone, kSnmp,
     [](const Snapshot& s, std::size_t) { return Count(s.protocols.tcpActiveOpens, s.timeNs); }},
    {10266, "Passive Opens/sec", "Connections others opened to this machine.", Kind::kRate, kPerSecond, false,
     Total::kNone, kSnmp,
     [](const Snapshot& s, std::size_t) { return Count(s.protocols.tcpPassiveOpens, s.timeNs); }},
    {10268, "Segments Retransmitted/sec", "Segments sent again because they were lost or late.", Kind::kRate,
     kPerSecond, false, Total::kNone, kSnmp,
     [](const Snapshot& s, std::size_t) { return Count(s.protocols.tcpRetransmitted, s.timeNs); }},
    {10270, "% Segments Retransmitted",
     "Retransmitted segments as a share of the segments sent; no value while nothing was sent.", Kind::kRate,
     100, true, Total::kNone, kSnmp,
     [](const Snapshot& s, std::size_t) {
         // The base is the number of segments sent, not the clock: 5 retransmitted while 200 were
         // sent is 2.5 percent, however long that took. The base must be tested here because the
         // Count overload taking a Field only checks the count.
         const Protocols& p = s.protocols;
         return p.tcpOutSegments.present ? Count(p.tcpRetransmitted, p.tcpOutSegments.value) : Reading{};
     }},
    {10272, "Resets Sent/sec", "Segments sent with the reset flag: connections refused or broken off.",
     Kind::kRate, kPerSecond, false, Total::kNone, kSnmp,
     [](const Snapshot& s, std::size_t) { return Count(s.protocols.tcpOutResets, s.timeNs); }},
    {10274, "Connections Reset/sec", "Established connections ended by a reset.", Kind::kRate, kPerSecond,
     false, Total::kNone, kSnmp,
     [](const Snapshot& s, std::size_t) { return Count(s.protocols.tcpEstablishedResets, s.timeNs); }},
    {10276, "Listen Overflows/sec",
     "Connections dropped because a listening program did not accept them fast enough.", Kind::kRate,
     kPerSecond, false, Total::kNone, kNetstat,
     [](const Snapshot& s, std::size_t) { return Count(s.protocols.tcpListenOverflows, s.timeNs); }},
};

// Linux keeps UDP over IPv4 in /proc/net/snmp and over IPv6 in /proc/net/snmp6, so each row has to
// ask for both files to cover both protocols. The TCP rows above manage without the second one
// because their table already includes IPv6.
constexpr CounterDef kUdpCounters[] = {
    {10282, "Datagrams Received/sec", "UDP datagrams delivered to programs, over IPv4 and IPv6.", Kind::kRate,
     kPerSecond, false, Total::kNone, kSnmp | kSnmp6,
     [](const Snapshot& s, std::size_t) { return Count(s.protocols.udpIn, s.timeNs); }},
    {10284, "Datagrams Sent/sec", "UDP datagrams sent, over IPv4 and IPv6.", Kind::kRate, kPerSecond, false,
     Total::kNone, kSnmp | kSnmp6,
     [](const Snapshot& s, std::size_t) { return Count(s.protocols.udpOut, s.timeNs); }},
    {10286, "Receive Errors/sec",
     "UDP datagrams that arrived but could not be delivered (full buffers, bad sums).", Kind::kRate,
     kPerSecond, false, Total::kNone, kSnmp | kSnmp6,
     [](const Snapshot& s, std::size_t) { return Count(s.protocols.udpInErrors, s.timeNs); }},
};

// These are numbers of sockets at this moment, so they are instant and need no earlier sample. As
// the object names no files, a new row has to carry kSockstat itself; otherwise nothing asks for
// the data it reads.
constexpr CounterDef kSocketCounters[] = {
    {10302, "Sockets In Use", "Sockets of every kind that programs hold open.", Kind::kInstant, 1, false,
     Total::kNone, kSockstat, [](const Snapshot& s, std::size_t) { return Value(s.protocols.sockets); }},
    {10304, "TCP Sockets In Use", "TCP sockets in use, over IPv4 and IPv6.", Kind::kInstant, 1, false,
     Total::kNone, kSockstat, [](const Snapshot& s, std::size_t) { return Value(s.protocols.tcpInUse); }},
    {10306, "UDP Sockets In Use", "UDP sockets in use, over IPv4 and IPv6.", Kind::kInstant, 1, false,
     Total::kNone, kSockstat, [](const Snapshot& s, std::size_t) { return Value(s.protocols.udpInUse); }},
    {10308, "TCP Sockets In Time Wait",
     "Closed TCP connections the kernel still remembers for late segments.", Kind::kInstant, 1, false,
     Total::kNone, kSockstat, [](const Snapshot& s, std::size_t) { return Value(s.protocols.tcpTimeWait); }},
    {10310, "TCP Orphan Sockets", "TCP connections no program holds any more, still closing.", Kind::kInstant,
     1, false, Total::kNone, kSockstat,
     [](const Snapshot& s, std::size_t) { return Value(s.protocols.tcpOrphans); }},
};

// All three rows come from the same file, so allocated and maximum belong to the same reading. The
// share goes through Ratio, which gives no value if either number is missing or the maximum is 0.
// With 9,000 of 90,000 handles allocated it is 10 percent.
constexpr CounterDef kFileHandleCounters[] = {
    {10322, "Allocated", "File handles the kernel has allocated for open files, sockets and pipes.",
     Kind::kInstant, 1, false, Total::kNone, kFileNr,
     [](const Snapshot& s, std::size_t) { return Value(s.filesAllocated); }},
    {10324, "Maximum", "The most file handles the kernel will allocate (fs.file-max).", Kind::kInstant, 1,
     false, Total::kNone, kFileNr, [](const Snapshot& s, std::size_t) { return Value(s.filesMaximum); }},
    {10326, "% In Use", "Allocated file handles as a share of the maximum.", Kind::kInstant, 100, true,
     Total::kNone, kFileNr,
     [](const Snapshot& s, std::size_t) { return Ratio(s.filesAllocated, s.filesMaximum); }},
};

// Control Group: instances only for the groups a query names; every counter names its own files.
constexpr CounterDef kGroupCounters[] = {
    {10342, "% Processor Time",
     "Processor time of the group's processes; 100 is one processor kept busy, so above 100 on several.",
     Kind::kRate, 100, false, Total::kNone, kGroupCpu,
     [](const Snapshot& s, std::size_t i) {
         // The total is in microseconds and is raised to nanoseconds to match the clock. If it
         // grows by 1,500,000 µs in one second, one and a half processors were busy and the result
         // is 150; this is why the row, unlike the one for the whole machine, does not have the
         // flag that the bounded percentages carry.
         const Field& cpu = s.groups[i].cpuUs;
         return cpu.present ? Count(cpu.value * static_cast<std::uint64_t>(kUsToNs), s.timeNs) : Reading{};
     }},
    {10344, "% Machine Processor Time", "Processor time of the group as a share of all processors online.",
     Kind::kRate, 100, true, Total::kNone, kGroupCpu | kOnlineCpus,
     [](const Snapshot& s, std::size_t i) {
         const Field& cpu = s.groups[i].cpuUs;
         if (!cpu.present || !s.onlineCpus.present) return Reading{};
         // Multiplying the clock by the number of processors gives the processor time that was on
         // offer. With 4 online, one second offers 4,000,000,000 ns, and a group that used
         // 2,000,000,000 of them is at 50 percent, where the row above shows 200. Both numbers
         // must be present: without the processor count the share cannot be formed.
         return Count(cpu.value * static_cast<std::uint64_t>(kUsToNs), s.timeNs * s.onlineCpus.value);
     }},
    {10346, "Memory MBytes", "Memory the group uses now, page cache and kernel memory included.",
     Kind::kInstant, kBytesToMb, false, Total::kNone, kGroupMemory,
     [](const Snapshot& s, std::size_t i) { return Value(s.groups[i].memoryBytes); }},
    {10348, "Peak Memory MBytes",
     "The most memory the group has used since it was made (Linux 5.19 and later).", Kind::kInstant,
     kBytesToMb, false, Total::kNone, kGroupPeak,
     [](const Snapshot& s, std::size_t i) { return Value(s.groups[i].peakBytes); }},
    {10350, "I/O Read Bytes/sec", "Bytes the group read from block devices.", Kind::kRate, kPerSecond, false,
     Total::kNone, kGroupIo,
     [](const Snapshot& s, std::size_t i) { return Count(s.groups[i].readBytes, s.timeNs); }},
    {10352, "I/O Write Bytes/sec", "Bytes the group wrote to block devices.", Kind::kRate, kPerSecond, false,
     Total::kNone, kGroupIo,
     [](const Snapshot& s, std::size_t i) { return Count(s.groups[i].writtenBytes, s.timeNs); }},
    {10354, "Tasks", "Processes and threads in the group and the groups below it.", Kind::kInstant, 1, false,
     Total::kNone, kGroupTasks, [](const Snapshot& s, std::size_t i) { return Value(s.groups[i].tasks); }},
    {10356, "% Processor Pressure",
     "Share of the last 10 seconds in which some task of the group waited for a processor.", Kind::kInstant,
     1, true, Total::kNone, kGroupCpuPressure,
     [](const Snapshot& s, std::size_t i) { return Value(s.groups[i].cpuPressure); }},
    {10358, "% I/O Pressure", "Share of the last 10 seconds in which some task of the group waited for I/O.",
     Kind::kInstant, 1, true, Total::kNone, kGroupIoPressure,
     [](const Snapshot& s, std::size_t i) { return Value(s.groups[i].ioPressure); }},
    {10360, "% Memory Pressure",
     "Share of the last 10 seconds in which some task of the group waited for memory.", Kind::kInstant, 1,
     true, Total::kNone, kGroupMemoryPressure,
     [](const Snapshot& s, std::size_t i) { return Value(s.groups[i].memoryPressure); }},
};

// Ties each object to its instance list, the files needed for all its instances and its counter
// table. Objects without instances mostly name no files and leave that to their counters. The
// instance set must be the list its counters index with the slot: a row that reads s.disks under
// kMounts would use slots of the wrong list. Paging File, LogicalDisk and PhysicalDisk are the
// objects whose counters have a rule for the total. Process and Control Group are marked costly,
// as listing them walks a whole tree.
constexpr ObjectDef kObjects[] = {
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
    {10200, "Sensor",
     "Temperatures, fans, voltages and power of the hardware monitoring chips (/sys/class/hwmon), or of the "
     "thermal zones (/sys/class/thermal) where no chip measures a temperature. Instances are chip/sensor.",
     false, InstanceSet::kSensors, false, false, kSensors, kSensorCounters},
    {10220, "Power Supply", "Batteries and mains adapters, from /sys/class/power_supply.", false,
     InstanceSet::kPowerSupplies, false, false, kPowerSupplies, kPowerSupplyCounters},
    {10240, "Pressure",
     "How long tasks waited for the processors, I/O and memory, from /proc/pressure (pressure stall "
     "information).",
     false, InstanceSet::kPressure, false, false, kPressure, kPressureCounters},
    {10260, "TCP",
     "TCP connections and segments over IPv4 and IPv6, from /proc/net/snmp and /proc/net/netstat.", false,
     InstanceSet::kNone, false, false, 0, kTcpCounters},
    {10280, "UDP", "UDP datagrams over IPv4 and IPv6, from /proc/net/snmp and /proc/net/snmp6.", false,
     InstanceSet::kNone, false, false, 0, kUdpCounters},
    {10300, "Sockets", "Sockets in use, from /proc/net/sockstat and /proc/net/sockstat6.", false,
     InstanceSet::kNone, false, false, 0, kSocketCounters},
    {10320, "File Handles", "The kernel's open-file handles, from /proc/sys/fs/file-nr.", false,
     InstanceSet::kNone, false, false, 0, kFileHandleCounters},
    {10340, "Control Group",
     "Services, slices and sessions: each control group of the cgroup v2 hierarchy (/sys/fs/cgroup), named "
     "as "
     "systemd shows it, such as system.slice/ssh.service. Listing them reads the whole hierarchy.",
     true, InstanceSet::kGroups, false, false, kGroups, kGroupCounters},
};

}  // namespace

// The span refers to the constant table, so it and the pointers into it stay valid for the whole
// run and need not be released.
std::span<const ObjectDef> Objects() {
    return kObjects;
}

// Compares with SameName, so "processor" finds Processor, while spaces and signs must match
// exactly. Null means that no such object exists; callers have to test for it before they go on to
// FindCounter, which takes a reference.
const ObjectDef* FindObject(std::string_view name) {
    for (const ObjectDef& object : kObjects) {
        if (SameName(object.name, name)) return &object;
    }
    return nullptr;
}

// Searches only within the given object, because names are not unique across the table: "%
// Processor Time" is found under Processor, Process and Control Group, each time with a different
// source and meaning. Null means this object has no such counter.
const CounterDef* FindCounter(const ObjectDef& object, std::string_view name) {
    for (const CounterDef& counter : object.counters) {
        if (SameName(counter.name, name)) return &counter;
    }
    return nullptr;
}

// The count is the upper limit for the slots passed to InstanceName, InstanceIdentity and the
// counters' functions, and it holds for this Snapshot only. An object without instances yields 0
// although its counters can be read, so 0 does not mean there is nothing to read. The switch has
// no default label, which lets warnings about unhandled values point out a newly added set.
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
        case InstanceSet::kSensors:
            return s.sensors.size();
        case InstanceSet::kPowerSupplies:
            return s.supplies.size();
        case InstanceSet::kPressure:
            return s.pressure.size();
        case InstanceSet::kGroups:
            return s.groups.size();
    }
    return 0;
}

// The slot must be below InstanceCount for the same Snapshot and set, as it is not checked here.
// The returned view points into the Snapshot, so it has to be copied if the name is needed after
// the Snapshot is changed or gone.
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
        case InstanceSet::kSensors:
            return s.sensors[slot].name;
        case InstanceSet::kPowerSupplies:
            return s.supplies[slot].name;
        case InstanceSet::kPressure:
            return s.pressure[slot].name;
        case InstanceSet::kGroups:
            return s.groups[slot].name;
    }
    return {};
}

// Tells whether a name still stands for the same device. If a disk or interface is removed and
// another appears under its name, the number differs between two collections, and subtracting
// their counts would mix two devices. 0 means that no identity is known: for sets without one, or
// for an interface whose index was not read.
std::uint64_t InstanceIdentity(const Snapshot& s, InstanceSet set, std::size_t slot) {
    switch (set) {
        case InstanceSet::kDisks:
            return s.disks[slot].device;
        case InstanceSet::kInterfaces:
            return s.interfaces[slot].index.present ? s.interfaces[slot].index.value : 0;
        default:
            return 0;
    }
}

// Keeps a file system that is mounted in several places from being added to the total more than
// once. Only the first mount of each device counts: with / and /srv both on device A and /home on
// device B, in the order /, /home, /srv, the first two count and /srv does not. The other sets
// have no such duplicates to sort out, so each of their slots counts.
bool CountsInTotal(const Snapshot& s, InstanceSet set, std::size_t slot) {
    if (set != InstanceSet::kMounts) return true;
    // Only earlier slots are compared. Looking at the whole list would make a mount match itself,
    // or drop every copy of a shared device instead of keeping the first.
    for (std::size_t i = 0; i < slot; ++i) {
        if (s.mounts[i].device == s.mounts[slot].device) return false;
    }
    return true;
}

}  // namespace vantrel::perf::procfs
