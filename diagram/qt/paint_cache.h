#pragma once
// What a host keeps from one paint of the diagram to the next so that a repaint does little more than
// draw what changed: every text is shaped once per font, the drawing that stayed the same since the
// last frame is kept as an image and copied, and the glyphs of value texts and the cells of other
// texts, once drawn on their background, are kept as pixels and copied. A QPainterSurface made with
// a cache records the frame's drawing into it and draws the frame when it is destroyed.
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <array>
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "diagram/surface.h"

class QPainter;
class QPaintDevice;

namespace vantrel {

class PaintCache {
public:
    PaintCache();
    ~PaintCache();
    PaintCache(const PaintCache&) = delete;
    PaintCache& operator=(const PaintCache&) = delete;

    // The QFont a surface font stands for, made once: making one can take measuring it.
    const QFont& FontFor(const FontDesc& desc);
    // For QPainterSurface, after BeginFrame: fonts are named by a number that stays the same from
    // frame to frame.
    int FontId(const QFont& font, QPaintDevice* device);
    const QFontMetrics& Metrics(int font) const;
    // The advance of a single line, as QFontMetrics::horizontalAdvance gives it.
    int TextWidth(int font, const std::string& text);

    void BeginFrame(const QRect& area, const QColor& backdrop);
    void AddLine(const PenDesc& pen, Point from, Point to);
    void AddPolyline(const PenDesc& pen, const Point* points, int count);
    void AddCircle(const PenDesc& pen, const Rect& box);
    void AddText(int font, Color text, Color back, const std::string& s, const Rect& box, TextFormat format);
    // Erases the area to the backdrop and draws the recorded frame with painter, whose state is the
    // surface's starting state.
    void FinishFrame(QPainter& painter);

    // How the last frame was drawn, for tests and benchmarks.
    struct Report {
        int items = 0;
        int kept = 0;  // taken from the kept image instead of drawn
        int textsFromGlyphPixels = 0;  // put together from kept pixels instead of drawn
        bool imageRedrawn = false;
    };
    Report LastFrame() const { return last_; }

private:
    struct Shaped;
    struct FontEntry;
    struct Canvas;
    struct TextPlacement;
    enum class Kind : unsigned char { Line, Polyline, Circle, Text };
    struct Item {
        Kind kind = Kind::Line;
        PenDesc pen;
        int font = -1;
        Color text = 0;
        Color back = 0;
        TextFormat format = TextFormat::Left;
        Rect box;
        std::vector<Point> points;
        std::string s;
        std::size_t hash = 0;
        QRect bounds;  // every pixel the item may change lies in here
        // Coordinates are relative to the area's top left.
        bool operator==(const Item& other) const;
    };

    // An item to fill in for this frame, and its last touches once filled in.
    Item& NewItem(Kind kind);
    void Finish(Item& item);
    void Recycle(std::vector<Item>& items);
    bool DrawnLastFrame(const Item& item) const;
    int NamedFontId(const QFont& font, QPaintDevice* device);
    // Valid until the next call: a composed text lives in composed_.
    const Shaped& Shape(int font, const std::string& text, bool withGlyphs);
    // Draws an item recorded relative to the area with the area's top left at `at`.
    void Draw(QPainter& painter, const Item& item, QPoint at, const Canvas* canvas = nullptr);
    // Whether item may change a pixel of r.
    static bool Touches(const Item& item, const QRect& r);
    // Whether some pixel may be changed by both.
    static bool Overlap(const Item& a, const Item& b);
    bool CanKeep(QPainter& painter, QImage::Format* format) const;
    // Whether the frame may write pixels into the painter's image itself, and where.
    bool WritableCanvas(QPainter& painter, Canvas* canvas) const;
    // Draws a single-line text of the composed kind through its glyphs' kept pixels, or draws it
    // glyph by glyph and keeps their pixels; false when it is to be drawn the usual way.
    bool DrawFromGlyphPixels(QPainter& painter, const Item& item, const QRect& target, const Canvas& canvas);
    // Where a single-line text of the composed kind goes and which of its glyphs' pixels are kept;
    // false when it is not of that kind.
    bool PlaceText(const Item& item, const QRect& target, const Canvas& canvas, TextPlacement* placement);
    void WriteGlyphPixels(const TextPlacement& placement, const Canvas& canvas);
    // Draws a single-line text laid out here from the pixels it left in its cells before, or draws
    // it and keeps them; false when it is to be drawn the usual way.
    bool DrawFromTextPixels(QPainter& painter, const Item& item, const QRect& target, const Canvas& canvas);

    std::deque<FontEntry> fonts_;
    std::unique_ptr<Shaped> composed_;
    std::unordered_map<QString, int> fontIds_;
    struct LastFont {
        QFont font;
        QSize dpi;
        int id = -1;
    };
    std::array<LastFont, 4> lastFonts_;
    std::deque<std::pair<FontDesc, QFont>> madeFonts_;
    std::size_t nextLastFont_ = 0;

    QRect area_;
    QColor backdrop_;
    std::vector<Item> items_;
    std::vector<Item> previous_;  // what the last frame drew
    std::vector<std::pair<std::size_t, std::size_t>> previousIndex_;  // hash and place in previous_, by hash
    std::vector<Item> spare_;
    // Unchanged items that an earlier changing item overlapped: they are drawn every frame from then
    // on, so that the kept image does not have to be redrawn each time the changing one moves.
    std::unordered_set<std::size_t> overlapped_;

    QImage kept_;
    std::vector<Item> keptItems_;
    QColor keptBackdrop_;
    Report last_;
};

}  // namespace vantrel
