/*
 * Draws text, lines and circles through a QPainter in one of two ways. Without a cache, each
 * drawing call reaches the painter at once; with one, calls are handed to the PaintCache along
 * with the pen, or the font id and colours, in force at that moment, and the destructor has it
 * finish the frame. Measuring depends on the selected font in both modes, so SelectFont must come
 * before the MeasureText and DrawText calls meant for it.
 */
#include "diagram/qt/qpainter_surface.h"

#include "diagram/qt/paint_cache.h"

#include <QPen>
#include <QString>
#include <algorithm>
#include <cstdlib>

namespace vantrel {

namespace {

Qt::PenStyle ToQtPenStyle(PenStyle style) {
    switch (style) {
        case PenStyle::Solid:
        // An inside frame gets no inset here, just the same solid line.
        case PenStyle::InsideFrame:
            return Qt::SolidLine;
        case PenStyle::Dash:
            return Qt::DashLine;
        case PenStyle::Dot:
            return Qt::DotLine;
        case PenStyle::DashDot:
            return Qt::DashDotLine;
        case PenStyle::DashDotDot:
            return Qt::DashDotDotLine;
        case PenStyle::Null:
            return Qt::NoPen;
    }
    return Qt::SolidLine;
}

bool IsSystemSansFace(const std::string& face) {
    return face.empty() || QString::fromStdString(face).compare(QStringLiteral("MS Sans Serif"), Qt::CaseInsensitive) == 0;
}

}  // namespace

// Flat caps end a line at its end point, where a square cap would run half the width past it.
QPen ToQPen(const PenDesc& pen) {
    return QPen(ToQColor(pen.color), EffectivePenWidth(pen), ToQtPenStyle(pen.style), Qt::FlatCap, Qt::MiterJoin);
}

int TextFlags(TextFormat format) {
    switch (format) {
        case TextFormat::Left:
            return Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
        case TextFormat::Center:
            return Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine;
        case TextFormat::WordBreakCenter:
            return Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    }
    return Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
}

QColor ToQColor(Color color) { return QColor(RedOf(color), GreenOf(color), BlueOf(color)); }

QFont ToQFont(const FontDesc& desc) {
    QFont font;
    if (IsSystemSansFace(desc.faceName)) {
        font.setFamily(QStringLiteral("Sans Serif"));
        font.setStyleHint(QFont::SansSerif);
    } else {
        font.setFamily(QString::fromStdString(desc.faceName));
    }
    // Zero or less keeps the font's own weight; anything else is held to 100..900, so 1000 becomes
    // 900.
    if (desc.weight > 0) font.setWeight(static_cast<QFont::Weight>(std::clamp(desc.weight, 100, 900)));
    font.setItalic(desc.italic != 0);
    font.setUnderline(desc.underline != 0);
    font.setStrikeOut(desc.strikeOut != 0);
    if (desc.height < 0) {
        font.setPixelSize(-desc.height);
    } else if (desc.height > 0) {
        // A cell height includes the leading above the glyphs: shrink the em until the line fits it.
        font.setPixelSize(desc.height);
        // size is the em just measured: for a cell height of 16 and a line of 19, it tries 15,
        // then 14, and stops at the first line no higher than 16, or at an em of 1.
        for (int size = desc.height; size > 1 && QFontMetrics(font).height() > desc.height; --size) {
            font.setPixelSize(size - 1);
        }
    }
    return font;
}

QPainterSurface::QPainterSurface(QPainter& painter)
    : painter_(painter),
      defaultFont_(painter.font()),
      defaultMetrics_(painter.font(), painter.device()),
      defaultHeight_(defaultMetrics_.height()) {
    // The host's painter gets its own state back when the surface goes.
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing, true);
    painter_.setBrush(Qt::NoBrush);
    painter_.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
}

QPainterSurface::QPainterSurface(QPainter& painter, PaintCache& cache, const QRect& area, const QColor& backdrop)
    : QPainterSurface(painter) {
    cache_ = &cache;
    cache.BeginFrame(area, backdrop);
    // Text may come before any SelectFont, so the default font needs its id now.
    cacheFont_ = cache.FontId(defaultFont_, painter.device());
}

QPainterSurface::~QPainterSurface() {
    // Must come before restore(), while the surface's own saved state is still open; the cache
    // therefore has to outlive the surface.
    if (cache_ != nullptr) cache_->FinishFrame(painter_);
    painter_.restore();
}

PenDesc QPainterSurface::SelectPen(const PenDesc& pen) {
    PenDesc previous = pen_;
    pen_ = pen;
    painter_.setPen(ToQPen(pen));
    // Kept in step with the pen: width 3 gives 0.5, width 2 gives 0, and width 0 counts as 1 and
    // gives 0.5.
    offset_ = PixelOffset(EffectivePenWidth(pen));
    return previous;
}

