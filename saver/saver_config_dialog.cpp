#include "saver/saver_config_dialog.h"

#include <QApplication>
#include <algorithm>
#include <utility>
#include <QCheckBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QWindow>

#include "platform/c_format.h"
#include "platform/product_info.h"
#include "saver/saver_prompter.h"

namespace vantrel::saver {

using settings::kLogonSaverKey;
using settings::kMaxNumberText;
using settings::kMaxProfilePath;
using settings::kSaverKey;
using settings::ReadSaverSettings;
using settings::SaverSettings;
using settings::SetLogonSaver;
using settings::WriteSaverSettings;

namespace {

constexpr int kDialogWidth = 238;
constexpr int kDialogHeight = 161;
// "MS Sans Serif" 8 is 11 pixels high at the usual 96 dots per inch.
constexpr int kDialogFontPixels = 11;

QString ToQString(const std::string& text) { return QString::fromStdString(text); }

std::string FieldText(const QLineEdit* edit, int limit) { return edit->text().left(limit).toStdString(); }

QString StoreFailureText(const QString& what, platform::Root root, platform::StoreStatus status) {
    return what + QLatin1Char('\n') + ToQString(platform::StoreFailureDetail(root, status));
}

}  // namespace

QString SaverVersionText() {
    return QStringLiteral("lumidra, the Vantrel screen saver, version %1")
        .arg(ToQString(platform::ProductVersion()));
}

SaverConfigDialog::SaverConfigDialog(SaverPrompter& prompter, QWidget* parent)
    : QDialog(parent), prompter_(prompter) {
    setObjectName(QStringLiteral("SaverConfigDialog"));
    setWindowTitle(QStringLiteral("Screensaver Options for Vantrel"));
    QFont dialogFont(QStringLiteral("Sans Serif"));
    dialogFont.setStyleHint(QFont::SansSerif);
    dialogFont.setPixelSize(kDialogFontPixels);
    setFont(dialogFont);
    // Dialog units follow the font: a quarter of the average letter width, an eighth of the height.
    const QFontMetrics metrics(dialogFont);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    baseX_ = (letters / 26 + 1) / 2;
    baseY_ = metrics.height();
    // The system's sans-serif face is wider than the one the layout was drawn for: widen the units until
    // the longest fixed texts fit their boxes, so that the layout keeps its proportions.
    const std::pair<QString, int> fixedTexts[] = {
        {QStringLiteral("Percentage of screen area used by graph (1-100):"), 171},
        {QStringLiteral("Time interval in seconds for changing position (1-100):"), 171},
        // The check box's text starts after its indicator, about 12 units in.
        {QStringLiteral("Apply the same setting for the screensaver at logon"), 210 - 12},
    };
    for (const auto& [text, units] : fixedTexts) {
        const int needed = (metrics.horizontalAdvance(text) * 4 + units - 1) / units;
        baseX_ = std::max(baseX_, needed);
    }
    CreateControls();
    FillFromSettings();
}

QRect SaverConfigDialog::Units(int x, int y, int width, int height) const {
    return QRect(x * baseX_ / 4, y * baseY_ / 8, width * baseX_ / 4, height * baseY_ / 8);
}

void SaverConfigDialog::CreateControls() {
    setFixedSize(Units(0, 0, kDialogWidth, kDialogHeight).size());
    const auto place = [this](QWidget* widget, const char* name, QRect where) {
        widget->setObjectName(QLatin1String(name));
        widget->setGeometry(where);
    };
    const auto label = [this, &place](const QString& text, const char* name, QRect where,
                                      Qt::Alignment align) {
        auto* l = new QLabel(text, this);
        l->setAlignment(align | Qt::AlignVCenter);
        place(l, name, where);
        return l;
    };

    // Group boxes first, so that the controls inside them are drawn on top.
    place(new QGroupBox(QStringLiteral("Use Profile"), this), "profileGroup", Units(7, 35, 224, 33));
    place(new QGroupBox(QStringLiteral("Settings"), this), "settingsGroup", Units(7, 72, 224, 47));

    auto* icon = new QLabel(this);
    const QRect iconRect = Units(7, 8, 20, 20);
    icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(iconRect.size()));
    place(icon, "icon", iconRect);
    label(SaverVersionText(), "versionText", Units(33, 10, 191, 17), Qt::AlignLeft)->setWordWrap(true);

    // Tab order is creation order: the profile path is the first control that takes the focus.
    profileEdit_ = new QLineEdit(this);
    profileEdit_->setMaxLength(kMaxProfilePath);
    place(profileEdit_, "profileEdit", Units(14, 47, 156, 14));
    browseButton_ = new QPushButton(QStringLiteral("Browse..."), this);
    browseButton_->setAutoDefault(false);
    place(browseButton_, "browseButton", Units(174, 47, 50, 14));

