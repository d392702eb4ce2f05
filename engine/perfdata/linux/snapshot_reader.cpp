#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>

#include "engine/perfdata/counter_path.h"
#include "engine/perfdata/linux/snapshot.h"

namespace vantrel::perf::procfs {

namespace {

// Hands out the elements of a vector one by one, reusing their storage (names keep their capacity),
// and cuts the vector to what was handed out at the end: steady collections allocate nothing.
template <typename T>
class Filler {
public:
    explicit Filler(std::vector<T>* items) : items_(items) {}
    ~Filler() { items_->resize(used_); }
    Filler(const Filler&) = delete;
    Filler& operator=(const Filler&) = delete;

    T& Next() {
        if (used_ == items_->size()) items_->emplace_back();
        T& item = (*items_)[used_++];
        std::string name = std::move(item.name);
        if constexpr (requires { item.mountPoint; }) {
            std::string mountPoint = std::move(item.mountPoint);
            std::string device = std::move(item.device);
            item = T{};
            item.mountPoint = std::move(mountPoint);
            item.device = std::move(device);
        } else {
            item = T{};
        }
        item.name = std::move(name);
        item.name.clear();
        return item;
    }
    void DropLast() { --used_; }
    std::size_t size() const { return used_; }
    T& operator[](std::size_t i) { return (*items_)[i]; }

private:
    std::vector<T>* items_;
    std::size_t used_ = 0;
};

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view NextToken(std::string_view* text) {
    std::size_t i = 0;
    while (i < text->size() && IsSpace((*text)[i])) ++i;
    std::size_t end = i;
    while (end < text->size() && !IsSpace((*text)[end])) ++end;
    const std::string_view token = text->substr(i, end - i);
    text->remove_prefix(end);
    return token;
}

std::string_view NextLine(std::string_view* text) {
    const auto end = text->find('\n');
    const std::string_view line = text->substr(0, end);
    text->remove_prefix(end == std::string_view::npos ? text->size() : end + 1);
    return line;
}

bool ToU64(std::string_view token, std::uint64_t* value) {
    if (token.empty()) return false;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), *value);
    return error == std::errc() && end == token.data() + token.size();
}

bool ToI64(std::string_view token, std::int64_t* value) {
    if (token.empty()) return false;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), *value);
    return error == std::errc() && end == token.data() + token.size();
}

bool ToReal(std::string_view token, double* value) {
    if (token.empty()) return false;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), *value);
    return error == std::errc() && end == token.data() + token.size();
}

bool NextU64(std::string_view* text, std::uint64_t* value) {
    return ToU64(NextToken(text), value);
}

bool IsNumericName(const char* name) {
    if (*name == '\0') return false;
    for (; *name; ++name) {
        if (*name < '0' || *name > '9') return false;
    }
    return true;
}

// /proc writes spaces, tabs, newlines and backslashes in paths as "\ooo".
void AssignUnescaped(std::string_view text, std::string* out) {
    out->clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size()) {
            const char a = text[i + 1], b = text[i + 2], c = text[i + 3];
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                out->push_back(static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0')));
                i += 3;
                continue;
            }
        }
        out->push_back(text[i]);
    }
}

bool IsRamOrLoop(std::string_view device) {
    return device.starts_with("loop") || device.starts_with("ram") || device.starts_with("zram");
}

void AppendNumber(std::string* out, long long value) {
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    (void)error;
    out->append(digits, end);
}

template <typename Item>
bool ContainsName(const std::vector<Item>& items, std::string_view name) {
    return std::find(items.begin(), items.end(), name) != items.end();
}

}  // namespace

void MakeInstanceName(std::string* name) {
    std::string& text = *name;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            // Keep a valid multi-byte character, replace a byte that starts none.
            std::size_t length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
            if (length > 1 && i + length <= text.size() &&
                IsValidUtf8(std::string_view(text).substr(i, length))) {
                i += length;
                continue;
            }
            text[i++] = '?';
            continue;
        }
        if (c == '(')
            text[i] = '[';
        else if (c == ')')
            text[i] = ']';
        else if (c == '\\')
            text[i] = '/';
        else if (c < 0x20 || c == 0x7F)
            text[i] = '?';
        ++i;
    }
}

SnapshotReader::SnapshotReader(const LinuxSourceOptions& options)
    : root_(options.root.empty() ? "/" : options.root),
      utmpPath_(options.utmpPath),
      space_(options.fileSystemSpace),
      clockNs_(options.clockNs),
      onRead_(options.onRead) {
    if (root_.back() != '/') root_ += '/';
    if (utmpPath_.empty()) utmpPath_ = root_ + "var/run/utmp";
    long ticks = options.clockTicksPerSecond > 0 ? options.clockTicksPerSecond : sysconf(_SC_CLK_TCK);
    if (ticks <= 0) ticks = 100;
    nsPerTick_ = 1'000'000'000ull / static_cast<std::uint64_t>(ticks);
    if (!clockNs_) {
        clockNs_ = [] {
            return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                  std::chrono::steady_clock::now().time_since_epoch())
                                                  .count());
        };
    }
    if (!space_) {
        const bool atRoot = root_ == "/";
        const std::string root = root_;
        space_ = [atRoot, root](const std::string& mountPoint, FileSystemSpace* space) {
            struct statvfs info {};
            const int rc =
                atRoot ? statvfs(mountPoint.c_str(), &info)
                       : statvfs((root + mountPoint.substr(mountPoint.starts_with('/'))).c_str(), &info);
            if (rc != 0 || info.f_blocks == 0) return false;
            space->blockSize = info.f_frsize ? info.f_frsize : info.f_bsize;
            space->totalBlocks = info.f_blocks;
            space->availableBlocks = info.f_bavail;
            space->freeBlocks = info.f_bfree;
            return true;
        };
    }
}

const std::string& SnapshotReader::Path(std::string_view relative) {
    path_.assign(root_);
    path_.append(relative);
    return path_;
}

const std::string& SnapshotReader::ProcessPath(int pid, std::string_view leaf) {
    path_.assign(root_);
    path_.append("proc/");
    AppendNumber(&path_, pid);
    path_.append(leaf);
    return path_;
}

bool SnapshotReader::ReadFile(std::string_view relative, std::string* content) {
    return ReadKeptFile(Path(relative), content);
}

bool SnapshotReader::ReadKeptFile(const std::string& path, std::string* content) {
    if (onRead_) onRead_(path, InputKind::kFile);
    return kept_.Read(path, content);
}

bool SnapshotReader::ReadAbsoluteFile(const std::string& path, std::string* content) {
    if (onRead_) onRead_(path, InputKind::kFile);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool read = ReadWhole(fd, false, content);
    const int error = errno;
    ::close(fd);
    errno = error;
    return read;
}


// The kernel makes the mount table afresh at every read, the costliest file of a collection after the
// process listing. An open mountinfo of /proc reports every mount and unmount since the last poll as a
// priority event (proc(5)), so the file stays open and is read again only after one. A copy of the
// file elsewhere (a test's root) reports no events and is read every time.
bool SnapshotReader::ReadMountTable() {
    if (mountsFd_ >= 0) {
        pollfd poller{mountsFd_, POLLPRI, 0};
        const int ready = ::poll(&poller, 1, 0);
        if (ready == 0) return true;  // unchanged: mountsText_ holds the table
        if (ready < 0 || (poller.revents & POLLNVAL)) CloseMountTable();
    }
    const std::string& path = Path("proc/self/mountinfo");
    if (onRead_) onRead_(path, InputKind::kFile);
    if (mountsFd_ < 0) {
        mountsFd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (mountsFd_ < 0) return false;
    } else if (::lseek(mountsFd_, 0, SEEK_SET) != 0) {
        CloseMountTable();
        return false;
    }
    const bool read = ReadWhole(mountsFd_, false, &mountsText_);
    struct statfs fileSystem {};
    if (!read || ::fstatfs(mountsFd_, &fileSystem) != 0 || fileSystem.f_type != PROC_SUPER_MAGIC)
        CloseMountTable();
    return read;
}

