#pragma once
// The saver's own settings in the settings store of the current user: which profile it shows, how
// large the diagram square is and how long it stays in one place; also written for the logon desktop
// on request. Reading never fails as a whole: whatever cannot be read keeps its default.
#include <string>
#include <string_view>

#include "platform/settings_keys.h"
#include "platform/settings_store.h"
#include "settings/profile_path.h"

namespace vantrel::settings {

using platform::kLogonSaverKey;
using platform::kSaverKey;
inline constexpr const char* kSaverProfileValue = "Profile";
inline constexpr const char* kSaverAreaSizeValue = "AreaSize";
inline constexpr const char* kSaverTimeoutValue = "Timeout";

// The desktop settings that name the screen saver, of the logon desktop (users root) and of the
// current user; the desktop program's System command writes them too.
inline constexpr const char* kLogonDesktopKey = ".DEFAULT\\Control Panel\\Desktop";
inline constexpr const char* kUserDesktopKey = "Control Panel\\Desktop";
inline constexpr const char* kDesktopSaverValue = "SCRNSAVE.EXE";
inline constexpr const char* kDesktopSaverActiveValue = "ScreenSaveActive";
// The file names those settings hold, bare: this saver, and what they get back when it is withdrawn.
inline constexpr const char* kSaverFileName = "lumidra.scr";
inline constexpr const char* kBlankSaverFileName = "scrnsave.scr";
inline constexpr const char* kPlatformLogonSaverFileName = "logon.scr";

// The longest number text the stored and typed forms have, in characters (without the terminator);
// paths are limited to kMaxProfilePath.
inline constexpr int kMaxNumberText = 23;

inline constexpr int kDefaultAreaSize = 40;
inline constexpr int kDefaultTimeout = 20;

struct SaverSettings {
    std::string profilePath;
    std::string areaSizeText = "40";
    std::string timeoutText = "20";
    int areaSize = kDefaultAreaSize;  // percent of the shorter screen side's square; valid 1..100
    int timeout = kDefaultTimeout;    // seconds at one place; valid 1..100
    bool applyAtLogon = false;        // a dialog choice, never stored
    bool operator==(const SaverSettings&) const = default;
};

// Reads the record from the current user's store, falling back to "File1" of the desktop program's
// recent-file list for the profile and to 40 and 20 for a 0 (or unreadable) AreaSize and Timeout.
// The result tells whether the last read from the store succeeded.
bool ReadSaverSettings(SaverSettings* out);

// Writes "Profile", "AreaSize" and "Timeout" as typed under the key, building the key part by part
// when it does not exist. Returns the store's result of the last write, or of the failed key step
// (nothing is then written).
platform::StoreStatus WriteSaverSettings(platform::Root root, std::string_view keyPath,
                                         const SaverSettings& settings);

// Makes this saver the logon desktop's: "SCRNSAVE.EXE" and "ScreenSaveActive" of the users root.
// Returns the store's result of the last step.
platform::StoreStatus SetLogonSaver();

}  // namespace vantrel::settings
