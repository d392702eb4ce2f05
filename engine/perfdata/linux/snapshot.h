#pragma once
// One collection's view of the machine: what the files of /proc and /sys said at one moment. A query
// keeps the last two snapshots, so rates come from their difference.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/perfdata/linux/folder_reader.h"
#include "engine/perfdata/linux/kept_files.h"
#include "engine/perfdata/linux/linux_counter_source.h"

namespace vantrel::perf::procfs {

// The inputs one collection can read; a query reads only those its counters need.
using Sources = std::uint64_t;
enum Source : std::uint32_t {
    kStat = 1u << 0,            // /proc/stat
    kMeminfo = 1u << 1,         // /proc/meminfo
    kSwaps = 1u << 2,           // /proc/swaps
    kProcessList = 1u << 3,     // the numeric entries of /proc
    kProcessThreads = 1u << 4,  // the thread total: /proc/loadavg, or /proc/PID/stat of every process
    kLoadavg = 1u << 5,         // /proc/loadavg
    kUptime = 1u << 6,          // /proc/uptime
    kUtmp = 1u << 7,            // the login records
    kMounts = 1u << 8,          // /proc/self/mountinfo
    kSpace = 1u << 9,           // file-system statistics of chosen mounts
    kDiskstats = 1u << 10,      // /proc/diskstats
    kBlockDevices = 1u << 11,   // the whole devices of /sys/block
    kNetDev = 1u << 12,         // /proc/net/dev
    kNetSpeed = 1u << 13,       // /sys/class/net/IF/speed of chosen interfaces
    kProcStat = 1u << 14,       // /proc/PID/stat of chosen processes
    kProcStatus = 1u << 15,     // /proc/PID/status of chosen processes
    kProcFd = 1u << 16,         // /proc/PID/fd of chosen processes
    kOvercommit = 1u << 17,     // /proc/sys/vm/overcommit_memory
    kNetIndex = 1u << 18,       // /sys/class/net/IF/ifindex of chosen interfaces
};
// The inputs of sensors, power supplies, pressure, protocols and control groups: above bit 31, so the
// first set keeps room to grow.
enum MachineSource : Sources {
    kSensors = 1ull << 32,        // the sensors of /sys/class/hwmon (or thermal zones), chosen inputs
    kSensorLimits = 1ull << 33,   // the critical and maximum thresholds of chosen sensors
    kPowerSupplies = 1ull << 34,  // /sys/class/power_supply: each supply's uevent
    kPressure = 1ull << 35,       // /proc/pressure/cpu, io, memory
    kSnmp = 1ull << 36,           // /proc/net/snmp
    kSnmp6 = 1ull << 37,          // /proc/net/snmp6
    kNetstat = 1ull << 38,        // /proc/net/netstat
    kSockstat = 1ull << 39,       // /proc/net/sockstat and sockstat6
    kFileNr = 1ull << 40,         // /proc/sys/fs/file-nr
    kOnlineCpus = 1ull << 41,     // /sys/devices/system/cpu/online
    kGroups = 1ull << 42,         // whether chosen control groups exist
    kGroupCpu = 1ull << 43,       // cpu.stat of chosen groups
    kGroupMemory = 1ull << 44,    // memory.current
    kGroupPeak = 1ull << 45,      // memory.peak
    kGroupIo = 1ull << 46,        // io.stat
    kGroupTasks = 1ull << 47,     // pids.current
    kGroupCpuPressure = 1ull << 48,
    kGroupIoPressure = 1ull << 49,
    kGroupMemoryPressure = 1ull << 50,
};
inline constexpr Sources kPerGroupSources = kGroupCpu | kGroupMemory | kGroupPeak | kGroupIo | kGroupTasks |
                                            kGroupCpuPressure | kGroupIoPressure | kGroupMemoryPressure;

// A value read from a file; a key or field the file lacks stays absent, so its counter fails.
struct Field {
    bool present = false;
    std::uint64_t value = 0;
    void Set(std::uint64_t v) { present = true, value = v; }
};

struct CpuTimes {
    std::string name;  // "0", "1", ... and "_Total" for the summary line
    std::uint64_t user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
    std::uint64_t Busy() const { return user + nice + system + irq + softirq + steal; }
    std::uint64_t Total() const { return Busy() + idle + iowait; }
};

struct SwapArea {
    std::string name;
    std::uint64_t sizeKb = 0, usedKb = 0;
};

struct Mount {
    std::string name;        // the instance: the mount point with ( ) \ replaced
    std::string mountPoint;  // as the file system knows it
    std::string device;      // major:minor, so "_Total" counts each file system once
    bool spaceRead = false;
    FileSystemSpace space;
};

struct Disk {
    std::string name;
    std::uint64_t device = 0;  // major << 32 | minor: a disk made anew under the same name may differ
    std::uint64_t reads = 0, sectorsRead = 0, writes = 0, sectorsWritten = 0, inProgress = 0, ioMs = 0;
};

struct Interface {
    std::string name;
    Field index;  // the kernel's interface index, which a re-created interface does not share
    std::uint64_t rxBytes = 0, rxPackets = 0, rxErrors = 0, txBytes = 0, txPackets = 0, txErrors = 0;
    bool speedRead = false;
    std::int64_t speedMbps = 0;
};

struct ProcessSample {
    int pid = 0;
    std::string name;  // the instance: "comm#pid"
    bool statRead = false, statusRead = false, fdRead = false;
    std::uint64_t cpuNs = 0;  // user + system time
    std::uint64_t threads = 0;
    std::uint64_t residentKb = 0;
    std::uint64_t openFiles = 0;
};

// A value that may be fractional or below zero (temperatures, averages); absent when not read.
struct Gauge {
    bool present = false;
    double value = 0;
    void Set(double v) { present = true, value = v; }
};

enum class SensorKind { kTemperature, kFan, kVoltage, kPower };

struct Sensor {
    std::string name;  // the instance: "chip/label"
    SensorKind kind = SensorKind::kTemperature;
    Gauge input, critical, maximum;  // in degrees Celsius, RPM, volts or watts
};

enum class ChargeState { kUnknown, kCharging, kDischarging, kFull, kNotCharging };

// One supply's properties in the units of its uevent: micro-watt-hours, micro-amp-hours, micro-watts,
// micro-amps, micro-volts, seconds.
struct PowerSupply {
    std::string name;
    bool read = false;
    bool battery = false;
    ChargeState state = ChargeState::kUnknown;
    Field online, capacity, energyNow, energyFull, chargeNow, chargeFull, timeToEmpty, timeToFull;
    Field powerNow, currentNow, voltageNow;  // magnitudes: some drivers give a discharge as negative
};

// One line pair of a pressure file: the shares of the last 10, 60 and 300 seconds in per cent, and the
// stall time in microseconds.
struct PressureLine {
    Gauge average[3];
    Field totalUs;
};

struct Pressure {
    std::string name;  // "cpu", "io", "memory"
    PressureLine some, full;
};

struct Protocols {
    Field tcpEstablished, tcpActiveOpens, tcpPassiveOpens, tcpOutSegments, tcpRetransmitted, tcpOutResets,
        tcpEstablishedResets, tcpListenOverflows;
    Field udpIn, udpOut, udpInErrors;   // IPv4 and IPv6 together
    Field sockets, tcpInUse, udpInUse;  // sockets; TCP and UDP over both
    Field tcpOrphans, tcpTimeWait;
};

struct ControlGroup {
    std::string name;  // below the hierarchy's root, as systemd shows it: "system.slice/ssh.service"
    Field cpuUs, memoryBytes, peakBytes, readBytes, writtenBytes, tasks;
    Gauge cpuPressure, ioPressure, memoryPressure;  // "some" over the last 10 seconds
};

struct Meminfo {
    Field memTotal, memFree, memAvailable, buffers, cached, swapTotal, commitLimit, committed;
    Field overcommitMode;  // vm.overcommit_memory: 2 is the only mode that enforces CommitLimit
};

struct Snapshot {
    Sources sources = 0;  // what this collection read; the rest is stale
    std::uint64_t timeNs = 0;
    std::vector<CpuTimes> cpus;  // per processor, then "_Total"
    Field contextSwitches, processesCreated, runnable;
    Meminfo memory;
    std::vector<SwapArea> swaps;
    Field processCount, threadCount;
    Field taskTotal;  // the kernel's count of tasks, the last field but one of /proc/loadavg
    bool loadRead = false;
    double load[3] = {0, 0, 0};  // 1, 5 and 15 minutes
    bool uptimeRead = false;
    double uptimeSeconds = 0;
    Field sessions;
    std::vector<Mount> mounts;
    std::vector<Disk> disks;
    std::vector<Interface> interfaces;
    std::vector<ProcessSample> processes;  // only the processes some counter names
    std::vector<Sensor> sensors;           // every sensor; inputs read only for the chosen ones
    std::vector<PowerSupply> supplies;
    std::vector<Pressure> pressure;
    Protocols protocols;
    Field filesAllocated, filesMaximum;
    Field onlineCpus;
    std::vector<ControlGroup> groups;  // only the groups some counter names
};

struct ProcessDemand {
    int pid = 0;
    Sources sources = 0;  // kProcStat, kProcStatus, kProcFd
};

struct GroupDemand {
    std::string name;
    Sources sources = 0;  // of kPerGroupSources
};

// What the counters of one query need from a collection.
struct Demand {
    Sources sources = 0;
    std::vector<std::string> speedInterfaces;  // interfaces whose speed is read
    std::vector<std::string> indexInterfaces;  // interfaces whose index is read
    bool allMountSpaces = false;
    std::vector<std::string> spaceMounts;  // mount instances whose space is read
    std::vector<ProcessDemand> processes;
    std::vector<std::string> sensors;   // sensor instances whose inputs are read
    std::vector<std::string> pressure;  // resources whose pressure is read; none named: all
    std::vector<GroupDemand> groups;
};

// Replaces ( ) \ and bytes that are not printable UTF-8, so every instance name fits a counter path.
void MakeInstanceName(std::string* name);
// The instance name of one step of a control group's folder path.
void GroupStepName(std::string_view folder, std::string* name);

class SnapshotReader {
public:
    explicit SnapshotReader(const LinuxSourceOptions& options);
    ~SnapshotReader();
    SnapshotReader(const SnapshotReader&) = delete;
    SnapshotReader& operator=(const SnapshotReader&) = delete;

