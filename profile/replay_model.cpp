/*
 * Turns a parsed log, helped by a profile's ranges when one is given, into frames that a monitor
 * can show row by row. The constructor numbers the rows of all runs in one sequence, then settles
 * each run's axes, mode and interval, and last walks the rows once to save averaging states and
 * mark critical rows; the later queries are const and read those tables. Frame copies the nearest
 * saved state and steps it forward to the wanted row. On the display side ShowReplayRun has to set
 * up a run's axes before ShowReplayFrame fills their cells, because the two are matched by index
 * alone.
 */
#include "profile/replay_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "engine/monitor.h"
#include "profile/profile_file.h"

namespace vantrel {

namespace {

// Every this many rows the averaging state is kept, so showing any row replays at most this many.
constexpr int kCheckpointRows = 1024;
// A monitor has at most this many axes, so no log of ours has more; a made-up log with thousands of
// columns must not make the averaging state many times larger than the file.
constexpr std::size_t kMaxReplayAxes = 32;

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
    // The year is counted from March, so a leap day falls at its end and January and February
    // belong to the year before. For 1970-01-01 this gives y = 1969, era 4, yoe 369, doy 306 and
    // doe 135080, and 4 * 146097 + 135080 - 719468 is 0.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// A row's time in seconds on a scale of its own; rows carry no year, so it comes from the run's
// heading, one more for rows past the turn of the year.
std::int64_t RowSeconds(const LogRun& run, const LogTime& t) {
    // Without a known heading the year is 2000, a leap year, so 02/29 and 03/01 stay two different
    // days. With one, a month before the starting month means the next year: in a run started in
    // December 2023, a row of 01/01 counts as 2024.
    int year = run.started.known ? run.started.year : 2000;
    if (run.started.known && t.month < run.started.month) ++year;
    return DaysFromCivil(year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

// A range end for an axis that no profile describes: the largest value seen, rounded up to 1, 2 or 5
// times a power of ten.
double NiceCeiling(double value) {
    // Zero, negative and non-finite values have no usable logarithm and get the range end 100.
    // Otherwise 37 has power 10, fails against 10 and 20 and returns 50.
    if (!(value > 0.0) || !std::isfinite(value)) return 100.0;
    const double power = std::pow(10.0, std::floor(std::log10(value)));
    for (double step : {1.0, 2.0, 5.0, 10.0}) {
        if (value <= step * power) return step * power;
    }
    // Reached only if rounding in log10 or pow leaves the value just above ten times the power.
    return 10.0 * power;
}

std::string WithoutCommas(std::string text) {
    std::erase(text, ',');
    return text;
}

bool ParseTimeText(const std::string& text, LogTime* t) {
    int n = 0;
    // %n stores how many characters were read and is not counted in the result, so a full match is
    // 5. Comparing n with the text's length then rejects anything left over after the seconds. The
    // ranges of the numbers are not checked.
    if (std::sscanf(text.c_str(), "%2d/%2d %2d:%2d:%2d%n", &t->month, &t->day, &t->hour, &t->minute, &t->second, &n) !=
            5 ||
        static_cast<std::size_t>(n) != text.size()) {
        return false;
    }
    return true;
}

}  // namespace

// The order of the steps matters: history_ sizes the rings, the row numbers index the critical
// marks, and BuildCheckpoints steps through the rows with the axes, modes and intervals that
// BuildAxes sets.
ReplayModel::ReplayModel(LogFile log, const ReplayProfile* profile) : log_(std::move(log)) {
    if (profile) history_ = std::clamp(profile->history, 2, 120);
    for (int run = 0; run < RunCount(); ++run) {
        const LogRun& r = log_.runs[static_cast<std::size_t>(run)];
        if (r.labels.size() > kMaxReplayAxes) {
            log_.messages.push_back(log_.path + ":" + std::to_string(r.headingLine) + ": the run has " +
                                    std::to_string(r.labels.size()) + " counters; the first " +
                                    std::to_string(kMaxReplayAxes) + " are replayed");
        }
        // Taken before the run's own rows are added, so it is the number its first row will get.
        // Runs of 3, 0 and 2 rows give 0, -1 and 3.
        runFirstRow_.push_back(r.RowCount() > 0 ? RowCount() : -1);
        for (int row = 0; row < r.RowCount(); ++row) rows_.push_back({run, row});
    }
    BuildAxes(profile);
    BuildCheckpoints();
}

// Fills runAxes_, runMode_ and runInterval_ with one entry for each run, in run order, so the
// three share the run's index. The ranges seen in the log are gathered even when there is a
// profile, because a column may match none of its axes.
void ReplayModel::BuildAxes(const ReplayProfile* profile) {
    // Ranges for axes without a profile come from every run that has the label.
    struct Seen {
        // Both ends start at zero, so a range always includes zero, even when all the values lie
        // on one side of it.
        double low = 0.0;
        double high = 0.0;
    };
    std::vector<std::pair<std::string, Seen>> seen;
    // The reference points into the vector and is good only until a call for a new label adds an
    // entry, so callers use it before asking again.
    auto seenFor = [&seen](const std::string& label) -> Seen& {
        for (auto& entry : seen) {
            if (entry.first == label) return entry.second;
        }
        seen.push_back({label, {}});
        return seen.back().second;
    };
    for (const LogRun& run : log_.runs) {
        for (int a = 0; a < std::min(run.AxisCount(), static_cast<int>(kMaxReplayAxes)); ++a) {
            Seen& s = seenFor(run.labels[static_cast<std::size_t>(a)]);
            for (int row = 0; row < run.RowCount(); ++row) {
                if (run.Failed(row, a)) continue;
                s.low = std::min(s.low, run.Value(row, a));
                s.high = std::max(s.high, run.Value(row, a));
            }
        }
    }
    for (const LogRun& run : log_.runs) {
        std::vector<ReplayAxis> axes;
        std::vector<bool> used(profile ? profile->axes.size() : 0, false);
        for (std::size_t column = 0; column < run.labels.size() && column < kMaxReplayAxes; ++column) {
            const std::string& label = run.labels[column];
            ReplayAxis axis;
            axis.label = label;
            const AxisHeading* match = nullptr;
            if (profile) {
                // A CSV heading lost the label's commas; two axes of one name match in order.
                for (int pass = 0; pass < 2 && !match; ++pass) {
                    for (std::size_t i = 0; i < profile->axes.size(); ++i) {
                        const std::string& name = profile->axes[i].label;
                        const bool same = log_.format == LogFileFormat::Csv ? WithoutCommas(name) == label : name == label;
                        if (same && (pass == 1 || !used[i])) {
                            match = &profile->axes[i];
                            used[i] = true;
                            break;
                        }
                    }
                }
            }
            if (match) {
                axis.minValue = match->minValue;
                axis.maxValue = match->maxValue;
                axis.criticalValue = match->criticalValue;
                axis.multiplier = match->multiplier;
                axis.inverse = match->inverse;
                axis.fromProfile = true;
            } else {
                // The label was entered by the first loop, which has the same column limit, so
                // this finds an entry and adds none. A low of -3 and a high of 37 give the range
                // -5 to 50.
                const Seen& s = seenFor(label);
                axis.minValue = s.low < 0.0 ? -NiceCeiling(-s.low) : 0.0;
                axis.maxValue = NiceCeiling(s.high);
                axis.criticalValue = axis.maxValue;
            }
            axes.push_back(std::move(axis));
        }
        runAxes_.push_back(std::move(axes));

        int mode = run.logMode;
        // The mode found in the log wins; the profile's stands in only when the run has 0, and
        // only if it is one of 1 to 3.
        if (mode == 0 && profile && profile->logMode >= 1 && profile->logMode <= 3) mode = profile->logMode;
        runMode_.push_back(mode);
        double interval = profile && profile->interval >= 1 ? profile->interval : 0.0;
        if (interval <= 0.0) {
            // Without a profile, the shortest step between rows stands for the interval.
            std::int64_t shortest = 0;
            for (int row = 1; row < run.RowCount(); ++row) {
                const std::int64_t dt = RowSeconds(run, run.rowTimes[static_cast<std::size_t>(row)]) -
                                        RowSeconds(run, run.rowTimes[static_cast<std::size_t>(row - 1)]);
                if (dt > 0 && (shortest == 0 || dt < shortest)) shortest = dt;
            }
            interval = shortest > 0 ? static_cast<double>(shortest) : 2.0;
        }
        runInterval_.push_back(interval);
    }
}

double ReplayModel::Unscaled(const ReplayAxis& axis, double logged) const {
    // Only the fold of an inverse axis is undone; the multiplier is left alone. With MaxValue 100
    // a logged 30 becomes 70, and a logged 0 becomes 100, since how far the value was above
    // MaxValue is lost.
    if (!axis.inverse) return logged;
    // The log folded the value into MaxValue minus it, or 0 when it was not below MaxValue.
    return logged > 0.0 ? axis.maxValue - logged : axis.maxValue;
}

double ReplayModel::Shown(const ReplayAxis& axis, double unscaled) const {
    // Folds an unscaled value the way the log did: with MaxValue 100, 70 is shown as 30, and 100
    // or more as 0. Frame applies it after averaging and taking the maximum.
    if (!axis.inverse) return unscaled;
    return unscaled >= axis.maxValue ? 0.0 : axis.maxValue - unscaled;
}

CellState ReplayModel::StateOf(const ReplayAxis& axis, double shown, bool loggedCritical) const {
    // The diagram's rule (a value equal to the critical value is normal), where the profile gives
    // the critical value; otherwise only what the log marked.
    if (axis.fromProfile) return shown > axis.criticalValue ? CellState::Critical : CellState::Normal;
    return loggedCritical ? CellState::Critical : CellState::Normal;
}

// How many samples were taken between this row and the one before without being written. Mode 1
// has none, and the first row of a run has no row before it to repeat.
std::int64_t ReplayModel::FilledBefore(int run, int row) const {
    const auto r = static_cast<std::size_t>(run);
    if (row == 0 || runMode_[r] == 1) return 0;
    const LogRun& lr = log_.runs[r];
    const std::int64_t dt = RowSeconds(lr, lr.rowTimes[static_cast<std::size_t>(row)]) -
                            RowSeconds(lr, lr.rowTimes[static_cast<std::size_t>(row - 1)]);
    if (dt <= 0) return 0;
    // Rows are stamped when written, so a late sample can look one second long; round a little down.
    const auto samples = static_cast<std::int64_t>(std::floor(static_cast<double>(dt) / runInterval_[r] + 0.4));
    // The upper bound keeps the sums of count and position in Step far from overflow, however long
    // the gap.
    return std::clamp<std::int64_t>(samples - 1, 0, std::int64_t{1} << 40);
}

ReplayModel::State ReplayModel::Start(int run) const {
    State s;
    const std::size_t axes = runAxes_[static_cast<std::size_t>(run)].size();
    // Axis a owns the slots from a * history_ up to (a + 1) * history_, and all axes share one
    // write position. As the maxima start at 0, the unscaled maximum of an axis is never below 0.
    s.ring.assign(axes * static_cast<std::size_t>(history_), 0.0);
    s.maxima.assign(axes, 0.0);
    return s;
}

// Advances the state by one row, together with the unwritten samples before it. The result depends
// on what came earlier, so rows must be applied in order without gaps, from the start of a run or
// from a checkpoint.
void ReplayModel::Step(State& state, int run, int row) const {
    const LogRun& lr = log_.runs[static_cast<std::size_t>(run)];
    const std::vector<ReplayAxis>& axes = runAxes_[static_cast<std::size_t>(run)];
    const auto h = static_cast<std::size_t>(history_);
    const std::int64_t filled = FilledBefore(run, row);
    if (filled > 0) {
        // The samples between two rows of a changes-only log repeat the row before.
        const std::int64_t writes = std::min<std::int64_t>(filled, history_);
        for (std::size_t a = 0; a < axes.size(); ++a) {
            // A failed cell leaves its slots as they were: zero, or the sample from one turn
            // earlier. The count and position below move on for all axes alike.
            if (lr.Failed(row - 1, static_cast<int>(a))) continue;
            const double u = Unscaled(axes[a], lr.Value(row - 1, static_cast<int>(a)));
            double* ring = &state.ring[a * h];
            // With a history of 10, position 8 and 3 filled samples, slots 8, 9 and 0 are written
            // and the position becomes 1.
            for (std::int64_t i = 0; i < writes; ++i) ring[(state.position + i) % history_] = u;
            state.maxima[a] = std::max(state.maxima[a], u);
        }
        state.count += filled;
        state.position = static_cast<int>((state.position + filled) % history_);
    }
    for (std::size_t a = 0; a < axes.size(); ++a) {
        if (lr.Failed(row, static_cast<int>(a))) continue;
        const double u = Unscaled(axes[a], lr.Value(row, static_cast<int>(a)));
        state.ring[a * h + static_cast<std::size_t>(state.position)] = u;
        if (u > state.maxima[a]) state.maxima[a] = u;
    }
    state.count += 1;
    state.position = (state.position + 1) % history_;
}

// Relies on Step seeing the rows in order, and does the critical marks in the same walk. A row is
// marked for its logged values; its average and maximum play no part.
void ReplayModel::BuildCheckpoints() {
    critical_.assign(rows_.size(), 0);
    for (int run = 0; run < RunCount(); ++run) {
        const LogRun& lr = log_.runs[static_cast<std::size_t>(run)];
        const std::vector<ReplayAxis>& axes = runAxes_[static_cast<std::size_t>(run)];
        std::vector<State> points;
        State state = Start(run);
        for (int row = 0; row < lr.RowCount(); ++row) {
            // Saved before the row is applied, so checkpoint k is the state just before row k *
            // 1024 of the run. A run of 2500 rows gets three, for rows 0, 1024 and 2048; a run
            // without rows gets none.
            if (row % kCheckpointRows == 0) points.push_back(state);
            Step(state, run, row);
            for (int a = 0; a < static_cast<int>(axes.size()); ++a) {
                if (lr.Failed(row, a)) continue;
                const ReplayAxis& axis = axes[static_cast<std::size_t>(a)];
                if (StateOf(axis, lr.Value(row, a), lr.Critical(row, a)) == CellState::Critical) {
                    critical_[static_cast<std::size_t>(runFirstRow_[static_cast<std::size_t>(run)] + row)] = 1;
                    break;
                }
            }
        }
        checkpoints_.push_back(std::move(points));
    }
}

int ReplayModel::RunOfRow(int row) const {
    return row >= 0 && row < RowCount() ? rows_[static_cast<std::size_t>(row)].run : -1;
}

int ReplayModel::FirstRowOfRun(int run) const {
    // The result is -1 for a run that exists but has no rows, as well as for a run out of range.
    return run >= 0 && run < RunCount() ? runFirstRow_[static_cast<std::size_t>(run)] : -1;
}

LogTime ReplayModel::RowTime(int row) const {
    if (row < 0 || row >= RowCount()) return {};
    const RowRef& ref = rows_[static_cast<std::size_t>(row)];
    return log_.runs[static_cast<std::size_t>(ref.run)].rowTimes[static_cast<std::size_t>(ref.row)];
}

std::string ReplayModel::RowTimeText(int row) const {
    const LogTime t = RowTime(row);
    char text[32];
    // This is the layout ParseTimeText reads, so the text can be given to FindTime, which may
    // return an earlier row if two rows have the same time. A row out of range prints a default
    // LogTime.
    std::snprintf(text, sizeof text, "%02d/%02d %02d:%02d:%02d", t.month, t.day, t.hour, t.minute, t.second);
    return text;
}

int ReplayModel::FileLine(int row) const {
    if (row < 0 || row >= RowCount()) return 0;
    const RowRef& ref = rows_[static_cast<std::size_t>(row)];
    return log_.runs[static_cast<std::size_t>(ref.run)].rowLines[static_cast<std::size_t>(ref.row)];
}

// Works out each frame from a checkpoint and not from the frame before, so rows can be asked for
// in any order. A row out of range gives a frame without axes.
ReplayFrame ReplayModel::Frame(int row) const {
    ReplayFrame frame;
    if (row < 0 || row >= RowCount()) return frame;
    const RowRef ref = rows_[static_cast<std::size_t>(row)];
    frame.row = row;
    frame.run = ref.run;
    const LogRun& lr = log_.runs[static_cast<std::size_t>(ref.run)];
    const std::vector<ReplayAxis>& axes = runAxes_[static_cast<std::size_t>(ref.run)];
    const std::size_t point = static_cast<std::size_t>(ref.row / kCheckpointRows);
    // A copy, so stepping it leaves the checkpoint as it was. For row 2500 of a run, the state
    // before row 2048 is taken and rows 2048 to 2500 are applied, the wanted row included.
    State state = checkpoints_[static_cast<std::size_t>(ref.run)][point];
    for (int r = static_cast<int>(point) * kCheckpointRows; r <= ref.row; ++r) Step(state, ref.run, r);

    const auto h = static_cast<std::size_t>(history_);
    // Until the ring has been filled once, the samples lie in slots 0 to count - 1; after that all
    // the slots count. Their order does not matter to the sum.
    const std::size_t n = static_cast<std::size_t>(std::clamp<std::int64_t>(state.count, 1, history_));
    frame.axes.resize(axes.size());
    for (std::size_t a = 0; a < axes.size(); ++a) {
        AxisSample& s = frame.axes[a];
        // The raw value is not worked out from the log, so it stays NaN for each axis, failed or
        // not.
        s.raw = std::numeric_limits<double>::quiet_NaN();
        // A failed current value makes all three cells failed, even when earlier rows could still
        // give an average and a maximum.
        if (lr.Failed(ref.row, static_cast<int>(a))) {
            s.current = s.average = s.maximum = CellSample{0.0, CellState::Failed};
            continue;
        }
        const ReplayAxis& axis = axes[a];
        double sum = 0.0;
        for (std::size_t i = 0; i < n; ++i) sum += state.ring[a * h + i];
        const double current = lr.Value(ref.row, static_cast<int>(a));
        const double average = Shown(axis, sum / static_cast<double>(n));
        // The maximum is kept unscaled, so on an inverse axis it is the lowest value shown. With
        // MaxValue 100, rows of 30 and 10 are 70 and 90 unscaled, and the maximum is shown as 10.
        const double maximum = Shown(axis, state.maxima[a]);
        s.current = {current, StateOf(axis, current, lr.Critical(ref.row, static_cast<int>(a)))};
        // The log marks nothing for averages and maxima, so on an axis without a profile these two
        // are always normal.
        s.average = {average, StateOf(axis, average, false)};
        s.maximum = {maximum, StateOf(axis, maximum, false)};
    }
    return frame;
}

bool ReplayModel::IsCriticalRow(int row) const {
    return row >= 0 && row < RowCount() && critical_[static_cast<std::size_t>(row)] != 0;
}

int ReplayModel::NextCriticalRow(int row) const {
    // The search starts after the given row and runs on across runs without wrapping round. Any
    // negative row starts it at the first row.
    for (int r = std::max(row + 1, 0); r < RowCount(); ++r) {
        if (critical_[static_cast<std::size_t>(r)] != 0) return r;
    }
    return -1;
}

int ReplayModel::PreviousCriticalRow(int row) const {
    // A row at or past the end starts the search at the last row, so RowCount() finds the last
    // critical row.
    for (int r = std::min(row, RowCount()) - 1; r >= 0; --r) {
        if (critical_[static_cast<std::size_t>(r)] != 0) return r;
    }
    return -1;
}

// Each label comes once, in the order it first appears in the log. Columns beyond the axis limit
// were never given an axis and are left out.
std::vector<std::string> ReplayModel::AxisLabels() const {
    std::vector<std::string> labels;
    for (const std::vector<ReplayAxis>& axes : runAxes_) {
        for (const ReplayAxis& axis : axes) {
            const std::string& label = axis.label;
            if (std::find(labels.begin(), labels.end(), label) == labels.end()) labels.push_back(label);
        }
    }
    return labels;
}

// Finds the largest value as logged, over all runs, so on an inverse axis it is not the row behind
// the maximum that Frame shows. The result is -1 when no run has the label or all its cells
// failed.
int ReplayModel::MaximumRow(const std::string& label) const {
    int best = -1;
    double bestValue = 0.0;
    for (int run = 0; run < RunCount(); ++run) {
        const LogRun& lr = log_.runs[static_cast<std::size_t>(run)];
        // Only the columns that are replayed are searched. When a run has the label twice, its
        // first column is the one used.
        const auto end = lr.labels.begin() + static_cast<std::ptrdiff_t>(runAxes_[static_cast<std::size_t>(run)].size());
        const auto it = std::find(lr.labels.begin(), end, label);
        if (it == end) continue;
        const int a = static_cast<int>(it - lr.labels.begin());
        for (int row = 0; row < lr.RowCount(); ++row) {
            if (lr.Failed(row, a)) continue;
            const double v = lr.Value(row, a);
            // The test on best lets the first value in even when it is negative, and the strict
            // comparison keeps the earliest of equal rows.
            if (best < 0 || v > bestValue) {
                best = runFirstRow_[static_cast<std::size_t>(run)] + row;
                bestValue = v;
            }
        }
    }
    return best;
}

int ReplayModel::FindTime(const std::string& text) const {
    LogTime wanted;
    if (!ParseTimeText(text, &wanted)) return -1;
    // Rows carry no year, so the first row with this month, day and time wins. The match is exact
    // to the second; the nearest row is not looked for.
    for (int row = 0; row < RowCount(); ++row) {
        const LogTime t = RowTime(row);
        if (t.month == wanted.month && t.day == wanted.day && t.hour == wanted.hour && t.minute == wanted.minute &&
            t.second == wanted.second) {
            return row;
        }
    }
    return -1;
}

double ReplayModel::SecondsToNext(int row) const {
    if (row < 0 || row + 1 >= RowCount()) return 0.0;
    const RowRef a = rows_[static_cast<std::size_t>(row)];
    const RowRef b = rows_[static_cast<std::size_t>(row + 1)];
    // Times of two runs may rest on different years, and the second row's index would not belong
    // to the first run's times, so the last row of a run gives 0.
    if (a.run != b.run) return 0.0;
    const LogRun& lr = log_.runs[static_cast<std::size_t>(a.run)];
    const std::int64_t dt = RowSeconds(lr, lr.rowTimes[static_cast<std::size_t>(b.row)]) -
                            RowSeconds(lr, lr.rowTimes[static_cast<std::size_t>(a.row)]);
    return dt > 0 ? static_cast<double>(dt) : 0.0;
}

// Works on the text of the path alone, without looking whether the profile exists:
// "data/Logs/cpu-log.csv" gives "data/cpu.vtrl". A log outside a folder named Logs gives an empty
// string.
std::string ProfileBesideLog(const std::string& logPath) {
    const std::size_t slash = logPath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : logPath.substr(0, slash);
    const std::string name = slash == std::string::npos ? logPath : logPath.substr(slash + 1);
    std::string parent;
    if (folder == "Logs") {
        parent = "";
    } else if (folder.size() > 5 && folder.compare(folder.size() - 5, 5, "/Logs") == 0) {
        // Takes off the four letters of "Logs" and keeps the slash before them, so the name can be
        // appended directly.
        parent = folder.substr(0, folder.size() - 4);
    } else {
        return {};
    }
    for (const char* suffix : {"-log-bkup.html", "-log-bkup.csv", "-log.html", "-log.csv"}) {
        const std::string s = suffix;
        // The name must be longer than the suffix: a file called just "-log.csv" leaves no profile
        // name.
        if (name.size() > s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0) {
            return parent + name.substr(0, name.size() - s.size()) + ".vtrl";
        }
    }
    return {};
}

// Overwrites whatever scratch held, so it must not be the monitor on display. When the profile
// cannot be read, *out is left untouched.
bool ReadReplayProfile(const std::string& profilePath, Monitor& scratch, ReplayProfile* out) {
    scratch.InitDiagram();
    // Loading appends axes and keeps any setting the file does not name, so both are cleared first
    // or they would pass for the profile's own.
    scratch.RemoveAllAxes();
    scratch.ResetSettings();
    // The base reader only: the monitor's own Load would open the profile's log.
    if (!LoadProfile(static_cast<Windrose&>(scratch), profilePath)) return false;
    scratch.ApplyAppearance();
    ReplayProfile profile;
    const MonitorSettings settings = scratch.GetMonitorSettings();
    profile.history = settings.History;
    profile.interval = settings.Interval;
    profile.logMode = settings.LogMode;
    for (int i = 0; i < scratch.GetAxisCount(); ++i) {
        AxisHeading axis;
        scratch.GetAxisName(i, &axis.label);
        scratch.GetCounterPath(i, &axis.counterPath);
        scratch.GetMinValue(i, &axis.minValue);
        scratch.GetMaxValue(i, &axis.maxValue);
        scratch.GetCriticalValue(i, &axis.criticalValue);
        scratch.GetMultiplier(i, &axis.multiplier);
        scratch.GetInverse(i, &axis.inverse);
        profile.axes.push_back(std::move(axis));
    }
    *out = std::move(profile);
    return true;
}

void ShowReplayRun(Monitor& display, const ReplayModel& model, int run) {
    // Held until the last axis is in, so that no one else who takes the lock finds half a set. A
    // run out of range leaves the display without axes.
    display.Lock();
    display.RemoveAllAxes();
    if (run >= 0 && run < model.RunCount()) {
        for (const ReplayAxis& axis : model.Axes(run)) {
            // Cells get the values as shown, so the display's axes neither scale nor fold.
            if (!display.AddCounterAxis(axis.label, false, axis.minValue, axis.maxValue, axis.criticalValue, 1.0, "")) {
                // Stopping at the first refused axis keeps display axis i equal to column i of the
                // run. Skipping it would shift the later ones, and ShowReplayFrame would fill the
                // wrong cells.
                break;
            }
        }
    }
    display.SetModified(false);
    display.Unlock();
}

void ShowReplayFrame(Monitor& display, const ReplayFrame& frame) {
    display.Lock();
    // The display may hold fewer axes than the frame if one was refused, so only those that both
    // have are filled.
    const int axes = std::min(display.GetAxisCount(), static_cast<int>(frame.axes.size()));
    for (int i = 0; i < axes; ++i) {
        const AxisSample& s = frame.axes[static_cast<std::size_t>(i)];
        const std::pair<int, const CellSample*> cells[] = {
            {kLineMax, &s.maximum}, {kLineAverage, &s.average}, {kLineCurrent, &s.current}};
        for (const auto& [line, cell] : cells) {
            // A display set to fewer lines has no cells for the others, and their values are
            // dropped.
            if (line >= display.GetLineCount()) continue;
            display.SetCellValue(i, cell->value, line);
            display.SetCellState(i, cell->state, line);
        }
    }
    display.Unlock();
}

}  // namespace vantrel
