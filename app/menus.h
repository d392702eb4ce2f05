#pragma once
// The commands of the desktop program and the two menus that show them. Every command is one QAction,
// made once; the main menu 128 and the context menu 142 are tables that place those same actions, so
// a check mark set on an action shows in both menus and a chosen entry runs the action's slot once.
#include <QList>
#include <QString>
#include <array>
#include <utility>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QObject;

namespace vantrel::app {

enum class Command {
    FileNew,
    FileOpen,
    FileSave,
    FileSaveAs,
    OpenLog,
    BackToLive,
    ViewLog,
    CleanLog,
    LogSettings,
    ResetMax,
    Restart,
    AppExit,
    Caption,
    AlwaysOnTop,
    ShowNames,
    ShowValues,
    ShowNumbers,
    ShowCurrent,
    BoldCur,
    CurColor,
    ShowAverage,
    BoldAvg,
    AvgColor,
    ShowMax,
    BoldMax,
    MaxColor,
    BackColor,
    TextColor,
    LinesColor,
    CritColor,
    BoldCrit,
    ConnectTo,
    Counters,
    Preferences,
    System,
    HelpContents,
    AppAbout,
};
inline constexpr int kCommandCount = static_cast<int>(Command::AppAbout) + 1;

// Whether a command is one of the flags that carry a check mark.
bool IsCheckCommand(Command command);

class CommandSet {
public:
    // Makes every action, owned by owner, with its main-menu text, check box and shortcut.
    explicit CommandSet(QObject* owner);

    QAction* operator[](Command command) const { return actions_[static_cast<int>(command)]; }
    const std::array<QAction*, kCommandCount>& All() const { return actions_; }

    // Fills the menu bar with menu 128. The recent-file place holds a disabled "Recent File" entry
    // until SetRecentFiles puts entries there.
    void BuildMainMenu(QMenuBar* bar);
    // Fills menu with the one pop-up of menu 142. Its entries carry that menu's own texts while it is
    // shown, the main menu's otherwise.
    void BuildContextMenu(QMenu* menu);

    // Replaces the recent-file entries of the File menu with new "&1 name" ... actions, owned by the
    // File menu, and returns them; they are deleted at the next call.
    QList<QAction*> SetRecentFiles(const QStringList& paths);

private:
    void ShowContextTexts(bool shown);

    std::array<QAction*, kCommandCount> actions_{};
    QMenu* fileMenu_ = nullptr;
    QAction* recentPlace_ = nullptr;
    QList<QAction*> recent_;
    // The context menu's text of an action; swapped in while that menu is open.
    std::vector<std::pair<QAction*, QString>> contextTexts_;
    bool contextTextsShown_ = false;
};

}  // namespace vantrel::app
