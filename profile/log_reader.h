#pragma once
// Reads back what the log writer writes: the HTML or CSV log of a profile, every run section with its
// column labels and rows. The reader accepts a file cut short by a crash and damaged rows: each fault
// becomes a message naming the file and line, and the rest of the file is still read. No GUI.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "profile/log_format.h"

namespace vantrel {

enum class LogFileFormat { Html, Csv };

// A row's date and time as the log shows them (rows carry no year).
struct LogTime {
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// When a run began, from its "Started" heading; `known` is false when the heading was missing or
// could not be read.
struct LogRunStart {
    bool known = false;
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// One run section: its column labels and its rows. The cells of all rows are kept in two flat
// arrays (row by row, one entry per label), so a large log costs little more than its numbers.
struct LogRun {
    int headingLine = 0;  // the file line of the run's heading
    LogRunStart started;
    std::string startedText;  // the heading's time as written
    int logMode = 0;          // 1..3 as an HTML heading says; 0 when the file does not say (CSV)
    std::vector<std::string> labels;
    std::vector<int> rowLines;  // the file line where each row starts
    std::vector<LogTime> rowTimes;
    std::vector<double> values;
    std::vector<std::uint8_t> flags;

    static constexpr std::uint8_t kFailed = 1;
    static constexpr std::uint8_t kCritical = 2;  // an HTML cell marked critical
    static constexpr std::uint8_t kArrowUp = 4;
    static constexpr std::uint8_t kArrowDown = 8;

    int RowCount() const { return static_cast<int>(rowLines.size()); }
    int AxisCount() const { return static_cast<int>(labels.size()); }
    std::size_t Cell(int row, int axis) const {
        return static_cast<std::size_t>(row) * labels.size() + static_cast<std::size_t>(axis);
    }
    double Value(int row, int axis) const { return values[Cell(row, axis)]; }
    bool Failed(int row, int axis) const { return (flags[Cell(row, axis)] & kFailed) != 0; }
    bool Critical(int row, int axis) const { return (flags[Cell(row, axis)] & kCritical) != 0; }
    LogArrow Arrow(int row, int axis) const {
        const std::uint8_t f = flags[Cell(row, axis)];
        return (f & kArrowUp) != 0 ? LogArrow::Up : (f & kArrowDown) != 0 ? LogArrow::Down : LogArrow::None;
    }
};

struct LogFile {
    std::string path;
    LogFileFormat format = LogFileFormat::Html;
    std::string title;       // the profile's name as the log's title gives it
    std::string backupLink;  // HTML: the file name the "Backup Log" link names; empty when none
    bool complete = false;   // the file ends as the writer leaves it between writes
    std::vector<LogRun> runs;
    std::vector<std::string> messages;  // "FILE:LINE: what is wrong", in file order

    int RowCount() const;
};

enum class LogReadResult { Ok, NotALog, CannotRead, Cancelled };

// Called now and then with the bytes read so far and the file's size; returning false cancels.
using LogReadProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// Reads the file in pieces, so memory stays near the size of the rows' numbers. On anything but Ok,
// `error` says why (naming the file); damaged rows are not errors but messages in `out`.
LogReadResult ReadLog(const std::string& path, LogFile* out, std::string* error,
                      const LogReadProgress& progress = {});
// The same for bytes in memory; `name` stands for the file in messages.
LogReadResult ParseLog(std::string_view bytes, const std::string& name, LogFile* out, std::string* error);

// The backup file of a log ("X-log.html" -> "X-log-bkup.html" in the same folder), or an empty
// text when the name is not that of a current log.
std::string BackupLogPath(const std::string& logPath);

// The backup's runs go before the current file's (they are older); messages are kept from both.
void PrependOlderLog(LogFile&& older, LogFile* log);

}  // namespace vantrel
