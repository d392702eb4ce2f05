/*
 * Reads and writes whole files through raw descriptors and reports failure as an errno value, 0
 * meaning success. WriteFileAtomically builds on WriteFully and ParentFolder, and its write, file
 * fsync and rename go through one process-wide table of function pointers. ReadRegularFile calls
 * the system directly and fills its output only on success. MakeDirectories climbs the path
 * recursively until it meets something that exists or has no parent left to make.
 */
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace vantrel::platform {

namespace {

FileSystemCalls DefaultCalls() { return FileSystemCalls{&::rename, &::renameat, &::fsync, &::write}; }

}  // namespace

int WriteFully(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ActiveFileSystemCalls().write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // Nothing taken and no error: trying again would never end.
        if (n == 0) return EIO;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

FileSystemCalls& ActiveFileSystemCalls() {
    static FileSystemCalls calls = DefaultCalls();
    return calls;
}

void ResetFileSystemCalls() { ActiveFileSystemCalls() = DefaultCalls(); }

std::string ParentFolder(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Parents come first: when nothing of "a/b/c" exists, the calls nest down to "a", and mkdir then
// runs on "a", "a/b" and "a/b/c".
int MakeDirectories(const std::string& path, mode_t mode) {
    if (path.empty()) return EINVAL;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    std::string parent = ParentFolder(path);
    if (parent != path && parent != "." && parent != "/") {
        if (int rc = MakeDirectories(parent, mode)) return rc;
    }
    // EEXIST is accepted because another process may make the folder after the stat above; "a/b/"
    // also ends here, its parent "a/b" having just been made.
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return errno;
    return 0;
}

int ReadRegularFile(const std::string& path, std::size_t maxSize, std::string* out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st;
    int rc = 0;
    if (::fstat(fd, &st) != 0) rc = errno;
    else if (S_ISDIR(st.st_mode)) rc = EISDIR;
    else if (!S_ISREG(st.st_mode)) rc = EINVAL;
    else if (static_cast<unsigned long long>(st.st_size) > maxSize) rc = EFBIG;
    std::string data;
    if (rc == 0) data.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[8192];
    // One byte beyond the limit tells a file that grew past it while being read.
    while (rc == 0) {
        // data never exceeds maxSize here, so room is at least 1 and a read of 0 means end of
        // file. With maxSize 10 and 10 bytes held, room is 1; one more byte makes 11 and gives
        // EFBIG.
        std::size_t room = maxSize + 1 - data.size();
        ssize_t n = ::read(fd, buffer, room < sizeof buffer ? room : sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            rc = errno;
        } else if (n == 0) {
            break;
        } else {
            data.append(buffer, static_cast<std::size_t>(n));
            if (data.size() > maxSize) rc = EFBIG;
        }
    }
    ::close(fd);
    if (rc == 0) *out = std::move(data);
    return rc;
}

int WriteFileAtomically(const std::string& path, std::string_view contents, mode_t mode) {
    struct stat old;
    if (::stat(path.c_str(), &old) == 0) mode = old.st_mode & 07777;

    std::string temp = path + ".XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    int rc = WriteFully(fd, contents);
    // mkostemp creates the file with mode 0600, and fchmod, unlike open, is not subject to the
    // umask.
    if (rc == 0 && ::fchmod(fd, mode) != 0) rc = errno;
    if (rc == 0 && ActiveFileSystemCalls().fsync(fd) != 0) rc = errno;
    // The descriptor is closed whatever happened before, but an error here counts only when no
    // earlier one is held.
    if (::close(fd) != 0 && rc == 0) rc = errno;
    if (rc == 0 && ActiveFileSystemCalls().rename(temp.c_str(), path.c_str()) != 0) rc = errno;
    if (rc != 0) {
        ::unlink(temp.c_str());
        return rc;
    }
    // The rename itself is durable only once the folder is flushed.
    int dir = ::open(ParentFolder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return 0;
}

}  // namespace vantrel::platform
