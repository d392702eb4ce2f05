#pragma once
// Help contexts the dialogs hand to DialogHost::ShowHelp: 0x20000 plus the dialog's number.
namespace vantrel::app {

inline constexpr unsigned kHelpProfileWizard = 0x20000 + 106;
inline constexpr unsigned kHelpCounters = 0x20000 + 130;
inline constexpr unsigned kHelpRemoteHost = 0x20000 + 132;
inline constexpr unsigned kHelpPreferences = 0x20000 + 133;
inline constexpr unsigned kHelpLogSettings = 0x20000 + 146;
// The failed-connection report; the launcher maps topic 200 to its page.
inline constexpr unsigned kHelpConnectionFailed = 0x20000 + 200;

}  // namespace vantrel::app
