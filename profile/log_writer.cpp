#include "profile/log_writer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include "engine/messages.h"
#include "engine/monitor.h"
#include "platform/atomic_file.h"

namespace vantrel {

namespace {

// Logs are written by the service as root: never follow a link planted at the log's own name, and
// never block on something that is not a plain file.
constexpr int kOpenFlags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

// The size of a file in the log folder, 0 when it is not there.
long long FileSizeIn(int folder, const std::string& name) {
    struct stat st {};
    if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
    return static_cast<long long>(st.st_size);
}

// The whole text at offset (a file opened for appending puts it at its end whatever the offset).
bool WriteAt(int fd, std::string_view text, off_t offset) {
    if (lseek(fd, offset, SEEK_SET) < 0) return false;
    return platform::WriteFully(fd, text) == 0;
}

// Called only on a failure: the paths that build the messages are then laid out apart from the
// ones every run takes.
[[gnu::cold]] std::string ErrorText(int error) { return std::strerror(error); }

// Cuts the file back to size after a failed write. When that fails too there is nothing left to
// try: the next write looks at the file's end afresh.
void CutBack(int fd, off_t size) {
    if (ftruncate(fd, size) != 0) return;
}

std::tm LocalTime(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

std::time_t Seconds(std::chrono::system_clock::time_point time) { return std::chrono::system_clock::to_time_t(time); }

}  // namespace

LogWriter::LogWriter(Reporter report) : report_(std::move(report)) {}

LogWriter::~LogWriter() { Close(); }

void LogWriter::Report(std::unique_lock<std::mutex>& lock) {
    std::vector<std::pair<int, std::string>> messages;
    messages.swap(messages_);
    lock.unlock();
    if (!report_) return;
    for (const auto& [id, text] : messages) report_(id, text);
}

int LogWriter::Mode() const { return settings_.mode >= 1 && settings_.mode <= 3 ? settings_.mode : 0; }

const LogFormat& LogWriter::Format() const { return LogFormatFor(settings_.format); }

bool LogWriter::SetLogProfile(const std::string& profilePath, bool startRun, const LogState& state) {
    std::unique_lock lock(mutex_);
    settings_ = state.settings;
    std::string::size_type slash = profilePath.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : profilePath.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? profilePath : profilePath.substr(slash + 1);
    std::string::size_type dot = name.rfind('.');
    logFolder_ = folder + "Logs/";
    logBaseName_ = dot == std::string::npos ? name : name.substr(0, dot);
    bool ok = Open(false);
    if (startRun) StartSection(Seconds(state.run.started), state.run.axes);
    Report(lock);
    return ok;
}

bool LogWriter::OpenLog(bool forceRotate, const LogState& state) {
    std::unique_lock lock(mutex_);
    settings_ = state.settings;
    bool ok = Open(forceRotate);
    Report(lock);
    return ok;
}

bool LogWriter::Open(bool forceRotate) {
    Close();
    rowCount_ = 0;
    sectionPending_ = false;
    problem_.clear();
    if (Mode() == 0) return true;
    // No profile has named the log yet (a new profile before its first save).
    if (logFolder_.empty()) {
        problem_ = "no profile has named the log yet";
        return false;
    }
    if (!PrepareLogFile(forceRotate)) {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        CloseFolder();
        // Another program logging to the same file is told to the user as the file being unwritable.
        if (lockedOut_) messages_.emplace_back(kMsgCannotWrite, MessageText(kMsgCannotWrite) + logPath_);
        return false;
    }
    headerWritten_ = false;
    // When the disk has no room for it now, it goes first as soon as it has.
    (void)EnsureHeader();
    return true;
}

bool LogWriter::OpenFolder() {
    std::string folder = logFolder_;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // Only the last level is made; a folder that is there already is fine.
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        problem_ = "the log folder " + folder + " cannot be made (" + ErrorText(errno) + ")";
        return false;
    }
    // The folder itself, never what a link there points to: the service logs as root, and every
    // file below is made, rotated and removed relative to this handle.
    dirFd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd_ < 0) {
        const int error = errno;
        problem_ = error == ELOOP || error == ENOTDIR
                       ? "the log folder " + folder + " is not a folder (a link or a file stands there)"
                       : "the log folder " + folder + " cannot be opened (" + ErrorText(error) + ")";
        return false;
    }
    return true;
}

