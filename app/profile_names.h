#pragma once
// Where profiles come from when the user has not named one: the numbered new-profile names and the
// most recent profile of the recent-file list.
#include <optional>
#include <string>

#include "platform/settings_keys.h"

namespace vantrel::app {

using platform::kSettingsKey;
inline constexpr const char* kNewFileNumValue = "NewFileNum";

// The folder new profiles are made in, ending in "/": ${XDG_DATA_HOME:-~/.local/share}/vantrel/.
// Created when missing.
std::string NewProfileFolder();

// folder + "MyProfile" (then 2, 3, ...) + ".vtrl", counting through "NewFileNum"; the number never
// goes back, and an unreadable or unwritable counter counts as 0.
std::string NewProfileName(const std::string& folder);

// "File1" of the recent-file list; nothing when the key or value cannot be read (an empty text is
// returned as it is).
std::optional<std::string> ReadRecentProfile();

// The folder of the running program, ending in "/" (empty when it cannot be found).
std::string GetProgramDirectory();

}  // namespace vantrel::app
