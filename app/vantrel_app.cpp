/*
 * Starts the program and carries out the file commands, joining the document, the frame and the
 * recent-file list. InitInstance builds the document, then the frame over it, and loads a profile
 * or a new document before the window is shown. Later opens, from the dialog, the recent list or
 * another instance, meet in OpenDocumentFile, which sends logs to the frame's replay and profiles
 * to the document. Whatever replaces the profile asks SaveModified first and stops when that
 * returns false.
 */
#include "app/vantrel_app.h"

#include <QFileInfo>
#include <QApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QScreen>

#include "app/command_ids.h"
#include "app/desktop_registration.h"
#include "app/main_frame.h"
#include "app/profile_names.h"
#include "app/replay_session.h"
#include "app/vantrel_doc.h"
#include "app/vantrel_view.h"
#include "engine/host.h"

namespace vantrel::app {

namespace {
constexpr int kRetryOpenMs = 300;
}  // namespace

// help_ takes the folder from options_, as the parameter has been moved from by then.
CVantrelApp::CVantrelApp(Interaction& interaction, DialogRunner& dialogs, Options options)
    : interaction_(interaction),
      dialogs_(dialogs),
      options_(std::move(options)),
      help_(interaction_, options_.helpFolder),
      recentFiles_(kRecentFileCount) {}

// The frame was built with a reference to the document, so it goes first.
CVantrelApp::~CVantrelApp() {
    frame_.reset();
    doc_.reset();
}

bool CVantrelApp::InitInstance(const QString& profilePath) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        SetPrimaryScreenSize({screen->size().width(), screen->size().height()});
    }
    // The About box greets the user before any other window exists.
    dialogs_.ShowAbout(nullptr);

    recentFiles_.Load();

    doc_ = std::make_unique<CVantrelDoc>(*this);
    frame_ = std::make_unique<CMainFrame>(*this, *doc_);

    if (options_.registerWithDesktop) RegisterWithDesktop();

    // A log on the command line is replayed over the profile the program starts with.
    const bool log = IsLogPath(profilePath);
    // Stays false when the document can't be set up, and the start then ends before any window is
    // shown. A log path takes the new-document branch here and is opened last, once the frame is
    // visible.
    bool ok = false;
    if (!profilePath.isEmpty() && !log) {
        const QString full = QFileInfo(profilePath).absoluteFilePath();
        ok = doc_->OnOpenDocument(full);
        if (ok) doc_->SetPathName(full, true);
    } else {
        ok = doc_->OnNewDocument();
    }
    if (!ok) return false;
    mainWindow_ = true;
    InitialUpdateFrame();

    frame_->PlaceAt(doc_->GetProfileRect());
    frame_->show();
    frame_->setAcceptDrops(true);
    frame_->update();

    if (wizardAtStart) doc_->RunWizard();
    if (log) frame_->OpenLog(QFileInfo(profilePath).absoluteFilePath());
    return true;
}

void CVantrelApp::InitialUpdateFrame() {
    frame_->UpdateTitle();
    frame_->UpdateRecentMenu();
    frame_->ActivateFrame();
    doc_->UpdateAllViews();
}

// The result of Store is not used: the menu shows the new entry even when writing it failed.
void CVantrelApp::AddToRecentFiles(const QString& path) {
    recentFiles_.Add(path.toStdString());
    recentFiles_.Store();
    if (frame_) frame_->UpdateRecentMenu();
}

// True means the caller may replace the document. Yes counts only if the save succeeds, so leaving
// the save dialog without a name also returns false and keeps the changes.
bool CVantrelApp::SaveModified() {
    if (!doc_->IsModified()) return true;
    const QString name = doc_->GetTitle().isEmpty() ? QStringLiteral("Untitled") : doc_->GetTitle();
    switch (interaction_.AskYesNoCancel(QStringLiteral("Save changes to %1?").arg(name))) {
        case Interaction::Answer::Yes: return DoFileSave();
        case Interaction::Answer::No: return true;
        case Interaction::Answer::Cancel: return false;
    }
    return false;
}

