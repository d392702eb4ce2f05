#pragma once
// The main menu 128 and the context menu 142 as data, built into Qt menus whose actions carry their
// command ids. A chosen action reports its id to one handler, the frame's command routing.
#include <QStringList>
#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace vantrel::app {

using CommandHandler = std::function<void(int id)>;

// depth 0 is a top-level pop-up, deeper entries belong to the last shallower pop-up.
struct MenuLine {
    int depth;
    const char* text;
    int id;  // kPopup, kSeparator, kRecentFiles or a command id
};
inline constexpr int kPopup = -1;
inline constexpr int kSeparator = 0;
inline constexpr int kRecentFiles = -2;  // where the recent-file entries go

// Fills the menu bar with menu 128; the recent-file place gets an empty section that
// SetRecentFiles fills.
void BuildMainMenu(QMenuBar* bar, const CommandHandler& handler);
// Fills menu with the one pop-up of menu 142.
void BuildContextMenu(QMenu* menu, const CommandHandler& handler);

// Whether an id is one of the flags that carry a check mark.
bool IsCheckCommand(int id);

// Sets the check mark of every action with this id, searching all pop-ups below menu (a QMenuBar or
// a QMenu). Returns whether one was found.
bool SetMenuCheck(QWidget* menu, int id, bool checked);
// The action of an id below menu, or null.
QAction* FindMenuAction(QWidget* menu, int id);

// Replaces the recent-file entries (ids 57616 ...) of the File menu with "&1 name" ... entries.
void SetRecentFiles(QMenuBar* bar, const QStringList& paths, const CommandHandler& handler);

}  // namespace vantrel::app