void LogWriter::CloseFolder() {
    if (dirFd_ >= 0) close(dirFd_);
    dirFd_ = -1;
}

// Opens (or creates) the current log in the folder and takes its lock, so that one writer owns it
// for as long as it is open; only then is it rotated, so a second writer can never move the first
// one's log away.
int LogWriter::OpenCurrent(bool* created) {
    const int access = O_RDWR | kOpenFlags | (Format().Appends() ? O_APPEND : 0);
    *created = false;
    int fd = openat(dirFd_, currentName_.c_str(), access | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) *created = true;
    else if (errno == EEXIST) fd = openat(dirFd_, currentName_.c_str(), access);
    if (fd < 0) {
        problem_ = "cannot open " + logPath_ + " (" + ErrorText(errno) + ")";
        messages_.emplace_back(kMsgCannotWrite, MessageText(kMsgCannotWrite) + logPath_);
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        problem_ = logPath_ + " is not a regular file";
        close(fd);
        return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        problem_ = error == EWOULDBLOCK ? "another program is writing " + logPath_ + " (it holds the file's lock)"
                                        : "cannot lock " + logPath_ + " (" + ErrorText(error) + ")";
        lockedOut_ = true;
        close(fd);
        return -1;
    }
    return fd;
}

bool LogWriter::PrepareLogFile(bool forceRotate) {
    const std::string_view extension = Format().Extension();
    currentName_ = logBaseName_ + "-log";
    currentName_ += extension;
    logPath_ = logFolder_ + currentName_;
    backupName_.clear();
    lockedOut_ = false;
    if (!OpenFolder()) return false;

    bool created = false;
    fd_ = OpenCurrent(&created);
    if (fd_ < 0) return false;
    const long long limit = static_cast<long long>(settings_.fileSize) * 1024;
    struct stat st {};
    const long long size = fstat(fd_, &st) == 0 ? static_cast<long long>(st.st_size) : 0;
    // A file made just now has nothing to keep.
    if (!created && (forceRotate || size >= limit)) {
        std::string backupName = logBaseName_ + "-log-bkup";
        backupName += extension;
        unlinkat(dirFd_, backupName.c_str(), 0);
        // renameat moves a link itself, never what it points to.
        if (platform::ActiveFileSystemCalls().renameat(dirFd_, currentName_.c_str(), dirFd_, backupName.c_str()) ==
            0) {
            backupName_ = backupName;
            close(fd_);
            fd_ = OpenCurrent(&created);
            if (fd_ < 0) return false;
        }
    }
    return true;
}

// A file without its header (new, emptied, or left with a part of it by a write that failed) gets
// it before anything else; anything else in the file is not ours to change.
bool LogWriter::EnsureHeader() {
    if (headerWritten_) return true;
    const std::string header = Format().Header(logBaseName_, currentName_, backupName_);
    struct stat st {};
    if (fstat(fd_, &st) != 0) return false;
    const auto size = static_cast<std::size_t>(st.st_size);
    if (size > 0) {
        bool cut = false;
        if (size < header.size()) {
            std::string start(size, '\0');
            cut = pread(fd_, start.data(), size, 0) == static_cast<ssize_t>(size) && header.starts_with(start);
        }
        if (!cut) {
            headerWritten_ = true;
            return true;
        }
    }
    if (ftruncate(fd_, 0) != 0) return false;
    if (!WriteAt(fd_, header, 0)) {
        CutBack(fd_, 0);
        return false;
    }
    headerWritten_ = true;
    return true;
}