bool CVantrelApp::DoFileSave() {
    const QString path = doc_->GetPathName();
    // A path whose file no longer exists is not read-only: it is saved there again without a
    // question.
    const QFileInfo info(path);
    // A read-only profile, or a file that is no profile, is saved under a name the user chooses.
    if (path.isEmpty() || (info.exists() && !info.isWritable()) || doc_->IsForeignFile()) return DoSave(QString());
    return DoSave(path);
}

// An empty path means to ask for one. The document takes the new name only after the write
// succeeded, so a failed save leaves its old path in place.
bool CVantrelApp::DoSave(const QString& path) {
    QString target = path;
    if (target.isEmpty()) {
        QString proposed = doc_->GetPathName();
        if (proposed.isEmpty()) proposed = QString::fromStdString(NewProfileFolder()) + doc_->GetTitle() + kProfileExtension;
        target = interaction_.ChooseSavePath(frame_.get(), proposed);
        if (target.isEmpty()) return false;
    }
    if (!doc_->OnSaveDocument(target)) return false;
    doc_->SetPathName(target, true);
    return true;
}

void CVantrelApp::OnFileNew() {
    if (!SaveModified()) return;
    if (!doc_->OnNewDocument()) return;
    InitialUpdateFrame();
}

void CVantrelApp::OnFileOpen() {
    const QString folder = doc_->GetPathName().isEmpty() ? QString::fromStdString(NewProfileFolder())
                                                         : QFileInfo(doc_->GetPathName()).absolutePath();
    const QString path = interaction_.ChooseOpenPath(frame_.get(), folder);
    if (!path.isEmpty()) OpenDocumentFile(path);
}

// A log leaves the profile loaded, so nothing has to be saved for it. For a profile, the order is
// to end the replay, compare absolute paths, ask about changes, and only then load; the path is
// set after a successful load.
bool CVantrelApp::OpenDocumentFile(const QString& path) {
    const QString full = QFileInfo(path).absoluteFilePath();
    if (IsLogPath(full)) {
        frame_->OpenLog(full);
        return true;
    }
    // A profile replaces the live one: a replay shown over it ends first.
    frame_->EndReplay();
    if (!doc_->GetPathName().isEmpty() && QFileInfo(doc_->GetPathName()).absoluteFilePath() == full) {
        // Already open: the framework only brings it forward.
        frame_->raise();
        frame_->activateWindow();
        return true;
    }
    if (!SaveModified()) return false;
    if (!doc_->OnOpenDocument(full)) return false;
    doc_->SetPathName(full, true);
    InitialUpdateFrame();
    return true;
}

void CVantrelApp::OpenRecentFile(int index) {
    const auto& entries = recentFiles_.Entries();
    if (index < 0 || index >= static_cast<int>(entries.size())) return;
    // A copy: opening reorders the list.
    const QString path = QString::fromStdString(entries[index]);
    OpenDocumentFile(path);
}

void CVantrelApp::OnAppAbout() { dialogs_.ShowAbout(frame_.get()); }

void CVantrelApp::WinHelp(unsigned context) { help_.WinHelp(context); }

// Brings the window forward and opens the path; an empty one only raises the window. While a modal
// box is open it tries again every 300 ms. The timer is tied to the frame, so a pending retry is
// dropped when the frame is destroyed.
void CVantrelApp::HandleOpenRequest(const QString& path) {
    if (!frame_) return;
    // A dialog working on the profile must not have it replaced beneath it: ask again once it closed.
    if (QApplication::activeModalWidget()) {
        QTimer::singleShot(kRetryOpenMs, frame_.get(), [this, path] { HandleOpenRequest(path); });
        return;
    }
    frame_->raise();
    frame_->activateWindow();
    if (!path.isEmpty()) OpenDocumentFile(path);
}

}  // namespace vantrel::app
