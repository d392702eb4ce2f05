#pragma once
// The profile document: owns the program's one Monitor for its whole life and carries the profile
// through new, open, save and close. The dialogs reach the profile through its DialogHost side.
#include <QObject>
#include <QRect>
#include <QString>
#include <memory>

#include "app/dialogs/dialogs.h"
#include "app/interaction.h"
#include "app/menus.h"
#include "engine/host.h"
#include "engine/monitor.h"

namespace vantrel::app {

class CVantrelApp;
class CVantrelView;

class CVantrelDoc : public QObject, public DialogHost {
    Q_OBJECT
public:
    explicit CVantrelDoc(CVantrelApp& app);
    ~CVantrelDoc() override;

    // The steps the single-document sequence calls.
    bool OnNewDocument();
    bool OnOpenDocument(const QString& path);
    bool OnSaveDocument(const QString& path);
    // Also writes the window rectangle and the appearance silently into an unmodified profile.
    bool IsModified();
    void SetModifiedFlag(bool modified) { modified_ = modified; }
    const QString& GetPathName() const { return path_; }
    // The file held none of the profile's keys: it is saved only where the user names a file.
    bool IsForeignFile() const { return foreignFile_; }
    const QString& GetTitle() const { return title_; }
    void SetPathName(const QString& path, bool addToRecentFiles);

    bool StartMonitoring(bool repaintNow);
    // Stops the collector (a replay is shown meanwhile); false, after a message, when it would not.
    bool StopMonitoring() { return StopCollecting(); }
    QRect GetProfileRect() const;
    int RunWizard();
    void AttachView(CVantrelView* view) { view_ = view; }

public slots:
    // Commands of the document.
    void OnCounters();
    void OnPreferences();
    void OnLogSettings();
    void OnViewLog();
    void OnConnectTo();
    void OnSystem();
    void OnRestart();
    void OnResetMax();
    void OnCleanLog();
    void OnCurColor();
    void OnAvgColor();
    void OnMaxColor();
    void OnBackColor();
    void OnTextColor();
    void OnLinesColor();
    void OnCritColor();

public:

    // DialogHost
    Monitor& GetMonitor() override { return *monitor_; }
    QWidget* GetViewWindow() override;
    bool StartMonitoring() override { return StartMonitoring(false); }
    void UpdateAllViews() override;
    void ApplyFrameSettings() override;
    void ShowHelp(unsigned context) override;
    std::string GetProfilePath() override { return path_.toStdString(); }

private:
    // Moves collector messages onto the GUI thread before they reach a message box.
    class QueuedNotifier : public Notifier {
    public:
        explicit QueuedNotifier(CVantrelDoc& doc) : doc_(doc) {}
        void ShowMessage(int messageId, const std::string& text) override;

    private:
        CVantrelDoc& doc_;
    };

    bool StopCollecting();
    void RunDialog(DialogRunner::Dialog dialog);
    // Lets the user pick the colour of one field; a line colour's command brings its shades.
    void ChooseProfileColor(int MonitorSettings::* field, Command command);
    void MakeNewProfile(const QString& path);
    HostWindowPtr ViewHost();

    CVantrelApp& app_;
    QString path_;
    QString title_;
    bool modified_ = false;
    bool foreignFile_ = false;
    CVantrelView* view_ = nullptr;
    QueuedNotifier notifier_{*this};
    std::unique_ptr<Monitor> monitor_;
};

// The 16 custom colours the picker offers for a line colour command; empty for the others.
std::vector<Color> CustomColorsFor(Command command);

}  // namespace vantrel::app
