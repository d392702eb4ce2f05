#pragma once
// Lists folders of /proc and /sys, which a collection does several times: with getdents64 into one
// buffer that the reader keeps, where opendir would allocate a new 32 kB buffer for each listing.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <memory>
#include <string>

namespace vantrel::perf::procfs {

struct FolderEntry {
    const char* name;
    unsigned char type;  // DT_DIR, DT_REG, ...; DT_UNKNOWN where the file system does not tell
    int folder;          // the open folder, for fstatat and the like
};

class FolderReader {
public:
    // Hands every entry but "." and ".." to onEntry(const FolderEntry&). False when the folder
    // cannot be opened, or when reading it fails part way (after the entries read until then): the
    // /proc/PID folders of a process that ends during the listing. The entries live in the reader's
    // buffer: onEntry must not list another folder with the same reader.
    template <typename OnEntry>
    bool List(const std::string& path, OnEntry&& onEntry) {
        const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) return false;
        // Left uninitialised: only the part the kernel fills becomes resident. An entry takes at
        // most 280 bytes (a name of 255).
        if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kBufferBytes);
        bool ok = true;
        for (;;) {
            const ssize_t n = ::getdents64(folder, buffer_.get(), kBufferBytes);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            for (ssize_t at = 0; at < n;) {
                const auto* entry = reinterpret_cast<const dirent64*>(buffer_.get() + at);
                at += entry->d_reclen;
                const char* name = entry->d_name;
                if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
                onEntry(FolderEntry{name, entry->d_type, folder});
            }
        }
        const int error = errno;
        ::close(folder);
        errno = error;
        return ok;
    }

private:
    static constexpr std::size_t kBufferBytes = 4096;
    std::unique_ptr<char[]> buffer_;
};

}  // namespace vantrel::perf::procfs
