/*
 * Builds the log settings form and holds its three values until the caller fetches them. The
 * constructor shows the values it was given, and accept() copies the controls back into the
 * members once the size passes its check. Cancel bypasses that copy, so the members then still
 * hold the initial values. The host is used for help and the prompter for the error message.
 */
#include "app/dialogs/log_settings_dialog.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/dialogs/dialogs.h"
#include "app/dialogs/field_checks.h"
#include "app/dialogs/help_contexts.h"
#include "app/dialogs/prompter.h"

namespace vantrel::app {
namespace {

// Inclusive limits of the file size in KBytes, enforced when OK is pressed and not while typing.
constexpr int kSizeLow = 1, kSizeHigh = 10240;

// Button ids count up from 0 in list order, and those ids are the stored log mode and format
// values. Reordering or inserting an entry would therefore change the meaning of saved settings:
// "Value Changes" is mode 2 because it is third.
QButtonGroup* RadioGroup(QGroupBox* frame,
                         std::initializer_list<std::pair<const char*, const char*>> buttons) {
    auto* group = new QButtonGroup(frame);
    auto* layout = new QVBoxLayout(frame);
    int id = 0;
    for (const auto& [name, text] : buttons) {
        auto* radio = new QRadioButton(QString::fromLatin1(text), frame);
        radio->setObjectName(QString::fromLatin1(name));
        group->addButton(radio, id++);
        layout->addWidget(radio);
    }
    return group;
}

}  // namespace

CLogSettingsDlg::CLogSettingsDlg(DialogHost& host, Prompter& prompter, int logMode, int logFormat,
                                 int fileSize, QWidget* parent)
    : QDialog(parent),
      host_(host),
      prompter_(prompter),
      logMode_(logMode),
      logFormat_(logFormat),
      fileSize_(fileSize) {
    setWindowTitle(QStringLiteral("Log Settings - Vantrel"));
    auto* modeFrame = new QGroupBox(QStringLiteral(" Report about "), this);
    modeGroup_ = RadioGroup(modeFrame, {{"nothing", "Nothing"},
                                        {"everything", "Everything"},
                                        {"valueChanges", "Value Changes"},
                                        {"stateChanges", "State Changes"}});
    auto* formatFrame = new QGroupBox(QStringLiteral(" Log format "), this);
    formatGroup_ = RadioGroup(formatFrame, {{"html", "HTML"}, {"csv", "CSV"}});
    // button() returns null for a value without a matching id. The group then starts with nothing
    // selected, and accept() keeps the given value unless the user picks a button.
    if (QAbstractButton* b = modeGroup_->button(logMode_)) b->setChecked(true);
    if (QAbstractButton* b = formatGroup_->button(logFormat_)) b->setChecked(true);

    sizeEdit_ = new QLineEdit(QString::number(fileSize_), this);
    sizeEdit_->setObjectName(QStringLiteral("fileSize"));
    sizeEdit_->setMaximumWidth(70);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(new QLabel(QStringLiteral("File size limit:"), this));
    sizeRow->addWidget(sizeEdit_);
    sizeRow->addWidget(new QLabel(QStringLiteral("KBytes"), this));
    sizeRow->addStretch(1);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    auto* help = new QPushButton(QStringLiteral("Help"), this);
    help->setObjectName(QStringLiteral("help"));
    // Buttons in a dialog are auto-default unless told otherwise and would take over the Enter key
    // when focused; switching this off leaves Enter to OK.
    cancel->setAutoDefault(false);
    help->setAutoDefault(false);
    // accept is virtual, so this connection through the base class still runs the check in
    // CLogSettingsDlg::accept.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] { host_.ShowHelp(kHelpLogSettings); });

    auto* frames = new QHBoxLayout;
    frames->addWidget(modeFrame);
    frames->addWidget(formatFrame);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {ok, cancel, help}) buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(frames);
    layout->addLayout(sizeRow);
    layout->addLayout(buttons);
}

void CLogSettingsDlg::accept() {
    QString message;
    const std::optional<int> size = ReadIntegerInRange(sizeEdit_->text(), kSizeLow, kSizeHigh, &message);
    // Returning without the base accept() keeps the dialog open, with the rejected text selected
    // for retyping. No member has been changed yet, so a failed attempt leaves the three values as
    // they were.
    if (!size) {
        prompter_.ShowMessage(this, message);
        sizeEdit_->setFocus();
        sizeEdit_->selectAll();
        return;
    }
    // checkedId() is -1 when no button is selected, and that must not replace the stored value.
    if (modeGroup_->checkedId() >= 0) logMode_ = modeGroup_->checkedId();
    if (formatGroup_->checkedId() >= 0) logFormat_ = formatGroup_->checkedId();
    fileSize_ = *size;
    QDialog::accept();
}

}  // namespace vantrel::app
