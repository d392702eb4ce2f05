#include "profile/log_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

long long FileSize(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return 0;
    return static_cast<long long>(st.st_size);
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
    if (Mode() == 0) return true;
    // No profile has named the log yet (a new profile before its first save).
    if (logFolder_.empty()) return false;
    if (!PrepareLogFile(forceRotate)) return false;

    const bool appends = Format().Appends();
    int fd = open(logPath_.c_str(), O_RDWR | kOpenFlags | (appends ? O_APPEND : 0));
    struct stat st {};
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(fd);
        fd = -1;
    }
    if (fd >= 0) {
        file_ = fdopen(fd, appends ? "a" : "r+");
        if (!file_) close(fd);
    }
    if (!file_) {
        messages_.emplace_back(kMsgCannotWrite, MessageText(kMsgCannotWrite) + logPath_);
        return false;
    }
    if (fileIsNew_) WriteOverEnd(Format().Header(logBaseName_, currentName_, backupName_), {});
    return true;
}

bool LogWriter::PrepareLogFile(bool forceRotate) {
    const std::string_view extension = Format().Extension();
    currentName_ = logBaseName_ + "-log";
    currentName_ += extension;
    logPath_ = logFolder_ + currentName_;
    backupName_.clear();
    fileIsNew_ = false;

    mkdir(logFolder_.c_str(), 0755);

    long long limit = static_cast<long long>(settings_.fileSize) * 1024;
    if (forceRotate || FileSize(logPath_) >= limit) {
        backupName_ = logBaseName_ + "-log-bkup";
        backupName_ += extension;
        std::string backupPath = logFolder_ + backupName_;
        unlink(backupPath.c_str());
        // rename moves a link itself, never what it points to.
        if (platform::ActiveFileSystemCalls().rename(logPath_.c_str(), backupPath.c_str()) != 0) backupName_.clear();
    }

    int fd = open(logPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | kOpenFlags, 0666);
    if (fd >= 0) {
        fileIsNew_ = true;
    } else if (errno == EEXIST) {
        fd = open(logPath_.c_str(), O_WRONLY | kOpenFlags);
    }
    if (fd < 0) return false;
    struct stat st {};
    bool usable = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // An existing empty file gets the header a new one gets; without it an HTML log has no end
    // marker for its first run section to replace.
    if (usable && st.st_size == 0) fileIsNew_ = true;
    close(fd);
    return usable;
}

bool LogWriter::EndsWith(std::string_view marker, long long* size) {
    int fd = fileno(file_);
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        *size = 0;
        return false;
    }
    *size = static_cast<long long>(st.st_size);
    if (marker.empty() || *size < static_cast<long long>(marker.size())) return false;
    char tail[64];
    ssize_t n = pread(fd, tail, marker.size(), static_cast<off_t>(*size - static_cast<long long>(marker.size())));
    return n == static_cast<ssize_t>(marker.size()) && std::memcmp(tail, marker.data(), marker.size()) == 0;
}

void LogWriter::WriteOverEnd(const std::string& piece, std::string_view marker) {
    long long size = 0;
    const bool overMarker = EndsWith(marker, &size);
    WriteOverEnd(piece, marker, overMarker, size);
}

void LogWriter::WriteOverEnd(const std::string& piece, std::string_view marker, bool overMarker,
                             long long size) {
    int fd = fileno(file_);
    const auto end = static_cast<off_t>(size);
    // Write errors are not reported, but the file must stay a complete document whatever fails.
    if (!overMarker) {
        // A format that appends has its file opened for appending; a file whose tail is not ours
        // keeps it and gets the piece after it.
        if (!Format().Appends() && lseek(fd, end, SEEK_SET) < 0) return;
        if (platform::WriteFully(fd, piece) != 0) (void)ftruncate(fd, end);
        return;
    }
    // The piece replaces the marker. Its part beyond the marker's length goes first: if that
    // cannot be written, cutting the file back restores it exactly, and once it is written the file
    // ends with the new marker already. Then the marker is overwritten in place.
    const auto at = static_cast<off_t>(size - static_cast<long long>(marker.size()));
    const std::string_view text(piece);
    const std::size_t head = std::min(marker.size(), text.size());
    if (text.size() > head) {
        if (lseek(fd, end, SEEK_SET) < 0) return;
        if (platform::WriteFully(fd, text.substr(head)) != 0) {
            (void)ftruncate(fd, end);
            return;
        }
    }
    if (lseek(fd, at, SEEK_SET) < 0) return;
    if (platform::WriteFully(fd, text.substr(0, head)) != 0) {
        if (ftruncate(fd, end) == 0 && lseek(fd, at, SEEK_SET) >= 0) platform::WriteFully(fd, marker);
        return;
    }
    if (text.size() < marker.size()) (void)ftruncate(fd, at + static_cast<off_t>(text.size()));
}

bool LogWriter::StartRunSection(const LogState& state) {
    std::unique_lock lock(mutex_);
    settings_ = state.settings;
    bool ok = StartSection(Seconds(state.run.started), state.run.axes);
    Report(lock);
    return ok;
}

bool LogWriter::StartSection(std::time_t started, const std::vector<AxisHeading>& axes) {
    if (!file_ || Mode() == 0) return Mode() == 0;
    WriteOverEnd(Format().RunSection(LocalTime(started), Mode(), axes), Format().HeaderEnd());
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
    if (!file_ || mode == 0) {
        Report(lock);
        return;
    }

    const std::size_t count = axes_.size();
    if (previousValues_.size() < count) previousValues_.resize(count, 0.0);
    if (lastRowValues_.size() < count) lastRowValues_.resize(count, 0.0);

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
    if (format.Appends()) {
        WriteOverEnd(row, {});
    } else {
        long long size = 0;
        // A row belongs in a run section: a file whose last one was lost gets a new one first.
        bool overSection = EndsWith(format.RowEnd(), &size);
        if (!overSection) {
            StartSection(seconds, axes_);
            overSection = EndsWith(format.RowEnd(), &size);
        }
        WriteOverEnd(row, format.RowEnd(), overSection, size);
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
    if (Mode() == 0 || logPath_.empty()) return;
    long long limit = static_cast<long long>(settings_.fileSize) * 1024;
    if (FileSize(logPath_) < limit) return;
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

void LogWriter::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

void AttachLogWriter(Monitor& monitor) {
    monitor.SetLog(std::make_shared<LogWriter>([&monitor](int id, const std::string& text) { monitor.Notify(id, text); }));
}

}  // namespace vantrel
