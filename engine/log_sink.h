#pragma once
// The log of a monitor as the monitor sees it: a sample sink that also follows the profile (its
// name places the file) and the log settings, and that the user can clean. The monitor calls every
// operation here with its own lock released, and passes what the log needs of it with each call, so
// the log never reads the monitor; an implementation keeps its own lock for its file.
#include <string>

#include "engine/sample_record.h"

namespace vantrel {

struct LogSettings {
    int mode = 2;      // 0 off, 1 every update, 2 value changes, 3 state changes
    int format = 0;    // 1 CSV, anything else HTML
    int fileSize = 16; // KB before the log is rotated
    bool operator==(const LogSettings&) const = default;
};

// The monitor as it stands at the moment of a log operation: the log settings, and the axes and
// time a run section started now would show.
struct LogState {
    LogSettings settings;
    RunRecord run;
};

// What a log is doing, for a program that tells its user where the log goes.
struct LogStatus {
    bool open = false;    // a log file is open
    std::string path;     // the log file, also when it could not be opened
    std::string problem;  // why no file is open although logging is on; empty otherwise
};

class LogSink : public SampleSink {
public:
    // Each returns true when, afterwards, logging is off or a log file is open.
    virtual bool SetLogProfile(const std::string& profilePath, bool startRun, const LogState& state) = 0;
    virtual bool OpenLog(bool forceRotate, const LogState& state) = 0;
    virtual bool StartRunSection(const LogState& state) = 0;
    // Starts the log afresh, the old file kept as the backup.
    virtual bool CleanLog(const LogState& state) = 0;
    // Takes new settings; with reopen, the log is opened again under them with a new run section.
    virtual void ApplySettings(const LogState& state, bool reopen) = 0;
    virtual std::string GetLogPath() const = 0;
    virtual LogStatus GetLogStatus() const = 0;
    virtual void CloseLog() = 0;
};

}  // namespace vantrel