FontDesc QPainterSurface::SelectFont(const FontDesc& font) {
    FontDesc previous = font_;
    font_ = font;
    usingCustomFont_ = !(font == FontDesc());
    if (usingCustomFont_) {
        // customDesc_ survives a switch to the default font, so returning to the same custom font
        // rebuilds nothing. A new description replaces font, metrics and height together and drops
        // the widths, which belong to the old font.
        if (!customDesc_ || !(*customDesc_ == font)) {
            customFont_ = cache_ != nullptr ? cache_->FontFor(font) : ToQFont(font);
            customMetrics_.emplace(customFont_, painter_.device());
            customHeight_ = customMetrics_->height();
            customDesc_ = font;
            customWidths_.clear();
        }
        painter_.setFont(customFont_);
    } else {
        painter_.setFont(defaultFont_);
    }
    if (cache_ != nullptr) cacheFont_ = cache_->FontId(painter_.font(), painter_.device());
    return previous;
}

Color QPainterSurface::SetTextColor(Color color) {
    Color previous = textColor_;
    textColor_ = color;
    return previous;
}

Color QPainterSurface::SetBackgroundColor(Color color) {
    Color previous = backColor_;
    backColor_ = color;
    return previous;
}

Size QPainterSurface::MeasureText(const std::string& text, TextFormat format, int wrapWidth) {
    const QFontMetrics& fm = Metrics();
    if (format == TextFormat::WordBreakCenter) {
        QRect r = fm.boundingRect(QRect(0, 0, std::max(wrapWidth, 1), 0), TextFlags(format), QString::fromStdString(text));
        // At least one line high, even if the bounding box comes out lower.
        return {r.width(), std::max(r.height(), fm.height())};
    }
    return {TextWidth(text), LineHeight()};
}

int QPainterSurface::TextWidth(const std::string& text) {
    if (cache_ != nullptr) return cache_->TextWidth(cacheFont_, text);
    return TextWidth(QString::fromStdString(text));
}

int QPainterSurface::TextWidth(const QString& text) {
    QHash<QString, int>& widths = usingCustomFont_ ? customWidths_ : defaultWidths_;
    auto it = widths.constFind(text);
    if (it != widths.constEnd()) return *it;
    const int width = Metrics().horizontalAdvance(text);
    widths.insert(text, width);
    return width;
}

void QPainterSurface::DrawText(const std::string& text, const Rect& box, TextFormat format) {
    const QRect target = ToQRect(box);
    // Left and right both 10 make a QRect from 10 to 9, which is empty: nothing is drawn or
    // recorded.
    if (target.isEmpty()) return;
    if (cache_ != nullptr) {
        cache_->AddText(cacheFont_, textColor_, backColor_, text, box, format);
        return;
    }
    const QString s = QString::fromStdString(text);
    const int flags = TextFlags(format);
    // Opaque text: the cells the text covers are filled, not the margins of its box; like the text
    // itself, the fill stays inside the box.
    if (backColor_ != ColorNone) {
        // Single lines need no layout to find their cells: the advance and the alignment give them.
        QRect cells;
        if (format == TextFormat::WordBreakCenter) {
            cells = Metrics().boundingRect(target, flags, s);
        } else {
            const int width = TextWidth(s);
            // For a target starting at 10 and 100 wide, a text of 40 starts at 40; one of 120
            // starts at 0, and the intersection below trims its fill to the box.
            const int left = format == TextFormat::Center ? target.left() + (target.width() - width) / 2 : target.left();
            cells = QRect(left, target.top(), width, Metrics().height());
        }
        painter_.fillRect(cells.intersected(target), ToQColor(backColor_));
    }
    // drawText takes its colour from the pen, so the selected pen is put back for the lines that
    // follow.
    const QPen pen = painter_.pen();
    painter_.setPen(textColor_ == ColorNone ? QColor(Qt::black) : ToQColor(textColor_));
    painter_.drawText(target, flags, s);
    painter_.setPen(pen);
}

QPointF QPainterSurface::Device(Point p) const { return {p.x + offset_, p.y + offset_}; }

void QPainterSurface::MoveTo(Point p) { position_ = p; }

void QPainterSurface::LineTo(Point p) {
    if (cache_ != nullptr) {
        // The start point is passed along explicitly, before offset_ is applied.
        cache_->AddLine(pen_, position_, p);
        position_ = p;
        return;
    }
    painter_.drawLine(Device(position_), Device(p));
    position_ = p;
}

void QPainterSurface::Polyline(const Point* points, int count) {
    if (count < 2) return;
    if (cache_ != nullptr) {
        cache_->AddPolyline(pen_, points, count);
        return;
    }
    scratch_.resize(static_cast<std::size_t>(count));
    std::transform(points, points + count, scratch_.begin(), [this](Point p) { return Device(p); });
    painter_.drawPolyline(scratch_.data(), count);
}

void QPainterSurface::CircleOutline(const Rect& box) {
    if (cache_ != nullptr) {
        cache_->AddCircle(pen_, box);
        return;
    }
    // Only the width sets the radius, so the box must be square. With a pen of width 1, a box from
    // 10 to 20 gives radius 5 and centre 15.5 on that axis.
    const double radius = std::abs(box.right - box.left) * 0.5;
    const QPointF centre((box.left + box.right) * 0.5 + offset_, (box.top + box.bottom) * 0.5 + offset_);
    painter_.drawEllipse(centre, radius, radius);
}

}  // namespace vantrel