    const auto* digitsOnly = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    label(QStringLiteral("Percentage of screen area used by graph (1-100):"), "areaSizeLabel",
          Units(14, 84, 171, 8), Qt::AlignRight);
    areaSizeEdit_ = new QLineEdit(this);
    areaSizeEdit_->setValidator(digitsOnly);
    areaSizeEdit_->setMaxLength(kMaxNumberText);
    place(areaSizeEdit_, "areaSizeEdit", Units(192, 81, 32, 14));
    label(QStringLiteral("Time interval in seconds for changing position (1-100):"), "timeoutLabel",
          Units(14, 102, 171, 8), Qt::AlignRight);
    timeoutEdit_ = new QLineEdit(this);
    timeoutEdit_->setValidator(digitsOnly);
    timeoutEdit_->setMaxLength(kMaxNumberText);
    place(timeoutEdit_, "timeoutEdit", Units(192, 99, 32, 14));

    logonCheck_ = new QCheckBox(QStringLiteral("Apply the same setting for the screensaver at logon"), this);
    place(logonCheck_, "logonCheck", Units(14, 124, 210, 10));

    okButton_ = new QPushButton(QStringLiteral("OK"), this);
    okButton_->setDefault(true);
    place(okButton_, "okButton", Units(62, 140, 50, 14));
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton_->setAutoDefault(false);
    place(cancelButton_, "cancelButton", Units(128, 140, 50, 14));

    connect(okButton_, &QPushButton::clicked, this, &SaverConfigDialog::OnOk);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    connect(browseButton_, &QPushButton::clicked, this, &SaverConfigDialog::OnBrowse);
}

void SaverConfigDialog::FillFromSettings() {
    SaverSettings settings;
    ReadSaverSettings(&settings);
    areaSizeEdit_->setText(ToQString(settings.areaSizeText));
    timeoutEdit_->setText(ToQString(settings.timeoutText));
    profileEdit_->setText(ToQString(settings.profilePath));
    logonCheck_->setChecked(false);
    profileEdit_->setFocus(Qt::OtherFocusReason);
}

void SaverConfigDialog::Refuse(const QString& message, QLineEdit* field) {
    prompter_.ShowMessage(this, message);
    field->setFocus(Qt::OtherFocusReason);
}

void SaverConfigDialog::OnOk() {
    SaverSettings settings;
    settings.areaSizeText = FieldText(areaSizeEdit_, kMaxNumberText);
    settings.timeoutText = FieldText(timeoutEdit_, kMaxNumberText);
    settings.areaSize = platform::ParseInt(settings.areaSizeText);
    settings.timeout = platform::ParseInt(settings.timeoutText);
    settings.applyAtLogon = logonCheck_->isChecked();
    settings.profilePath = FieldText(profileEdit_, kMaxProfilePath);

    // Only the first failed check is reported.
    const QString path = ToQString(settings.profilePath);
    if (path.isEmpty() || !QFileInfo::exists(path)) return Refuse(kInvalidPathMessage + path, profileEdit_);
    if (settings.areaSize < 1 || settings.areaSize > 100) return Refuse(kAreaRangeMessage, areaSizeEdit_);
    if (settings.timeout < 1 || settings.timeout > 100) return Refuse(kTimeoutRangeMessage, timeoutEdit_);

    // A write that fails is said, not passed off as saved. The user's own settings failing keeps the
    // dialog open; the logon desktop's (a system file, often not writable) only adds the message.
    const platform::StoreStatus own = WriteSaverSettings(platform::Root::CurrentUser, kSaverKey, settings);
    if (own != platform::kStoreOk) {
        prompter_.ShowMessage(this, StoreFailureText(kSaveFailedMessage, platform::Root::CurrentUser, own));
        return;
    }
    if (settings.applyAtLogon) {
        platform::StoreStatus logon = SetLogonSaver();
        const platform::StoreStatus values = WriteSaverSettings(platform::Root::Users, kLogonSaverKey, settings);
        if (logon == platform::kStoreOk) logon = values;
        if (logon != platform::kStoreOk)
            prompter_.ShowMessage(this, StoreFailureText(kLogonFailedMessage, platform::Root::Users, logon));
    }
    accept();
}

void SaverConfigDialog::OnBrowse() {
    const QString chosen = prompter_.ChooseProfile(this, profileEdit_->text());
    if (!chosen.isEmpty()) profileEdit_->setText(chosen);
}

int RunSaverConfigDialog(SaverPrompter& prompter, unsigned long long parentId) {
    SaverConfigDialog dialog(prompter);
    if (parentId != 0) {
        // Over the desktop's settings window that asked for us, as its own dialog would be.
        dialog.winId();
        if (QWindow* parent = QWindow::fromWinId(static_cast<WId>(parentId)))
            dialog.windowHandle()->setTransientParent(parent);
    }
    return dialog.exec() == QDialog::Accepted ? 1 : 0;
}

}  // namespace vantrel::saver
