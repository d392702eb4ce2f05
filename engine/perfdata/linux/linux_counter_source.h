#pragma once
// Counters over /proc and /sys. Every file is read below a root folder ("/" normally), and the few
// inputs that are not files under it (the login records, file-system statistics, the clock) go
// through seams, so tests run the real code on captured copies.
//
// Instances: processors "0".."N-1" and "_Total"; swap areas, mounted file systems and disks by their
// kernel names and mount points, with "_Total"; network interfaces by name; processes as
// "command#pid". A "(", ")" or "\" in a name becomes "[", "]" or "/" so that every instance fits a
// counter path. Object and counter names compare ignoring ASCII case, instance names exactly.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/perfdata/counter_source.h"

namespace vantrel::perf {

struct FileSystemSpace {
    std::uint64_t blockSize = 0;  // bytes per block (fragment size)
    std::uint64_t totalBlocks = 0;
    std::uint64_t availableBlocks = 0;  // free blocks an unprivileged user may use
    std::uint64_t freeBlocks = 0;       // free blocks, those kept for root included
};

enum class InputKind { kFile, kFolder, kFileSystem };

struct LinuxSourceOptions {
    std::string root = "/";
    // Empty: <root>/var/run/utmp.
    std::string utmpPath;
    // The space of the file system mounted at a mount point (as /proc lists it); false when it cannot
    // be read. Empty: statvfs of <root> + mount point.
    std::function<bool(const std::string& mountPoint, FileSystemSpace* space)> fileSystemSpace;
    // A monotonic clock in nanoseconds for per-second rates. Empty: the steady clock.
    std::function<std::uint64_t()> clockNs;
    // Clock ticks per second of the process times in /proc/PID/stat. 0: the system's value.
    long clockTicksPerSecond = 0;
    // Told every file read, folder listed and file system asked for its space (tests count reads).
    std::function<void(std::string_view path, InputKind kind)> onRead;
};

class LinuxCounterSource final : public CounterSource {
public:
    explicit LinuxCounterSource(LinuxSourceOptions options = {});
    ~LinuxCounterSource() override;
    LinuxCounterSource(const LinuxCounterSource&) = delete;
    LinuxCounterSource& operator=(const LinuxCounterSource&) = delete;

    Status OpenQuery(QueryHandle* query) override;
    Status AddCounter(QueryHandle query, std::string_view path, CounterHandle* counter) override;
    Status CollectQuery(QueryHandle query) override;
    Status ReadCounterValue(CounterHandle counter, double* value) override;
    Status RemoveCounter(CounterHandle counter) override;
    Status CloseQuery(QueryHandle query) override;
    Status LookupNameByIndex(std::uint32_t index, std::string* name) override;
    Status ListInstances(std::string_view machine, std::string_view object,
                         std::vector<InstanceInfo>* instances) override;
    Status ListObjects(std::string_view machine, std::vector<ObjectInfo>* objects) override;
    Status ListCounters(std::string_view machine, std::string_view object,
                        std::vector<CounterInfo>* counters) override;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantrel::perf
