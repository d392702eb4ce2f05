/*
 * Gives the dialog tests a real monitor behind a recording host, scripted answers for prompts, and
 * two helpers for modal dialogs and blocked collectors. A modal action is armed first and then the
 * blocking call is made, because its timer fires inside the dialog's own event loop. A blocked
 * collector reaches the host through the monitor options, and its gate holds the launched thread
 * until it is released. The host counts starts and the prompter queues requests, so a test reads
 * both after the dialog returns.
 */
#include "dialog_test_support.h"

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "profile/log_writer.h"
#include "tests/support/environment.h"
#include "tests/support/monitor_axes.h"

namespace vantrel::app::test {

TestEnvironment::TestEnvironment() {
    if (!dir_.isValid()) qFatal("no temporary folder");
    test_support::PointSettingsInto(dir_.path().toStdString());
}

TestHost::TestHost(MonitorOptions options) : monitor(true, std::move(options)) {
    // A log as the desktop program's document gives its monitor.
    AttachLogWriter(monitor);
    monitor.InitDiagram();
}

TestHost::~TestHost() {
    monitor.StopCollector();
}

bool TestHost::StartMonitoring() {
    ++starts;
    monitor.SetStatusText("Loading...");
    monitor.ApplyAppearance();
    if (!monitor.StartCollector(nullptr, false)) return false;
    // A bounded wait for the thread's first step (BeginRun), not a guess at how long it takes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // With awaitRun off the loop is skipped, which a test needs when its thread is held at a gate
    // and cannot begin.
    while (awaitRun && !monitor.IsRunning() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void TestHost::SetAxes(const std::vector<std::pair<std::string, std::string>>& axes) {
    // The collector stays stopped afterwards, so a test that needs sampling calls StartMonitoring
    // itself.
    monitor.StopCollector();
    monitor.RemoveAllAxes();
    for (const auto& [label, path] : axes) monitor.AddCounterAxis(label, false, 0, 100, 80, 1, path);
}

std::vector<std::string> TestHost::AxisNames() const { return test_support::AxisNames(monitor); }

std::vector<std::string> TestHost::AxisPaths() const { return test_support::AxisPaths(monitor); }

PromptAnswer AnsweringPrompter::Ask(QWidget*, const PromptRequest& request) {
    asked.push_back(request);
    texts << request.text;
    // Runs before the answer is picked, so the callback can still queue the answer to this very
    // request.
    if (onAsk) onAsk(request);
    if (answers.empty()) return PromptAnswer::Ok;
    const PromptAnswer answer = answers.front();
    answers.pop_front();
    return answer;
}

QString AnsweringPrompter::ChooseOpenFile(QWidget*, const OpenFileRequest& request) {
    fileRequests.push_back(request);
    return chosenFile;
}

ModalWatch WhenModal(std::function<void(QWidget* dialog)> action) {
    // Poll from the event loop until the dialog is up; exec() may not have been entered yet.
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(0);
    QTimer* t = timer.get();
    QObject::connect(t, &QTimer::timeout, [t, action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        // Stops before acting, since the action may run events and would otherwise be entered
        // again.
        t->stop();
        action(modal);
    });
    t->start();
    return timer;
}

// Shared with the thread's closure, so the gate lives until the last of them lets go.
struct StuckCollector::Gate {
    std::mutex lock;
    std::condition_variable open;
    bool released = false;
};

StuckCollector::StuckCollector() : gate_(std::make_shared<Gate>()) {}

StuckCollector::~StuckCollector() { Release(); }

MonitorOptions StuckCollector::Options() const {
    return {.launchThread = [gate = gate_](std::function<void()> body, std::thread* thread) {
        *thread = std::thread([gate, body = std::move(body)] {
            {
                std::unique_lock<std::mutex> hold(gate->lock);
                // The predicate covers a release that came before the thread got here, and
                // spurious wakeups.
                gate->open.wait(hold, [&] { return gate->released; });
            }
            // Runs after the lock is dropped, so Release is not blocked while the body works.
            body();
        });
        return true;
    }};
}

void StuckCollector::Release() {
    std::lock_guard<std::mutex> hold(gate_->lock);
    gate_->released = true;
    gate_->open.notify_all();
}

}  // namespace vantrel::app::test
