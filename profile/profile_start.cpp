#include "profile/profile_start.h"

#include "engine/monitor.h"
#include "profile/profile_file.h"

namespace vantrel {

void ClearProfile(Monitor& monitor) {
    monitor.RemoveAllAxes();
    monitor.ResetSettings();
}

bool LoadProfileOrFallback(Monitor& monitor, const std::string& path, const ProfileFallback& fallback) {
    ClearProfile(monitor);
    const bool loaded =
        !path.empty() && LoadProfile(monitor, path) && (!fallback.needsCounters || monitor.GetAxisCount() > 0);
    if (!loaded && fallback.show) fallback.show(monitor);
    return loaded;
}

void ShowDefaultDiagram(Monitor& monitor, int interval, bool log) {
    // A file without counters may have left its settings behind: the fallback is the plain default
    // diagram, not a mixture.
    ClearProfile(monitor);
    monitor.InitDiagram();
    MonitorSettings settings = monitor.GetMonitorSettings();
    settings.Interval = interval;
    if (!log) settings.LogMode = 0;
    monitor.SetMonitorSettings(settings);
}

}  // namespace vantrel
