/*
 * Stands in for a real surface in diagram tests: drawing calls append to public vectors, and each
 * entry copies the pen, font or colours current at that moment, so later selections do not change
 * it. The selecting and setting calls hand back the previous value, so a caller can restore it,
 * and the Current accessors show what is selected now. MeasureText works sizes out from the fixed
 * character cell through Width and Wrap and records nothing.
 */
#pragma once
// A drawing surface that records every operation, with fixed font metrics: each character (UTF-8
// code point) is charWidth wide and every line charHeight high.
#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "diagram/surface.h"

namespace vantrel::testing {

struct DrawnText {
    std::string text;
    Rect box;
    TextFormat format;
    Color textColor;
    Color backColor;
    FontDesc font;
};

struct DrawnLine {
    Point from;
    Point to;
    PenDesc pen;
};

struct DrawnPolyline {
    std::vector<Point> points;
    PenDesc pen;
};

struct DrawnCircle {
    Rect box;
    PenDesc pen;
    // Integer division truncates: a box from 0 to 5 has its centre at 2.
    Point Centre() const { return {(box.left + box.right) / 2, (box.top + box.bottom) / 2}; }
    // Taken from the width alone, so the height of a box that is not square has no influence.
    int Radius() const { return (box.right - box.left) / 2; }
};

class RecordingSurface : public Surface {
public:
    explicit RecordingSurface(int charWidth = 6, int charHeight = 12) : charWidth_(charWidth), charHeight_(charHeight) {}

    PenDesc SelectPen(const PenDesc& pen) override {
        ++selections;
        PenDesc previous = pen_;
        pen_ = pen;
        return previous;
    }
    FontDesc SelectFont(const FontDesc& font) override {
        ++selections;
        FontDesc previous = font_;
        font_ = font;
        return previous;
    }
    Color SetTextColor(Color color) override {
        Color previous = textColor_;
        textColor_ = color;
        return previous;
    }
    Color SetBackgroundColor(Color color) override {
        Color previous = backColor_;
        backColor_ = color;
        return previous;
    }
    Size MeasureText(const std::string& text, TextFormat format, int wrapWidth) override {
        // The hook runs before measuring, so a test can act in the middle of a layout. Calling an
        // empty std::function would throw, hence the check.
        if (onMeasure) onMeasure();
        // Other formats ignore wrapWidth and count as one line.
        if (format != TextFormat::WordBreakCenter) return {Width(text), charHeight_};
        std::vector<std::string> wrapped = Wrap(text, wrapWidth);
        int widest = 0;
        for (const std::string& line : wrapped) widest = std::max(widest, Width(line));
        return {widest, static_cast<int>(wrapped.size()) * charHeight_};
    }
    void DrawText(const std::string& text, const Rect& box, TextFormat format) override {
        texts.push_back({text, box, format, textColor_, backColor_, font_});
    }
    void MoveTo(Point p) override { position_ = p; }
    void LineTo(Point p) override {
        lines.push_back({position_, p, pen_});
        // The end becomes the new start, so successive LineTo calls join up.
        position_ = p;
    }
    void Polyline(const Point* points, int count) override {
        polylines.push_back({std::vector<Point>(points, points + count), pen_});
    }
    void CircleOutline(const Rect& box) override { circles.push_back({box, pen_}); }

    PenDesc CurrentPen() const { return pen_; }
    FontDesc CurrentFont() const { return font_; }
    Color CurrentTextColor() const { return textColor_; }
    Color CurrentBackColor() const { return backColor_; }

    std::vector<int> CircleRadii() const {
        std::vector<int> radii;
        for (const DrawnCircle& c : circles) radii.push_back(c.Radius());
        return radii;
    }
    // The pointer is to the first exact match inside texts; a later DrawText may reallocate the
    // vector and leave it dangling.
    const DrawnText* FindText(const std::string& text) const {
        auto it = std::find_if(texts.begin(), texts.end(), [&](const DrawnText& t) { return t.text == text; });
        return it == texts.end() ? nullptr : &*it;
    }

    std::vector<DrawnText> texts;
    std::vector<DrawnLine> lines;
    std::vector<DrawnPolyline> polylines;
    std::vector<DrawnCircle> circles;
    // Counts pen and font selections, including those that select the same value again; colour
    // changes are not counted.
    int selections = 0;
    std::function<void()> onMeasure;

private:
    int Width(const std::string& text) const {
        int count = 0;
        // UTF-8 continuation bytes have the top bits 10 and are skipped: a two-byte é adds 1, so 6
        // units at the default width.
        for (char c : text) count += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
        return count * charWidth_;
    }
    // Greedy wrapping between words; a word wider than the width keeps a line of its own.
    std::vector<std::string> Wrap(const std::string& text, int width) const {
        std::vector<std::string> result;
        std::istringstream words(text);
        std::string word;
        std::string line;
        while (words >> word) {
            std::string candidate = line.empty() ? word : line + " " + word;
            // With 6-unit characters and a width of 36, "ab cde f" gives "ab cde" (exactly 36,
            // which still fits) and then "f".
            if (!line.empty() && Width(candidate) > width) {
                result.push_back(line);
                line = word;
            } else {
                line = candidate;
            }
        }
        // Empty text still yields one empty line, so its measured height is one line and not 0.
        if (!line.empty() || result.empty()) result.push_back(line);
        return result;
    }

    int charWidth_;
    int charHeight_;
    PenDesc pen_{PenStyle::Solid, 1, 0};
    FontDesc font_;
    Color textColor_ = 0;
    Color backColor_ = 0xffffff;
    Point position_;
};

}  // namespace vantrel::testing
