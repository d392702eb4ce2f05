#pragma once
// How a program starts from its profile: back to an empty profile with the default settings, the
// file read into it, or, when there is no profile to read, what the program shows instead. A file
// that cannot be read changes nothing, so the fallback starts from the empty profile.
#include <functional>
#include <string>

namespace vantrel {

class Monitor;

struct ProfileFallback {
    // A file that reads without a single counter counts as no profile.
    bool needsCounters = false;
    // What the monitor shows instead; without one it keeps the empty profile.
    std::function<void(Monitor&)> show;
};

// No axes and the default settings, so that whatever a file read next does not name keeps its default.
void ClearProfile(Monitor& monitor);

// ClearProfile, then the profile at path (an empty path is none). Returns whether the profile was
// read; when it was not, the fallback has been shown.
bool LoadProfileOrFallback(Monitor& monitor, const std::string& path, const ProfileFallback& fallback = {});

// The default diagram: the standard counter set with the default look and settings, sampled every
// interval seconds; logging is off unless log is true.
void ShowDefaultDiagram(Monitor& monitor, int interval, bool log);

}  // namespace vantrel