void SnapshotReader::CloseMountTable() {
    if (mountsFd_ >= 0) ::close(mountsFd_);
    mountsFd_ = -1;
}

SnapshotReader::~SnapshotReader() {
    CloseMountTable();
    CloseProcFolder();
}

template <typename OnEntry>
bool SnapshotReader::ListDirectory(const std::string& path, OnEntry onEntry) {
    if (onRead_) onRead_(path, InputKind::kFolder);
    return folders_.List(path, [&onEntry](const FolderEntry& entry) { onEntry(entry.name); });
}

void SnapshotReader::Read(const Demand& demand, Snapshot* s) {
    const Sources need = demand.sources;
    s->sources = need;
    s->timeNs = clockNs_();
    kept_.NextRound();
    if (need & kStat) ReadStat(s);
    if (need & kMeminfo) ReadMeminfo(s);
    if (need & kOvercommit) ReadOvercommit(s);
    if (need & kSwaps) ReadSwaps(s);
    // Chosen processes first, so a thread total summed over the processes reuses what they read.
    if (need & (kProcStat | kProcStatus | kProcFd))
        ReadProcesses(demand, s);
    else
        s->processes.clear();
    s->threadCount = {};
    const bool threads = need & kProcessThreads;
    const bool kernelThreads = threads && KernelThreadCountFits();
    const bool summedThreads = threads && !kernelThreads;
    // The count alone can do without a listing, given /proc/stat and the task total read first.
    const bool countOnly = (need & kProcessList) && !summedThreads && (need & kStat);
    if ((need & kLoadavg) || kernelThreads || countOnly) ReadLoadavg(kernelThreads, s);
    if (countOnly)
        CountProcesses(s);
    else if ((need & kProcessList) || summedThreads)
        ReadProcessList(summedThreads, s);
    if (need & kUptime) ReadUptime(s);
    if (need & kUtmp) ReadUtmp(s);
    if (need & kMounts) ReadMounts(demand, s);
    if (need & kDiskstats) ReadDisks(s);
    if (need & kNetDev) ReadInterfaces(demand, s);
    if (need & kSensors) ReadSensors(demand, s);
    if (need & kPowerSupplies) ReadPowerSupplies(s);
    if (need & kPressure) ReadPressure(demand, s);
    if (need & (kSnmp | kSnmp6 | kNetstat | kSockstat)) ReadProtocols(need, s);
    if (need & kFileNr) ReadFileHandles(s);
    if (need & kOnlineCpus) ReadOnlineCpus(s);
    if (need & kGroups) ReadGroups(demand, s);
}

// The thread total is the kernel's own count of threads (the fourth field of /proc/loadavg) when
// /proc shows every process of the machine, which holds in the first PID namespace: one file instead
// of a /proc/PID/stat per process, about 1.8 ms less per collection with 200 processes. In any other
// namespace (a container) that count would take in the host's threads too, so the threads of the
// processes in view are summed instead. The kernel gives the first PID namespace a fixed inode number
// (since Linux 3.8); a namespace that cannot be told is treated as a container, which is never wrong,
// only slower. A process never changes its own PID namespace, so this is asked once.
bool SnapshotReader::KernelThreadCountFits() {
    if (!kernelThreadCountFits_) {
        constexpr std::string_view kFirstPidNamespace = "pid:[4026531836]";
        char link[64];
        const ssize_t n = ::readlink(Path("proc/self/ns/pid").c_str(), link, sizeof link);
        kernelThreadCountFits_ =
            n > 0 && std::string_view(link, static_cast<std::size_t>(n)) == kFirstPidNamespace;
    }
    return *kernelThreadCountFits_;
}

void SnapshotReader::ListProcesses(std::vector<std::string>* names) {
    names->clear();
    std::vector<int> pids;
    ListDirectory(Path("proc"), [&pids](const char* name) {
        if (IsNumericName(name)) pids.push_back(std::atoi(name));
    });
    // By process number, whatever order the folder lists them in.
    std::sort(pids.begin(), pids.end());
    for (const int pid : pids) {
        if (ReadProcessStat(pid, false, &scratch_)) names->push_back(scratch_.name);
    }
}

SnapshotReader::InterfaceState SnapshotReader::ReadInterfaceState(std::string_view interface) {
    constexpr std::uint64_t kUpFlag = 0x1, kLoopbackFlag = 0x8;  // IFF_UP, IFF_LOOPBACK
    path_.assign(root_);
    path_.append("sys/class/net/");
    path_.append(interface);
    path_.append("/flags");
    std::string_view text;
    if (ReadAbsoluteFile(path_, &small_)) text = small_;
    text = NextToken(&text);
    std::uint64_t flags = 0;
    if (text.starts_with("0x")) {
        const auto [end, error] = std::from_chars(text.data() + 2, text.data() + text.size(), flags, 16);
        if (error == std::errc() && end == text.data() + text.size())
            return {(flags & kLoopbackFlag) != 0, (flags & kUpFlag) == 0};
    }
    return {interface == "lo", false};
}

void SnapshotReader::ReadStat(Snapshot* s) {
    s->contextSwitches = {};
    s->processesCreated = {};
    s->runnable = {};
    Filler<CpuTimes> cpus(&s->cpus);
    CpuTimes total;
    bool haveTotal = false;
    if (!ReadFile("proc/stat", &content_)) return;
    std::string_view text = content_;
    while (!text.empty()) {
        std::string_view line = NextLine(&text);
        const std::string_view key = NextToken(&line);
        std::uint64_t value = 0;
        if (key.starts_with("cpu")) {
            CpuTimes times;
            std::uint64_t* fields[] = {&times.user,   &times.nice, &times.system,  &times.idle,
                                       &times.iowait, &times.irq,  &times.softirq, &times.steal};
            int parsed = 0;
            for (std::uint64_t* field : fields) {
                if (!NextU64(&line, field)) break;
                ++parsed;
            }
            if (parsed < 4) continue;  // user, nice, system and idle are in every kernel's format
            if (key == "cpu") {
                total = times, haveTotal = true;
                continue;
            }
            const std::string_view number = key.substr(3);
            std::uint64_t ignored = 0;
            if (!ToU64(number, &ignored)) continue;
            CpuTimes& cpu = cpus.Next();
            std::string name = std::move(cpu.name);
            cpu = times;
            cpu.name = std::move(name);
            cpu.name.assign(number);
        } else if (key == "ctxt" && NextU64(&line, &value)) {
            s->contextSwitches.Set(value);
        } else if (key == "processes" && NextU64(&line, &value)) {
            s->processesCreated.Set(value);
        } else if (key == "procs_running" && NextU64(&line, &value)) {
            s->runnable.Set(value);
        }
    }
    if (haveTotal) {
        CpuTimes& cpu = cpus.Next();
        std::string name = std::move(cpu.name);
        cpu = total;
        cpu.name = std::move(name);
        cpu.name.assign(kTotalInstance);
    }
}

void SnapshotReader::ReadMeminfo(Snapshot* s) {
    s->memory = {};
    if (!ReadFile("proc/meminfo", &content_)) return;
    const struct {
        std::string_view key;
        Field Meminfo::*field;
    } keys[] = {{"MemTotal:", &Meminfo::memTotal},
                {"MemFree:", &Meminfo::memFree},
                {"MemAvailable:", &Meminfo::memAvailable},
                {"Buffers:", &Meminfo::buffers},
                {"Cached:", &Meminfo::cached},
                {"SwapTotal:", &Meminfo::swapTotal},
                {"CommitLimit:", &Meminfo::commitLimit},
                {"Committed_AS:", &Meminfo::committed}};
    std::string_view text = content_;
    while (!text.empty()) {
        std::string_view line = NextLine(&text);
        const std::string_view key = NextToken(&line);
        for (const auto& entry : keys) {
            std::uint64_t value = 0;
            if (key == entry.key && NextU64(&line, &value)) (s->memory.*entry.field).Set(value);
        }
    }
}

