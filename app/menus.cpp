/*
 * Turns two flat tables of lines into nested Qt menus over one shared set of actions. The
 * constructor walks the main table and makes the action of each entry; the Build methods then hand
 * their table to the recursive AddLines, which places those actions and creates pop-ups and
 * separators as it goes. BuildMainMenu also keeps the recent-file place holder and the menu around
 * it, so it has to run before SetRecentFiles can add anything. An action has a single text, so the
 * context menu swaps its own texts in when it opens and out again when it closes.
 */
#include "app/menus.h"

#include <QAction>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>
#include <span>

#include "app/command_ids.h"

namespace vantrel::app {

namespace {

enum class LineKind { Popup, Separator, RecentPlace, Entry };

// depth 0 is a top-level pop-up, deeper entries belong to the last shallower pop-up.
struct MenuLine {
    int depth;
    // Null for a separator, whose case in AddLines does not read it.
    const char* text;
    LineKind kind;
    // Read for an Entry alone; the other kinds carry FileNew as a filler.
    Command command;
};

constexpr MenuLine Popup(int depth, const char* text) { return {depth, text, LineKind::Popup, Command::FileNew}; }
constexpr MenuLine Separator(int depth) { return {depth, nullptr, LineKind::Separator, Command::FileNew}; }
constexpr MenuLine RecentPlace(int depth, const char* text) {
    return {depth, text, LineKind::RecentPlace, Command::FileNew};
}
constexpr MenuLine Entry(int depth, const char* text, Command command) {
    return {depth, text, LineKind::Entry, command};
}

// A line must sit exactly one deeper than the pop-up it belongs to: Display Labels at 1 holds
// Names at 2. A depth that fits no open level ends the walk, and the rest of the table is left
// out. Each command also needs an Entry here, since the constructor makes actions from this table
// alone and would leave a null pointer in the slot of a missing one.
constexpr MenuLine kMainMenu[] = {
    Popup(0, "&File"),
    Entry(1, "&New...", Command::FileNew),
    Entry(1, "&Open...", Command::FileOpen),
    Entry(1, "&Save", Command::FileSave),
    Entry(1, "Save &As...", Command::FileSaveAs),
    Separator(1),
    Entry(1, "Open &Log...", Command::OpenLog),
    Entry(1, "Back to Li&ve", Command::BackToLive),
    Separator(1),
    Entry(1, "&View Log...", Command::ViewLog),
    Entry(1, "&Clean Log", Command::CleanLog),
    Entry(1, "&Log Settings...", Command::LogSettings),
    Separator(1),
    Entry(1, "Reset &Max", Command::ResetMax),
    Entry(1, "&Restart", Command::Restart),
    Separator(1),
    RecentPlace(1, "Recent File"),
    Separator(1),
    Entry(1, "E&xit", Command::AppExit),
    Popup(0, "&Options"),
    Entry(1, "&Window Caption", Command::Caption),
    Entry(1, "Always On &Top", Command::AlwaysOnTop),
    Separator(1),
    Popup(1, "Display &Labels"),
    Entry(2, "&Names", Command::ShowNames),
    Entry(2, "&Values", Command::ShowValues),
    Entry(2, "Num&bers", Command::ShowNumbers),
    Popup(1, "&Current Line"),
    Entry(2, "&Show", Command::ShowCurrent),
    Entry(2, "&Bold", Command::BoldCur),
    Entry(2, "&Color...", Command::CurColor),
    Popup(1, "&Average Line"),
    Entry(2, "&Show", Command::ShowAverage),
    Entry(2, "&Bold", Command::BoldAvg),
    Entry(2, "&Color...", Command::AvgColor),
    Popup(1, "&Maximal Line"),
    Entry(2, "&Show", Command::ShowMax),
    Entry(2, "&Bold", Command::BoldMax),
    Entry(2, "&Color...", Command::MaxColor),
    Popup(1, "&Diagram"),
    Entry(2, "&Background...", Command::BackColor),
    Entry(2, "&Text Color...", Command::TextColor),
    Entry(2, "&Lines Color...", Command::LinesColor),
    Entry(2, "&Critical Color...", Command::CritColor),
    Entry(2, "B&old Critical Line", Command::BoldCrit),
    Separator(1),
    Entry(1, "Co&nnect to...", Command::ConnectTo),
    Separator(1),
    Entry(1, "C&ounters...", Command::Counters),
    Entry(1, "&Preferences...", Command::Preferences),
    Entry(1, "&System...", Command::System),
    Popup(0, "&Help"),
    Entry(1, "&Contents", Command::HelpContents),
    Entry(1, "&About...", Command::AppAbout),
};

// These lines go straight into the menu passed in, so depth 0 holds plain entries as well as
// pop-ups. A command may be left out, as New and System are.
constexpr MenuLine kContextMenu[] = {
    Entry(0, "Window Caption", Command::Caption),
    Entry(0, "Always On Top", Command::AlwaysOnTop),
    Separator(0),
    Popup(0, "Display &Labels"),
    Entry(1, "Names", Command::ShowNames),
    Entry(1, "Values", Command::ShowValues),
    Entry(1, "Numbers", Command::ShowNumbers),
    Popup(0, "Current Line"),
    Entry(1, "Show", Command::ShowCurrent),
    Entry(1, "Bold", Command::BoldCur),
    Entry(1, "Color...", Command::CurColor),
    Popup(0, "Average Line"),
    Entry(1, "Show", Command::ShowAverage),
    Entry(1, "Bold", Command::BoldAvg),
    Entry(1, "Color...", Command::AvgColor),
    Popup(0, "Maximal Line"),
    Entry(1, "Show", Command::ShowMax),
    Entry(1, "Bold", Command::BoldMax),
    Entry(1, "Color...", Command::MaxColor),
    Popup(0, "Diagram"),
    Entry(1, "Background...", Command::BackColor),
    Entry(1, "Text Color...", Command::TextColor),
    Entry(1, "Lines Color...", Command::LinesColor),
    Entry(1, "Critical Color...", Command::CritColor),
    Entry(1, "Bold Critical Line", Command::BoldCrit),
    Separator(0),
    Entry(0, "Counters...", Command::Counters),
    Entry(0, "Connect to...", Command::ConnectTo),
    Entry(0, "Preferences...", Command::Preferences),
    Separator(0),
    Entry(0, "Open Log...", Command::OpenLog),
    Entry(0, "Back to Live", Command::BackToLive),
    Entry(0, "View Log...", Command::ViewLog),
    Entry(0, "Clean Log", Command::CleanLog),
    Entry(0, "Log Settings...", Command::LogSettings),
    Separator(0),
    Entry(0, "Reset Max", Command::ResetMax),
    Entry(0, "Restart", Command::Restart),
    Entry(0, "Exit", Command::AppExit),
};

// Standard keys let Qt choose the platform's own binding; the empty sequence means no shortcut.
QKeySequence ShortcutOf(Command command) {
    switch (command) {
        case Command::FileNew: return QKeySequence::New;
        case Command::FileOpen: return QKeySequence::Open;
        case Command::FileSave: return QKeySequence::Save;
        default: return {};
    }
}

}  // namespace

// A new on/off command has to be listed here too, or its action is not checkable and shows no
// mark.
bool IsCheckCommand(Command command) {
    switch (command) {
        case Command::Caption:
        case Command::AlwaysOnTop:
        case Command::ShowNames:
        case Command::ShowValues:
        case Command::ShowNumbers:
        case Command::ShowCurrent:
        case Command::ShowAverage:
        case Command::ShowMax:
        case Command::BoldCur:
        case Command::BoldAvg:
        case Command::BoldMax:
        case Command::BoldCrit: return true;
        default: return false;
    }
}

CommandSet::CommandSet(QObject* owner) {
    // Every command has its place in the main menu, which names it.
    for (const MenuLine& line : kMainMenu) {
        if (line.kind != LineKind::Entry) continue;
        auto* action = new QAction(QString::fromLatin1(line.text), owner);
        action->setCheckable(IsCheckCommand(line.command));
        action->setShortcut(ShortcutOf(line.command));
        actions_[static_cast<int>(line.command)] = action;
    }
}

namespace {

// Adds the lines of one depth below parent, starting at index i; returns the index after them.
// place gets the recent-file place holder, texts the entries' own texts.
size_t AddLines(QWidget* parent, std::span<const MenuLine> lines, size_t i, int depth, const CommandSet& commands,
                QAction** place, std::vector<std::pair<QAction*, QString>>* texts) {
    // A shallower line ends this level and is left for the caller, whose loop resumes at the
    // returned index.
    while (i < lines.size() && lines[i].depth == depth) {
        const MenuLine& line = lines[i];
        switch (line.kind) {
            case LineKind::Popup: {
                auto* menu = new QMenu(QString::fromLatin1(line.text), parent);
                parent->addAction(menu->menuAction());
                // For File at index 0 the inner call starts at 1 with depth 1 and returns 19, the
                // index of Options. The continue skips the increment below, which would otherwise
                // drop that line.
                i = AddLines(menu, lines, i + 1, depth + 1, commands, place, texts);
                continue;
            }
            case LineKind::Separator: {
                auto* separator = new QAction(parent);
                separator->setSeparator(true);
                parent->addAction(separator);
                break;
            }
            case LineKind::RecentPlace: {
                // Shown disabled while the list is empty, as the place the entries will take.
                auto* placeholder = new QAction(QString::fromLatin1(line.text), parent);
                placeholder->setEnabled(false);
                parent->addAction(placeholder);
                if (place) *place = placeholder;
                break;
            }
            case LineKind::Entry: {
                // Adding an action to a menu does not transfer ownership, so the same one can sit
                // in both menus.
                QAction* action = commands[line.command];
                parent->addAction(action);
                if (texts) texts->emplace_back(action, QString::fromLatin1(line.text));
                break;
            }
        }
        ++i;
    }
    return i;
}

}  // namespace

void CommandSet::BuildMainMenu(QMenuBar* bar) {
    AddLines(bar, kMainMenu, 0, 0, *this, &recentPlace_, nullptr);
    // AddLines makes the place holder a child of the pop-up it sits in, so its parent is the File
    // menu.
    fileMenu_ = recentPlace_ ? qobject_cast<QMenu*>(recentPlace_->parent()) : nullptr;
}

void CommandSet::BuildContextMenu(QMenu* menu) {
    contextTexts_.clear();
    AddLines(menu, kContextMenu, 0, 0, *this, nullptr, &contextTexts_);
    // Both menus never show at once, so the shared actions wear the open menu's texts.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this] { ShowContextTexts(true); });
    // Both lambdas hold this, so the set must stay where it is for as long as the menu can open or
    // close.
    QObject::connect(menu, &QMenu::aboutToHide, menu, [this] { ShowContextTexts(false); });
}

void CommandSet::ShowContextTexts(bool shown) {
    // A repeated call with the same state must not swap again, as that would bring back the wrong
    // texts.
    if (shown == contextTextsShown_) return;
    contextTextsShown_ = shown;
    // Each pair holds the text its action is not wearing, so one loop serves both directions: on
    // opening, "Open Log..." goes to the action and "Open &Log..." into the pair, and closing
    // reverses it.
    for (auto& [action, text] : contextTexts_) {
        const QString other = action->text();
        action->setText(text);
        text = other;
    }
}

QList<QAction*> CommandSet::SetRecentFiles(const QStringList& paths) {
    if (!fileMenu_) return {};
    // Deleting a QAction also takes it out of its menu.
    qDeleteAll(recent_);
    recent_.clear();
    // The place holder is hidden, not removed, because the new entries are inserted in front of
    // it.
    recentPlace_->setVisible(paths.isEmpty());
    for (int i = 0; i < paths.size() && i < kRecentFileCount; ++i) {
        // The path /data/disk.vtrl in first place reads "&1 disk.vtrl". The name is filled in
        // last, so a "%1" inside it is not taken for a marker; the tooltip tells apart equal names
        // from different folders.
        auto* action = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(paths[i]).fileName()), fileMenu_);
        action->setToolTip(paths[i]);
        action->setStatusTip(paths[i]);
        // Inserting each entry before the same fixed action keeps the order of paths.
        fileMenu_->insertAction(recentPlace_, action);
        recent_.push_back(action);
    }
    return recent_;
}

}  // namespace vantrel::app
