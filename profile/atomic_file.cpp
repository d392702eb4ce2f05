/*
 * Replaces a file by filling a temporary one beside it and renaming that over the target, and
 * supplies the loop that writes the bytes. WriteFileAtomically resolves a link and picks a mode
 * first, then fills, syncs and closes the temporary file, renames it, and syncs the folder last.
 * Write, fsync and rename go through CurrentFileCalls, which a test can redirect; the other system
 * calls are made directly.
 */
#include "profile/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace vantrel::profile {

namespace {

FileCalls& RealCalls() {
    static FileCalls calls;
    return calls;
}

std::atomic<FileCalls*> testCalls{nullptr};


// The file a save really replaces: the target of a symbolic link, so a linked profile stays linked.
std::string ResolveTarget(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved)) return resolved;
    // A dangling link: write the file it names.
    char target[PATH_MAX];
    // readlink adds no terminating zero, so the string below is built from the length n.
    ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    if (n <= 0) return path;
    std::string link(target, static_cast<size_t>(n));
    if (link.front() == '/') return link;
    std::string::size_type slash = path.rfind('/');
    // A relative link counts from the folder that holds it: "cfg/p" linking to "q" gives "cfg/q".
    return slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
}

mode_t NewFileMode() {
    // umask can only be read by setting it; this runs on the thread that owns the profile.
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

void SyncFolder(const std::string& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

ssize_t FileCalls::Write(int fd, const void* data, size_t size) { return ::write(fd, data, size); }
int FileCalls::Fsync(int fd) { return ::fsync(fd); }
int FileCalls::Rename(const char* from, const char* to) { return ::rename(from, to); }

void SetFileCallsForTesting(FileCalls* calls) { testCalls.store(calls); }

FileCalls& CurrentFileCalls() {
    FileCalls* calls = testCalls.load();
    return calls ? *calls : RealCalls();
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = CurrentFileCalls().Write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno; EIO gives the caller a reason, and stopping
            // here keeps the loop from spinning.
            if (n == 0) errno = EIO;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool WriteFileAtomically(const std::string& path, std::string_view contents) {
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    const std::string target = ResolveTarget(path);
    std::string::size_type slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);

    mode_t mode = NewFileMode();
    struct stat old {};
    if (stat(target.c_str(), &old) == 0) {
        if (S_ISDIR(old.st_mode)) {
            errno = EISDIR;
            return false;
        }
        mode = old.st_mode & 07777;
    }

    // Same folder as the target, because rename cannot cross file systems: "cfg/p" is written as
    // "cfg/.p." plus six characters mkostemp picks.
    std::string temp = (slash == std::string::npos ? std::string() : folder) + "." + name + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;

    // mkostemp creates the file with mode 0600, hence fchmod. The fsync must precede the rename,
    // or a crash could leave the new name on missing data.
    bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, contents) && CurrentFileCalls().Fsync(fd) == 0;
    // close and unlink may overwrite errno, so the first failure's value is kept.
    int saved = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && CurrentFileCalls().Rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        unlink(temp.c_str());
        errno = saved;
        return false;
    }
    // Makes the rename itself durable. A failure here is ignored, as the new contents are already
    // in place.
    SyncFolder(folder);
    return true;
}

}  // namespace vantrel::profile
