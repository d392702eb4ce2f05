#pragma once
// A colour chosen in Qt, in the profile's form (red in the lowest byte); the other direction is
// ToQColor of the QPainter surface.
#include <QColor>

#include "model/display_types.h"
#include "diagram/qt/qpainter_surface.h"

namespace vantrel::app {

inline Color FromQColor(const QColor& c) { return MakeColor(c.red(), c.green(), c.blue()); }

}  // namespace vantrel::app
