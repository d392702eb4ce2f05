#pragma once
// Files of /proc and /sys that one collection after the other reads: opened once and read again from
// the start, since the kernel makes their text afresh at each read from offset 0. That saves the
// path walk, open and close of every read, most of what a small file costs.
//
// A kept descriptor goes on naming what it was opened on: the /proc/PID files of a process that has
// ended fail (ESRCH) rather than show the next process of that number, and a sysfs or proc entry
// that was removed fails (ENODEV, ENOENT). Either failure drops the descriptor, and the file is opened
// by its path again, which finds whatever has the name now. Callers keep only files whose name
// cannot move to another object under a kept descriptor: machine-wide files and /proc/PID files, not
// a network interface's folder (an interface can be renamed).
#include <cstddef>
#include <string>
#include <unordered_map>

namespace vantrel::perf::procfs {

class KeptFiles {
public:
    explicit KeptFiles(std::size_t capacity) : capacity_(capacity) {}
    ~KeptFiles();
    KeptFiles(const KeptFiles&) = delete;
    KeptFiles& operator=(const KeptFiles&) = delete;

    // The whole file into content; false with errno when it cannot be read. A file of procfs or sysfs
    // stays open for the next read while there is room; any other (a copy of /proc in a test's
    // folder, a file that a rename may replace) is opened and closed each time.
    bool Read(const std::string& path, std::string* content);
    // Called once a read of the machine (a collection, a listing): closes what none of the last
    // kIdleRounds read, such as the files of a process whose counters were removed, which would
    // otherwise hold their room for good.
    void NextRound();
    static constexpr unsigned kIdleRounds = 100;
    std::size_t size() const { return files_.size(); }

private:
    struct File {
        int fd;
        unsigned long long lastRound;  // when it was last read
    };
    std::size_t capacity_;
    unsigned long long round_ = 0;
    std::unordered_map<std::string, File> files_;
};

// What fd holds, to the end, into content, whose storage is reused (files of /proc report no size);
// false with errno on an error. fromStart: pread from offset 0, else read on from where fd stands.
bool ReadWhole(int fd, bool fromStart, std::string* content);

}  // namespace vantrel::perf::procfs
