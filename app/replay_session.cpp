/*
 * Reads a recorded log on a worker thread, then plays it back row by row into a monitor the
 * session owns. Open prepares a Load, the worker fills it and passes it back through a queued
 * call, and Finish puts its model and monitor in place of those shown. Every row change goes
 * through Show, which draws the row and emits RowChanged; playing re-arms a one-shot timer for
 * each step. A read that was cancelled or replaced is recognised by load_ no longer pointing to
 * its Load.
 */
#include "app/replay_session.h"

#include <QFileInfo>
#include <sys/stat.h>

#include <algorithm>

#include "profile/log_reader.h"

namespace vantrel::app {

namespace {

constexpr int kProgressMs = 100;
// Messages returns a reference, so it needs a lasting empty list for when no model is loaded.
const std::vector<std::string> kNoMessages;

// Gives 0 when the file can't be examined; LoadProgress raises a zero total to 1, so it never
// divides by zero.
std::uint64_t FileSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

}  // namespace

// What the worker thread reads into; handed back to the session on the GUI thread.
struct CReplaySession::Load {
    std::string path;
    std::string backupPath;  // empty: the current file only
    ReplayProfile profile;
    bool haveProfile = false;
    std::unique_ptr<Monitor> display;
    // The worker writes done and total while the GUI reads them, and cancel goes the other way, so
    // these are atomic. The results need no lock: the GUI reads them only in Finish, after the
    // queued hand-over.
    std::atomic<std::uint64_t> done{0};
    std::atomic<std::uint64_t> total{1};
    std::atomic<bool> cancel{false};
    LogReadResult result = LogReadResult::Ok;
    std::string error;
    std::unique_ptr<ReplayModel> model;
};

// Goes by the last extension only, in any case: "RUN.HTM" is a log. The file need not exist.
bool IsLogPath(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("html") || suffix == QLatin1String("htm") || suffix == QLatin1String("csv");
}

CReplaySession::CReplaySession(QObject* parent) : QObject(parent), display_(std::make_unique<Monitor>(false)) {
    display_->InitDiagram();
    playTimer_.setSingleShot(true);
    connect(&playTimer_, &QTimer::timeout, this, [this] {
        if (!model_ || row_ + 1 >= model_->RowCount()) {
            SetPlaying(false);
            return;
        }
        Show(row_ + 1);
        ScheduleNext();
    });
    progressTimer_.setInterval(kProgressMs);
    connect(&progressTimer_, &QTimer::timeout, this, &CReplaySession::Progress);
}

// Destroying a std::thread that is still joinable ends the program, and the worker uses this, so
// the read must be over first.
CReplaySession::~CReplaySession() { CancelLoading(); }

// Sets the flag before joining, or the GUI would wait for the whole read. Emits nothing itself;
// Cancel adds the signal.
void CReplaySession::CancelLoading() {
    if (load_) load_->cancel = true;
    if (worker_.joinable()) worker_.join();
    progressTimer_.stop();
    // The worker's queued hand-over, if any, finds load_ changed and is dropped.
    load_.reset();
}

void CReplaySession::Cancel() {
    const bool loading = load_ != nullptr;
    CancelLoading();
    if (loading) emit LoadFailed(QString());
}

double CReplaySession::LoadProgress() const {
    if (!load_) return 0.0;
    // With 500,000 of 2,000,000 bytes done the result is 0.25. A file that grows during the read
    // can pass its measured size, hence the cap at 1.
    const double total = static_cast<double>(std::max<std::uint64_t>(load_->total, 1));
    return std::min(1.0, static_cast<double>(load_->done) / total);
}

// The log shown before stays in place until Finish accepts the new one, so a failed read leaves it
// on screen.
void CReplaySession::Open(const QString& path, bool withBackup) {
    CancelLoading();
    auto load = std::make_shared<Load>();
    load->path = QFileInfo(path).absoluteFilePath().toStdString();
    if (withBackup) {
        const std::string backup = BackupLogPath(load->path);
        if (!backup.empty() && QFileInfo::exists(QString::fromStdString(backup))) load->backupPath = backup;
    }
    // The profile is small: read here, so the worker touches no monitor.
    load->display = std::make_unique<Monitor>(false);
    const std::string profile = ProfileBesideLog(load->path);
    if (!profile.empty() && QFileInfo::exists(QString::fromStdString(profile))) {
        load->haveProfile = ReadReplayProfile(profile, *load->display, &load->profile);
    }
    if (!load->haveProfile) load->display->InitDiagram();
    load_ = load;
    progressTimer_.start();
    worker_ = std::thread([this, load] {
        load->total = FileSize(load->path) + (load->backupPath.empty() ? 0 : FileSize(load->backupPath));
        std::uint64_t before = 0;
        // Counts both files as one: with a 300-byte backup and a 700-byte log, 200 bytes into the
        // log gives 500 of 1000. Returning false asks the reader to stop.
        auto progress = [&load, &before](std::uint64_t done, std::uint64_t) {
            load->done = before + done;
            return !load->cancel.load();
        };
        LogFile older;
        if (!load->backupPath.empty()) {
            load->result = ReadLog(load->backupPath, &older, &load->error, progress);
            before = FileSize(load->backupPath);
        }
        LogFile log;
        if (load->result == LogReadResult::Ok) load->result = ReadLog(load->path, &log, &load->error, progress);
        if (load->result == LogReadResult::Ok && !load->cancel) {
            if (!load->backupPath.empty()) PrependOlderLog(std::move(older), &log);
            load->model = std::make_unique<ReplayModel>(std::move(log), load->haveProfile ? &load->profile : nullptr);
        }
        // The lambda's copy of load keeps the results alive, and the queued call runs Finish on
        // the session's own thread.
        QMetaObject::invokeMethod(this, [this, load] { Finish(load); }, Qt::QueuedConnection);
    });
}

void CReplaySession::Finish(std::shared_ptr<Load> load) {
    if (load != load_) return;
    // IsLoading goes by joinable(), so the thread is joined before any signal goes out. Open also
    // relies on this: assigning over a joinable thread ends the program.
    if (worker_.joinable()) worker_.join();
    progressTimer_.stop();
    load_.reset();
    if (load->cancel || load->result == LogReadResult::Cancelled) {
        emit LoadFailed(QString());
        return;
    }
    if (load->result != LogReadResult::Ok || !load->model) {
        emit LoadFailed(QString::fromStdString(load->error));
        return;
    }
    if (load->model->RowCount() == 0) {
        emit LoadFailed(QString::fromStdString(load->path) + QStringLiteral(": the log holds no rows to replay"));
        return;
    }
    SetPlaying(false);
    model_ = std::move(load->model);
    // Destroys the monitor shown so far; a reference taken from Display() earlier is no longer
    // valid.
    display_ = std::move(load->display);
    path_ = QString::fromStdString(load->path);
    withBackup_ = !load->backupPath.empty();
    // With both indices at -1, Show(0) draws the run as well as the frame. Its RowChanged goes out
    // before Loaded.
    row_ = -1;
    shownRun_ = -1;
    Show(0);
    emit Loaded();
}

QString CReplaySession::OlderPart() const {
    if (!model_ || withBackup_) return {};
    const QString backup = QString::fromStdString(BackupLogPath(path_.toStdString()));
    return !backup.isEmpty() && QFileInfo::exists(backup) ? backup : QString();
}

const std::vector<std::string>& CReplaySession::Messages() const {
    return model_ ? model_->Log().messages : kNoMessages;
}

void CReplaySession::Show(int row) {
    if (!model_ || row < 0 || row >= model_->RowCount()) return;
    const int run = model_->RunOfRow(row);
    if (run != shownRun_) {
        ShowReplayRun(*display_, *model_, run);
        shownRun_ = run;
    }
    ShowReplayFrame(*display_, model_->Frame(row));
    row_ = row;
    emit RowChanged(row);
}

// Clamps, so Step(-1) on row 0 stays there; while playing, the wait starts again from the new row.
// The clamp needs at least one row, which Finish ensures.
void CReplaySession::SetRow(int row) {
    if (!model_) return;
    Show(std::clamp(row, 0, model_->RowCount() - 1));
    if (playing_) ScheduleNext();
}

void CReplaySession::Step(int delta) { SetRow(row_ + delta); }

bool CReplaySession::NextCritical() {
    const int row = model_ ? model_->NextCriticalRow(row_) : -1;
    if (row >= 0) SetRow(row);
    return row >= 0;
}

bool CReplaySession::PreviousCritical() {
    const int row = model_ ? model_->PreviousCriticalRow(row_) : -1;
    if (row >= 0) SetRow(row);
    return row >= 0;
}

bool CReplaySession::JumpToMaximum(const QString& label) {
    const int row = model_ ? model_->MaximumRow(label.toStdString()) : -1;
    if (row >= 0) SetRow(row);
    return row >= 0;
}

void CReplaySession::SetPlaying(bool on) {
    on = on && model_ != nullptr;
    if (on == playing_) return;
    playing_ = on;
    if (on) {
        // Playing from the last row starts over.
        if (row_ + 1 >= model_->RowCount()) Show(0);
        ScheduleNext();
    } else {
        playTimer_.stop();
    }
    emit PlayingChanged(on);
}

void CReplaySession::SetSpeed(int factor) {
    // A factor other than 10 or 60 counts as 1. While playing, the wait under way is restarted at
    // the new pace.
    speed_ = factor == 10 || factor == 60 ? factor : 1;
    if (playing_) ScheduleNext();
}

void CReplaySession::ScheduleNext() {
    if (!model_ || row_ + 1 >= model_->RowCount()) {
        SetPlaying(false);
        return;
    }
    // Between runs the log says nothing of the pause; a second of recorded time stands for it.
    double seconds = model_->SecondsToNext(row_);
    if (seconds <= 0.0) seconds = 1.0;
    // A gap of 2 s takes 200 ms at 10x; 0.5 s at 60x comes to 8 ms and is raised to 10.
    playTimer_.start(std::max(10, static_cast<int>(seconds * 1000.0 / speed_)));
}

QString CReplaySession::Caption() const {
    if (!model_ || row_ < 0) return {};
    return QStringLiteral("Replay of %1, run %2 of %3, %4")
        .arg(QFileInfo(path_).fileName())
        .arg(model_->RunOfRow(row_) + 1)
        .arg(model_->RunCount())
        .arg(QString::fromStdString(model_->RowTimeText(row_)));
}

void CReplaySession::Close() {
    CancelLoading();
    SetPlaying(false);
    model_.reset();
    // Display() returns a reference, so an empty monitor takes the old one's place rather than
    // none.
    display_ = std::make_unique<Monitor>(false);
    display_->InitDiagram();
    path_.clear();
    row_ = -1;
    shownRun_ = -1;
}

}  // namespace vantrel::app