bool LogWriter::EndsWith(std::string_view marker, long long* size) {
    int fd = fd_;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        *size = 0;
        return false;
    }
    *size = static_cast<long long>(st.st_size);
    if (marker.empty() || *size < static_cast<long long>(marker.size())) return false;
    // Into a string of the marker's length, not a fixed array: the checked pread that an array
    // calls for is the only function of its part of the C library a run would otherwise use.
    tail_.resize(marker.size());
    ssize_t n = pread(fd, tail_.data(), tail_.size(), static_cast<off_t>(*size - static_cast<long long>(marker.size())));
    return n == static_cast<ssize_t>(marker.size()) && tail_ == marker;
}

bool LogWriter::WriteOverEnd(const std::string& piece, std::string_view marker) {
    long long size = 0;
    const bool overMarker = EndsWith(marker, &size);
    return WriteOverEnd(piece, marker, overMarker, size);
}

bool LogWriter::WriteOverEnd(const std::string& piece, std::string_view marker, bool overMarker,
                             long long size) {
    const auto end = static_cast<off_t>(size);
    // Write errors are not reported, but the file must stay a complete document whatever fails.
    if (!overMarker) {
        // A format that appends has its file opened for appending; a file whose tail is not ours
        // keeps it and gets the piece after it.
        if (WriteAt(fd_, piece, end)) return true;
        CutBack(fd_, end);
        return false;
    }
    // The piece replaces the marker in one write, so a program killed at any moment leaves either
    // the old document or the new one. The room it needs is taken first: a full disk then fails
    // before anything is written.
    const auto at = static_cast<off_t>(size - static_cast<long long>(marker.size()));
    const auto grow = static_cast<off_t>(piece.size()) - static_cast<off_t>(marker.size());
    if (grow > 0 && fallocate(fd_, FALLOC_FL_KEEP_SIZE, end, grow) != 0 && errno == ENOSPC) return false;
    if (!WriteAt(fd_, piece, at)) {
        // Back to the old length with the marker at its end; an overwrite in place needs no room.
        if (ftruncate(fd_, end) == 0) (void)!pwrite(fd_, marker.data(), marker.size(), at);
        return false;
    }
    if (piece.size() < marker.size()) CutBack(fd_, at + static_cast<off_t>(piece.size()));
    return true;
}

bool LogWriter::StartRunSection(const LogState& state) {
    std::unique_lock lock(mutex_);
    settings_ = state.settings;
    bool ok = StartSection(Seconds(state.run.started), state.run.axes);
    Report(lock);
    return ok;
}

bool LogWriter::StartSection(std::time_t started, const std::vector<AxisHeading>& axes) {
    if (fd_ < 0 || Mode() == 0) return Mode() == 0;
    // A section that cannot be written now is written before the next row.
    sectionPending_ = !(EnsureHeader() &&
                        WriteOverEnd(Format().RunSection(LocalTime(started), Mode(), axes), Format().HeaderEnd()));
    pendingStart_ = started;
    return true;
}

void LogWriter::BeginRun(const RunRecord& run) {
    std::unique_lock lock(mutex_);
    axes_ = run.axes;
    previousValues_.assign(run.axes.size(), 0.0);
    lastRowValues_ = previousValues_;
    rowCount_ = 0;
    StartSection(Seconds(run.started), axes_);
    Report(lock);
}