void SnapshotReader::ReadOvercommit(Snapshot* s) {
    s->memory.overcommitMode = {};
    std::uint64_t mode = 0;
    std::string_view text;
    if (ReadFile("proc/sys/vm/overcommit_memory", &small_)) text = small_;
    if (NextU64(&text, &mode)) s->memory.overcommitMode.Set(mode);
}

void SnapshotReader::ReadSwaps(Snapshot* s) {
    Filler<SwapArea> swaps(&s->swaps);
    if (!ReadFile("proc/swaps", &content_)) return;
    std::string_view text = content_;
    NextLine(&text);  // the column titles
    while (!text.empty()) {
        std::string_view line = NextLine(&text);
        const std::string_view file = NextToken(&line);
        NextToken(&line);  // type
        std::uint64_t size = 0, used = 0;
        if (file.empty() || !NextU64(&line, &size) || !NextU64(&line, &used)) continue;
        SwapArea& area = swaps.Next();
        AssignUnescaped(file, &area.name);
        MakeInstanceName(&area.name);
        area.sizeKb = size;
        area.usedKb = used;
    }
}

bool SnapshotReader::ReadProcessStat(int pid, bool keep, ProcessSample* sample) {
    const std::string& path = ProcessPath(pid, "/stat");
    if (!(keep ? ReadKeptFile(path, &small_) : ReadAbsoluteFile(path, &small_))) return false;
    const std::string_view text = small_;
    // The command name may hold spaces and parentheses: it ends at the last ')'.
    const auto open = text.find('(');
    const auto close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return false;
    std::string_view rest = text.substr(close + 1);
    // Fields 3 (the state, not a number) to 20 (threads); some, as the terminal group, can be -1.
    std::int64_t fields[18] = {};
    NextToken(&rest);
    for (int i = 1; i < 18; ++i) {
        if (!ToI64(NextToken(&rest), &fields[i])) return false;
    }
    if (fields[11] < 0 || fields[12] < 0 || fields[17] < 0) return false;
    sample->name.assign(text.substr(open + 1, close - open - 1));
    MakeInstanceName(&sample->name);
    sample->name += '#';
    AppendNumber(&sample->name, pid);
    sample->cpuNs = static_cast<std::uint64_t>(fields[11] + fields[12]) * nsPerTick_;  // utime, stime
    sample->threads = static_cast<std::uint64_t>(fields[17]);
    sample->statRead = true;
    return true;
}

void SnapshotReader::ReadProcesses(const Demand& demand, Snapshot* s) {
    Filler<ProcessSample> processes(&s->processes);
    for (const ProcessDemand& wanted : demand.processes) {
        ProcessSample& sample = processes.Next();
        sample.pid = wanted.pid;
        // The command name tells a process from a later one that got the same number.
        if (!ReadProcessStat(wanted.pid, true, &sample)) continue;
        if (wanted.sources & kProcStatus) {
            if (ReadKeptFile(ProcessPath(wanted.pid, "/status"), &small_)) {
                std::string_view text = small_;
                while (!text.empty()) {
                    std::string_view line = NextLine(&text);
                    if (NextToken(&line) == "VmRSS:" && NextU64(&line, &sample.residentKb)) {
                        sample.statusRead = true;
                    }
                }
            }
        }
        if (wanted.sources & kProcFd) {
            std::uint64_t count = 0;
            if (ListDirectory(ProcessPath(wanted.pid, "/fd"), [&count](const char*) { ++count; })) {
                sample.openFiles = count;
                sample.fdRead = true;
            }
        }
    }
}

void SnapshotReader::ReadProcessList(bool countThreads, Snapshot* s) {
    s->processCount = {};
    std::uint64_t processCount = 0, threadCount = 0;
    const bool listed = ListDirectory(Path("proc"), [&](const char* name) {
        if (!IsNumericName(name)) return;
        ++processCount;
        if (!countThreads) return;
        const int pid = std::atoi(name);
        for (const ProcessSample& known : s->processes) {
            if (known.pid == pid && known.statRead) {
                threadCount += known.threads;
                return;
            }
        }
        // A process that ended since the listing simply has no threads left to count.
        if (ReadProcessStat(pid, false, &scratch_)) threadCount += scratch_.threads;
    });
    if (!listed) return;
    s->processCount.Set(processCount);
    if (countThreads) s->threadCount.Set(threadCount);
}

// A task can only appear by being created, which moves the kernel's count of created tasks, and only
// vanish by ending, which lowers the task total (a creation would raise it again, but moves the first
// count). Both as at the last count: the processes are the ones counted then, and so is their
// number. The counts are read before counting, so a task that comes or goes meanwhile shows as a
// change at the next collection.
void SnapshotReader::CountProcesses(Snapshot* s) {
    const bool known = s->processesCreated.present && s->taskTotal.present;
    if (known && lastListing_ && lastListing_->created == s->processesCreated.value &&
        lastListing_->tasks == s->taskTotal.value) {
        s->processCount.Set(lastListing_->count);
        return;
    }
    lastListing_.reset();
    s->processCount = {};
    std::uint64_t processes = 0;
    if (CountProcessesFromLinks(&processes) || ListProcFolder(&processes)) {
        s->processCount.Set(processes);
    } else {
        ReadProcessList(false, s);
    }
    if (known && s->processCount.present)
        lastListing_ = ProcessListing{s->processCount.value, s->processesCreated.value, s->taskTotal.value};
}

// The link count of the /proc of the first PID namespace is the kernel's count of processes plus what
// its other folders add ("." and ".." included). A listing during which that count held, and that
// found it equal to its processes plus its folders, has learnt what the folders add; from then on an
// fstat counts the processes, which spares a listing that costs about a microsecond per process. A
// module can add or remove a folder of /proc, so each count also reads the entries before the
// processes, into a buffer that holds exactly the ones seen at the listing: any entry more or less
// makes them differ, and /proc is listed again. A /proc that hides processes (hidepid) fails the
// check at every listing and is simply listed every time.
bool SnapshotReader::CountProcessesFromLinks(std::uint64_t* processes) {
    if (!procFolders_) return false;
    struct stat info {};
    const std::string& entries = procFolders_->entries;
    const bool same = ::fstat(procFd_, &info) == 0 && ::lseek(procFd_, 0, SEEK_SET) == 0 &&
                      ::getdents64(procFd_, procListing_.get(), entries.size()) ==
                          static_cast<ssize_t>(entries.size()) &&
                      std::memcmp(procListing_.get(), entries.data(), entries.size()) == 0 &&
                      info.st_nlink >= procFolders_->links;
    if (!same) {
        procFolders_.reset();
        return false;
    }
    *processes = info.st_nlink - procFolders_->links;
    return true;
}

