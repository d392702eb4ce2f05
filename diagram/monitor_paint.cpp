// Monitor::Paint: the status text while it is set, the diagram otherwise.
#include <string>

#include "diagram/draw.h"
#include "engine/monitor.h"

namespace vantrel {

void Monitor::Paint(Surface& surface, const Rect& rect) {
    std::string text;
    MonitorSettings settings;
    Lock();
    text = GetStatusText();
    settings = GetMonitorSettings();
    Unlock();
    if (!text.empty()) {
        DrawMessage(nullptr, &surface, &rect, settings.TextColor, settings.BackColor, text);
    } else {
        Draw(surface, rect);
    }
}

}  // namespace vantrel
