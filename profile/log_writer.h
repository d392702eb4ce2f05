#pragma once
// The log of a running profile: a file in the folder "Logs/" beside the profile, in one of the log
// formats, kept below a size limit with one backup file. A sink of its Monitor; every operation
// takes the writer's own lock, and a message is raised only once that lock is released.
#include <cstdio>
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
    void CloseLog() override;

    void BeginRun(const RunRecord& run) override;
    void WriteSample(const SampleRecord& sample) override;
    void EndRun() override;

private:
    // The rest run with mutex_ held.
    int Mode() const;  // LogMode, with values outside 0..3 taken as 0
    const LogFormat& Format() const;
    bool Open(bool forceRotate);
    // Names the current log after the format, makes the folder, rotates when forced or over the
    // limit and creates the file; true when the file is usable.
    bool PrepareLogFile(bool forceRotate);
    bool StartSection(std::time_t started, const std::vector<AxisHeading>& axes);
    void CheckLogSize(std::time_t now);
    void Close();
    // Writes `piece` over the end marker at the end of the file (or appends it, for a format that
    // appends or when the file does not end with the marker) and on a failed write puts the file
    // back as it was, so it never ends without its marker.
    void WriteOverEnd(const std::string& piece, std::string_view marker);
    // The same, for a caller that has just looked at the file's end (size, and whether it is marker).
    void WriteOverEnd(const std::string& piece, std::string_view marker, bool overMarker, long long size);
    bool EndsWith(std::string_view marker, long long* size);
    // Raises the messages queued meanwhile; called with mutex_ released.
    void Report(std::unique_lock<std::mutex>& lock);

    Reporter report_;
    mutable std::mutex mutex_;
    std::vector<std::pair<int, std::string>> messages_;
    LogSettings settings_;
    std::vector<AxisHeading> axes_;  // of the run under way
    std::FILE* file_ = nullptr;
    std::string logFolder_;
    std::string logPath_;
    std::string logBaseName_;
    std::string currentName_;
    std::string backupName_;
    bool fileIsNew_ = false;
    std::vector<double> previousValues_;
    std::vector<double> lastRowValues_;
    int rowCount_ = 0;
};

// Gives the monitor a log writer of its own, whose messages the monitor shows.
void AttachLogWriter(Monitor& monitor);

}  // namespace vantrel
