#pragma once
// What the drawing needs of a drawing surface: tool selection that hands back the previous tool,
// text and background colours, text measuring and opaque text drawing, lines, open polylines and
// circle outlines. Implemented over QPainter in diagram/qt/ and by a recording surface in the tests.
#include <string>

#include "model/display_types.h"

namespace vantrel {

// How a text is laid out in its box. Left and Center are single-line.
enum class TextFormat { Left, Center, WordBreakCenter };

class Surface {
public:
    virtual ~Surface() = default;

    // Selecting a tool returns the one that was selected before, so it can be put back.
    virtual PenDesc SelectPen(const PenDesc& pen) = 0;
    virtual FontDesc SelectFont(const FontDesc& font) = 0;
    // Each returns the previous colour.
    virtual Color SetTextColor(Color color) = 0;
    virtual Color SetBackgroundColor(Color color) = 0;

    // The size a text needs with the selected font. Single-line formats ignore wrapWidth; the
    // word-wrapped one breaks lines between words so that each fits wrapWidth where it can (a word
    // wider than that keeps its own line) and gives the widest line and the total height.
    virtual Size MeasureText(const std::string& text, TextFormat format, int wrapWidth = 0) = 0;
    // Draws text into box in the text colour, the cells the text covers filled with the background
    // colour first: text is always opaque.
    virtual void DrawText(const std::string& text, const Rect& box, TextFormat format) = 0;

    virtual void MoveTo(Point p) = 0;
    // Draws from the current position to p with the selected pen; p becomes the current position.
    virtual void LineTo(Point p) = 0;
    // An open polyline through count points; fewer than two points draw nothing.
    virtual void Polyline(const Point* points, int count) = 0;
    // The outline of the circle inscribed in the square box, not filled.
    virtual void CircleOutline(const Rect& box) = 0;
};

}  // namespace vantrel
