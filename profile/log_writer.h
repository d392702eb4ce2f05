#pragma once
// The log of a running profile: an HTML file (one table per run, critical cells highlighted, arrows
// for rising and falling values) or a CSV file, kept below a size limit with one backup file, in the
// folder "Logs/" beside the profile. Owned by its Monitor; every operation runs under the Monitor's
// lock (the Monitor's forwarding operations take it).
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace vantrel {

class Monitor;

class LogWriter {
public:
    explicit LogWriter(Monitor& owner);
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    bool SetLogProfile(const std::string& profilePath, bool startRun);
    bool OpenLog(bool forceRotate);
    bool PrepareLogFile();
    bool StartRunSection();
    bool WriteLogRow(const std::vector<double>& currentValues);
    bool CheckLogSize();
    bool CleanLog();
    std::string GetLogPath() const;
    void CloseLog();

    // Run storage of the log: one previous and one last-row value per axis present at run start.
    void BeginRun(int axisCount);
    void EndRun();

    // The clock for the times written into the log (tests make it fixed).
    void SetClock(std::function<std::time_t()> clock);

private:
    Monitor& owner_;
    // The rest is the log writer's own state; see profile/log_writer.cpp.
    std::FILE* file_ = nullptr;
    std::string logFolder_;
    std::string logPath_;
    std::string logBaseName_;
    std::vector<double> previousValues_;
    std::vector<double> lastRowValues_;
    int rowCount_ = 0;
    std::function<std::time_t()> clock_;
};

}  // namespace vantrel
