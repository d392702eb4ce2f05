/*
 * Shows the service's start-up profile and two screen saver choices, and writes back only what the
 * user changed. RunSystemConfiguration reads the stored values, puts them into the dialog's public
 * fields, runs it and compares the fields with what it read. Inside the dialog, ToControls and
 * FromControls carry values between fields and widgets, so the fields must be set before exec and
 * are read after it returns. ValueWriter does the writing and gathers failures per root, to be
 * shown once at the end.
 */
#include "app/dialogs/system_config_dialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialogs/prompter.h"
#include "platform/settings_store.h"

namespace vantrel::app {

using platform::Root;
using platform::SettingsKey;
using platform::StoreStatus;

// Compares endings only, so a folder in front of the name does not matter, while letter case does.
// The size test must come first: the subtraction is unsigned and would wrap for a value shorter
// than the name. "/a/b.scr" against "b.scr" compares from index 3.
bool EndsWithFileName(const std::string& value, const std::string& fileName) {
    return value.size() >= fileName.size() &&
           value.compare(value.size() - fileName.size(), fileName.size(), fileName) == 0;
}

CSystemConfigDlg::CSystemConfigDlg(Prompter& prompter, QWidget* parent)
    : QDialog(parent), prompter_(prompter) {
    setWindowTitle(QStringLiteral("System Configuration Options"));
    auto* saverFrame = new QGroupBox(QStringLiteral("Screen saver options"), this);
    userBox_ = new QCheckBox(QStringLiteral("Use as a screen saver for current user"), saverFrame);
    userBox_->setObjectName(QStringLiteral("currentUserSaver"));
    logonBox_ = new QCheckBox(QStringLiteral("Use as a screen saver at logon"), saverFrame);
    logonBox_->setObjectName(QStringLiteral("logonSaver"));
    auto* saverLayout = new QVBoxLayout(saverFrame);
    saverLayout->addWidget(userBox_);
    saverLayout->addWidget(logonBox_);

    auto* serviceFrame = new QGroupBox(QStringLiteral("Load profile on service start-up"), this);
    pathEdit_ = new QLineEdit(serviceFrame);
    pathEdit_->setObjectName(QStringLiteral("profilePath"));
    auto* browse = new QPushButton(QStringLiteral("Browse..."), serviceFrame);
    browse->setObjectName(QStringLiteral("browse"));
    browse->setAutoDefault(false);
    auto* serviceLayout = new QHBoxLayout(serviceFrame);
    serviceLayout->addWidget(pathEdit_, 1);
    serviceLayout->addWidget(browse);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("ok"));
    // The other two buttons have auto-default switched off, so Enter in the path edit means OK and
    // does not open the file dialog.
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(saverFrame);
    layout->addWidget(serviceFrame);
    layout->addLayout(buttons);
    resize(420, sizeHint().height());

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, &CSystemConfigDlg::OnBrowse);
}

// Fills the widgets from the fields on each run, so values assigned after construction are the
// ones shown.
int CSystemConfigDlg::exec() {
    ToControls();
    return QDialog::exec();
}

void CSystemConfigDlg::ToControls() {
    pathEdit_->setText(QString::fromStdString(profilePath));
    logonBox_->setChecked(logonSaver);
    userBox_->setChecked(currentUserSaver);
}

void CSystemConfigDlg::FromControls() {
    profilePath = pathEdit_->text().toStdString();
    logonSaver = logonBox_->isChecked();
    currentUserSaver = userBox_->isChecked();
}

void CSystemConfigDlg::accept() {
    FromControls();
    // Counts the UTF-8 bytes of the path, not its characters: a letter such as "ä" takes two. A
    // path of exactly kServicePathMax bytes passes. On a longer one the dialog stays open with the
    // text still in the edit.
    if (profilePath.size() > kServicePathMax) {
        prompter_.ShowMessage(
            this, QStringLiteral("The profile path is too long: the service reads at most %1 bytes.")
                      .arg(kServicePathMax));
        pathEdit_->setFocus();
        return;
    }
    QDialog::accept();
}

void CSystemConfigDlg::OnBrowse() {
    // Saves the boxes and the typed path into the fields first; without this, ToControls below
    // would reset ticks made since the dialog opened.
    FromControls();
    OpenFileRequest request;
    request.title = QStringLiteral("Browse Vantrel Profiles");
    request.filters = {QStringLiteral("Vantrel Profiles (*.vtrl)"), QStringLiteral("All Files (*)")};
    const QString current = QString::fromStdString(profilePath);
    if (!current.isEmpty()) {
        const QFileInfo info(current);
        // A folder is opened itself, a file's parent otherwise: "/p/a.vtrl" starts in "/p". An
        // empty path leaves startFolder empty.
        request.startFolder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    }
    const QString chosen = prompter_.ChooseOpenFile(this, request);
    // Cancelling leaves the edit and the boxes as the user had them.
    if (chosen.isEmpty()) return;
    // Stored as an absolute path, so its meaning does not depend on the working directory of the
    // process that reads it.
    profilePath = QFileInfo(chosen).absoluteFilePath().toStdString();
    ToControls();
}

