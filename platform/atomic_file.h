#pragma once
// Replacing a file so that a reader sees either the old or the new contents, never a mixture: write a
// temporary file in the same folder, flush it to disk, rename it over the old one, flush the folder.
#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace vantrel::platform {

// Writes contents to path atomically. The new file keeps the old one's permission bits, or gets mode
// when there was none. Returns 0 or an errno value; on failure the old file is untouched.
int WriteFileAtomically(const std::string& path, std::string_view contents, mode_t mode = 0644);

// Reads a whole file that must be a regular file of at most maxSize bytes. It is opened without
// blocking, so a FIFO or a device put where a file belongs fails at once instead of holding up the
// caller (or, for /dev/zero, filling memory). Returns 0 or an errno value: ENOENT when it does not
// exist, EISDIR for a folder, EINVAL for anything else that is not a regular file, EFBIG when it is
// (or grows while it is read) larger than maxSize.
int ReadRegularFile(const std::string& path, std::size_t maxSize, std::string* out);

// Writes all of data to fd, going on after an interrupted or short write. Returns 0 or an errno
// value (EIO for a write that took nothing).
int WriteFully(int fd, std::string_view data);

// The system calls WriteFileAtomically depends on, so tests can make one fail and prove the old file
// survives. Tests set a field and restore the defaults with ResetFileSystemCalls().
struct FileSystemCalls {
    int (*rename)(const char* from, const char* to);
    int (*renameat)(int fromFolder, const char* from, int toFolder, const char* to);
    int (*fsync)(int fd);
    ssize_t (*write)(int fd, const void* data, size_t size);
};
FileSystemCalls& ActiveFileSystemCalls();
void ResetFileSystemCalls();

// Creates a folder and every missing parent with mode (umask applies). Returns 0 or an errno value.
int MakeDirectories(const std::string& path, mode_t mode = 0755);

// The folder part of a path ("." for a bare name).
std::string ParentFolder(const std::string& path);

}  // namespace vantrel::platform
