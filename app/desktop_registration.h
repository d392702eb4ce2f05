#pragma once
// Registration of the profile type with the desktop: a desktop entry whose open command passes the
// file to this program, the shared-mime-info type "application/x-vantrel-profile" for ".vtrl" and
// the icon, under ${XDG_DATA_HOME:-~/.local/share}, then the desktop's caches are refreshed with
// update-mime-database and update-desktop-database where they are installed.
#include <string>
#include <vector>

namespace vantrel::app {

inline constexpr const char* kProfileMimeType = "application/x-vantrel-profile";

// The desktop entry for a program at programPath, its Exec line quoted by the desktop-entry rules.
std::string DesktopEntryText(const std::string& programPath);
// One argument of an Exec line, quoted and escaped where the desktop-entry rules ask for it.
std::string QuoteExecArgument(const std::string& argument);

struct RegistrationResult {
    bool ok = false;          // every file is in place
    bool changed = false;     // a file was written, so the caches were refreshed
    std::vector<std::string> toolsRun;  // the refresh tools that were found and started
};

// Writes the files below dataHome ("applications/", "mime/packages/", "icons/hicolor/scalable/apps/")
// when their contents differ, and refreshes the caches after a change.
RegistrationResult RegisterProfileType(const std::string& dataHome, const std::string& programPath);
// The same for the running program and the user's data folder.
RegistrationResult RegisterWithDesktop();

// Whether program is an executable in PATH.
bool FindInPath(const std::string& program, std::string* fullPath = nullptr);

}  // namespace vantrel::app
