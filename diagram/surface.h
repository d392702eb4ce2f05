#pragma once
// What the drawing needs of a drawing surface. Implemented with QPainter in diagram/qt/ and by a
// recording surface in the tests.
#include <string>

#include "diagram/display_types.h"

namespace vantrel {

enum class TextAlign { Left, Center, WordBreakCenter };

class Surface {
public:
    virtual ~Surface() = default;
    // Selecting a tool returns the one that was selected before.
    virtual PenDesc SelectPen(const PenDesc& pen) = 0;
    virtual FontDesc SelectFont(const FontDesc& font) = 0;
    virtual Color SetTextColor(Color color) = 0;
    virtual Color SetBackgroundColor(Color color) = 0;
    // Width and height of a single-line text.
    virtual Point MeasureText(const std::string& text) = 0;
    // The box a word-wrapped, centred text needs within the given width.
    virtual Rect MeasureWrappedText(const std::string& text, int width) = 0;
    // Draws text into box, the box filled with the background colour first (opaque).
    virtual void DrawText(const std::string& text, const Rect& box, TextAlign align) = 0;
    virtual void MoveTo(Point p) = 0;
    virtual void LineTo(Point p) = 0;
    virtual void Polyline(const Point* points, int count) = 0;
    // The outline of a circle inscribed in box, not filled.
    virtual void Ellipse(const Rect& box) = 0;
};

}  // namespace vantrel
