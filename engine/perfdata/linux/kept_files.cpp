/*
 * Reads whole files into a caller's string and keeps /proc and /sys descriptors open between
 * rounds, so that rereading a path needs no new open. Read tries the kept descriptor first and
 * falls back to opening the path. It stamps kept files with the current round, by which NextRound
 * closes idle ones.
 */
#include "engine/perfdata/linux/kept_files.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vantrel::perf::procfs {

namespace {

// A failed fstatfs counts as no: the file is still read, but not kept.
bool MadeAtEachRead(int fd) {
    struct statfs fileSystem {};
    return ::fstatfs(fd, &fileSystem) == 0 &&
           (fileSystem.f_type == PROC_SUPER_MAGIC || fileSystem.f_type == SYSFS_MAGIC);
}

// close may overwrite errno, which has to tell Read's caller why the reading failed.
void CloseKeepingErrno(int fd) {
    const int error = errno;
    ::close(fd);
    errno = error;
}

}  // namespace

bool ReadWhole(int fd, bool fromStart, std::string* content) {
    std::size_t used = 0;
    content->resize(std::max<std::size_t>(content->capacity(), 4096));
    for (;;) {
        // Grows before reading: a request for 0 bytes would return 0 and pass for the end of the
        // file.
        if (used == content->size()) content->resize(content->size() * 2);
        const ssize_t n = fromStart ? ::pread(fd, content->data() + used, content->size() - used,
                                              static_cast<off_t>(used))
                                    : ::read(fd, content->data() + used, content->size() - used);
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

KeptFiles::~KeptFiles() {
    for (const auto& [path, file] : files_) ::close(file.fd);
}

void KeptFiles::NextRound() {
    ++round_;
    std::erase_if(files_, [this](const auto& entry) {
        // A file last read in round 5 is closed when round_ reaches 5 + kIdleRounds + 1.
        if (round_ - entry.second.lastRound <= kIdleRounds) return false;
        ::close(entry.second.fd);
        return true;
    });
}

bool KeptFiles::Read(const std::string& path, std::string* content) {
    if (const auto kept = files_.find(path); kept != files_.end()) {
        if (ReadWhole(kept->second.fd, true, content)) {
            kept->second.lastRound = round_;
            return true;
        }
        // Gone (an ended process, a removed device) or never readable twice: what has the name now
        // is opened afresh below.
        ::close(kept->second.fd);
        files_.erase(kept);
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    if (!ReadWhole(fd, false, content)) {
        CloseKeepingErrno(fd);
        return false;
    }
    // At capacity the content is still returned; only the descriptor is not kept.
    if (files_.size() < capacity_ && MadeAtEachRead(fd)) {
        files_.emplace(path, File{fd, round_});
    } else {
        ::close(fd);
    }
    return true;
}

}  // namespace vantrel::perf::procfs
