#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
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
    return ReadAbsoluteFile(Path(relative), content);
}

bool SnapshotReader::ReadAbsoluteFile(const std::string& path, std::string* content) {
    if (onRead_) onRead_(path, InputKind::kFile);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool read = ReadOpenFile(fd, content);
    const int error = errno;
    ::close(fd);
    errno = error;
    return read;
}

bool SnapshotReader::ReadOpenFile(int fd, std::string* content) {
    // Files of /proc report no size: read until the end, growing the buffer only when it is full.
    std::size_t used = 0;
    content->resize(std::max<std::size_t>(content->capacity(), 4096));
    for (;;) {
        if (used == content->size()) content->resize(content->size() * 2);
        const ssize_t n = ::read(fd, content->data() + used, content->size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            content->resize(0);
            return false;
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    content->resize(used);
    return true;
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
    const bool read = ReadOpenFile(mountsFd_, &mountsText_);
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
}

template <typename OnEntry>
bool SnapshotReader::ListDirectory(const std::string& path, OnEntry onEntry) {
    if (onRead_) onRead_(path, InputKind::kFolder);
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return false;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        onEntry(entry->d_name);
    }
    ::closedir(dir);
    return true;
}

void SnapshotReader::Read(const Demand& demand, Snapshot* s) {
    const std::uint32_t need = demand.sources;
    s->sources = need;
    s->timeNs = clockNs_();
    if (need & kStat) ReadStat(s);
    if (need & kMeminfo) ReadMeminfo(s);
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
    if ((need & kProcessList) || summedThreads) ReadProcessList(summedThreads, s);
    if ((need & kLoadavg) || kernelThreads) ReadLoadavg(kernelThreads, s);
    if (need & kUptime) ReadUptime(s);
    if (need & kUtmp) ReadUtmp(s);
    if (need & kMounts) ReadMounts(demand, s);
    if (need & kDiskstats) ReadDisks(s);
    if (need & kNetDev) ReadInterfaces(demand, s);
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
        if (ReadProcessStat(pid, &scratch_)) names->push_back(scratch_.name);
    }
}

bool SnapshotReader::IsLoopback(std::string_view interface) {
    constexpr std::uint64_t kLoopbackFlag = 0x8;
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
        if (error == std::errc() && end == text.data() + text.size()) return (flags & kLoopbackFlag) != 0;
    }
    return interface == "lo";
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

bool SnapshotReader::ReadProcessStat(int pid, ProcessSample* sample) {
    if (!ReadAbsoluteFile(ProcessPath(pid, "/stat"), &small_)) return false;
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
        if (!ReadProcessStat(wanted.pid, &sample)) continue;
        if (wanted.sources & kProcStatus) {
            if (ReadAbsoluteFile(ProcessPath(wanted.pid, "/status"), &small_)) {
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
        if (ReadProcessStat(pid, &scratch_)) threadCount += scratch_.threads;
    });
    if (!listed) return;
    s->processCount.Set(processCount);
    if (countThreads) s->threadCount.Set(threadCount);
}

// "1.50 0.75 0.25 3/400 9999": three load averages, then runnable/existing scheduling entities.
void SnapshotReader::ReadLoadavg(bool countThreads, Snapshot* s) {
    s->loadRead = false;
    if (!ReadFile("proc/loadavg", &small_)) return;
    std::string_view text = small_;
    bool loadRead = true;
    for (double& load : s->load) loadRead = ToReal(NextToken(&text), &load) && loadRead;
    s->loadRead = loadRead;
    if (!countThreads) return;
    const std::string_view entities = NextToken(&text);
    const auto slash = entities.find('/');
    std::uint64_t threads = 0;
    if (slash != std::string_view::npos && ToU64(entities.substr(slash + 1), &threads) && threads > 0)
        s->threadCount.Set(threads);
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
        blockDevicesListed_ = ListDirectory(Path("sys/block"), [this](const char* name) {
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
        NextToken(&line);  // major
        NextToken(&line);  // minor
        const std::string_view name = NextToken(&line);
        std::uint64_t f[10] = {};
        bool complete = !name.empty();
        for (std::uint64_t& value : f) complete = complete && NextU64(&line, &value);
        if (!complete || IsRamOrLoop(name) || !isWholeDevice(name)) continue;
        Disk& disk = disks.Next();
        disk.name.assign(name);
        MakeInstanceName(&disk.name);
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
