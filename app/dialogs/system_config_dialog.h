#pragma once
// "System Configuration Options": makes lumidra the screen saver of the current user and of the logon
// desktop, and chooses the profile the monitoring service loads at start-up. The System command reads
// these from the settings store, shows them and writes back only what the user changed.
#include <QDialog>
#include <string>

#include "settings/saver_settings.h"
#include "settings/service_settings.h"

class QCheckBox;
class QLineEdit;

namespace vantrel::app {

class Prompter;

// The desktop settings and file names are the saver's own (one place for both programs).
using settings::kBlankSaverFileName;
using settings::kLogonDesktopKey;
using settings::kSaverFileName;
using settings::kUserDesktopKey;
inline constexpr const char* kSaverValue = settings::kDesktopSaverValue;

using settings::kServiceKey;
using settings::kServicePathMax;
using settings::kServiceProfileValue;
// Shown when a choice could not be stored, followed by the store's file and the reason.
inline const QString kSystemStoreFailedMessage = QStringLiteral(
    "The service's start-up profile and the screen saver at logon could not be saved: the system settings "
    "can be changed only with the rights of root.");
inline const QString kUserStoreFailedMessage =
    QStringLiteral("The screen saver for the current user could not be saved.");

// Whether a value ends with the file name, byte for byte.
bool EndsWithFileName(const std::string& value, const std::string& fileName);

class CSystemConfigDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSystemConfigDlg(Prompter& prompter, QWidget* parent = nullptr);

    // Set before exec(), read after it returned Accepted.
    std::string profilePath;
    bool logonSaver = false;
    bool currentUserSaver = false;

    int exec() override;
    void accept() override;

private:
    void ToControls();
    void FromControls();
    void OnBrowse();

    Prompter& prompter_;
    QCheckBox* userBox_ = nullptr;
    QCheckBox* logonBox_ = nullptr;
    QLineEdit* pathEdit_ = nullptr;
};

// The System command: read, show, write what changed.
int RunSystemConfiguration(Prompter& prompter, QWidget* parent);

}  // namespace vantrel::app
