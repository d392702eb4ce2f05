// A monitor's painting: the status text while it is set, the diagram otherwise.
#include <string>

#include "diagram/draw.h"
#include "engine/monitor.h"

namespace vantrel {

void PaintMonitor(Monitor& monitor, Surface& surface, const Rect& rect) {
    std::string text;
    MonitorSettings settings;
    monitor.Lock();
    text = monitor.GetStatusText();
    settings = monitor.GetMonitorSettings();
    monitor.Unlock();
    if (!text.empty()) {
        DrawMessage(nullptr, &surface, &rect, settings.TextColor, settings.BackColor, text);
    } else {
        DrawWindrose(monitor, surface, rect);
    }
}

}  // namespace vantrel