// Lists the /proc of the first PID namespace through a descriptor kept open, and learns from the
// listing what its folders add to its link count. False where the kernel's count would not fit or
// /proc is not the kernel's (a test's root): the caller lists the folder as any other.
bool SnapshotReader::ListProcFolder(std::uint64_t* processes) {
    if (!procFolderOpened_) {
        procFolderOpened_ = true;
        if (KernelThreadCountFits()) {
            procFd_ = ::open(Path("proc").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            struct statfs fileSystem {};
            if (procFd_ >= 0 && (::fstatfs(procFd_, &fileSystem) != 0 || fileSystem.f_type != PROC_SUPER_MAGIC))
                CloseProcFolder();
        }
    }
    if (procFd_ < 0) return false;
    if (onRead_) onRead_(Path("proc"), InputKind::kFolder);
    struct stat before {}, after {};
    if (::fstat(procFd_, &before) != 0 || ::lseek(procFd_, 0, SEEK_SET) != 0) {
        CloseProcFolder();
        return false;
    }
    if (!procListing_) procListing_ = std::make_unique_for_overwrite<char[]>(kProcListingBytes);
    std::string entries;
    std::uint64_t count = 0, folders = 0;
    bool beforeProcesses = true;
    for (;;) {
        const ssize_t n = ::getdents64(procFd_, procListing_.get(), kProcListingBytes);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            CloseProcFolder();
            return false;
        }
        if (n == 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(procListing_.get() + at);
            if (IsNumericName(entry->d_name)) {
                ++count;
                beforeProcesses = false;
            } else if (beforeProcesses && std::strcmp(entry->d_name, "self") == 0) {
                beforeProcesses = false;
            } else if (beforeProcesses) {
                entries.append(procListing_.get() + at, entry->d_reclen);
                if (entry->d_type == DT_DIR) ++folders;
            }
            at += entry->d_reclen;
        }
    }
    *processes = count;
    if (::fstat(procFd_, &after) == 0 && after.st_nlink == before.st_nlink && !beforeProcesses &&
        !entries.empty() && entries.size() <= kProcListingBytes && before.st_nlink == count + folders) {
        procFolders_ = ProcFolders{folders, std::move(entries)};
    } else {
        procFolders_.reset();
    }
    return true;
}

void SnapshotReader::CloseProcFolder() {
    if (procFd_ >= 0) ::close(procFd_);
    procFd_ = -1;
    procFolders_.reset();
}

// "1.50 0.75 0.25 3/400 9999": three load averages, then runnable/existing scheduling entities.
void SnapshotReader::ReadLoadavg(bool countThreads, Snapshot* s) {
    s->loadRead = false;
    s->taskTotal = {};
    if (!ReadFile("proc/loadavg", &small_)) return;
    std::string_view text = small_;
    bool loadRead = true;
    for (double& load : s->load) loadRead = ToReal(NextToken(&text), &load) && loadRead;
    s->loadRead = loadRead;
    const std::string_view entities = NextToken(&text);
    const auto slash = entities.find('/');
    std::uint64_t tasks = 0;
    if (slash != std::string_view::npos && ToU64(entities.substr(slash + 1), &tasks) && tasks > 0)
        s->taskTotal.Set(tasks);
    if (countThreads && s->taskTotal.present) s->threadCount.Set(tasks);
}

void SnapshotReader::ReadUptime(Snapshot* s) {
    s->uptimeRead = false;
    if (!ReadFile("proc/uptime", &small_)) return;
    std::string_view text = small_;
    s->uptimeRead = ToReal(NextToken(&text), &s->uptimeSeconds);
}

void SnapshotReader::ReadUtmp(Snapshot* s) {
    s->sessions = {};
    if (!ReadAbsoluteFile(utmpPath_, &content_)) {
        // A system that keeps no login records has no sessions to count.
        if (errno == ENOENT) s->sessions.Set(0);
        return;
    }
    std::uint64_t sessions = 0;
    for (std::size_t at = 0; at + sizeof(utmp) <= content_.size(); at += sizeof(utmp)) {
        decltype(utmp::ut_type) type = 0;
        std::memcpy(&type, content_.data() + at + offsetof(utmp, ut_type), sizeof type);
        if (type == USER_PROCESS) ++sessions;
    }
    s->sessions.Set(sessions);
}

void SnapshotReader::ReadMounts(const Demand& demand, Snapshot* s) {
    Filler<Mount> mounts(&s->mounts);
    if (!ReadMountTable()) return;
    std::string_view text = mountsText_;
    while (!text.empty()) {
        std::string_view line = NextLine(&text);
        NextToken(&line);  // mount id
        NextToken(&line);  // parent id
        const std::string_view device = NextToken(&line);
        NextToken(&line);  // root within the file system
        const std::string_view mountPoint = NextToken(&line);
        std::string_view field;
        do {
            field = NextToken(&line);
        } while (!field.empty() && field != "-");
        NextToken(&line);  // file-system type
        const std::string_view source = NextToken(&line);
        if (mountPoint.empty() || !source.starts_with("/dev/") || IsRamOrLoop(source.substr(5))) continue;
        Mount& mount = mounts.Next();
        AssignUnescaped(mountPoint, &mount.mountPoint);
        mount.device.assign(device);
        // A later line mounted over the same point hides the earlier one.
        for (std::size_t i = 0; i + 1 < mounts.size(); ++i) {
            if (mounts[i].mountPoint == mount.mountPoint) {
                std::swap(mounts[i].device, mount.device);
                mounts.DropLast();
                break;
            }
        }
    }
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        Mount& mount = mounts[i];
        mount.name.assign(mount.mountPoint);
        MakeInstanceName(&mount.name);
        mount.spaceRead = false;
        if ((demand.sources & kSpace) &&
            (demand.allMountSpaces || ContainsName(demand.spaceMounts, mount.name))) {
            if (onRead_) onRead_(mount.mountPoint, InputKind::kFileSystem);
            mount.spaceRead = space_(mount.mountPoint, &mount.space) && mount.space.totalBlocks > 0;
        }
    }
}

// The device names of /proc/diskstats, in its order, one after the other.
template <typename OnName>
void ForEachDiskName(std::string_view text, OnName onName) {
    while (!text.empty()) {
        std::string_view line = NextLine(&text);
        NextToken(&line);  // major
        NextToken(&line);  // minor
        onName(NextToken(&line));
    }
}

void SnapshotReader::ReadDisks(Snapshot* s) {
    Filler<Disk> disks(&s->disks);
    if (!ReadFile("proc/diskstats", &content_)) return;
    // Which devices are whole disks changes only with the devices themselves, so /sys/block is
    // listed again only when /proc/diskstats names other devices than at the last listing.
    std::size_t names = 0;
    bool sameDevices = blockDevicesListed_;
    ForEachDiskName(content_, [&](std::string_view name) {
        if (sameDevices) sameDevices = names < listedDiskNames_.size() && listedDiskNames_[names] == name;
        ++names;
    });
    if (!sameDevices || names != listedDiskNames_.size()) {
        blockDeviceCount_ = 0;
        // A physical disk is a whole device that hardware backs: its sysfs folder links to the device.
        // Partitions are not in /sys/block; loop, RAM, zram, device-mapper and md devices have no
        // link, and their I/O already shows on the disks below them.
        std::string hardware;
        blockDevicesListed_ = ListDirectory(Path("sys/block"), [this, &hardware](const char* name) {
            hardware.assign(path_);
            hardware += '/';
            hardware += name;
            hardware += "/device";
            if (::access(hardware.c_str(), F_OK) != 0) return;
            if (blockDeviceCount_ == blockDevices_.size()) blockDevices_.emplace_back();
            blockDevices_[blockDeviceCount_++].assign(name);
        });
        if (!blockDevicesListed_) return;
        listedDiskNames_.resize(names);
        std::size_t i = 0;
        ForEachDiskName(content_, [&](std::string_view name) { listedDiskNames_[i++].assign(name); });
    }
    const auto isWholeDevice = [this](std::string_view name) {
        for (std::size_t i = 0; i < blockDeviceCount_; ++i) {
            const std::string& device = blockDevices_[i];
            // /sys/block writes a '/' of a device name as '!'.
            if (device.size() == name.size() &&
                std::equal(name.begin(), name.end(), device.begin(),
                           [](char a, char b) { return a == b || (a == '/' && b == '!'); })) {
                return true;
            }
        }
        return false;
    };
    std::string_view text = content_;
    while (!text.empty()) {
        std::string_view line = NextLine(&text);
        std::uint64_t major = 0, minor = 0;
        const bool numbered = NextU64(&line, &major) && NextU64(&line, &minor);
        const std::string_view name = NextToken(&line);
        std::uint64_t f[10] = {};
        bool complete = numbered && !name.empty();
        for (std::uint64_t& value : f) complete = complete && NextU64(&line, &value);
        if (!complete || !isWholeDevice(name)) continue;
        Disk& disk = disks.Next();
        disk.name.assign(name);
        MakeInstanceName(&disk.name);
        disk.device = major << 32 | (minor & 0xFFFFFFFFu);
        disk.reads = f[0];
        disk.sectorsRead = f[2];
        disk.writes = f[4];
        disk.sectorsWritten = f[6];
        disk.inProgress = f[8];
        disk.ioMs = f[9];
    }
}

