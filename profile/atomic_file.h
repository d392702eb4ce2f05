#pragma once
// Replacing a file the user keeps without ever leaving it half-written: the new contents go to a
// temporary file in the same folder, reach the disk, and are then renamed over the old file. A failed
// or interrupted write leaves the old file as it was.
#include <sys/types.h>

#include <string>
#include <string_view>

namespace vantrel::profile {

// The system calls whose failure a test must be able to provoke.
class FileCalls {
public:
    virtual ~FileCalls() = default;
    virtual ssize_t Write(int fd, const void* data, size_t size);
    virtual int Fsync(int fd);
    virtual int Rename(const char* from, const char* to);
};

// Routes the profile's and the log's file writes through `calls`; nullptr restores the real ones.
void SetFileCallsForTesting(FileCalls* calls);
FileCalls& CurrentFileCalls();

// Writes all of `data` at the file position, retrying short writes; false (errno set) on failure.
bool WriteAll(int fd, std::string_view data);

// Writes `contents` to `path` as described above. The new file keeps the mode of the file it
// replaces, or gets 0666 less the umask. A symbolic link at `path` stays a link: its target is
// replaced. Returns false (errno set) when any step fails; the temporary file is then removed.
bool WriteFileAtomically(const std::string& path, std::string_view contents);

}  // namespace vantrel::profile