void LogWriter::WriteSample(const SampleRecord& sample) {
    std::unique_lock lock(mutex_);
    const std::time_t seconds = Seconds(sample.time);
    CheckLogSize(seconds);
    const int mode = Mode();
    if (fd_ < 0 || mode == 0) {
        Report(lock);
        return;
    }

    const std::size_t count = axes_.size();
    if (previousValues_.size() < count) previousValues_.resize(count, 0.0);
    if (lastRowValues_.size() < count) lastRowValues_.resize(count, 0.0);

    // Taken back when the row cannot be written, so the next sample is compared with the last one
    // that was.
    const std::vector<double> before = previousValues_;
    std::vector<LogCell> cells(count);
    bool valueChanged = false;
    bool stateChanged = false;
    for (std::size_t i = 0; i < count; ++i) {
        const AxisHeading& axis = axes_[i];
        const double prev = previousValues_[i];
        bool failedNow = true;
        double v = -1.0;
        if (i < sample.axes.size()) {
            const CellSample& cur = sample.axes[i].current;
            // A value too large to scale into a number is logged as failed.
            if (cur.state != CellState::Failed && std::isfinite(cur.value)) {
                failedNow = false;
                v = cur.value;
            }
        }
        const bool failedBefore = prev == -1.0;
        const bool normalBefore = axis.criticalValue > prev;
        const bool normalNow = axis.criticalValue > v;
        const double reference = mode == 3 ? lastRowValues_[i] : prev;
        LogArrow arrow = LogArrow::None;
        if (LogValueText(reference) != LogValueText(v)) {
            valueChanged = true;
            if (rowCount_ != 0) arrow = v > prev ? LogArrow::Up : LogArrow::Down;
        }
        if (normalNow != normalBefore || failedNow != failedBefore) stateChanged = true;
        if (failedNow) arrow = LogArrow::None;
        cells[i] = {failedNow, !normalNow, arrow, v};
        // A failed counter keeps the mark -1 itself, so the next sample sees it was failed whatever
        // the axis's multiplier or inversion.
        previousValues_[i] = v;
    }
    if (rowCount_ != 0 && ((mode == 3 && !stateChanged) || (mode == 2 && !valueChanged))) {
        Report(lock);
        return;
    }

    const LogFormat& format = Format();
    const std::string row = format.Row(LocalTime(seconds), rowCount_, cells);
    // The header and the run section come first when they could not be written before.
    bool written = EnsureHeader();
    if (written && sectionPending_) {
        StartSection(pendingStart_, axes_);
        written = !sectionPending_;
    }
    if (written && format.Appends()) {
        written = WriteOverEnd(row, {});
    } else if (written) {
        long long size = 0;
        // A row belongs in a run section: a file whose last one was lost gets a new one first.
        bool overSection = EndsWith(format.RowEnd(), &size);
        if (!overSection) {
            StartSection(seconds, axes_);
            overSection = !sectionPending_ && EndsWith(format.RowEnd(), &size);
        }
        written = overSection && WriteOverEnd(row, format.RowEnd(), overSection, size);
    }
    if (!written) {
        previousValues_ = before;
        Report(lock);
        return;
    }
    lastRowValues_ = previousValues_;
    ++rowCount_;
    Report(lock);
}

void LogWriter::EndRun() {
    std::lock_guard lock(mutex_);
    previousValues_.clear();
    lastRowValues_.clear();
}

void LogWriter::CheckLogSize(std::time_t now) {
    if (Mode() == 0 || logPath_.empty() || dirFd_ < 0) return;
    long long limit = static_cast<long long>(settings_.fileSize) * 1024;
    if (FileSizeIn(dirFd_, currentName_) < limit) return;
    Open(false);
    StartSection(now, axes_);
}

bool LogWriter::CleanLog(const LogState& state) {
    std::unique_lock lock(mutex_);
    settings_ = state.settings;
    Close();
    bool ok = Open(true);
    StartSection(Seconds(state.run.started), state.run.axes);
    Report(lock);
    return ok;
}

void LogWriter::ApplySettings(const LogState& state, bool reopen) {
    std::unique_lock lock(mutex_);
    settings_ = state.settings;
    if (reopen) {
        Open(false);
        StartSection(Seconds(state.run.started), state.run.axes);
    }
    Report(lock);
}

std::string LogWriter::GetLogPath() const {
    std::lock_guard lock(mutex_);
    return logPath_;
}

void LogWriter::CloseLog() {
    std::lock_guard lock(mutex_);
    Close();
}

LogStatus LogWriter::GetLogStatus() const {
    std::lock_guard lock(mutex_);
    LogStatus status;
    status.open = fd_ >= 0;
    status.path = logPath_;
    if (!status.open && Mode() != 0) status.problem = problem_;
    return status;
}

void LogWriter::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    CloseFolder();
}

void AttachLogWriter(Monitor& monitor) {
    monitor.SetLog(std::make_shared<LogWriter>([&monitor](int id, const std::string& text) { monitor.Notify(id, text); }));
}

}  // namespace vantrel
