#pragma once
// The log of a running profile: an HTML file (one table per run, critical cells highlighted, arrows
// for rising and falling values) or a CSV file, kept below a size limit with one backup file, in the
// folder "Logs/" beside the profile. Owned by its Monitor; every operation runs under the Monitor's
// lock (the Monitor's forwarding operations take it, and each operation here takes it again).
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class Monitor;

class LogWriter {
public:
    explicit LogWriter(Monitor& owner);
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // Each returns true when, afterwards, logging is off or a log file is open.
    bool SetLogProfile(const std::string& profilePath, bool startRun);
    bool OpenLog(bool forceRotate);
    // Names the current log after the format, makes the folder, rotates when forced or over the
    // limit and creates the file; true when the file is usable.
    bool PrepareLogFile(bool forceRotate);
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
    enum class Format { Html, Csv };
    int Mode() const;      // LogMode, with values outside 0..3 taken as 0
    Format Fmt() const;    // LogFormat 1 is CSV; anything else HTML
    std::tm Now() const;
    void WriteFileHeader(const std::string& currentName, const std::string& backupName);
    std::string RunSectionHtml() const;
    // Writes `piece` over the end marker at the end of the HTML file (or appends it, for CSV or when
    // the file does not end with the marker), flushes, and on a failed write puts the file back as
    // it was, so it never ends without its marker.
    void WriteOverEnd(const std::string& piece, std::string_view marker);
    // The same, for a caller that has just looked at the file's end (size, and whether it is marker).
    void WriteOverEnd(const std::string& piece, std::string_view marker, bool overMarker, long long size);
    bool EndsWith(std::string_view marker, long long* size);

    Monitor& owner_;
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
    std::function<std::time_t()> clock_;
};

}  // namespace vantrel