void SnapshotReader::ReadInterfaces(const Demand& demand, Snapshot* s) {
    Filler<Interface> interfaces(&s->interfaces);
    if (!ReadFile("proc/net/dev", &content_)) return;
    std::string_view text = content_;
    NextLine(&text);  // two lines of column titles
    NextLine(&text);
    while (!text.empty()) {
        std::string_view line = NextLine(&text);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view name = line.substr(0, colon);
        while (!name.empty() && IsSpace(name.front())) name.remove_prefix(1);
        line.remove_prefix(colon + 1);
        std::uint64_t f[11] = {};
        bool complete = !name.empty();
        for (std::uint64_t& value : f) complete = complete && NextU64(&line, &value);
        if (!complete) continue;
        Interface& interface = interfaces.Next();
        interface.name.assign(name);
        MakeInstanceName(&interface.name);
        interface.rxBytes = f[0];
        interface.rxPackets = f[1];
        interface.rxErrors = f[2];
        interface.txBytes = f[8];
        interface.txPackets = f[9];
        interface.txErrors = f[10];
        if ((demand.sources & kNetIndex) && ContainsName(demand.indexInterfaces, interface.name)) {
            path_.assign(root_);
            path_.append("sys/class/net/");
            path_.append(name);
            path_.append("/ifindex");
            std::string_view index;
            std::uint64_t value = 0;
            if (ReadAbsoluteFile(path_, &small_)) index = small_;
            if (NextU64(&index, &value)) interface.index.Set(value);
        }
        if ((demand.sources & kNetSpeed) && ContainsName(demand.speedInterfaces, interface.name)) {
            path_.assign(root_);
            path_.append("sys/class/net/");
            path_.append(name);
            path_.append("/speed");
            // Reading the speed of a link that is down, or of a wireless one, fails with EINVAL.
            std::string_view speed;
            if (ReadAbsoluteFile(path_, &small_)) speed = small_;
            interface.speedRead = ToI64(NextToken(&speed), &interface.speedMbps);
        }
    }
}

}  // namespace vantrel::perf::procfs

namespace vantrel::perf::procfs {

namespace {

// The number in a name after a fixed beginning ("hwmon3" after "hwmon"), or -1.
long long NumberAfter(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix)) return -1;
    std::uint64_t number = 0;
    return ToU64(name.substr(prefix.size()), &number) ? static_cast<long long>(number) : -1;
}

void SortByNumberAfter(std::vector<std::string>::iterator first, std::vector<std::string>::iterator last,
                       std::string_view prefix) {
    std::sort(first, last, [prefix](const std::string& a, const std::string& b) {
        return NumberAfter(a, prefix) < NumberAfter(b, prefix);
    });
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    return text;
}

// The sensor files of the hwmon sysfs interface: what each "<kind><n>_input" counts.
struct SensorType {
    std::string_view prefix;
    SensorKind kind;
    double unit;
};
constexpr SensorType kSensorTypes[] = {{"temp", SensorKind::kTemperature, 0.001},  // millidegrees
                                       {"fan", SensorKind::kFan, 1},               // RPM
                                       {"in", SensorKind::kVoltage, 0.001},        // millivolts
                                       {"power", SensorKind::kPower, 1e-6}};       // microwatts

// "temp2_input" gives the type and "temp2"; false for any other file.
bool SensorInput(std::string_view file, const SensorType** type, std::string_view* sensor) {
    if (!file.ends_with("_input")) return false;
    const std::string_view base = file.substr(0, file.size() - 6);
    for (const SensorType& candidate : kSensorTypes) {
        if (NumberAfter(base, candidate.prefix) >= 0) {
            *type = &candidate;
            *sensor = base;
            return true;
        }
    }
    return false;
}

// "some avg10=0.31 avg60=0.31 avg300=0.56 total=6217347": one line of a pressure file.
void ParsePressureLine(std::string_view line, PressureLine* out) {
    *out = {};
    for (std::string_view field = NextToken(&line); !field.empty(); field = NextToken(&line)) {
        const auto equals = field.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = field.substr(0, equals), value = field.substr(equals + 1);
        double share = 0;
        std::uint64_t total = 0;
        if (key == "total" && ToU64(value, &total)) out->totalUs.Set(total);
        for (int i = 0; i < 3; ++i) {
            if (key == std::array<std::string_view, 3>{"avg10", "avg60", "avg300"}[i] &&
                ToReal(value, &share))
                out->average[i].Set(share);
        }
    }
}

// The tables of /proc/net/snmp and /proc/net/netstat: a line of names, then a line of values, both
// led by the group ("Tcp:"). Some values (Tcp MaxConn) are -1.
template <typename OnValue>
void ForEachTableValue(std::string_view text, OnValue onValue) {
    while (!text.empty()) {
        std::string_view names = NextLine(&text);
        std::string_view values = NextLine(&text);
        const std::string_view group = NextToken(&names);
        if (group.empty() || NextToken(&values) != group) continue;
        for (std::string_view name = NextToken(&names); !name.empty(); name = NextToken(&names)) {
            std::int64_t value = 0;
            if (ToI64(NextToken(&values), &value) && value >= 0)
                onValue(group, name, static_cast<std::uint64_t>(value));
        }
    }
}

// Adds to a field only when it has a value already: the IPv6 tables add to what the IPv4 ones said.
void AddTo(Field* field, std::uint64_t value) {
    if (field->present) field->value += value;
}

