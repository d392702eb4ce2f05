#pragma once
// The drawing surface over a QPainter, for the desktop gadget and the screen saver. Colours are kept
// in the engine's form (red in the lowest byte) and converted only here.
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <optional>
#include <vector>

#include "diagram/qt/painter_tools.h"
#include "diagram/surface.h"

namespace vantrel {

class PaintCache;

// The Qt font for a font description: "MS Sans Serif" (or no face) becomes the system's sans-serif
// face; a positive height is the cell height in pixels, a negative one the character height.
QFont ToQFont(const FontDesc& font);

class QPainterSurface final : public Surface {
public:
    // Starts like a fresh device context: a black solid pen of width 1, the painter's font, black
    // text on white. Lines and circles are antialiased. The painter's state is restored when the
    // surface is destroyed.
    explicit QPainterSurface(QPainter& painter);
    // The same, drawing what it is given when it is destroyed, on area erased to backdrop, and
    // reusing what the cache kept of the frames before: an image of the unchanged drawing over the
    // backdrop stands for erasing and drawing it again.
    QPainterSurface(QPainter& painter, PaintCache& cache, const QRect& area, const QColor& backdrop);
    ~QPainterSurface() override;
    QPainterSurface(const QPainterSurface&) = delete;
    QPainterSurface& operator=(const QPainterSurface&) = delete;

    PenDesc SelectPen(const PenDesc& pen) override;
    FontDesc SelectFont(const FontDesc& font) override;
    Color SetTextColor(Color color) override;
    Color SetBackgroundColor(Color color) override;
    Size MeasureText(const std::string& text, TextFormat format, int wrapWidth = 0) override;
    void DrawText(const std::string& text, const Rect& box, TextFormat format) override;
    void MoveTo(Point p) override;
    void LineTo(Point p) override;
    void Polyline(const Point* points, int count) override;
    void CircleOutline(const Rect& box) override;

private:
    const QFontMetrics& Metrics() const { return usingCustomFont_ ? *customMetrics_ : defaultMetrics_; }
    // Asked for every text measured, so kept apart from the metrics.
    int LineHeight() const { return usingCustomFont_ ? customHeight_ : defaultHeight_; }
    // A diagram measures each label and value text several times while it fits and places it;
    // shaping it once per surface and font is enough.
    int TextWidth(const std::string& text);
    int TextWidth(const QString& text);
    QPointF Device(Point p) const;

    QPainter& painter_;
    PaintCache* cache_ = nullptr;
    int cacheFont_ = -1;
    // The empty description stands for the font the painter came with.
    QFont defaultFont_;
    QFontMetrics defaultMetrics_;
    int defaultHeight_ = 0;
    // Building a font means asking the font database, so the last one is kept.
    std::optional<FontDesc> customDesc_;
    QFont customFont_;
    std::optional<QFontMetrics> customMetrics_;
    int customHeight_ = 0;
    bool usingCustomFont_ = false;
    QHash<QString, int> defaultWidths_;
    QHash<QString, int> customWidths_;
    FontDesc font_;
    PenDesc pen_;
    Color textColor_ = 0;
    Color backColor_ = 0xffffff;
    double offset_ = 0.5;  // from the pen width
    Point position_;
    std::vector<QPointF> scratch_;
};

}  // namespace vantrel
