#pragma once
// The desktop program's dialogs, as the main frame and the document call them. Each dialog works on
// the document's Monitor through a DialogHost, so the dialogs know nothing of the frame or document.
#include <string>

class QWidget;

namespace vantrel {
class Monitor;
}

namespace vantrel::app {

class Prompter;

class DialogHost {
public:
    virtual ~DialogHost() = default;
    virtual Monitor& GetMonitor() = 0;
    // The view: parent of the dialogs and the window the collector repaints.
    virtual QWidget* GetViewWindow() = 0;
    // A start from the document: StatusText "Loading...", ApplyAppearance, StartCollector(view, ...).
    virtual bool StartMonitoring() = 0;
    // Repaints the views.
    virtual void UpdateAllViews() = 0;
    // Re-applies caption, menu bar and always-on-top from the monitor's settings.
    virtual void ApplyFrameSettings() = 0;
    // The application's help entry point with a help context (0x20000 + dialog, 0x30000 + message).
    virtual void ShowHelp(unsigned context) = 0;
    // The profile's path, empty for a profile never saved.
    virtual std::string GetProfilePath() = 0;
};

// Each returns the dialog's result: 1 for OK, 0 for Cancel, or a dialog-specific code (the wizard
// returns 18 when its Counters... button closed it). Messages and file choices go through prompter.
int RunCountersDialog(DialogHost& host, Prompter& prompter, QWidget* parent);
int RunProfileWizard(DialogHost& host, Prompter& prompter, QWidget* parent);
int RunPreferencesDialog(DialogHost& host, Prompter& prompter, QWidget* parent);
int RunLogSettingsDialog(DialogHost& host, Prompter& prompter, QWidget* parent);
// The View Log command: the question 62001 when logging is off, otherwise opens the log.
void RunViewLog(DialogHost& host, Prompter& prompter, QWidget* parent);
// The Connect to command: the remote host dialog, then the connection and its messages.
int RunConnectTo(DialogHost& host, Prompter& prompter, QWidget* parent);
int RunSystemConfigDialog(DialogHost& host, Prompter& prompter, QWidget* parent);

}  // namespace vantrel::app