// "sockets: used 16" or "TCP: inuse 1 orphan 0 tw 3 ...": the value after a word of a line.
bool ValueAfter(std::string_view line, std::string_view word, std::uint64_t* value) {
    NextToken(&line);
    for (std::string_view token = NextToken(&line); !token.empty(); token = NextToken(&line)) {
        if (token == word) return NextU64(&line, value);
    }
    return false;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// systemd writes some characters of a unit's name in its group's folder as "\xNN" ("-" as "\x2d":
// "system-serial\x2dgetty.slice"). The instance shows the character itself, and any other backslash
// as "?", so that it never reads as a step of the path.
void GroupStepName(std::string_view folder, std::string* name) {
    name->clear();
    for (std::size_t i = 0; i < folder.size(); ++i) {
        if (folder[i] == '\\' && i + 3 < folder.size() && folder[i + 1] == 'x') {
            const int high = HexDigit(folder[i + 2]), low = HexDigit(folder[i + 3]);
            const int c = high * 16 + low;
            if (high >= 0 && low >= 0 && c > 0x20 && c < 0x7F && c != '/' && c != '\\') {
                name->push_back(static_cast<char>(c));
                i += 3;
                continue;
            }
        }
        name->push_back(folder[i] == '\\' ? '?' : folder[i]);
    }
    MakeInstanceName(name);
}

bool SnapshotReader::ReadInteger(const std::string& path, std::int64_t* value) {
    if (!ReadAbsoluteFile(path, &small_)) return false;
    return ToI64(Trimmed(small_), value);
}

// Lists a folder into names_, reusing its strings; the count of names, 0 also when it cannot be listed.
std::size_t SnapshotReader::ListNames(const std::string& path, std::vector<std::string>* names) {
    std::size_t count = 0;
    ListDirectory(path, [&](const char* name) {
        if (count == names->size()) names->emplace_back();
        (*names)[count++].assign(name);
    });
    return count;
}

void SnapshotReader::ReadSensors(const Demand& demand, Snapshot* s) {
    // What the class folders list now, to tell whether the chips changed since they were listed.
    const std::size_t chips = ListNames(Path("sys/class/hwmon"), &names_);
    listingScratch_.clear();
    for (std::size_t i = 0; i < chips; ++i) listingScratch_.append(names_[i]).push_back('/');
    if (!sensorsListed_ || listingScratch_ != sensorListing_) {
        sensorFiles_.clear();
        ListHwmonSensors(chips);
        const bool anyTemperature = std::any_of(sensorFiles_.begin(), sensorFiles_.end(), [](const auto& f) {
            return f.kind == SensorKind::kTemperature;
        });
        // Thermal zones stand in only where no chip measures a temperature (a zone is mostly also a chip).
        if (!anyTemperature) {
            const std::size_t zones = ListNames(Path("sys/class/thermal"), &names_);
            ListThermalZones(zones);
            // A zone that appears later is picked up when the chips change; zones rarely do alone.
        }
        sensorListing_.swap(listingScratch_);
        sensorsListed_ = true;
    }
    Filler<Sensor> sensors(&s->sensors);
    for (const SensorFiles& files : sensorFiles_) {
        Sensor& sensor = sensors.Next();
        sensor.name.assign(files.name);
        sensor.kind = files.kind;
        if (!ContainsName(demand.sensors, files.name)) continue;
        std::int64_t raw = 0;
        // Drivers answer a sensor that is switched off or faulty with an error (EIO, ENODATA).
        if (ReadInteger(files.input, &raw)) sensor.input.Set(static_cast<double>(raw) * files.unit);
        if (!(demand.sources & kSensorLimits)) continue;
        if (!files.critical.empty() && ReadInteger(files.critical, &raw))
            sensor.critical.Set(static_cast<double>(raw) * files.unit);
        if (!files.maximum.empty() && ReadInteger(files.maximum, &raw))
            sensor.maximum.Set(static_cast<double>(raw) * files.unit);
    }
}

// Each chip's "<kind><n>_input" files, named "chip/label" after the chip's name and the sensor's
// label (or "temp1" without one). Chips that share a name (two NVMe disks) are told apart by their
// hwmon number: "nvme#0", "nvme#2".
void SnapshotReader::ListHwmonSensors(std::size_t chips) {
    std::vector<std::string> folders(names_.begin(), names_.begin() + static_cast<std::ptrdiff_t>(chips));
    std::erase_if(folders, [](const std::string& f) { return NumberAfter(f, "hwmon") < 0; });
    SortByNumberAfter(folders.begin(), folders.end(), "hwmon");
    const std::string base = root_ + "sys/class/hwmon/";
    std::vector<std::string> chipNames;
    for (const std::string& folder : folders) {
        std::string_view name;
        if (ReadAbsoluteFile(base + folder + "/name", &small_)) name = Trimmed(small_);
        chipNames.emplace_back(name.empty() ? std::string_view(folder) : name);
    }
    for (std::size_t c = 0; c < folders.size(); ++c) {
        std::string chip = chipNames[c];
        if (std::count(chipNames.begin(), chipNames.end(), chip) > 1) {
            chip += '#';
            AppendNumber(&chip, NumberAfter(folders[c], "hwmon"));
        }
        const std::string folder = base + folders[c] + "/";
        std::vector<std::string> files;
        files.resize(ListNames(folder.substr(0, folder.size() - 1), &files));
        struct Found {
            const SensorType* type;
            std::string sensor;
        };
        std::vector<Found> found;
        for (const std::string& file : files) {
            const SensorType* type = nullptr;
            std::string_view sensor;
            if (SensorInput(file, &type, &sensor)) found.push_back({type, std::string(sensor)});
        }
        std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
            if (a.type != b.type) return a.type < b.type;
            return NumberAfter(a.sensor, a.type->prefix) < NumberAfter(b.sensor, b.type->prefix);
        });
        const auto has = [&files](const std::string& file) { return ContainsName(files, file); };
        for (const Found& f : found) {
            std::string_view label;
            if (has(f.sensor + "_label") && ReadAbsoluteFile(folder + f.sensor + "_label", &small_))
                label = Trimmed(small_);
            SensorFiles entry;
            entry.name = chip + "/" + std::string(label.empty() ? std::string_view(f.sensor) : label);
            MakeInstanceName(&entry.name);
            entry.kind = f.type->kind;
            entry.unit = f.type->unit;
            entry.input = folder + f.sensor + "_input";
            if (f.type->kind == SensorKind::kTemperature) {
                if (has(f.sensor + "_crit")) entry.critical = folder + f.sensor + "_crit";
                if (has(f.sensor + "_max")) entry.maximum = folder + f.sensor + "_max";
            }
            sensorFiles_.push_back(std::move(entry));
        }
    }
}

// Thermal zones as "type/thermal_zone<n>", with the trip points the firmware marks critical and hot
// as the critical and maximum temperatures.
void SnapshotReader::ListThermalZones(std::size_t zones) {
    std::vector<std::string> folders(names_.begin(), names_.begin() + static_cast<std::ptrdiff_t>(zones));
    std::erase_if(folders, [](const std::string& f) { return NumberAfter(f, "thermal_zone") < 0; });
    SortByNumberAfter(folders.begin(), folders.end(), "thermal_zone");
    for (const std::string& zone : folders) {
        const std::string folder = root_ + "sys/class/thermal/" + zone + "/";
        std::string_view type;
        if (ReadAbsoluteFile(folder + "type", &small_)) type = Trimmed(small_);
        SensorFiles entry;
        entry.name = std::string(type.empty() ? std::string_view("thermal") : type) + "/" + zone;
        MakeInstanceName(&entry.name);
        entry.kind = SensorKind::kTemperature;
        entry.unit = 0.001;
        entry.input = folder + "temp";
        std::vector<std::string> files;
        files.resize(ListNames(folder.substr(0, folder.size() - 1), &files));
        for (const std::string& file : files) {
            const std::string_view name = file;
            if (!name.starts_with("trip_point_") || !name.ends_with("_type")) continue;
            const std::string trip = folder + std::string(name.substr(0, name.size() - 5));
            if (!ReadAbsoluteFile(folder + file, &small_)) continue;
            const std::string_view kind = Trimmed(small_);
            if (kind == "critical") entry.critical = trip + "_temp";
            if (kind == "hot") entry.maximum = trip + "_temp";
        }
        sensorFiles_.push_back(std::move(entry));
    }
}

// Each supply's uevent holds all its properties ("POWER_SUPPLY_CAPACITY=87"): one read per supply.
void SnapshotReader::ReadPowerSupplies(Snapshot* s) {
    Filler<PowerSupply> supplies(&s->supplies);
    const std::size_t count = ListNames(Path("sys/class/power_supply"), &names_);
    std::sort(names_.begin(), names_.begin() + static_cast<std::ptrdiff_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        PowerSupply& supply = supplies.Next();
        supply.name.assign(names_[i]);
        path_.assign(root_);
        path_.append("sys/class/power_supply/");
        path_.append(names_[i]);
        path_.append("/uevent");
        MakeInstanceName(&supply.name);
        if (!ReadAbsoluteFile(path_, &content_)) continue;
        supply.read = true;
        const struct {
            std::string_view key;
            Field PowerSupply::*field;
        } keys[] = {{"ONLINE", &PowerSupply::online},
                    {"CAPACITY", &PowerSupply::capacity},
                    {"ENERGY_NOW", &PowerSupply::energyNow},
                    {"ENERGY_FULL", &PowerSupply::energyFull},
                    {"CHARGE_NOW", &PowerSupply::chargeNow},
                    {"CHARGE_FULL", &PowerSupply::chargeFull},
                    {"TIME_TO_EMPTY_NOW", &PowerSupply::timeToEmpty},
                    {"TIME_TO_FULL_NOW", &PowerSupply::timeToFull},
                    {"POWER_NOW", &PowerSupply::powerNow},
                    {"CURRENT_NOW", &PowerSupply::currentNow},
                    {"VOLTAGE_NOW", &PowerSupply::voltageNow}};
        std::string_view text = content_;
        while (!text.empty()) {
            std::string_view line = Trimmed(NextLine(&text));
            if (!line.starts_with("POWER_SUPPLY_")) continue;
            line.remove_prefix(13);
            const auto equals = line.find('=');
            if (equals == std::string_view::npos) continue;
            const std::string_view key = line.substr(0, equals), value = line.substr(equals + 1);
            if (key == "TYPE") supply.battery = value == "Battery";
            if (key == "STATUS") {
                supply.state = value == "Charging"       ? ChargeState::kCharging
                               : value == "Discharging"  ? ChargeState::kDischarging
                               : value == "Full"         ? ChargeState::kFull
                               : value == "Not charging" ? ChargeState::kNotCharging
                                                         : ChargeState::kUnknown;
            }
            std::int64_t number = 0;
            if (!ToI64(value, &number)) continue;
            for (const auto& entry : keys) {
                if (key == entry.key)
                    (supply.*entry.field).Set(static_cast<std::uint64_t>(number < 0 ? -number : number));
            }
        }
    }
}

