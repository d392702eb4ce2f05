#pragma once
// Everything of the desktop program that waits for the user or hands something to the desktop:
// message boxes, file and colour pickers, opening a URL, and the modal dialogs. The program uses the
// Qt implementations below; tests answer through their own, so nothing ever blocks a test.
#include <QString>
#include <optional>
#include <vector>

#include "app/dialogs/prompter.h"
#include "model/display_types.h"

class QUrl;
class QWidget;

namespace vantrel::app {

class DialogHost;

class Interaction {
public:
    enum class Answer { Yes, No, Cancel };
    virtual ~Interaction() = default;

    // A message box with OK, captioned "Vantrel".
    virtual void ShowMessage(const QString& text) = 0;
    // A question with Yes, No and Cancel, captioned "Vantrel".
    virtual Answer AskYesNoCancel(const QString& text) = 0;
    // The open and save-as pickers for profiles; an empty result is a cancel.
    virtual QString ChooseOpenPath(QWidget* parent, const QString& folder) = 0;
    virtual QString ChooseSavePath(QWidget* parent, const QString& proposed) = 0;
    // The open picker for a recorded log (HTML or CSV); empty is a cancel.
    virtual QString ChooseLogPath(QWidget* parent, const QString& folder) = 0;
    // The colour picker with initial preselected; customColors may be empty (the picker's own).
    virtual std::optional<Color> ChooseColor(QWidget* parent, Color initial,
                                             const std::vector<Color>& customColors) = 0;
    // Hands a URL to the desktop; false when nothing could open it.
    virtual bool OpenUrl(const QUrl& url) = 0;
};

// The modal dialogs the frame, the document and the start-up open.
class DialogRunner {
public:
    enum class Dialog { Counters, Wizard, Preferences, LogSettings, ViewLog, ConnectTo, System };
    virtual ~DialogRunner() = default;
    virtual void ShowAbout(QWidget* parent) = 0;
    // The dialog's result code (1 OK, 0 Cancel, or the dialog's own code).
    virtual int Run(Dialog dialog, DialogHost& host, QWidget* parent) = 0;
};

// Message boxes, QFileDialog, QColorDialog and QDesktopServices.
class QtInteraction : public Interaction {
public:
    void ShowMessage(const QString& text) override;
    Answer AskYesNoCancel(const QString& text) override;
    QString ChooseOpenPath(QWidget* parent, const QString& folder) override;
    QString ChooseSavePath(QWidget* parent, const QString& proposed) override;
    QString ChooseLogPath(QWidget* parent, const QString& folder) override;
    std::optional<Color> ChooseColor(QWidget* parent, Color initial, const std::vector<Color>& customColors) override;
    bool OpenUrl(const QUrl& url) override;
};

// The About box and the dialogs of app/dialogs, which ask the user through prompter.
class StandardDialogs : public DialogRunner {
public:
    explicit StandardDialogs(Prompter& prompter = DesktopPrompter()) : prompter_(prompter) {}
    void ShowAbout(QWidget* parent) override;
    int Run(Dialog dialog, DialogHost& host, QWidget* parent) override;

private:
    Prompter& prompter_;
};

inline constexpr const char* kProfileFilter = "Vantrel Profiles (*.vtrl)";
inline constexpr const char* kLogFilter = "Vantrel Logs (*-log.html *-log.csv *-log-bkup.html *-log-bkup.csv);;"
                                          "HTML and CSV files (*.html *.htm *.csv)";
inline constexpr const char* kProfileExtension = ".vtrl";
inline constexpr const char* kAppName = "Vantrel";

}  // namespace vantrel::app
