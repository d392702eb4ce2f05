#pragma once
// The help entry point: a help context (0x20000 + a dialog number, 0x30000 + a message number) picks a
// page of the help folder and an anchor, which the desktop's browser opens.
#include <QString>

namespace vantrel::app {

class Interaction;

struct HelpTopic {
    const char* file;
    const char* anchor;  // "" for none
};

// The topic a help context selects; anything outside the table is the contents page.
HelpTopic HelpTopicFor(unsigned context);

// The folder of the help pages, ending in "/": the source tree's help/ when the program runs from
// its build folder, else <prefix>/share/vantrel/help/ next to the installed program.
QString HelpFolder();

class HelpLauncher {
public:
    HelpLauncher(Interaction& interaction, QString folder);

    // Opens the page of context at its anchor; "Cannot read file: " and the path when it is missing or
    // the desktop cannot open it. Returns whether the page was handed to the desktop.
    bool WinHelp(unsigned context);

    const QString& Folder() const { return folder_; }

private:
    Interaction& interaction_;
    QString folder_;
};

}  // namespace vantrel::app