bool SnapshotReader::ReadPressureFile(const std::string& path, bool keep, PressureLine* some,
                                      PressureLine* full) {
    *some = {};
    *full = {};
    if (!(keep ? ReadKeptFile(path, &small_) : ReadAbsoluteFile(path, &small_))) return false;
    std::string_view text = small_;
    while (!text.empty()) {
        std::string_view line = NextLine(&text);
        const std::string_view kind = NextToken(&line);
        if (kind == "some") ParsePressureLine(line, some);
        if (kind == "full") ParsePressureLine(line, full);
    }
    return true;
}

// A kernel without pressure stall information has no such files; one booted with psi=0 has them but
// refuses to read them (EOPNOTSUPP). Either way the resource has no instance.
void SnapshotReader::ReadPressure(const Demand& demand, Snapshot* s) {
    Filler<Pressure> pressure(&s->pressure);
    for (const std::string_view resource : {"cpu", "io", "memory"}) {
        if (!demand.pressure.empty() && !ContainsName(demand.pressure, resource)) continue;
        Pressure& p = pressure.Next();
        path_.assign(root_);
        path_.append("proc/pressure/");
        path_.append(resource);
        if (!ReadPressureFile(path_, true, &p.some, &p.full)) {
            pressure.DropLast();
            continue;
        }
        p.name.assign(resource);
    }
}

bool SnapshotReader::HasPressure() {
    Snapshot probe;
    ReadPressure(Demand{}, &probe);
    return !probe.pressure.empty();
}

void SnapshotReader::ReadProtocols(Sources need, Snapshot* s) {
    Protocols& p = s->protocols;
    p = {};
    if ((need & kSnmp) && ReadFile("proc/net/snmp", &content_)) {
        ForEachTableValue(content_, [&p](std::string_view group, std::string_view name, std::uint64_t value) {
            const struct {
                std::string_view group, name;
                Field Protocols::*field;
            } keys[] = {{"Tcp:", "CurrEstab", &Protocols::tcpEstablished},
                        {"Tcp:", "ActiveOpens", &Protocols::tcpActiveOpens},
                        {"Tcp:", "PassiveOpens", &Protocols::tcpPassiveOpens},
                        {"Tcp:", "OutSegs", &Protocols::tcpOutSegments},
                        {"Tcp:", "RetransSegs", &Protocols::tcpRetransmitted},
                        {"Tcp:", "OutRsts", &Protocols::tcpOutResets},
                        {"Tcp:", "EstabResets", &Protocols::tcpEstablishedResets},
                        {"Udp:", "InDatagrams", &Protocols::udpIn},
                        {"Udp:", "OutDatagrams", &Protocols::udpOut},
                        {"Udp:", "InErrors", &Protocols::udpInErrors}};
            for (const auto& key : keys) {
                if (group == key.group && name == key.name) (p.*key.field).Set(value);
            }
        });
    }
    // IPv6 keeps its own UDP table, one "name value" a line; TCP's table above counts both already.
    if ((need & kSnmp6) && ReadFile("proc/net/snmp6", &content_)) {
        std::string_view text = content_;
        while (!text.empty()) {
            std::string_view line = NextLine(&text);
            const std::string_view name = NextToken(&line);
            std::uint64_t value = 0;
            if (!NextU64(&line, &value)) continue;
            if (name == "Udp6InDatagrams") AddTo(&p.udpIn, value);
            if (name == "Udp6OutDatagrams") AddTo(&p.udpOut, value);
            if (name == "Udp6InErrors") AddTo(&p.udpInErrors, value);
        }
    }
    if ((need & kNetstat) && ReadFile("proc/net/netstat", &content_)) {
        ForEachTableValue(content_, [&p](std::string_view group, std::string_view name, std::uint64_t value) {
            if (group == "TcpExt:" && name == "ListenOverflows") p.tcpListenOverflows.Set(value);
        });
    }
    if (!(need & kSockstat)) return;
    if (ReadFile("proc/net/sockstat", &content_)) {
        std::string_view text = content_;
        while (!text.empty()) {
            const std::string_view line = NextLine(&text);
            std::uint64_t value = 0;
            if (line.starts_with("sockets:") && ValueAfter(line, "used", &value)) p.sockets.Set(value);
            if (line.starts_with("TCP:")) {
                if (ValueAfter(line, "inuse", &value)) p.tcpInUse.Set(value);
                if (ValueAfter(line, "orphan", &value)) p.tcpOrphans.Set(value);
                if (ValueAfter(line, "tw", &value)) p.tcpTimeWait.Set(value);
            }
            if (line.starts_with("UDP:") && ValueAfter(line, "inuse", &value)) p.udpInUse.Set(value);
        }
    }
    // Without IPv6 there is no sockstat6, and no IPv6 socket to add.
    if (ReadFile("proc/net/sockstat6", &content_)) {
        std::string_view text = content_;
        while (!text.empty()) {
            const std::string_view line = NextLine(&text);
            std::uint64_t value = 0;
            if (line.starts_with("TCP6:") && ValueAfter(line, "inuse", &value)) AddTo(&p.tcpInUse, value);
            if (line.starts_with("UDP6:") && ValueAfter(line, "inuse", &value)) AddTo(&p.udpInUse, value);
        }
    }
}

// "1392	0	9223372036854775807": handles allocated, allocated but unused (0 since Linux 2.6),
// maximum.
void SnapshotReader::ReadFileHandles(Snapshot* s) {
    s->filesAllocated = {};
    s->filesMaximum = {};
    if (!ReadFile("proc/sys/fs/file-nr", &small_)) return;
    std::string_view text = small_;
    std::uint64_t allocated = 0, unused = 0, maximum = 0;
    if (!NextU64(&text, &allocated) || !NextU64(&text, &unused) || !NextU64(&text, &maximum)) return;
    s->filesAllocated.Set(allocated);
    s->filesMaximum.Set(maximum);
}

// "0-3,6,8-9": the processors that are online.
void SnapshotReader::ReadOnlineCpus(Snapshot* s) {
    s->onlineCpus = {};
    if (!ReadFile("sys/devices/system/cpu/online", &small_)) return;
    std::string_view text = Trimmed(small_);
    std::uint64_t count = 0;
    while (!text.empty()) {
        const auto comma = text.find(',');
        const std::string_view range = text.substr(0, comma);
        text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
        const auto dash = range.find('-');
        std::uint64_t first = 0, last = 0;
        if (!ToU64(range.substr(0, dash), &first)) return;
        last = first;
        if (dash != std::string_view::npos && (!ToU64(range.substr(dash + 1), &last) || last < first)) return;
        count += last - first + 1;
    }
    if (count > 0) s->onlineCpus.Set(count);
}

