#pragma once
// The saver's options dialog: which profile it shows, the share of the screen the diagram takes and
// how long it stays in one place, and whether the logon desktop gets the same saver. Nothing is written
// until OK passes its three checks; a failed check names the rule and keeps the focus in the field.
#include <QDialog>
#include <QString>

#include "settings/saver_settings.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace vantrel::saver {

class SaverPrompter;

inline constexpr int kConfigDialogId = 2003;
inline const QString kInvalidPathMessage = QStringLiteral("Invalid path for the profile:\n");
inline const QString kAreaRangeMessage = QStringLiteral("Graph gArea should be between 1 and 100 percent.");
inline const QString kTimeoutRangeMessage =
    QStringLiteral("Time interval should be between 1 and 100 seconds.");
// Followed by the store's file and the reason.
inline const QString kSaveFailedMessage = QStringLiteral("The screensaver settings could not be saved.");
inline const QString kLogonFailedMessage =
    QStringLiteral("The screensaver settings for the logon desktop could not be saved.");

// The name and version line at the top of the dialog.
QString SaverVersionText();

class SaverConfigDialog : public QDialog {
    Q_OBJECT
public:
    explicit SaverConfigDialog(SaverPrompter& prompter, QWidget* parent = nullptr);

    QLineEdit* ProfileEdit() const { return profileEdit_; }
    QLineEdit* AreaSizeEdit() const { return areaSizeEdit_; }
    QLineEdit* TimeoutEdit() const { return timeoutEdit_; }
    QCheckBox* LogonCheck() const { return logonCheck_; }
    QPushButton* BrowseButton() const { return browseButton_; }
    QPushButton* OkButton() const { return okButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }

public slots:
    // Command 1: check, write, close; or show the first failed check and stay.
    void OnOk();
    // Command 1001: the open-file dialog; a confirmed choice replaces the profile path.
    void OnBrowse();

private:
    void CreateControls();
    void FillFromSettings();
    // Dialog units of the dialog's font to pixels.
    QRect Units(int x, int y, int width, int height) const;
    // A failed check: the message, then the focus in the field at fault.
    void Refuse(const QString& message, QLineEdit* field);

    SaverPrompter& prompter_;
    int baseX_ = 6;
    int baseY_ = 13;
    QLineEdit* profileEdit_ = nullptr;
    QPushButton* browseButton_ = nullptr;
    QLineEdit* areaSizeEdit_ = nullptr;
    QLineEdit* timeoutEdit_ = nullptr;
    QCheckBox* logonCheck_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

// Shows the dialog, transient for the foreign window parentId when it is not 0. Returns 1 for OK,
// 0 for Cancel.
int RunSaverConfigDialog(SaverPrompter& prompter, unsigned long long parentId);

}  // namespace vantrel::saver
