#pragma once
// The pieces of the windrose drawing that callers and tests use on their own: the rounding every
// real-to-integer step uses, the label and value-text composition, and the centred message that
// hosts show instead of the diagram, and the drawing of a whole Windrose or Monitor.
#include <memory>
#include <string>

#include "model/display_types.h"
#include "diagram/surface.h"

namespace vantrel {

class Monitor;
class Windrose;

// Paints the diagram into rect of the surface.
bool DrawWindrose(Windrose& windrose, Surface& surface, const Rect& rect);

// Paints a monitor's diagram, or its status text while that is set.
void PaintMonitor(Monitor& monitor, Surface& surface, const Rect& rect);

// Rounds halves away from zero. NaN gives 0 and values beyond int saturate, so that no counter
// value, however odd, makes a coordinate undefined.
int RoundToInt(double x);

// The label drawn at the tip of axis `index` (0-based): an optional "%d: " number prefix and the name,
// shortened by `labelTrunc` to the budget that the rectangle width and the gap allow. Lengths count
// characters, not bytes, so a shortened UTF-8 name never ends in half a character. Never longer
// than kMaxComposedLabel characters.
inline constexpr int kMaxComposedLabel = 55;
std::string ComposeLabel(int index, const std::string& name, int showNames, int showNumbers, int labelTrunc,
                         int rectWidth, int gap);

// The value text of one Line's cell: "N/A" when failed, a whole number as "%d", else "%.2f"; Line 0
// gets a space on both sides, every other Line one space after.
std::string FormatValueText(int lineIndex, double value, bool failed);

// A window that DrawMessage can draw into when it is given no surface.
class MessageWindow {
public:
    virtual ~MessageWindow() = default;
    virtual Rect ClientRect() const = 0;
    // A surface for the window's client area, released when the pointer goes; null when the window
    // cannot give one now.
    virtual std::unique_ptr<Surface> OpenSurface() = 0;
};

// Draws text word-wrapped to 90 % of the rectangle's width and centred both ways, in textColor on
// backgroundColor; both colours stay set on the surface. The rectangle is `rect` when given, else the
// window's client rectangle; the surface is `surface` when given, else one the window opens.
void DrawMessage(MessageWindow* window, Surface* surface, const Rect* rect, Color textColor,
                 Color backgroundColor, const std::string& text);

}  // namespace vantrel
