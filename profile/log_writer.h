#pragma once
// The log of a running profile: a file in the folder "Logs/" beside the profile, in one of the log
// formats, kept below a size limit with one backup file. A sink of its Monitor; every operation
// takes the writer's own lock, and a message is raised only once that lock is released.
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/log_sink.h"
#include "profile/log_format.h"

namespace vantrel {

class Monitor;

class LogWriter final : public LogSink {
public:
    // Shows a message (the text of messageId, made complete) to whoever runs the log.
    using Reporter = std::function<void(int messageId, const std::string& text)>;

    explicit LogWriter(Reporter report);
    ~LogWriter() override;
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    bool SetLogProfile(const std::string& profilePath, bool startRun, const LogState& state) override;
    bool OpenLog(bool forceRotate, const LogState& state) override;
    bool StartRunSection(const LogState& state) override;
    bool CleanLog(const LogState& state) override;
    void ApplySettings(const LogState& state, bool reopen) override;
    std::string GetLogPath() const override;
    LogStatus GetLogStatus() const override;
    void CloseLog() override;

    void BeginRun(const RunRecord& run) override;
    void WriteSample(const SampleRecord& sample) override;
    void EndRun() override;

private:
    // The rest run with mutex_ held.
    int Mode() const;  // LogMode, with values outside 0..3 taken as 0
    const LogFormat& Format() const;
    bool Open(bool forceRotate);
    // Names the current log after the format, opens the log folder, opens and locks the file and
    // rotates it when forced or over the limit; true when fd_ is the usable, locked log.
    bool PrepareLogFile(bool forceRotate);
    bool OpenFolder();
    void CloseFolder();
    int OpenCurrent(bool* created);
    bool EnsureHeader();
    bool StartSection(std::time_t started, const std::vector<AxisHeading>& axes);
    void CheckLogSize(std::time_t now);
    void Close();
    // Writes `piece` over the end marker at the end of the file (or appends it, for a format that
    // appends or when the file does not end with the marker) in one write; on a failed write the
    // file is put back as it was, so it never ends without its marker. False when it was not written.
    bool WriteOverEnd(const std::string& piece, std::string_view marker);
    // The same, for a caller that has just looked at the file's end (size, and whether it is marker).
    bool WriteOverEnd(const std::string& piece, std::string_view marker, bool overMarker, long long size);
    bool EndsWith(std::string_view marker, long long* size);
    // Raises the messages queued meanwhile; called with mutex_ released.
    void Report(std::unique_lock<std::mutex>& lock);

    Reporter report_;
    mutable std::mutex mutex_;
    std::vector<std::pair<int, std::string>> messages_;
    LogSettings settings_;
    std::vector<AxisHeading> axes_;  // of the run under way
    int fd_ = -1;     // the open log, locked for as long as it is open
    int dirFd_ = -1;  // its folder
    std::string logFolder_;
    std::string logPath_;
    std::string logBaseName_;
    std::string currentName_;
    std::string backupName_;
    bool headerWritten_ = false;   // the open file has its header
    bool sectionPending_ = false;  // the run section could not be written yet
    std::time_t pendingStart_ = 0;
    bool lockedOut_ = false;       // another writer holds the log
    std::string problem_;          // why no log is open while logging is on
    std::string tail_;             // the end of the file, as EndsWith read it
    std::vector<double> previousValues_;
    std::vector<double> lastRowValues_;
    int rowCount_ = 0;
};

// Gives the monitor a log writer of its own, whose messages the monitor shows.
void AttachLogWriter(Monitor& monitor);

}  // namespace vantrel
