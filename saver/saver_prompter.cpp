#include "saver/saver_prompter.h"

#include <QFileDialog>
#include <QMessageBox>

namespace vantrel::saver {

namespace {

class DesktopSaverPrompter final : public SaverPrompter {
public:
    void ShowMessage(QWidget* parent, const QString& text) override {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Vantrel"), text, QMessageBox::Ok, parent);
        box.exec();
    }

    QString ChooseProfile(QWidget* parent, const QString& startPath) override {
        // "*" rather than "*.*": on Linux many files have no dot at all.
        return QFileDialog::getOpenFileName(parent, QStringLiteral("Browse Vantrel Profiles"), startPath,
                                            QStringLiteral("Vantrel Profiles (*.vtrl);;All Files (*)"));
    }
};

}  // namespace

SaverPrompter& DesktopPrompter() {
    static DesktopSaverPrompter prompter;
    return prompter;
}

}  // namespace vantrel::saver
