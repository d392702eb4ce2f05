#include "saver/saver_profile.h"

#include "engine/monitor.h"
#include "profile/profile_file.h"

namespace vantrel::saver {

bool LoadSaverProfile(Monitor& monitor, const std::string& path) {
    monitor.RemoveAllAxes();
    const bool loaded = !path.empty() && LoadProfile(monitor, path);
    if (!loaded) {
        // A profile that failed half-way may have left axes and settings behind; the fallback is the
        // plain default diagram, not a mixture.
        monitor.RemoveAllAxes();
        monitor.ResetSettings();
        monitor.InitDiagram();
        MonitorSettings settings = monitor.GetMonitorSettings();
        settings.Interval = kFallbackInterval;
        settings.LogMode = 0;
        monitor.SetMonitorSettings(settings);
    }
    monitor.ApplyAppearance();
    return loaded;
}

}  // namespace vantrel::saver
