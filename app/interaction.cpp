/*
 * Puts the program's questions to the user through Qt's stock boxes and pickers and turns each
 * outcome into a plain value: an answer, a path, a colour or a result code. The boxes and pickers
 * return only once the user has closed them, while a URL is just handed to the desktop. A
 * cancelled picker gives an empty string or an empty optional, so callers test for that before
 * using the result.
 */
#include "app/interaction.h"

#include <QApplication>
#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QUrl>

#include "app/about_dlg.h"
#include "app/dialogs/dialogs.h"
#include "app/qt_color.h"

namespace vantrel::app {

namespace {
// Message boxes belong to the main window even when another program has the focus (a request of a
// second start), so they stay in front of a main window that is always on top.
QWidget* MessageParent() {
    if (QWidget* active = QApplication::activeWindow()) return active;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && qobject_cast<QMainWindow*>(widget)) return widget;
    }
    // Without a parent the box opens as a window of its own, as when no main window is visible
    // yet.
    return nullptr;
}
}  // namespace

void QtInteraction::ShowMessage(const QString& text) {
    QMessageBox::warning(MessageParent(), QString::fromLatin1(kAppName), text);
}

Interaction::Answer QtInteraction::AskYesNoCancel(const QString& text) {
    const auto button =
        QMessageBox::question(MessageParent(), QString::fromLatin1(kAppName), text,
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (button == QMessageBox::Yes) return Answer::Yes;
    if (button == QMessageBox::No) return Answer::No;
    // Closing the box or pressing Escape also ends here, so neither is ever taken for a Yes or a
    // No.
    return Answer::Cancel;
}

QString QtInteraction::ChooseOpenPath(QWidget* parent, const QString& folder) {
    return QFileDialog::getOpenFileName(parent, QObject::tr("Open"), folder, QString::fromLatin1(kProfileFilter));
}

QString QtInteraction::ChooseLogPath(QWidget* parent, const QString& folder) {
    return QFileDialog::getOpenFileName(parent, QObject::tr("Open Log"), folder, QString::fromLatin1(kLogFilter));
}

QString QtInteraction::ChooseSavePath(QWidget* parent, const QString& proposed) {
    QFileDialog dialog(parent, QObject::tr("Save As"), proposed, QString::fromLatin1(kProfileFilter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The + 1 steps over the dot of ".vtrl": a typed "office" comes back as "office.vtrl", while a
    // name with its own suffix is kept.
    dialog.setDefaultSuffix(QString::fromLatin1(kProfileExtension + 1));
    dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

std::optional<Color> QtInteraction::ChooseColor(QWidget* parent, Color initial,
                                                const std::vector<Color>& customColors) {
    // The custom slots are process-wide in Qt; set them for this choice and give the picker's own back.
    std::vector<QColor> saved;
    for (int i = 0; i < QColorDialog::customCount(); ++i) saved.push_back(QColorDialog::customColor(i));
    // Both limits count: three colours replace slots 0 to 2 and leave the others, and colours
    // beyond Qt's slots are dropped.
    for (int i = 0; i < static_cast<int>(customColors.size()) && i < QColorDialog::customCount(); ++i) {
        QColorDialog::setCustomColor(i, ToQColor(customColors[i]));
    }
    const QColor chosen = QColorDialog::getColor(ToQColor(initial), parent);
    // With no colours passed in, nothing was replaced, and restoring would throw away custom
    // colours the user has just defined in the picker.
    if (!customColors.empty()) {
        for (int i = 0; i < static_cast<int>(saved.size()); ++i) QColorDialog::setCustomColor(i, saved[i]);
    }
    // A cancelled picker returns an invalid colour, which must not reach the conversion.
    if (!chosen.isValid()) return std::nullopt;
    return FromQColor(chosen);
}

bool QtInteraction::OpenUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

void StandardDialogs::ShowAbout(QWidget* parent) {
    CAboutDlg dialog(parent);
    dialog.exec();
}

int StandardDialogs::Run(Dialog dialog, DialogHost& host, QWidget* parent) {
    switch (dialog) {
        case Dialog::Counters:
            return RunCountersDialog(host, prompter_, parent);
        case Dialog::Wizard:
            return RunProfileWizard(host, prompter_, parent);
        case Dialog::Preferences:
            return RunPreferencesDialog(host, prompter_, parent);
        case Dialog::LogSettings:
            return RunLogSettingsDialog(host, prompter_, parent);
        case Dialog::ViewLog:
            RunViewLog(host, prompter_, parent);
            // The log view's outcome is not passed on; the caller gets the code for OK.
            return 1;
        case Dialog::ConnectTo:
            return RunConnectTo(host, prompter_, parent);
        case Dialog::System:
            return RunSystemConfigDialog(host, prompter_, parent);
    }
    // Reached only by a value outside the enumeration, which then reads as Cancel.
    return 0;
}

}  // namespace vantrel::app
