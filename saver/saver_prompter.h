#pragma once
// What the options dialog asks of the user outside its own window: a message box and the choice of a
// profile file. Tests give the dialog one that answers at once instead of blocking.
#include <QString>

class QWidget;

namespace vantrel::saver {

class SaverPrompter {
public:
    virtual ~SaverPrompter() = default;
    // A plain message box captioned "Vantrel" with an OK button.
    virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
    // An existing file the user chose, starting at startPath; empty when cancelled.
    virtual QString ChooseProfile(QWidget* parent, const QString& startPath) = 0;
};

// The desktop's message box and open-file dialog.
SaverPrompter& DesktopPrompter();

}  // namespace vantrel::saver
