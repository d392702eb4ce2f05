#pragma once
// Command, menu and dialog numbers of the desktop program. Resources and code share them, so a
// command reaches the same handler from the main menu, the context menu and the accelerators.

namespace vantrel::app {

enum CommandId : int {
    kIdFileNew = 57600,
    kIdFileOpen = 57601,
    kIdFileSave = 57603,
    kIdFileSaveAs = 57604,
    kIdFileMru1 = 57616,  // 57616 .. 57619: the recent-file entries
    kIdAppAbout = 57664,
    kIdAppExit = 57665,
    kIdHelpContents = 57670,

    kIdAlwaysOnTop = 32771,
    kIdShowNames = 32772,
    kIdShowValues = 32773,
    kIdCounters = 32774,
    kIdPreferences = 32775,
    kIdRestart = 32777,
    kIdShowCurrent = 32778,
    kIdShowAverage = 32780,
    kIdShowMax = 32781,
    kIdBoldCur = 32783,
    kIdBoldAvg = 32784,
    kIdBoldMax = 32785,
    kIdResetMax = 32786,
    kIdCurColor = 32790,
    kIdAvgColor = 32791,
    kIdMaxColor = 32793,
    kIdCaption = 32795,
    kIdConnectTo = 32797,
    kIdLogSettings = 32801,
    kIdViewLog = 32805,
    kIdCleanLog = 32806,
    kIdTextColor = 32812,
    kIdBackColor = 32813,
    kIdLinesColor = 32814,
    kIdCritColor = 32815,
    kIdBoldCrit = 32816,
    kIdShowNumbers = 32818,
    kIdSystem = 32823,
    kIdOpenLog = 32830,
    kIdBackToLive = 32831,
};

inline constexpr int kRecentFileCount = 4;

inline constexpr int kMainMenuResource = 128;
inline constexpr int kContextMenuResource = 142;
inline constexpr int kAboutDialog = 138;

// Help contexts: a dialog's template number or a message number above these bases.
inline constexpr unsigned kHelpDialogBase = 0x20000;
inline constexpr unsigned kHelpMessageBase = 0x30000;

}  // namespace vantrel::app