    // Reads each needed input once into the snapshot, reusing its storage.
    void Read(const Demand& demand, Snapshot* snapshot);
    // Every process as an instance name, in the order of /proc.
    void ListProcesses(std::vector<std::string>* names);
    struct InterfaceState {
        bool loopback = false;  // its flags say so, or, without flags, it is named "lo"
        bool down = false;      // its flags say it is administratively down
    };
    InterfaceState ReadInterfaceState(std::string_view interface);
    // Every control group below the root of the cgroup v2 hierarchy, parents before their children.
    void ListGroups(std::vector<std::string>* names);
    // Whether the kernel offers pressure stall information and the cgroup v2 hierarchy.
    bool HasPressure();
    bool HasGroups();

private:
    // A machine-wide file below the root, kept open between collections.
    bool ReadFile(std::string_view relative, std::string* content);
    bool ReadKeptFile(const std::string& path, std::string* content);
    bool ReadAbsoluteFile(const std::string& path, std::string* content);
    bool ReadMountTable();
    void CloseMountTable();
    const std::string& Path(std::string_view relative);
    template <typename OnEntry>
    bool ListDirectory(const std::string& path, OnEntry onEntry);

    void ReadStat(Snapshot* s);
    void ReadMeminfo(Snapshot* s);
    void ReadOvercommit(Snapshot* s);
    void ReadSwaps(Snapshot* s);
    void ReadProcessList(bool countThreads, Snapshot* s);
    void CountProcesses(Snapshot* s);
    bool ListProcFolder(std::uint64_t* processes);
    bool CountProcessesFromLinks(std::uint64_t* processes);
    void CloseProcFolder();
    void ReadLoadavg(bool countThreads, Snapshot* s);
    bool KernelThreadCountFits();
    void ReadUptime(Snapshot* s);
    void ReadUtmp(Snapshot* s);
    void ReadMounts(const Demand& demand, Snapshot* s);
    void ReadDisks(Snapshot* s);
    void ReadInterfaces(const Demand& demand, Snapshot* s);
    void ReadProcesses(const Demand& demand, Snapshot* s);
    // keep: a chosen process, read at every collection (not one of a listing).
    bool ReadProcessStat(int pid, bool keep, ProcessSample* sample);
    const std::string& ProcessPath(int pid, std::string_view leaf);
    bool ReadInteger(const std::string& path, std::int64_t* value);
    std::size_t ListNames(const std::string& path, std::vector<std::string>* names);
    void ReadSensors(const Demand& demand, Snapshot* s);
    void ListHwmonSensors(std::size_t chips);
    void ListThermalZones(std::size_t zones);
    void ReadPowerSupplies(Snapshot* s);
    void ReadPressure(const Demand& demand, Snapshot* s);
    bool ReadPressureFile(const std::string& path, bool keep, PressureLine* some, PressureLine* full);
    void ReadProtocols(Sources need, Snapshot* s);
    void ReadFileHandles(Snapshot* s);
    void ReadOnlineCpus(Snapshot* s);
    void ReadGroups(const Demand& demand, Snapshot* s);
    bool ReadGroupNumber(std::string_view leaf, Field* field);
    bool ReadGroupFiles(const GroupDemand& wanted, const std::string& folder, ControlGroup* group);
    void ListChildGroups(const std::string& folder, std::vector<std::string>* children);
    bool FindGroupFolder(std::string_view instance, std::string* folder);
    const std::string* GroupRoot();

