#pragma once
#include <string>

namespace vantrel {
class Monitor;
}

namespace vantrel::saver {

// The fallback when a profile cannot be read: the default counter set, sampled every 4 seconds.
inline constexpr int kFallbackInterval = 4;

// Reads the saver's profile into the monitor. A missing or unreadable profile (an empty path among
// them) gives the default counter set every 4 seconds without a log, and is reported to no one.
// Returns whether the profile itself was read.
bool LoadSaverProfile(Monitor& monitor, const std::string& path);

}  // namespace vantrel::saver
