#pragma once
// What the dialog tests share: a DialogHost around a real Monitor that records what the dialogs ask
// of the program, a prompter that answers message boxes at once, a private settings store and XDG
// folders, and a way to answer a modal dialog from inside its event loop.
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "app/dialogs/dialogs.h"
#include "app/dialogs/prompter.h"
#include "engine/monitor.h"

namespace vantrel::app::test {

// Points the settings store and the XDG folders into a temporary folder for the life of the object.
class TestEnvironment {
public:
    TestEnvironment();
    QString Path(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

// Answers every message box with the next scripted answer (Ok when none is left) and records it.
class AnsweringPrompter final : public Prompter {
public:
    PromptAnswer Ask(QWidget* parent, const PromptRequest& request) override;
    void BeginWait(QWidget*, const QString& text) override { waits << text; }
    void EndWait() override { ++waitsEnded; }
    QString ChooseOpenFile(QWidget*, const OpenFileRequest& request) override;
    bool OpenFile(const QString& path) override {
        opened << path;
        return true;
    }

    std::deque<PromptAnswer> answers;
    std::vector<PromptRequest> asked;
    QStringList texts;
    QStringList waits;
    int waitsEnded = 0;
    // What ChooseOpenFile returns, and the requests it got.
    QString chosenFile;
    std::vector<OpenFileRequest> fileRequests;
    QStringList opened;
    // Runs inside Ask, e.g. to look at the dialog while its message is shown.
    std::function<void(const PromptRequest&)> onAsk;
};

class TestHost final : public DialogHost {
public:
    explicit TestHost(MonitorOptions options = {});
    ~TestHost() override;

    Monitor& GetMonitor() override { return monitor; }
    QWidget* GetViewWindow() override { return view; }
    bool StartMonitoring() override;
    void UpdateAllViews() override { ++updates; }
    void ApplyFrameSettings() override { ++frameApplies; }
    void ShowHelp(unsigned context) override { helpContexts.push_back(context); }
    std::string GetProfilePath() override { return profilePath; }

    // Replaces the axes by these (label, path) pairs with 0..100, 80 critical, scale 1.
    void SetAxes(const std::vector<std::pair<std::string, std::string>>& axes);
    std::vector<std::string> AxisNames() const;
    std::vector<std::string> AxisPaths() const;

    Monitor monitor;
    // What the dialogs made for this host ask through.
    AnsweringPrompter prompter;
    // StartMonitoring returns once the collector thread runs, so that a stop right after succeeds.
    bool awaitRun = true;
    QWidget* view = nullptr;
    std::string profilePath;
    int starts = 0;
    int updates = 0;
    int frameApplies = 0;
    std::vector<unsigned> helpContexts;
};

// Runs action with the modal dialog that opens next, from inside its event loop, as long as the
// returned watch lives.
using ModalWatch = std::unique_ptr<QTimer>;
[[nodiscard]] ModalWatch WhenModal(std::function<void(QWidget* dialog)> action);

// A named child, failing the test when it is missing.
template <typename T>
T* Child(QObject* parent, const char* name) {
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    if (!child) qFatal("no child named %s", name);
    return child;
}

// Keeps the collector of a monitor made with Options() from starting its thread until Release, so
// that every stop fails meanwhile.
class StuckCollector {
public:
    StuckCollector();
    ~StuckCollector();
    MonitorOptions Options() const;
    void Release();

private:
    struct Gate;
    std::shared_ptr<Gate> gate_;
};

}  // namespace vantrel::app::test
