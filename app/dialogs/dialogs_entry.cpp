// The entry points the frame and the document call: each runs one command from its dialog to the
// profile's last change.
#include <QDialog>

#include "app/dialogs/counters_dialog.h"
#include "app/dialogs/dialogs.h"
#include "app/dialogs/log_settings_dialog.h"
#include "app/dialogs/preferences_dialog.h"
#include "app/dialogs/profile_wizard.h"
#include "app/dialogs/prompter.h"
#include "app/dialogs/remote_host_dialog.h"
#include "app/dialogs/system_config_dialog.h"
#include "engine/messages.h"
#include "engine/monitor.h"

namespace vantrel::app {
namespace {

// A null parent falls back to the host's view, so callers may pass null.
QWidget* ParentOf(DialogHost& host, QWidget* parent) {
    return parent ? parent : host.GetViewWindow();
}

}  // namespace

// The working list reaches the profile only after OK; on Cancel this returns 0 before
// ApplyWorkingList and the repaint. The repaint comes last so that it follows the change.
int RunCountersDialog(DialogHost& host, Prompter& prompter, QWidget* parent) {
    CCountersDlg dialog(host, prompter, ParentOf(host, parent));
    if (dialog.exec() != QDialog::Accepted) return 0;
    dialog.ApplyWorkingList();
    host.UpdateAllViews();
    return 1;
}

int RunProfileWizard(DialogHost& host, Prompter& prompter, QWidget* parent) {
    int result = 0;
    {
        // The inner block destroys the wizard before the counters dialog can open, so the two
        // never exist together. Only the result code outlives it.
        CProfileWizardDlg wizard(host, ParentOf(host, parent));
        result = wizard.exec();
    }
    // The counters dialog's own result is dropped: the caller gets the wizard's code even if the
    // counters dialog was then cancelled.
    if (result == CProfileWizardDlg::kCountersResult) RunCountersDialog(host, prompter, parent);
    return result;
}

int RunPreferencesDialog(DialogHost& host, Prompter& prompter, QWidget* parent) {
    CPreferencesDlg dialog(host, prompter, ParentOf(host, parent));
    if (dialog.exec() != QDialog::Accepted) return 0;
    host.UpdateAllViews();
    return 1;
}

int RunLogSettingsDialog(DialogHost& host, Prompter& prompter, QWidget* parent) {
    Monitor& monitor = host.GetMonitor();
    MonitorSettings settings = monitor.GetMonitorSettings();
    CLogSettingsDlg dialog(host, prompter, settings.LogMode, settings.LogFormat, settings.LogFileSize,
                           ParentOf(host, parent));
    if (dialog.exec() != QDialog::Accepted) return 0;
    // Read again because exec() runs an event loop in which other settings may have changed.
    // Writing back the copy taken before the dialog would undo such changes; this way only the
    // three log values are replaced.
    settings = monitor.GetMonitorSettings();
    settings.LogMode = dialog.LogMode();
    settings.LogFormat = dialog.LogFormat();
    settings.LogFileSize = dialog.FileSize();
    monitor.SetMonitorSettings(settings);
    return 1;
}

void RunViewLog(DialogHost& host, Prompter& prompter, QWidget* parent) {
    Monitor& monitor = host.GetMonitor();
    if (monitor.GetMonitorSettings().LogMode == 0) {
        const PromptAnswer answer = prompter.Ask(
            ParentOf(host, parent), PromptRequest{QString::fromStdString(MessageText(kMsgLoggingOff)),
                                                  PromptIcon::Question, PromptButtons::YesNoCancel, true});
        if (answer == PromptAnswer::Yes) RunLogSettingsDialog(host, prompter, parent);
    }
    // The mode is fetched afresh because the settings dialog above may just have switched logging
    // on. After No or Cancel, or a settings dialog that left the mode at 0, the command ends here
    // without opening anything.
    if (monitor.GetMonitorSettings().LogMode == 0) return;
    const std::string path = monitor.GetLogPath();
    // The desktop's viewer reports its own failures; there is nothing to add here.
    if (!path.empty()) prompter.OpenFile(QString::fromStdString(path));
}

int RunConnectTo(DialogHost& host, Prompter& prompter, QWidget* parent) {
    QWidget* owner = ParentOf(host, parent);
    CRemoteHostDlg dialog(host, prompter, owner);
    if (dialog.exec() != QDialog::Accepted) return 0;
    if (ApplyComputerToProfile(host, prompter, owner, dialog.ComputerName())) {
        std::vector<std::string> paths;
        Monitor& monitor = host.GetMonitor();
        // The paths are collected after ApplyComputerToProfile has succeeded, so the host check
        // sees the profile as it stands after that step. An axis whose path can't be fetched is
        // left out, so positions in the list need not match axis numbers.
        for (int i = 0; i < monitor.GetAxisCount(); ++i) {
            std::string path;
            if (monitor.GetCounterPath(i, &path)) paths.push_back(std::move(path));
        }
        CheckRemoteHosts(host, prompter, owner, monitor.GetCounterSource(), paths);
        host.UpdateAllViews();
    }
    return 1;
}

int RunSystemConfigDialog(DialogHost& host, Prompter& prompter, QWidget* parent) {
    return RunSystemConfiguration(prompter, ParentOf(host, parent));
}

}  // namespace vantrel::app
