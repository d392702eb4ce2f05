#pragma once
// A recorded log as the monitor would have shown it: for any row, the current value, the average
// over the History samples before it and the maximum since its run began, with their states. Rows
// of a log that records only changes (LogMode 2 and 3) stand for the samples up to the next row.
// The model owns the log it was made from; it never writes a file. No GUI.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/sample_record.h"
#include "profile/log_reader.h"

namespace vantrel {

class Monitor;

// What the profile beside a log tells the replay.
struct ReplayProfile {
    std::vector<AxisHeading> axes;
    int history = 30;
    int interval = 2;
    int logMode = 0;
};

struct ReplayAxis {
    std::string label;
    double minValue = 0.0;
    double maxValue = 100.0;
    double criticalValue = 0.0;
    double multiplier = 1.0;
    bool inverse = false;
    bool fromProfile = false;  // false: range from the values seen, states from the log's marks
};

// The three lines at one row; `raw` stays NaN (the counter's raw value is not in a log).
struct ReplayFrame {
    int row = -1;
    int run = -1;
    std::vector<AxisSample> axes;
};

class ReplayModel {
public:
    // `profile` may be null when no profile was found beside the log.
    ReplayModel(LogFile log, const ReplayProfile* profile);

    const LogFile& Log() const { return log_; }
    int RowCount() const { return static_cast<int>(rows_.size()); }
    int RunCount() const { return static_cast<int>(log_.runs.size()); }
    int History() const { return history_; }
    int RunOfRow(int row) const;
    int FirstRowOfRun(int run) const;  // -1 for a run without rows
    const std::vector<ReplayAxis>& Axes(int run) const { return runAxes_[static_cast<std::size_t>(run)]; }
    LogTime RowTime(int row) const;
    // "MM/DD HH:MM:SS", as the log shows the row.
    std::string RowTimeText(int row) const;
    int FileLine(int row) const;

    ReplayFrame Frame(int row) const;

    // Rows where the current value of any axis is critical; -1 when there is none.
    bool IsCriticalRow(int row) const;
    int NextCriticalRow(int row) const;
    int PreviousCriticalRow(int row) const;
    // The labels of all runs, each once, in the order they first appear.
    std::vector<std::string> AxisLabels() const;
    // The first row where the axis so labelled shows its largest current value; -1 when never read.
    int MaximumRow(const std::string& label) const;
    // The first row whose date and time, as "MM/DD HH:MM:SS", is this; -1 when none.
    int FindTime(const std::string& text) const;
    // Recorded seconds from one row to the next (at least 0; 0 across runs).
    double SecondsToNext(int row) const;

private:
    struct RowRef {
        int run;
        int row;  // within the run
    };
    // The averaging state after a row: one ring of History slots and a maximum per axis.
    struct State {
        std::vector<double> ring;
        std::vector<double> maxima;
        std::int64_t count = 0;
        int position = 0;
    };
    void BuildAxes(const ReplayProfile* profile);
    void BuildCheckpoints();
    // The unscaled value of a logged cell (inverse axes unfolded).
    double Unscaled(const ReplayAxis& axis, double logged) const;
    double Shown(const ReplayAxis& axis, double unscaled) const;
    CellState StateOf(const ReplayAxis& axis, double shown, bool loggedCritical) const;
    // Samples the row stands for before itself (filled forward from the row before), and the step
    // of a row in the state.
    std::int64_t FilledBefore(int run, int row) const;
    void Step(State& state, int run, int row) const;
    State Start(int run) const;

    LogFile log_;
    std::vector<RowRef> rows_;
    std::vector<int> runFirstRow_;
    std::vector<std::vector<ReplayAxis>> runAxes_;
    std::vector<int> runMode_;
    std::vector<double> runInterval_;
    std::vector<std::vector<State>> checkpoints_;  // per run, the state after rows 0, K, 2K, ... - 1
    std::vector<std::uint8_t> critical_;
    int history_ = 30;
};

// The profile next to a log: "DIR/Logs/NAME-log.html" (or -log-bkup, or .csv) -> "DIR/NAME.vtrl".
std::string ProfileBesideLog(const std::string& logPath);

// Reads a profile with the base reader only (never opens its log) into `scratch`, which is left as
// the profile's diagram with its look; false when it cannot be read.
bool ReadReplayProfile(const std::string& profilePath, Monitor& scratch, ReplayProfile* out);

// Makes `display` show a run of the model: its axes (as the replay judges them) replace the
// display's; the look (colours, fonts, lines) stays.
void ShowReplayRun(Monitor& display, const ReplayModel& model, int run);
// Puts one frame into the display's three lines (the run shown must be the frame's).
void ShowReplayFrame(Monitor& display, const ReplayFrame& frame);

}  // namespace vantrel
