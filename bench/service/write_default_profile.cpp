// Writes the service's default profile (the default counter set) with a chosen Interval, so the
// overhead run samples exactly what a fallback run samples, only more often.
#include <cstdio>
#include <cstdlib>

#include "engine/monitor.h"
#include "profile/profile_file.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PROFILE INTERVAL\n", argv[0]);
        return 2;
    }
    vantrel::Monitor monitor(false);
    monitor.InitDiagram();
    vantrel::MonitorSettings settings = monitor.GetMonitorSettings();
    settings.Interval = std::atoi(argv[2]);
    monitor.SetMonitorSettings(settings);
    if (!SaveProfile(monitor, argv[1])) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