// The cgroup v2 hierarchy: at /sys/fs/cgroup on current distributions, at /sys/fs/cgroup/unified
// beside the v1 controllers on hybrid ones (where it carries no controllers, so only processor time
// and pressure have values). A machine with v1 alone has no such hierarchy and no groups to offer.
const std::string* SnapshotReader::GroupRoot() {
    if (!groupRoot_) {
        groupRoot_.emplace();
        for (const char* candidate : {"sys/fs/cgroup/", "sys/fs/cgroup/unified/"}) {
            if (::access((root_ + candidate + "cgroup.controllers").c_str(), F_OK) == 0) {
                groupRoot_ = candidate;
                break;
            }
        }
    }
    return groupRoot_->empty() ? nullptr : &*groupRoot_;
}

bool SnapshotReader::HasGroups() {
    return GroupRoot() != nullptr;
}

// The groups in a folder of the hierarchy, in name order.
void SnapshotReader::ListChildGroups(const std::string& folder, std::vector<std::string>* children) {
    children->clear();
    if (onRead_) onRead_(folder, InputKind::kFolder);
    folders_.List(folder, [children](const FolderEntry& entry) {
        if (entry.name[0] == '.') return;
        bool isFolder = entry.type == DT_DIR;
        if (entry.type == DT_UNKNOWN) {
            struct stat info {};
            isFolder = ::fstatat(entry.folder, entry.name, &info, 0) == 0 && S_ISDIR(info.st_mode);
        }
        if (isFolder) children->emplace_back(entry.name);
    });
    std::sort(children->begin(), children->end());
}

void SnapshotReader::ListGroups(std::vector<std::string>* names) {
    names->clear();
    const std::string* root = GroupRoot();
    if (!root) return;
    const std::string base = root_ + *root;
    // Depth first, parents before their children.
    const auto walk = [&](const auto& self, const std::string& folder, const std::string& instance) -> void {
        std::vector<std::string> children;
        ListChildGroups(base + folder, &children);
        for (const std::string& child : children) {
            std::string step;
            GroupStepName(child, &step);
            std::string path = instance.empty() ? step : instance + "/" + step;
            names->push_back(path);  // a copy: the recursion below grows the vector
            self(self, folder + child + "/", path);
        }
    };
    walk(walk, std::string(), std::string());
}

// A folder whose name shows as the instance's steps, looked for one level after the other.
bool SnapshotReader::FindGroupFolder(std::string_view instance, std::string* folder) {
    const std::string* root = GroupRoot();
    if (!root) return false;
    folder->clear();
    std::vector<std::string> children;
    std::string step;
    while (!instance.empty()) {
        const auto slash = instance.find('/');
        const std::string_view wanted = instance.substr(0, slash);
        instance.remove_prefix(slash == std::string_view::npos ? instance.size() : slash + 1);
        ListChildGroups(root_ + *root + *folder, &children);
        const auto found = std::find_if(children.begin(), children.end(), [&](const std::string& child) {
            GroupStepName(child, &step);
            return step == wanted;
        });
        if (found == children.end()) return false;
        folder->append(*found).push_back('/');
    }
    if (!folder->empty()) folder->pop_back();
    return true;
}

bool SnapshotReader::ReadGroupNumber(std::string_view leaf, Field* field) {
    const std::size_t folder = groupPath_.size();
    groupPath_.append(leaf);
    std::int64_t value = 0;
    const bool read = ReadInteger(groupPath_, &value);
    const int error = errno;
    groupPath_.resize(folder);
    if (read && value >= 0) field->Set(static_cast<std::uint64_t>(value));
    errno = error;
    return read;
}

// Reads only the chosen groups, only the files their counters need. A group that is not there has
// gone (its unit stopped): it is dropped, so its counters report a vanished instance.
void SnapshotReader::ReadGroups(const Demand& demand, Snapshot* s) {
    Filler<ControlGroup> groups(&s->groups);
    if (!GroupRoot()) return;
    for (const GroupDemand& wanted : demand.groups) {
        ControlGroup& group = groups.Next();
        group.name.assign(wanted.name);
        const auto known = groupFolders_.find(wanted.name);
        if (ReadGroupFiles(wanted, known != groupFolders_.end() ? known->second : wanted.name, &group))
            continue;
        // Not where its name says: an escaped unit name, or a group that has gone.
        std::string folder;
        if (FindGroupFolder(wanted.name, &folder) && folder != wanted.name) {
            group = ControlGroup{};
            group.name.assign(wanted.name);
            if (ReadGroupFiles(wanted, folder, &group)) {
                groupFolders_[wanted.name] = std::move(folder);
                continue;
            }
        }
        groups.DropLast();
    }
}

// Reads the files a group's counters need; false when the group is not there.
bool SnapshotReader::ReadGroupFiles(const GroupDemand& wanted, const std::string& name, ControlGroup* out) {
    ControlGroup& group = *out;
    groupPath_.assign(root_);
    groupPath_.append(*GroupRoot());
    groupPath_.append(name);
    groupPath_.push_back('/');
    const std::size_t folder = groupPath_.size();
    bool there = false;
    const auto seen = [&there](bool read) { there = there || read || errno != ENOENT; };
    if (wanted.sources & kGroupCpu) {
        groupPath_.append("cpu.stat");
        const bool read = ReadAbsoluteFile(groupPath_, &small_);
        seen(read);
        groupPath_.resize(folder);
        std::string_view text = read ? std::string_view(small_) : std::string_view();
        while (!text.empty()) {
            std::string_view line = NextLine(&text);
            std::uint64_t value = 0;
            if (NextToken(&line) == "usage_usec" && NextU64(&line, &value)) group.cpuUs.Set(value);
        }
    }
    if (wanted.sources & kGroupMemory) seen(ReadGroupNumber("memory.current", &group.memoryBytes));
    if (wanted.sources & kGroupPeak) seen(ReadGroupNumber("memory.peak", &group.peakBytes));
    if (wanted.sources & kGroupTasks) seen(ReadGroupNumber("pids.current", &group.tasks));
    if (wanted.sources & kGroupIo) {
        groupPath_.append("io.stat");
        const bool read = ReadAbsoluteFile(groupPath_, &small_);
        seen(read);
        groupPath_.resize(folder);
        if (read) {
            // "8:0 rbytes=90430464 wbytes=299008 rios=... ": one line per device, summed.
            std::uint64_t readBytes = 0, writtenBytes = 0;
            std::string_view text = small_;
            while (!text.empty()) {
                std::string_view line = NextLine(&text);
                NextToken(&line);
                for (std::string_view field = NextToken(&line); !field.empty(); field = NextToken(&line)) {
                    std::uint64_t value = 0;
                    if (field.starts_with("rbytes=") && ToU64(field.substr(7), &value)) readBytes += value;
                    if (field.starts_with("wbytes=") && ToU64(field.substr(7), &value)) writtenBytes += value;
                }
            }
            group.readBytes.Set(readBytes);
            group.writtenBytes.Set(writtenBytes);
        }
    }
    const struct {
        Sources source;
        std::string_view leaf;
        Gauge ControlGroup::*gauge;
    } pressures[] = {{kGroupCpuPressure, "cpu.pressure", &ControlGroup::cpuPressure},
                     {kGroupIoPressure, "io.pressure", &ControlGroup::ioPressure},
                     {kGroupMemoryPressure, "memory.pressure", &ControlGroup::memoryPressure}};
    for (const auto& pressure : pressures) {
        if (!(wanted.sources & pressure.source)) continue;
        groupPath_.append(pressure.leaf);
        PressureLine some, full;
        // A control group can be renamed under an open descriptor: its files are opened each time.
        const bool read = ReadPressureFile(groupPath_, false, &some, &full);
        seen(read);
        groupPath_.resize(folder);
        if (read) group.*pressure.gauge = some.average[0];
    }
    // Nothing read, or only files this kernel lacks (memory.peak before 5.19): is the group itself there?
    return there || ::access(groupPath_.c_str(), F_OK) == 0;
}

}  // namespace vantrel::perf::procfs