namespace {

// Room for a desktop value, with the terminator, as for the service's profile; a value that does not
// fit reads as empty.
constexpr std::size_t kValueRoom = kServicePathMax + 1;

// A key that is not open, a missing value and a failed read all give an empty string, so callers
// cannot tell them apart from a value that is empty.
std::string ReadValue(const SettingsKey& key, const char* name) {
    std::string value;
    if (!key.IsOpen() || key.QueryValue(name, &value, kValueRoom) != platform::kStoreOk) return {};
    return value;
}

// Writes one value, making its key when it is missing: on Linux nothing else makes these keys. The
// first failure of each root is kept for the message.
class ValueWriter {
public:
    void Write(Root root, const char* keyPath, SettingsKey& key, const char* name, std::string_view value) {
        // A missing key is created into the caller's key object, and the value is set only if that
        // worked. Otherwise the status from Create is the one recorded.
        StoreStatus status = key.IsOpen() ? platform::kStoreOk : SettingsKey::Create(root, keyPath, &key);
        if (status == platform::kStoreOk) status = key.SetValue(name, value);
        // Failures are kept by root, because each root has its own message. If the service path
        // and the logon saver both fail, the first status is reported, but the second write was
        // still tried.
        StoreStatus& kept = root == Root::Users ? systemFailure : userFailure;
        if (kept == platform::kStoreOk) kept = status;
    }

    StoreStatus systemFailure = platform::kStoreOk;
    StoreStatus userFailure = platform::kStoreOk;
};

}  // namespace

// Returns 0 when the dialog was cancelled and nothing was written, and 1 after OK, even if a write
// failed and a message was shown.
int RunSystemConfiguration(Prompter& prompter, QWidget* parent) {
    SettingsKey service, logonDesktop, userDesktop;
    // The results of the three calls are not checked here: ReadValue and ValueWriter test IsOpen
    // instead, and a key that is not there is created only if its value has to be written.
    SettingsKey::Open(Root::Users, kServiceKey, &service);
    SettingsKey::Open(Root::Users, kLogonDesktopKey, &logonDesktop);
    SettingsKey::Open(Root::CurrentUser, kUserDesktopKey, &userDesktop);

    const std::string path = settings::ReadServiceProfile(platform::SettingsSnapshot(Root::Users));
    const bool logonChosen = EndsWithFileName(ReadValue(logonDesktop, kSaverValue), kSaverFileName);
    const bool currentChosen = EndsWithFileName(ReadValue(userDesktop, kSaverValue), kSaverFileName);

    CSystemConfigDlg dialog(prompter, parent);
    dialog.profilePath = path;
    dialog.logonSaver = logonChosen;
    dialog.currentUserSaver = currentChosen;
    if (dialog.exec() != QDialog::Accepted) return 0;

    ValueWriter writer;
    // Comparing with the value read first means that a user who changes only their own screen
    // saver causes no write under Root::Users, and so no failure message for it.
    if (dialog.profilePath != path)
        writer.Write(Root::Users, kServiceKey, service, kServiceProfileValue, dialog.profilePath);
    // Unticking puts the platform's own saver name in place of ours; it does not remove the value.
    // If another saver was set and the box stays unticked, that setting is left alone.
    if (dialog.logonSaver != logonChosen)
        writer.Write(Root::Users, kLogonDesktopKey, logonDesktop, kSaverValue,
                     dialog.logonSaver ? kSaverFileName : settings::kPlatformLogonSaverFileName);
    // Works like the logon choice, but under the current user's root, and unticking falls back to
    // the blank saver.
    if (dialog.currentUserSaver != currentChosen)
        writer.Write(Root::CurrentUser, kUserDesktopKey, userDesktop, kSaverValue,
                     dialog.currentUserSaver ? kSaverFileName : kBlankSaverFileName);
    // The two roots are reported separately, so one run can show two messages.
    if (writer.systemFailure != platform::kStoreOk)
        prompter.ShowMessage(parent, kSystemStoreFailedMessage + QLatin1Char('\n') +
                                         QString::fromStdString(platform::StoreFailureDetail(
                                             Root::Users, writer.systemFailure)));
    if (writer.userFailure != platform::kStoreOk)
        prompter.ShowMessage(parent, kUserStoreFailedMessage + QLatin1Char('\n') +
                                         QString::fromStdString(platform::StoreFailureDetail(
                                             Root::CurrentUser, writer.userFailure)));
    return 1;
}

}  // namespace vantrel::app