    std::string root_;  // ends in '/'
    // The machine-wide files and those of chosen processes, with room to spare for a profile of
    // many processes, and far below any limit of open files.
    KeptFiles kept_{64};
    std::string utmpPath_;
    std::function<bool(const std::string&, FileSystemSpace*)> space_;
    std::function<std::uint64_t()> clockNs_;
    std::function<void(std::string_view, InputKind)> onRead_;
    std::uint64_t nsPerTick_ = 10'000'000;
    std::optional<bool> kernelThreadCountFits_;
    // What the last listing of /proc counted, and the kernel's counts of created tasks and of tasks
    // read just before it.
    struct ProcessListing {
        std::uint64_t count = 0, created = 0, tasks = 0;
    };
    std::optional<ProcessListing> lastListing_;
    // /proc, kept open in the first PID namespace, and what was learnt from a listing of it: the link
    // count its other folders add, and its entries before the processes as the kernel lists them.
    int procFd_ = -1;
    bool procFolderOpened_ = false;
    struct ProcFolders {
        std::uint64_t links = 0;
        std::string entries;
    };
    std::optional<ProcFolders> procFolders_;
    // The listing's buffer, left uninitialised: only the part the kernel fills becomes resident.
    static constexpr std::size_t kProcListingBytes = 16384;
    std::unique_ptr<char[]> procListing_;
    FolderReader folders_;  // every other listing
    std::string path_;
    std::string content_;
    std::string small_;
    int mountsFd_ = -1;  // kept open while it reports changes of the mount table
    std::string mountsText_;
    std::vector<std::string> blockDevices_;  // whole devices backed by hardware
    std::size_t blockDeviceCount_ = 0;
    bool blockDevicesListed_ = false;
    std::vector<std::string> listedDiskNames_;  // of /proc/diskstats when /sys/block was listed
    ProcessSample scratch_;
    // The sensors as last listed: they change only when a chip comes or goes, so the chips' folders
    // are listed again only when /sys/class/hwmon (or /sys/class/thermal) lists other entries.
    struct SensorFiles {
        std::string name;
        SensorKind kind;
        std::string input, critical, maximum;  // full paths; empty when the chip has no such file
        double unit;                           // what one count of the file is in our units
    };
    std::vector<SensorFiles> sensorFiles_;
    std::string sensorListing_;
    std::string listingScratch_;
    std::vector<std::string> names_;  // of the last folder listed by ListNames
    bool sensorsListed_ = false;
    std::optional<std::string> groupRoot_;  // the cgroup v2 root with '/', or empty: none
    std::string groupPath_;
    // The folders of groups whose instance is not their folder's path (escaped unit names).
    std::unordered_map<std::string, std::string> groupFolders_;
};

}  // namespace vantrel::perf::procfs
