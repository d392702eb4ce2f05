#pragma once
// Everything a dialog asks of the user outside its own window: message boxes, the wait notice while
// connecting, the open-file dialog and opening a file through the desktop. Each dialog is given the
// Prompter it asks through: the program gives the desktop one, tests one that answers at once.
#include <QString>
#include <QStringList>

class QWidget;

namespace vantrel::app {

enum class PromptIcon { Information, Warning, Question };

enum class PromptButtons {
    Ok,           // OK
    OkHelp,       // OK and Help
    YesNoCancel,  // Yes, No and Cancel
};

enum class PromptAnswer { Ok, Help, Yes, No, Cancel };

struct PromptRequest {
    QString text;
    PromptIcon icon = PromptIcon::Warning;
    PromptButtons buttons = PromptButtons::Ok;
    bool systemModal = false;
};

struct OpenFileRequest {
    QString title;
    QStringList filters;  // "Name (*.ext)" each
    QString startFolder;
};

class Prompter {
public:
    virtual ~Prompter() = default;
    // A modal message box captioned "Vantrel"; returns the button that closed it.
    virtual PromptAnswer Ask(QWidget* parent, const PromptRequest& request) = 0;
    // A notice shown without waiting for the user, until EndWait.
    virtual void BeginWait(QWidget* parent, const QString& text) = 0;
    virtual void EndWait() = 0;
    // The full path of an existing file the user chose; empty when the user cancelled.
    virtual QString ChooseOpenFile(QWidget* parent, const OpenFileRequest& request) = 0;
    // Opens a local file in the desktop's viewer for its type; false when that failed.
    virtual bool OpenFile(const QString& path) = 0;

    // A message box with OK: the common case.
    void ShowMessage(QWidget* parent, const QString& text, PromptIcon icon = PromptIcon::Warning);
};

// Message boxes, QFileDialog and QDesktopServices: what the program asks through.
Prompter& DesktopPrompter();

}  // namespace vantrel::app
