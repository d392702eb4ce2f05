#include "app/vantrel_doc.h"

#include <QFileInfo>
#include <QThread>
#include <chrono>
#include <thread>

#include "app/main_frame.h"
#include "app/profile_names.h"
#include "app/vantrel_app.h"
#include "app/vantrel_view.h"
#include "app/window_placement.h"
#include "engine/messages.h"
#include "engine/standard_counter_set.h"
#include "profile/log_writer.h"
#include "profile/profile_file.h"
#include "profile/profile_start.h"
#include "settings/recent_file_list.h"

namespace vantrel::app {

namespace {
// How often the destructor asks a slow collector to stop before it gives up on it.
constexpr int kStopAttempts = 3;
// A stop is refused at once while a just started collector thread has not begun; that passes within
// moments, so a refusal this quick is asked again for a while. A real time-out takes seconds.
constexpr auto kQuickRefusal = std::chrono::milliseconds(100);
constexpr auto kRefusalRetry = std::chrono::milliseconds(5);
constexpr int kRefusalRetries = 100;

bool StopPatiently(Monitor& monitor) {
    for (int i = 0;; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (monitor.StopCollector()) return true;
        if (std::chrono::steady_clock::now() - start >= kQuickRefusal || i >= kRefusalRetries) return false;
        std::this_thread::sleep_for(kRefusalRetry);
    }
}
}  // namespace

void CVantrelDoc::QueuedNotifier::ShowMessage(int messageId, const std::string& text) {
    const QString message = QString::fromStdString(text.empty() ? MessageText(messageId) : text);
    if (QThread::currentThread() == doc_.thread()) {
        doc_.app_.GetInteraction().ShowMessage(message);
        return;
    }
    // A message of the collector thread: the document outlives that thread, and a queued call to a
    // destroyed receiver is dropped by Qt.
    QMetaObject::invokeMethod(
        &doc_, [doc = &doc_, message] { doc->app_.GetInteraction().ShowMessage(message); }, Qt::QueuedConnection);
}

CVantrelDoc::CVantrelDoc(CVantrelApp& app) : app_(app), monitor_(std::make_unique<Monitor>(true)) {
    app_.SetDocument(this);
    monitor_->SetNotifier(&notifier_);
    AttachLogWriter(*monitor_);
    monitor_->InitDiagram();
}

CVantrelDoc::~CVantrelDoc() {
    bool stopped = false;
    for (int i = 0; i < kStopAttempts && !stopped; ++i) stopped = StopPatiently(*monitor_);
    monitor_->SetNotifier(nullptr);
    // A collector stuck in a system call still uses the Monitor; it must outlive the thread, and the
    // process is ending anyway.
    if (!stopped) (void)monitor_.release();
    app_.SetDocument(nullptr);
}

QWidget* CVantrelDoc::GetViewWindow() { return view_; }

HostWindowPtr CVantrelDoc::ViewHost() { return view_ ? view_->RepaintTarget() : nullptr; }

void CVantrelDoc::SetPathName(const QString& path, bool addToRecentFiles) {
    path_ = path;
    title_ = QFileInfo(path).completeBaseName();
    if (title_.isEmpty()) title_ = QFileInfo(path).fileName();
    if (addToRecentFiles) app_.AddToRecentFiles(path);
    if (CMainFrame* frame = app_.Frame()) frame->UpdateTitle();
}

bool CVantrelDoc::StopCollecting() {
    if (StopPatiently(*monitor_)) return true;
    app_.GetInteraction().ShowMessage(QString::fromStdString(MessageText(kMsgCannotStop)));
    return false;
}

bool CVantrelDoc::StartMonitoring(bool repaintNow) {
    monitor_->SetStatusText("Loading...");
    monitor_->ApplyAppearance();
    const bool started = monitor_->StartCollector(ViewHost(), repaintNow);
    UpdateAllViews();
    return started;
}

QRect CVantrelDoc::GetProfileRect() const {
    const MonitorSettings s = monitor_->GetMonitorSettings();
    return QRect(s.WndLeft, s.WndTop, s.WndRight - s.WndLeft, s.WndBottom - s.WndTop);
}

void CVantrelDoc::MakeNewProfile(const QString& path) {
    SetPathName(path, false);
    monitor_->ResetSettings();
    BuildStandardCounterSet(true, 0, *monitor_);
    monitor_->SetLogProfile(path.toStdString(), false);
}

bool CVantrelDoc::OnNewDocument() {
    if (!StopCollecting()) return false;
    // The framework's own step: no path, not modified.
    path_.clear();
    title_ = QStringLiteral("Untitled");
    modified_ = false;
    foreignFile_ = false;
    monitor_->RemoveAllAxes();

    if (app_.firstDocument) {
        app_.firstDocument = false;
        std::string recent;
        app_.wizardAtStart = settings::ReadMostRecentProfile(&recent) != platform::kStoreOk;
        if (LoadProfileOrFallback(*monitor_, recent)) {
            foreignFile_ = !HoldsProfileKeys(recent);
            SetPathName(QString::fromStdString(recent), true);
        } else {
            // A recent profile that does not load is replaced without a message: the wizard follows.
            app_.wizardAtStart = true;
            MakeNewProfile(QString::fromStdString(NewProfileName(NewProfileFolder())));
        }
        StartMonitoring(false);
        return true;
    }

    MakeNewProfile(QString::fromStdString(NewProfileName(NewProfileFolder())));
    StartMonitoring(true);
    RunWizard();
    // An empty new profile is nothing worth a save question.
    if (monitor_->GetAxisCount() == 0) monitor_->SetModified(false);
    return true;
}

bool CVantrelDoc::OnOpenDocument(const QString& path) {
    if (!StopCollecting()) return false;
    app_.firstDocument = false;
    modified_ = false;
    foreignFile_ = false;
    if (LoadProfileOrFallback(*monitor_, path.toStdString())) {
        foreignFile_ = !HoldsProfileKeys(path.toStdString());
        if (CMainFrame* frame = app_.MainWindow()) frame->PlaceAt(GetProfileRect());
        SetPathName(path, true);
        StartMonitoring(false);
        return true;
    }
    app_.GetInteraction().ShowMessage(QString::fromStdString(MessageText(kMsgCannotRead)) + path);
    monitor_->RemoveAllAxes();
    UpdateAllViews();
    // The open counts as done: the document is named after the file and holds an empty profile.
    return true;
}

bool CVantrelDoc::OnSaveDocument(const QString& path) {
    if (!SaveProfile(*monitor_, path.toStdString())) {
        app_.GetInteraction().ShowMessage(QString::fromStdString(MessageText(kMsgCannotWrite)) + path);
        return false;
    }
    // A new name moves the log to files named after it, beginning with a run section.
    if (path != path_) monitor_->SetLogProfile(path.toStdString(), true);
    modified_ = false;
    foreignFile_ = false;
    return true;
}

bool CVantrelDoc::IsModified() {
    const bool modified = modified_ || monitor_->IsModified();
    if (CMainFrame* frame = app_.MainWindow()) {
        // A window that ended up nowhere usable stores the default place, so the next start shows it.
        const QRect r = frame->KeptRect(GetProfileRect());
        MonitorSettings s = monitor_->GetMonitorSettings();
        s.WndLeft = r.left();
        s.WndTop = r.top();
        s.WndRight = r.left() + r.width();
        s.WndBottom = r.top() + r.height();
        monitor_->SetMonitorSettings(s);
        // Appearance and position never raise the flag; they reach the file here, without a question.
        if (!modified && !path_.isEmpty() && !foreignFile_) (void)SaveProfile(*monitor_, path_.toStdString());
    }
    return modified;
}

int CVantrelDoc::RunWizard() {
    // The wizard's entry point opens the counters dialog itself when left through Counters...
    return app_.Dialogs().Run(DialogRunner::Dialog::Wizard, *this, GetViewWindow());
}

void CVantrelDoc::OnRestart() {
    if (StopPatiently(*monitor_)) {
        monitor_->StartCollector(ViewHost(), false);
    } else {
        app_.GetInteraction().ShowMessage(QString::fromStdString(MessageText(kMsgCannotStop)));
    }
}

void CVantrelDoc::OnResetMax() {
    monitor_->ResetMaxima();
    UpdateAllViews();
}

void CVantrelDoc::OnCleanLog() { monitor_->CleanLog(); }

std::vector<Color> CustomColorsFor(Command command) {
    std::vector<Color> colors;
    if (command != Command::MaxColor && command != Command::AvgColor && command != Command::CurColor) return colors;
    for (int i = 0; i < 16; ++i) {
        const int c = 255 - 4 * i;
        if (command == Command::MaxColor) colors.push_back(MakeColor(0, c, c));
        if (command == Command::AvgColor) colors.push_back(MakeColor(0, c, 0));
        if (command == Command::CurColor) colors.push_back(MakeColor(c, c, 0));
    }
    return colors;
}

void CVantrelDoc::ChooseProfileColor(int MonitorSettings::* field, Command command) {
    MonitorSettings s = monitor_->GetMonitorSettings();
    const std::optional<Color> chosen =
        app_.GetInteraction().ChooseColor(GetViewWindow(), s.*field, CustomColorsFor(command));
    if (!chosen) return;
    s.*field = *chosen;
    monitor_->SetMonitorSettings(s);
    monitor_->ApplyAppearance();
    UpdateAllViews();
}

void CVantrelDoc::OnCurColor() { ChooseProfileColor(&MonitorSettings::CurColor, Command::CurColor); }
void CVantrelDoc::OnAvgColor() { ChooseProfileColor(&MonitorSettings::AvgColor, Command::AvgColor); }
void CVantrelDoc::OnMaxColor() { ChooseProfileColor(&MonitorSettings::MaxColor, Command::MaxColor); }
void CVantrelDoc::OnBackColor() { ChooseProfileColor(&MonitorSettings::BackColor, Command::BackColor); }
void CVantrelDoc::OnTextColor() { ChooseProfileColor(&MonitorSettings::TextColor, Command::TextColor); }
void CVantrelDoc::OnLinesColor() { ChooseProfileColor(&MonitorSettings::LineColor, Command::LinesColor); }
void CVantrelDoc::OnCritColor() { ChooseProfileColor(&MonitorSettings::CritColor, Command::CritColor); }

void CVantrelDoc::RunDialog(DialogRunner::Dialog dialog) { app_.Dialogs().Run(dialog, *this, GetViewWindow()); }

void CVantrelDoc::OnCounters() { RunDialog(DialogRunner::Dialog::Counters); }
void CVantrelDoc::OnPreferences() { RunDialog(DialogRunner::Dialog::Preferences); }
void CVantrelDoc::OnLogSettings() { RunDialog(DialogRunner::Dialog::LogSettings); }
void CVantrelDoc::OnViewLog() { RunDialog(DialogRunner::Dialog::ViewLog); }
void CVantrelDoc::OnConnectTo() { RunDialog(DialogRunner::Dialog::ConnectTo); }
void CVantrelDoc::OnSystem() { RunDialog(DialogRunner::Dialog::System); }

void CVantrelDoc::UpdateAllViews() {
    if (view_) view_->update();
}

void CVantrelDoc::ApplyFrameSettings() {
    if (CMainFrame* frame = app_.Frame()) frame->ActivateFrame();
}

void CVantrelDoc::ShowHelp(unsigned context) { app_.WinHelp(context); }

}  // namespace vantrel::app
