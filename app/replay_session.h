#pragma once
// A recorded log shown in the window instead of the live profile. The log is read on a worker thread
// (with progress and cancel); once read, the session owns the replay model and a monitor of its own
// that the view paints, keeps the row shown, and plays the rows at a multiple of the recorded pace.
// It never writes a file and never touches the live profile: the frame stops the live collector
// while a session is shown and starts it again after.
#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "engine/monitor.h"
#include "profile/replay_model.h"

namespace vantrel::app {

class CReplaySession : public QObject {
    Q_OBJECT
public:
    explicit CReplaySession(QObject* parent = nullptr);
    ~CReplaySession() override;

    // Starts reading the log (with its backup before it when asked); Loaded or LoadFailed follows.
    // A read under way is cancelled first.
    void Open(const QString& path, bool withBackup);
    void CancelLoading();
    // The user's Cancel: stops a read under way, which then ends in LoadFailed with no message.
    void Cancel();
    bool IsLoading() const { return worker_.joinable(); }
    // The part of the file read so far, 0..1, while loading.
    double LoadProgress() const;

    bool HasLog() const { return model_ != nullptr; }
    const ReplayModel* Model() const { return model_.get(); }
    Monitor& Display() { return *display_; }
    const QString& Path() const { return path_; }
    bool IncludesBackup() const { return withBackup_; }
    // The backup beside the log, when it exists and is not shown yet.
    QString OlderPart() const;
    // Warnings of the last read: damaged lines left out.
    const std::vector<std::string>& Messages() const;

    int Row() const { return row_; }
    void SetRow(int row);
    void Step(int delta);
    bool NextCritical();
    bool PreviousCritical();
    bool JumpToMaximum(const QString& label);

    bool IsPlaying() const { return playing_; }
    void SetPlaying(bool on);
    int Speed() const { return speed_; }
    void SetSpeed(int factor);  // 1, 10 or 60

    // "Replay of NAME, run R of N, MM/DD HH:MM:SS".
    QString Caption() const;
    void Close();

signals:
    void Loaded();
    void LoadFailed(const QString& message);
    void RowChanged(int row);
    void PlayingChanged(bool playing);
    void Progress();

private:
    struct Load;
    void Finish(std::shared_ptr<Load> load);
    void ScheduleNext();
    void Show(int row);

    std::unique_ptr<Monitor> display_;
    std::unique_ptr<ReplayModel> model_;
    QString path_;
    bool withBackup_ = false;
    int row_ = -1;
    int shownRun_ = -1;
    int speed_ = 1;
    bool playing_ = false;
    QTimer playTimer_;
    QTimer progressTimer_;
    std::shared_ptr<Load> load_;
    std::thread worker_;
};

// Whether a path names a log (by its extension) rather than a profile.
bool IsLogPath(const QString& path);

}  // namespace vantrel::app
