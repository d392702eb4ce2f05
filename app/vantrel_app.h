#pragma once
// The desktop program, Vantrel. Layers, top down:
//   CVantrelApp   start-up, the single-document steps (new, open, save, the save question, the
//                 recent-file list, the title), the About box and the help launcher;
//   CMainFrame    the window: caption, menu bar, always-on-top, dragging, the two menus;
//   CVantrelView  paints the Monitor of the document, repainted by the collector thread;
//   CVantrelDoc   owns the Monitor (engine/): profile file, collector, log.
// Commands are actions that both menus share, each connected to a slot of the frame or the document;
// samples flow from the collector thread into the Monitor and, as repaint requests, to the view.
#include <QString>
#include <QStringList>
#include <memory>

#include "app/help_launcher.h"
#include "app/interaction.h"
#include "settings/recent_file_list.h"

namespace vantrel::app {

class CMainFrame;
class CVantrelDoc;

class CVantrelApp {
public:
    struct Options {
        QString helpFolder;                // HelpFolder() for the program
        bool registerWithDesktop = false;  // write the desktop entry and MIME type at start
    };

    CVantrelApp(Interaction& interaction, DialogRunner& dialogs, Options options);
    ~CVantrelApp();
    CVantrelApp(const CVantrelApp&) = delete;
    CVantrelApp& operator=(const CVantrelApp&) = delete;

    // The start-up; profilePath is the optional profile of the command line. False ends the program.
    bool InitInstance(const QString& profilePath);

    // The single-document steps.
    void OnFileNew();
    void OnFileOpen();
    // Opens path as the profile after the save question; a path already open is only activated.
    bool OpenDocumentFile(const QString& path);
    void OpenRecentFile(int index);
    // The save question before the profile is replaced or the program ends: false to stop there.
    bool SaveModified();
    // File > Save: the current path, or Save As for a profile without one.
    bool DoFileSave();
    // Saves under path, asking for one when it is empty; the document takes the new path.
    bool DoSave(const QString& path);
    void AddToRecentFiles(const QString& path);

    void OnAppAbout();
    void WinHelp(unsigned context);

    // A request of a second start (a profile path, or empty to raise the window).
    void HandleOpenRequest(const QString& path);

    CVantrelDoc* Document() const { return document_; }
    void SetDocument(CVantrelDoc* doc) { document_ = doc; }
    // The frame once created, and the same frame once it is the program's main window.
    CMainFrame* Frame() const { return frame_.get(); }
    CMainFrame* MainWindow() const { return mainWindow_ ? frame_.get() : nullptr; }
    settings::RecentFileList& RecentFiles() { return recentFiles_; }
    Interaction& GetInteraction() { return interaction_; }
    DialogRunner& Dialogs() { return dialogs_; }
    HelpLauncher& Help() { return help_; }

    // Start-up flags (see CVantrelDoc::OnNewDocument).
    bool firstDocument = true;
    bool wizardAtStart = false;

private:
    void InitialUpdateFrame();

    Interaction& interaction_;
    DialogRunner& dialogs_;
    Options options_;
    HelpLauncher help_;
    settings::RecentFileList recentFiles_;
    CVantrelDoc* document_ = nullptr;
    // Destroyed in reverse: the frame and its view go before the document, as the Monitor's host
    // window must outlive nothing it serves.
    std::unique_ptr<CVantrelDoc> doc_;
    std::unique_ptr<CMainFrame> frame_;
    bool mainWindow_ = false;
};

}  // namespace vantrel::app
