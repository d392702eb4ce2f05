#pragma once
// Menu and dialog numbers of the desktop program, as the help contexts and the recent-file list name
// them.

namespace vantrel::app {

inline constexpr int kRecentFileCount = 4;

inline constexpr int kMainMenuResource = 128;
inline constexpr int kContextMenuResource = 142;
inline constexpr int kAboutDialog = 138;

// Help contexts: a dialog's template number or a message number above these bases.
inline constexpr unsigned kHelpDialogBase = 0x20000;
inline constexpr unsigned kHelpMessageBase = 0x30000;

}  // namespace vantrel::app
