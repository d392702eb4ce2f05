#pragma once
// How the surface's tools and boxes become QPainter's, shared by the direct drawing and the cached
// one so that both put the same pixels down.
#include <QColor>
#include <QFontMetrics>
#include <QPen>
#include <QRect>

#include "diagram/surface.h"

namespace vantrel {

QColor ToQColor(Color color);

// Antialiased lines stay crisp along the axes when an odd width is centred on a pixel centre and an
// even one on a pixel edge.
inline double PixelOffset(int penWidth) { return penWidth % 2 == 1 ? 0.5 : 0.0; }

inline int EffectivePenWidth(const PenDesc& pen) { return pen.width < 1 ? 1 : pen.width; }

QPen ToQPen(const PenDesc& pen);

int TextFlags(TextFormat format);

// A surface box (right and bottom exclusive) as a QRect.
inline QRect ToQRect(const Rect& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }

// The cells a single line of the given advance fills in target: the alignment places them, no layout
// is needed.
inline QRect SingleLineCells(const QRect& target, TextFormat format, int width, int height) {
    const int left = format == TextFormat::Center ? target.left() + (target.width() - width) / 2 : target.left();
    return QRect(left, target.top(), width, height);
}

}  // namespace vantrel
