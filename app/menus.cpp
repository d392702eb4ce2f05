#include "app/menus.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>
#include <span>
#include <vector>

#include "app/command_ids.h"

namespace vantrel::app {

namespace {

constexpr MenuLine kMainMenu[] = {
    {0, "&File", kPopup},
    {1, "&New...", kIdFileNew},
    {1, "&Open...", kIdFileOpen},
    {1, "&Save", kIdFileSave},
    {1, "Save &As...", kIdFileSaveAs},
    {1, nullptr, kSeparator},
    {1, "Open &Log...", kIdOpenLog},
    {1, "Back to Li&ve", kIdBackToLive},
    {1, nullptr, kSeparator},
    {1, "&View Log...", kIdViewLog},
    {1, "&Clean Log", kIdCleanLog},
    {1, "&Log Settings...", kIdLogSettings},
    {1, nullptr, kSeparator},
    {1, "Reset &Max", kIdResetMax},
    {1, "&Restart", kIdRestart},
    {1, nullptr, kSeparator},
    {1, "Recent File", kRecentFiles},
    {1, nullptr, kSeparator},
    {1, "E&xit", kIdAppExit},
    {0, "&Options", kPopup},
    {1, "&Window Caption", kIdCaption},
    {1, "Always On &Top", kIdAlwaysOnTop},
    {1, nullptr, kSeparator},
    {1, "Display &Labels", kPopup},
    {2, "&Names", kIdShowNames},
    {2, "&Values", kIdShowValues},
    {2, "Num&bers", kIdShowNumbers},
    {1, "&Current Line", kPopup},
    {2, "&Show", kIdShowCurrent},
    {2, "&Bold", kIdBoldCur},
    {2, "&Color...", kIdCurColor},
    {1, "&Average Line", kPopup},
    {2, "&Show", kIdShowAverage},
    {2, "&Bold", kIdBoldAvg},
    {2, "&Color...", kIdAvgColor},
    {1, "&Maximal Line", kPopup},
    {2, "&Show", kIdShowMax},
    {2, "&Bold", kIdBoldMax},
    {2, "&Color...", kIdMaxColor},
    {1, "&Diagram", kPopup},
    {2, "&Background...", kIdBackColor},
    {2, "&Text Color...", kIdTextColor},
    {2, "&Lines Color...", kIdLinesColor},
    {2, "&Critical Color...", kIdCritColor},
    {2, "B&old Critical Line", kIdBoldCrit},
    {1, nullptr, kSeparator},
    {1, "Co&nnect to...", kIdConnectTo},
    {1, nullptr, kSeparator},
    {1, "C&ounters...", kIdCounters},
    {1, "&Preferences...", kIdPreferences},
    {1, "&System...", kIdSystem},
    {0, "&Help", kPopup},
    {1, "&Contents", kIdHelpContents},
    {1, "&About...", kIdAppAbout},
};

constexpr MenuLine kContextMenu[] = {
    {0, "Window Caption", kIdCaption},
    {0, "Always On Top", kIdAlwaysOnTop},
    {0, nullptr, kSeparator},
    {0, "Display &Labels", kPopup},
    {1, "Names", kIdShowNames},
    {1, "Values", kIdShowValues},
    {1, "Numbers", kIdShowNumbers},
    {0, "Current Line", kPopup},
    {1, "Show", kIdShowCurrent},
    {1, "Bold", kIdBoldCur},
    {1, "Color...", kIdCurColor},
    {0, "Average Line", kPopup},
    {1, "Show", kIdShowAverage},
    {1, "Bold", kIdBoldAvg},
    {1, "Color...", kIdAvgColor},
    {0, "Maximal Line", kPopup},
    {1, "Show", kIdShowMax},
    {1, "Bold", kIdBoldMax},
    {1, "Color...", kIdMaxColor},
    {0, "Diagram", kPopup},
    {1, "Background...", kIdBackColor},
    {1, "Text Color...", kIdTextColor},
    {1, "Lines Color...", kIdLinesColor},
    {1, "Critical Color...", kIdCritColor},
    {1, "Bold Critical Line", kIdBoldCrit},
    {0, nullptr, kSeparator},
    {0, "Counters...", kIdCounters},
    {0, "Connect to...", kIdConnectTo},
    {0, "Preferences...", kIdPreferences},
    {0, nullptr, kSeparator},
    {0, "Open Log...", kIdOpenLog},
    {0, "Back to Live", kIdBackToLive},
    {0, "View Log...", kIdViewLog},
    {0, "Clean Log", kIdCleanLog},
    {0, "Log Settings...", kIdLogSettings},
    {0, nullptr, kSeparator},
    {0, "Reset Max", kIdResetMax},
    {0, "Restart", kIdRestart},
    {0, "Exit", kIdAppExit},
};

constexpr const char* kRecentMarker = "vantrel-recent-files";

QAction* MakeCommand(QWidget* owner, const MenuLine& line, const CommandHandler& handler) {
    auto* action = new QAction(QString::fromLatin1(line.text), owner);
    action->setData(line.id);
    action->setCheckable(IsCheckCommand(line.id));
    const int id = line.id;
    QObject::connect(action, &QAction::triggered, owner, [handler, id] { handler(id); });
    if (id == kIdFileNew) action->setShortcut(QKeySequence::New);
    if (id == kIdFileOpen) action->setShortcut(QKeySequence::Open);
    if (id == kIdFileSave) action->setShortcut(QKeySequence::Save);
    return action;
}

// Adds the lines of one depth below parent, starting at index i; returns the index after them.
size_t AddLines(QWidget* parent, std::span<const MenuLine> lines, size_t i, int depth,
                const CommandHandler& handler) {
    while (i < lines.size() && lines[i].depth == depth) {
        const MenuLine& line = lines[i];
        if (line.id == kPopup) {
            auto* menu = new QMenu(QString::fromLatin1(line.text), parent);
            parent->addAction(menu->menuAction());
            i = AddLines(menu, lines, i + 1, depth + 1, handler);
            continue;
        }
        if (line.id == kSeparator) {
            auto* separator = new QAction(parent);
            separator->setSeparator(true);
            parent->addAction(separator);
        } else if (line.id == kRecentFiles) {
            // Shown disabled while the list is empty, as the place the entries will take.
            auto* placeholder = new QAction(QString::fromLatin1(line.text), parent);
            placeholder->setEnabled(false);
            placeholder->setObjectName(QString::fromLatin1(kRecentMarker));
            parent->addAction(placeholder);
        } else {
            parent->addAction(MakeCommand(parent, line, handler));
        }
        ++i;
    }
    return i;
}

}  // namespace

bool IsCheckCommand(int id) {
    switch (id) {
        case kIdCaption:
        case kIdAlwaysOnTop:
        case kIdShowNames:
        case kIdShowValues:
        case kIdShowNumbers:
        case kIdShowCurrent:
        case kIdShowAverage:
        case kIdShowMax:
        case kIdBoldCur:
        case kIdBoldAvg:
        case kIdBoldMax:
        case kIdBoldCrit: return true;
        default: return false;
    }
}

void BuildMainMenu(QMenuBar* bar, const CommandHandler& handler) {
    AddLines(bar, kMainMenu, 0, 0, handler);
}

void BuildContextMenu(QMenu* menu, const CommandHandler& handler) {
    AddLines(menu, kContextMenu, 0, 0, handler);
}

QAction* FindMenuAction(QWidget* menu, int id) {
    if (!menu) return nullptr;
    for (QAction* action : menu->actions()) {
        if (action->menu()) {
            if (QAction* found = FindMenuAction(action->menu(), id)) return found;
        } else if (!action->isSeparator() && action->data().isValid() && action->data().toInt() == id) {
            return action;
        }
    }
    return nullptr;
}

bool SetMenuCheck(QWidget* menu, int id, bool checked) {
    QAction* action = FindMenuAction(menu, id);
    if (!action) return false;
    action->setChecked(checked);
    return true;
}

void SetRecentFiles(QMenuBar* bar, const QStringList& paths, const CommandHandler& handler) {
    QMenu* file = nullptr;
    for (QAction* top : bar->actions()) {
        if (top->menu() && top->menu()->findChild<QAction*>(QString::fromLatin1(kRecentMarker))) file = top->menu();
    }
    if (!file) return;
    QAction* placeholder = file->findChild<QAction*>(QString::fromLatin1(kRecentMarker));
    for (QAction* action : file->actions()) {
        const int id = action->data().isValid() ? action->data().toInt() : 0;
        if (id >= kIdFileMru1 && id < kIdFileMru1 + kRecentFileCount) {
            file->removeAction(action);
            delete action;
        }
    }
    placeholder->setVisible(paths.isEmpty());
    for (int i = 0; i < paths.size() && i < kRecentFileCount; ++i) {
        const QString text = QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(paths[i]).fileName());
        const MenuLine line{1, nullptr, kIdFileMru1 + i};
        QAction* action = MakeCommand(file, line, handler);
        action->setText(text);
        action->setToolTip(paths[i]);
        action->setStatusTip(paths[i]);
        file->insertAction(placeholder, action);
    }
}

}  // namespace vantrel::app
