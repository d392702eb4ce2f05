/*
 * Puts a dialog's questions on the screen with Qt's own windows. Ask and ChooseOpenFile block in a
 * modal loop until the user answers, while BeginWait returns at once and leaves a notice and a
 * wait cursor up until EndWait. Those two share wait_ and waitCursor_, so one notice at a time is
 * tracked. DesktopPrompter hands out a single object, so its callers share that state.
 */
#include "app/dialogs/prompter.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>

namespace vantrel::app {
namespace {

const QString kCaption = QStringLiteral("Vantrel");

class MessageBoxPrompter final : public Prompter {
public:
    PromptAnswer Ask(QWidget* parent, const PromptRequest& request) override {
        QMessageBox box(parent);
        box.setWindowTitle(kCaption);
        box.setText(request.text);
        switch (request.icon) {
            case PromptIcon::Information:
                box.setIcon(QMessageBox::Information);
                break;
            case PromptIcon::Warning:
                box.setIcon(QMessageBox::Warning);
                break;
            case PromptIcon::Question:
                box.setIcon(QMessageBox::Question);
                break;
        }
        switch (request.buttons) {
            case PromptButtons::Ok:
                box.setStandardButtons(QMessageBox::Ok);
                break;
            case PromptButtons::OkHelp:
                box.setStandardButtons(QMessageBox::Ok | QMessageBox::Help);
                break;
            case PromptButtons::YesNoCancel:
                box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
                break;
        }
        if (request.systemModal) box.setWindowModality(Qt::ApplicationModal);
        switch (box.exec()) {
            case QMessageBox::Help:
                return PromptAnswer::Help;
            case QMessageBox::Yes:
                return PromptAnswer::Yes;
            case QMessageBox::No:
                return PromptAnswer::No;
            case QMessageBox::Cancel:
                return PromptAnswer::Cancel;
            // Takes OK. Dismissing a Yes, No and Cancel box with Escape does not end here, because
            // Qt treats its Cancel button as the escape button.
            default:
                return PromptAnswer::Ok;
        }
    }

    void BeginWait(QWidget* parent, const QString& text) override {
        // Clears an earlier notice first; otherwise a second call would lose track of that window
        // and stack a second override cursor that a single EndWait could not remove.
        EndWait();
        wait_ = new QMessageBox(QMessageBox::Information, kCaption, text, QMessageBox::NoButton, parent);
        // The box deletes itself on closing, and a parent may delete it sooner. wait_ is a
        // QPointer, so it turns null in either case instead of dangling.
        wait_->setAttribute(Qt::WA_DeleteOnClose);
        wait_->setWindowModality(Qt::ApplicationModal);
        wait_->show();
        // Let the notice paint before the caller blocks on the network.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // Override cursors form a stack, so this push needs exactly one restore; waitCursor_
        // remembers that it is owed.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        waitCursor_ = true;
    }

    // May be called with no notice up. The cursor has its own flag because the notice can be gone
    // already, and the cursor must still be restored then.
    void EndWait() override {
        if (waitCursor_) QApplication::restoreOverrideCursor();
        waitCursor_ = false;
        if (wait_) wait_->close();
        wait_ = nullptr;
    }

    QString ChooseOpenFile(QWidget* parent, const OpenFileRequest& request) override {
        QFileDialog dialog(parent, request.title, request.startFolder);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setOption(QFileDialog::ReadOnly, false);
        dialog.setNameFilters(request.filters);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
        return dialog.selectedFiles().constFirst();
    }

    bool OpenFile(const QString& path) override {
        // fromLocalFile builds a proper file URL, so characters such as # or % in a file name are
        // taken as part of the name and not as URL syntax.
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }

private:
    QPointer<QMessageBox> wait_;
    bool waitCursor_ = false;
};

}  // namespace

// The object is made on the first call and lives until the program ends; callers must not delete
// it.
Prompter& DesktopPrompter() {
    static MessageBoxPrompter desktop;
    return desktop;
}

// The answer is dropped, since OK is the only button offered.
void Prompter::ShowMessage(QWidget* parent, const QString& text, PromptIcon icon) {
    Ask(parent, PromptRequest{text, icon, PromptButtons::Ok, false});
}

}  // namespace vantrel::app
