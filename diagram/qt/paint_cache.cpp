#include "diagram/qt/paint_cache.h"

#include <QPaintEngine>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <QTextLine>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>

#include "diagram/qt/painter_tools.h"
#include "diagram/qt/qpainter_surface.h"

namespace vantrel {

namespace {

constexpr std::size_t kMaxFonts = 16;
constexpr std::size_t kMaxTextsPerFont = 4096;
constexpr std::size_t kMaxOverlapped = 4096;
// Kept glyph pixels per font: a few hundred cover the value alphabet in three colours at the places
// within a pixel that their advances give.
constexpr std::size_t kMaxGlyphPixels = 4096;
// Longer texts are drawn the usual way: value texts are short.
constexpr std::size_t kMaxComposedGlyphs = 24;
// Places within a pixel are kept in 4096ths; the positions of composed glyphs are multiples of 1/128.
constexpr double kPlaceSteps = 4096.0;
// How far antialiasing may reach beyond a stroke's geometry or a glyph's box.
constexpr double kBleed = 2.0;

void Combine(std::size_t& seed, std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

// Latin, Greek and Cyrillic without control characters lay out on their own the way drawText lays
// them out; other scripts, tabs and line breaks are left to drawText.
bool IsPlainText(const QString& s) {
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x0590 && c.unicode() != 0x7f; });
}

// A line's corner may sit at the end of the int range, from a wild value: the box is held far
// enough inside it that converting and measuring it stay defined.
QRect OutwardRect(double left, double top, double right, double bottom) {
    static constexpr double kLimit = 1 << 28;
    const auto whole = [](double x) { return static_cast<int>(std::clamp(x, -kLimit, kLimit)); };
    return QRect(QPoint(whole(std::floor(left)), whole(std::floor(top))), QPoint(whole(std::ceil(right)), whole(std::ceil(bottom))));
}

// Whether glyphs with this ink box leave no pixel outside target: a glyph's coverage lies in the
// pixels its box touches, give or take the half pixel that hinting may move an edge by.
bool GlyphsFit(const QRectF& ink, const QRect& target) {
    if (ink.isEmpty()) return true;
    constexpr double kHinting = 0.5;
    return std::floor(ink.left() - kHinting) >= target.left() && std::floor(ink.top() - kHinting) >= target.top() &&
           std::ceil(ink.right() + kHinting) <= target.right() + 1 && std::ceil(ink.bottom() + kHinting) <= target.bottom() + 1;
}

QPointF Device(Point p, double offset) { return {p.x + offset, p.y + offset}; }

// QRect::intersects, for the valid boxes of items, where it is called most.
inline bool Meet(const QRect& a, const QRect& b) {
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
}

// The rectangle drawText gives a single line of text, laid out from a box's top left: its width
// leaves trailing spaces out.
QSizeF LineSize(const QFontMetricsF& metrics, const QString& s) {
    constexpr qreal kRoom = 1 << 24;
    return metrics.boundingRect(QRectF(0, 0, kRoom, kRoom), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, s).size();
}

// drawText holds a line to its box only when that rectangle, aligned in the box, does not fit in it;
// glyphs reaching out of a box they fit in are drawn whole.
bool LineFits(const QSizeF& line, const QRect& target, TextFormat format) {
    const QRectF box(target);
    const qreal x = format == TextFormat::Center ? (box.width() - line.width()) / 2 : 0;
    return box.contains(QRectF(box.left() + x, box.top(), line.width(), line.height()));
}

// Whether a line with glyphs at `ink` is drawn held to its box: only where drawText would hold it and
// a glyph reaches out, since held or not the same pixels come out otherwise.
bool HeldToBox(const QSizeF& line, const QRectF& ink, const QRect& target, TextFormat format) {
    return !LineFits(line, target, format) && !GlyphsFit(ink, target);
}

// Liang-Barsky: whether the segment a-b passes through the rectangle.
bool SegmentMeets(QPointF a, QPointF b, const QRectF& r) {
    double t0 = 0.0;
    double t1 = 1.0;
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return false;
        } else {
            const double t = q[i] / p[i];
            if (p[i] < 0.0) {
                t0 = std::max(t0, t);
            } else {
                t1 = std::min(t1, t);
            }
            if (t0 > t1) return false;
        }
    }
    return true;
}

// Value texts change with every sample but are made of a few characters that, in the usual fonts,
// neither kern nor join: their glyphs are put side by side instead of shaping each new text. Whether
// the font really behaves so is checked once, against the shaper, on every pair of them.
struct Composer {
    static constexpr char kAlphabet[] = " 0123456789.-+N/A";
    bool checked = false;
    bool usable = false;
    QRawFont raw;
    qreal ascent = 0;
    quint32 glyph[128] = {};
    int advance[128] = {};  // in 64ths of a pixel, as the shaper keeps them
    QRectF ink[128];
    qreal lineHeight = 0;
    qreal lineExtra[128] = {};  // how far the line reaches beyond the advance when this glyph ends it

    bool pairs[128][128] = {};  // side by side, the pair looks as shaped

    static bool InAlphabet(const std::string& s) {
        static const auto table = [] {
            std::array<bool, 256> t{};
            for (const char* c = kAlphabet; *c != 0; ++c) t[static_cast<unsigned char>(*c)] = true;
            return t;
        }();
        return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return table[static_cast<unsigned char>(c)]; });
    }
    bool Composable(const std::string& s) const {
        for (std::size_t i = 1; i < s.size(); ++i) {
            if (!pairs[static_cast<unsigned char>(s[i - 1])][static_cast<unsigned char>(s[i])]) return false;
        }
        return true;
    }
    void Check(const QFont& font, const QFontMetrics& metrics, const QFontMetricsF& lines);
    // The glyphs of s (InAlphabet) side by side, as the shaper would place them; the total advance in 64ths.
    int Compose(const std::string& s, QGlyphRun* run, QRectF* inkOut) const;
    int Advance(const std::string& s) const {
        int x = 0;
        for (char c : s) x += advance[static_cast<unsigned char>(c)];
        return x;
    }
    // The line's rectangle as drawText gives it: the last glyph's overhang widens it.
    QSizeF Line(const std::string& s) const {
        return {Advance(s) / 64.0 + lineExtra[static_cast<unsigned char>(s.back())], lineHeight};
    }
    // Around the glyphs, from the top left of the line.
    QRectF Ink(const std::string& s) const {
        qreal left = 0;
        qreal top = 0;
        qreal right = 0;
        qreal bottom = 0;
        bool any = false;
        int x = 0;
        for (char c : s) {
            const auto i = static_cast<unsigned char>(c);
            if (!ink[i].isEmpty()) {
                const qreal at = x / 64.0;
                left = any ? std::min(left, ink[i].left() + at) : ink[i].left() + at;
                right = any ? std::max(right, ink[i].right() + at) : ink[i].right() + at;
                top = any ? std::min(top, ink[i].top()) : ink[i].top();
                bottom = any ? std::max(bottom, ink[i].bottom()) : ink[i].bottom();
                any = true;
            }
            x += advance[i];
        }
        return any ? QRectF(QPointF(left, top + ascent), QPointF(right, bottom + ascent)) : QRectF();
    }
};

// One line laid out the way drawText lays out a single line; false when it did not give one line.
bool LayOutLine(const QString& s, const QFont& font, QList<QGlyphRun>* runs, qreal* advance) {
    QTextLayout layout(s, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        // drawText's width for a single line, so that nothing wraps.
        line.setLineWidth(0x01000000);
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
    if (!line.isValid() || layout.lineCount() != 1) return false;
    *advance = line.horizontalAdvance();
    *runs = layout.glyphRuns();
    return true;
}

int ToSixtyFourths(qreal x) { return static_cast<int>(std::lround(x * 64.0)); }

// QFontMetrics rounds the shaper's advance, kept in 64ths, to the nearest pixel.
int RoundSixtyFourths(int v) { return (v + 32) >> 6; }

void Composer::Check(const QFont& font, const QFontMetrics& metrics, const QFontMetricsF& lines) {
    checked = true;
    const std::string alphabet(kAlphabet);
    for (char c : alphabet) {
        QList<QGlyphRun> runs;
        qreal width = 0;
        if (!LayOutLine(QString(QChar(c)), font, &runs, &width) || runs.size() != 1) return;
        const QGlyphRun& run = runs.front();
        if (run.glyphIndexes().size() != 1 || run.positions().front().x() != 0) return;
        if (c == alphabet.front()) {
            raw = run.rawFont();
            ascent = run.positions().front().y();
        } else if (!(run.rawFont() == raw) || run.positions().front().y() != ascent) {
            return;  // a fallback font or another baseline
        }
        const auto i = static_cast<unsigned char>(c);
        glyph[i] = run.glyphIndexes().front();
        advance[i] = ToSixtyFourths(width);
        ink[i] = raw.boundingRect(glyph[i]);
        if (ToSixtyFourths(width) * 1.0 != width * 64.0 || metrics.horizontalAdvance(QChar(c)) != RoundSixtyFourths(advance[i])) return;
        const QSizeF line = LineSize(lines, QString(QChar(c)));
        if (c == alphabet.front()) lineHeight = line.height();
        lineExtra[i] = line.width() - width;
        if (line.height() != lineHeight) return;
    }
    // A pair that kerns or joins is left to the shaper; every other pair may be put side by side.
    for (char a : alphabet) {
        for (char b : alphabet) {
            const std::string pair{a, b};
            QList<QGlyphRun> runs;
            qreal width = 0;
            if (!LayOutLine(QString::fromStdString(pair), font, &runs, &width) || runs.size() != 1) continue;
            QGlyphRun composed;
            QRectF unused;
            const int total = Compose(pair, &composed, &unused);
            pairs[static_cast<unsigned char>(a)][static_cast<unsigned char>(b)] =
                runs.front().glyphIndexes() == composed.glyphIndexes() && runs.front().positions() == composed.positions() &&
                ToSixtyFourths(width) == total && metrics.horizontalAdvance(QString::fromStdString(pair)) == RoundSixtyFourths(total) &&
                LineSize(lines, QString::fromStdString(pair)) == Line(pair);
        }
    }
    usable = true;
}

int Composer::Compose(const std::string& s, QGlyphRun* run, QRectF* inkOut) const {
    QList<quint32> glyphs;
    QList<QPointF> positions;
    glyphs.reserve(static_cast<qsizetype>(s.size()));
    positions.reserve(static_cast<qsizetype>(s.size()));
    int x = 0;
    QRectF bounds;
    for (char c : s) {
        const auto i = static_cast<unsigned char>(c);
        glyphs.push_back(glyph[i]);
        const QPointF at(x / 64.0, ascent);
        positions.push_back(at);
        if (!ink[i].isEmpty()) bounds |= ink[i].translated(at);
        x += advance[i];
    }
    run->setRawFont(raw);
    run->setGlyphIndexes(glyphs);
    run->setPositions(positions);
    *inkOut = bounds;
    return x;
}

}  // namespace

struct PaintCache::Shaped {
    int width = 0;
    // Laid out the way QPainter::drawText lays out a single line, to be drawn without shaping again;
    // empty when the text needs drawText itself.
    QList<QGlyphRun> runs;
    qreal advance = 0;
    QRectF ink;  // around the glyphs, from the top left of the line
    QSizeF line;  // the line's rectangle, as drawText gives it
};

namespace {

// What one glyph leaves on a text's background in one colour, at one place within a pixel: the
// pixels it changed, relative to the pixel its position lies in. Copied onto the same background
// they are what drawing the glyph there puts down, as long as no other glyph changes those pixels.
struct GlyphPixels {
    QRect footprint;  // empty for a glyph that changes nothing
    quint32 back = 0;  // the background's pixel value
    std::vector<quint32> pixels;  // the footprint's rows
};

struct GlyphKey {
    quint32 glyph = 0;
    quint16 placeX = 0;
    quint16 placeY = 0;
    Color text = 0;
    Color back = 0;
    quint32 device = 0;  // pixel format, kind of device and render hints: each may draw glyphs apart
    quint64 clipEdges = 0;  // where a clip cuts through the pixels around the glyph
    bool operator==(const GlyphKey& o) const {
        return glyph == o.glyph && placeX == o.placeX && placeY == o.placeY && text == o.text && back == o.back &&
               device == o.device && clipEdges == o.clipEdges;
    }
};

struct GlyphKeyHash {
    std::size_t operator()(const GlyphKey& k) const {
        std::size_t h = std::hash<quint32>()(k.glyph);
        Combine(h, (static_cast<std::size_t>(k.placeX) << 16) | k.placeY);
        Combine(h, static_cast<std::size_t>(static_cast<quint32>(k.text)));
        Combine(h, static_cast<std::size_t>(static_cast<quint32>(k.back)));
        Combine(h, k.device);
        Combine(h, static_cast<std::size_t>(k.clipEdges));
        return h;
    }
};

// A device position split into its pixel and its place within the pixel, in steps of kPlaceSteps;
// false when the place is not a whole number of steps, or the position lies left of or above the
// device, where the glyph's pixel would not move with it by whole pixels.
bool SplitPosition(double v, int* pixel, quint16* place) {
    if (!(v >= 0.0) || v > (1 << 28)) return false;
    const double whole = std::floor(v);
    const double steps = (v - whole) * kPlaceSteps;
    if (steps != std::floor(steps)) return false;
    *pixel = static_cast<int>(whole);
    *place = static_cast<quint16>(steps);
    return true;
}

constexpr quint64 kNoClipEdges = ~quint64(0);

// A glyph drawn under a clip leaves the same pixels wherever the clip's edges lie the same way to the
// glyph's pixel: the edges that cut through the pixels around it, as distances from that pixel.
quint64 ClipEdges(const QRect& around, const QRect& clip, QPoint pixel) {
    const auto edge = [](bool cuts, int distance) -> quint64 {
        return cuts ? static_cast<quint16>(std::clamp(distance, -0x7fff, 0x7fff) + 0x8000) : 0xffff;
    };
    return edge(around.left() < clip.left(), clip.left() - pixel.x()) |
           edge(around.top() < clip.top(), clip.top() - pixel.y()) << 16 |
           edge(around.right() > clip.right(), clip.right() - pixel.x()) << 32 |
           edge(around.bottom() > clip.bottom(), clip.bottom() - pixel.y()) << 48;
}


}  // namespace

// What a whole text drawn on its background left in its cells, at one place within a pixel: kept
// when it changed nothing outside them.
struct TextPixels {
    quint16 placeX = 0;
    quint16 placeY = 0;
    Color text = 0;
    Color back = 0;
    quint32 device = 0;
    QRect fill;  // the cells, relative to the pixel the text's origin lies in
    std::vector<quint32> pixels;
};

constexpr std::size_t kMaxTextPixels = 512;

// The painter's image, for writing kept glyph pixels into it.
struct PaintCache::Canvas {
    uchar* bits = nullptr;
    qsizetype bytesPerLine = 0;
    QPoint offset;  // of the painter's coordinates in the image
    QRect clip;  // the pixels the painter may change
    quint32 kind = 0;

    quint32* At(int x, int y) const { return reinterpret_cast<quint32*>(bits + y * bytesPerLine) + x; }
    // The pixels of r, which lies in the image, row after row.
    std::vector<quint32> Read(const QRect& r) const {
        std::vector<quint32> pixels;
        pixels.reserve(static_cast<std::size_t>(r.width()) * r.height());
        for (int y = r.top(); y <= r.bottom(); ++y) pixels.insert(pixels.end(), At(r.left(), y), At(r.left(), y) + r.width());
        return pixels;
    }
    // Puts the rows of pixels read from r back where they meet the clip.
    void Write(const quint32* pixels, const QRect& r) const {
        const QRect copy = r.intersected(clip);
        for (int y = copy.top(); y <= copy.bottom(); ++y) {
            std::copy_n(pixels + static_cast<std::ptrdiff_t>(y - r.top()) * r.width() + (copy.left() - r.left()), copy.width(),
                        At(copy.left(), y));
        }
    }
};

// Where a text's glyphs go, from its box and the glyphs the cache keeps for it.
struct PaintCache::TextPlacement {
    struct Glyph {
        GlyphKey key;
        unsigned char c = 0;
        QPoint pixel;  // in the image, the pixel the glyph's position lies in
        QPointF position;  // in the painter's coordinates
        const GlyphPixels* pixels = nullptr;
    };
    QPointF origin;
    QRect cells;
    QRect deviceCells;
    QRect deviceTarget;
    bool clip = false;
    bool known = false;  // every glyph's pixels are kept
    bool alone = false;  // and they lie in the cells, none on another's: the text may be written
    std::size_t n = 0;
    Glyph glyphs[kMaxComposedGlyphs];
    QRect footprint(std::size_t i) const { return glyphs[i].pixels->footprint.translated(glyphs[i].pixel); }
};

namespace {

// Every pixel of the image a glyph may change, with room for hinting; and where they lie unless the
// glyph's box is wrong.
constexpr double kGlyphReach = 3;
constexpr double kGlyphExpected = 1.5;

// The pixels around a glyph's box placed at `at`, `room` wide.
QRect Surroundings(const QRectF& ink, QPointF at, double room) {
    const QRectF box = ink.translated(at);
    return OutwardRect(box.left() - room, box.top() - room, box.right() + room, box.bottom() + room);
}

}  // namespace

struct PaintCache::FontEntry {
    FontEntry(const QFont& f, QPaintDevice* device)
        : font(f), metrics(f, device), lines(f, device), height(metrics.height()) {
        // A point size depends on the device, and decorations are drawn apart from the glyphs: both
        // are left to drawText.
        laysOut = f.pixelSize() > 0 && !f.underline() && !f.strikeOut() && !f.overline();
    }
    QFont font;
    QFontMetrics metrics;
    QFontMetricsF lines;
    int height = 0;
    bool laysOut = false;
    std::unordered_map<std::string, Shaped> texts;
    Composer composer;
    std::unordered_map<GlyphKey, GlyphPixels, GlyphKeyHash> glyphPixels;
    // Whether s is put together from the composer's glyphs, the composer checked the first time.
    bool Composes(const std::string& s) {
        if (!laysOut || !Composer::InAlphabet(s)) return false;
        if (!composer.checked) composer.Check(font, metrics, lines);
        return composer.usable && composer.Composable(s);
    }
    // What other texts drawn with a background left in their cells, by text.
    std::unordered_map<std::string, std::vector<TextPixels>> textPixels;
    std::size_t textPixelCount = 0;
};

bool PaintCache::Item::operator==(const Item& o) const {
    return hash == o.hash && kind == o.kind && pen == o.pen && font == o.font && text == o.text && back == o.back &&
           format == o.format && box == o.box && points == o.points && s == o.s;
}

PaintCache::PaintCache() : composed_(std::make_unique<Shaped>()) {}
PaintCache::~PaintCache() = default;

const QFont& PaintCache::FontFor(const FontDesc& desc) {
    for (const auto& [made, font] : madeFonts_) {
        if (made == desc) return font;
    }
    if (madeFonts_.size() >= kMaxFonts) madeFonts_.pop_front();
    madeFonts_.emplace_back(desc, ToQFont(desc));
    return madeFonts_.back().second;
}

int PaintCache::FontId(const QFont& font, QPaintDevice* device) {
    // A frame asks for the same few fonts again and again; comparing is cheaper than naming.
    const QSize dpi = device != nullptr ? QSize(device->logicalDpiX(), device->logicalDpiY()) : QSize();
    for (const LastFont& last : lastFonts_) {
        if (last.id >= 0 && last.dpi == dpi && last.font == font) return last.id;
    }
    const int id = NamedFontId(font, device);
    lastFonts_[nextLastFont_] = {font, dpi, id};
    nextLastFont_ = (nextLastFont_ + 1) % lastFonts_.size();
    return id;
}

int PaintCache::NamedFontId(const QFont& font, QPaintDevice* device) {
    QString key = font.key();
    if (device != nullptr) key += QStringLiteral("@%1x%2").arg(device->logicalDpiX()).arg(device->logicalDpiY());
    auto it = fontIds_.find(key);
    if (it != fontIds_.end()) return it->second;
    fonts_.emplace_back(font, device);
    const int id = static_cast<int>(fonts_.size()) - 1;
    fontIds_.emplace(std::move(key), id);
    return id;
}

const QFontMetrics& PaintCache::Metrics(int font) const { return fonts_[static_cast<std::size_t>(font)].metrics; }

int PaintCache::TextWidth(int font, const std::string& text) { return Shape(font, text, false).width; }

const PaintCache::Shaped& PaintCache::Shape(int font, const std::string& text, bool withGlyphs) {
    FontEntry& entry = fonts_[static_cast<std::size_t>(font)];
    if (entry.Composes(text)) {
        // Composing is cheaper than looking up, and keeps the changing values out of the table.
        composed_->runs.clear();
        int total = 0;
        if (withGlyphs) {
            QGlyphRun run;
            total = entry.composer.Compose(text, &run, &composed_->ink);
            composed_->runs.push_back(run);
        } else {
            total = entry.composer.Advance(text);
        }
        composed_->width = RoundSixtyFourths(total);
        composed_->advance = total / 64.0;
        composed_->line = entry.composer.Line(text);
        return *composed_;
    }
    auto it = entry.texts.find(text);
    if (it != entry.texts.end()) return it->second;
    if (entry.texts.size() >= kMaxTextsPerFont) entry.texts.clear();

    Shaped shaped;
    const QString s = QString::fromStdString(text);
    shaped.width = entry.metrics.horizontalAdvance(s);
    shaped.line = LineSize(entry.lines, s);
    if (entry.laysOut && !s.isEmpty() && IsPlainText(s) && LayOutLine(s, entry.font, &shaped.runs, &shaped.advance)) {
        // The glyphs' own boxes: the run's box is the line's, whose descent may reach below a box
        // the glyphs themselves stay in.
        for (const QGlyphRun& run : shaped.runs) {
            const QRawFont raw = run.rawFont();
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
                const QRectF ink = raw.boundingRect(glyphs[i]);
                if (!ink.isEmpty()) shaped.ink |= ink.translated(positions[i]);
            }
        }
    }
    return entry.texts.emplace(text, std::move(shaped)).first->second;
}

void PaintCache::BeginFrame(const QRect& area, const QColor& backdrop) {
    if (fonts_.size() > kMaxFonts) {
        // Each font keeps its shaped texts; after many changes of font, start afresh. Recorded items
        // name fonts by number, so they go too.
        fonts_.clear();
        fontIds_.clear();
        lastFonts_ = {};
        Recycle(previous_);
        previousIndex_.clear();
        keptItems_.clear();
        kept_ = QImage();
    }
    area_ = area;
    backdrop_ = backdrop;
    Recycle(items_);
}

void PaintCache::Recycle(std::vector<Item>& items) {
    spare_.insert(spare_.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    items.clear();
}

PaintCache::Item& PaintCache::NewItem(Kind kind) {
    // An item of an earlier frame lends its points and text their room.
    if (spare_.empty()) {
        items_.emplace_back();
    } else {
        items_.push_back(std::move(spare_.back()));
        spare_.pop_back();
    }
    Item& item = items_.back();
    item.kind = kind;
    item.pen = {};
    item.font = -1;
    item.text = 0;
    item.back = 0;
    item.format = TextFormat::Left;
    item.box = {};
    item.points.clear();
    item.s.clear();
    item.hash = 0;
    item.bounds = {};
    return item;
}

bool PaintCache::DrawnLastFrame(const Item& item) const {
    const auto byHash = [](const std::pair<std::size_t, std::size_t>& entry, std::size_t hash) { return entry.first < hash; };
    for (auto it = std::lower_bound(previousIndex_.begin(), previousIndex_.end(), item.hash, byHash);
         it != previousIndex_.end() && it->first == item.hash; ++it) {
        if (previous_[it->second] == item) return true;
    }
    return false;
}

void PaintCache::Finish(Item& item) {
    // Kept relative to the area, so that a frame moved as a whole (the screen saver's square) still
    // finds its unchanged drawing.
    const int dx = area_.left();
    const int dy = area_.top();
    for (Point& p : item.points) p = {p.x - dx, p.y - dy};
    item.box = {item.box.left - dx, item.box.top - dy, item.box.right - dx, item.box.bottom - dy};
    item.bounds.translate(-dx, -dy);
    std::size_t h = std::hash<int>()(static_cast<int>(item.kind));
    Combine(h, static_cast<std::size_t>(item.pen.style));
    Combine(h, static_cast<std::size_t>(item.pen.width));
    Combine(h, static_cast<std::size_t>(item.pen.color));
    Combine(h, static_cast<std::size_t>(item.font));
    Combine(h, static_cast<std::size_t>(item.text));
    Combine(h, static_cast<std::size_t>(item.back));
    Combine(h, static_cast<std::size_t>(item.format));
    for (int v : {item.box.left, item.box.top, item.box.right, item.box.bottom}) Combine(h, static_cast<std::size_t>(v));
    for (const Point& p : item.points) {
        Combine(h, static_cast<std::size_t>(p.x));
        Combine(h, static_cast<std::size_t>(p.y));
    }
    Combine(h, std::hash<std::string>()(item.s));
    item.hash = h;
}

void PaintCache::AddLine(const PenDesc& pen, Point from, Point to) {
    Item& item = NewItem(Kind::Line);
    item.pen = pen;
    item.points.push_back(from);
    item.points.push_back(to);
    const double offset = PixelOffset(EffectivePenWidth(pen));
    const double reach = EffectivePenWidth(pen) * 0.5 + kBleed;
    item.bounds = OutwardRect(std::min(from.x, to.x) + offset - reach, std::min(from.y, to.y) + offset - reach,
                              std::max(from.x, to.x) + offset + reach, std::max(from.y, to.y) + offset + reach);
    Finish(item);
}

void PaintCache::AddPolyline(const PenDesc& pen, const Point* points, int count) {
    if (count < 2) return;
    Item& item = NewItem(Kind::Polyline);
    item.pen = pen;
    item.points.assign(points, points + count);
    const double offset = PixelOffset(EffectivePenWidth(pen));
    // A mitre reaches at most the mitre limit (2) times half the width beyond a corner.
    const double reach = EffectivePenWidth(pen) + kBleed;
    const auto [minX, maxX] = std::minmax_element(item.points.begin(), item.points.end(),
                                                  [](Point a, Point b) { return a.x < b.x; });
    const auto [minY, maxY] = std::minmax_element(item.points.begin(), item.points.end(),
                                                  [](Point a, Point b) { return a.y < b.y; });
    item.bounds = OutwardRect(minX->x + offset - reach, minY->y + offset - reach, maxX->x + offset + reach,
                              maxY->y + offset + reach);
    Finish(item);
}

void PaintCache::AddCircle(const PenDesc& pen, const Rect& box) {
    Item& item = NewItem(Kind::Circle);
    item.pen = pen;
    item.box = box;
    const double offset = PixelOffset(EffectivePenWidth(pen));
    const double radius = std::abs(box.right - box.left) * 0.5;
    const double reach = radius + EffectivePenWidth(pen) * 0.5 + kBleed;
    const double cx = (box.left + box.right) * 0.5 + offset;
    const double cy = (box.top + box.bottom) * 0.5 + offset;
    item.bounds = OutwardRect(cx - reach, cy - reach, cx + reach, cy + reach);
    Finish(item);
}

void PaintCache::AddText(int font, Color text, Color back, const std::string& s, const Rect& box, TextFormat format) {
    Item& item = NewItem(Kind::Text);
    item.font = font;
    item.text = text;
    item.back = back;
    item.format = format;
    item.box = box;
    item.s = s;
    // The fill stays inside the box, and so do the glyphs when drawText holds the line to it; else
    // a glyph reaching out of the box (a slanted one, say) is drawn whole.
    const QRect target = ToQRect(box);
    item.bounds = target;
    if (format != TextFormat::WordBreakCenter && !target.isEmpty()) {
        FontEntry& entry = fonts_[static_cast<std::size_t>(font)];
        QRectF ink;
        QSizeF line;
        qreal advance = 0;
        const Composer& composer = entry.composer;
        if (entry.Composes(s)) {
            ink = composer.Ink(s);
            line = composer.Line(s);
            advance = composer.Advance(s) / 64.0;
        } else {
            const Shaped& shaped = Shape(font, s, true);
            line = shaped.line;
            if (!shaped.runs.isEmpty()) {
                ink = shaped.ink;
                advance = shaped.advance;
            } else {
                // Left to drawText: its glyphs lie about the baseline as the metrics give them.
                ink = entry.metrics.boundingRect(QString::fromStdString(s)).translated(0, entry.metrics.ascent());
                ink.adjust(-1, -1, 1, 1);
                advance = shaped.width;
            }
        }
        QPointF origin(target.left(), target.top());
        if (format == TextFormat::Center) origin.rx() += (target.width() - advance) / 2;
        const QRectF inkAt = ink.translated(origin);
        if (!ink.isEmpty() && !HeldToBox(line, inkAt, target, format)) {
            item.bounds |= OutwardRect(inkAt.left() - 1, inkAt.top() - 1, inkAt.right() + 1, inkAt.bottom() + 1);
        }
    }
    Finish(item);
}

bool PaintCache::Overlap(const Item& a, const Item& b) {
    if (a.kind == Kind::Circle && b.kind == Kind::Circle) {
        // The grid and critical circles share a centre: rings apart do not meet, whatever their boxes.
        const double ra = std::abs(a.box.right - a.box.left) * 0.5;
        const double rb = std::abs(b.box.right - b.box.left) * 0.5;
        const double oa = PixelOffset(EffectivePenWidth(a.pen));
        const double ob = PixelOffset(EffectivePenWidth(b.pen));
        const double d = std::hypot((a.box.left + a.box.right) * 0.5 + oa - (b.box.left + b.box.right) * 0.5 - ob,
                                    (a.box.top + a.box.bottom) * 0.5 + oa - (b.box.top + b.box.bottom) * 0.5 - ob);
        const double reach = (EffectivePenWidth(a.pen) + EffectivePenWidth(b.pen)) * 0.5 + 2 * kBleed;
        return d <= ra + rb + reach && d >= std::abs(ra - rb) - reach;
    }
    // A pixel both change lies in both boxes, and each item touches it.
    return Touches(a, b.bounds) && Touches(b, a.bounds);
}

bool PaintCache::Touches(const Item& item, const QRect& r) {
    if (!item.bounds.intersects(r)) return false;
    const QRectF pixels(r.left(), r.top(), r.width(), r.height());
    const int width = EffectivePenWidth(item.pen);
    const double offset = PixelOffset(width);
    switch (item.kind) {
        case Kind::Text:
            return true;
        case Kind::Circle: {
            const double radius = std::abs(item.box.right - item.box.left) * 0.5;
            const double cx = (item.box.left + item.box.right) * 0.5 + offset;
            const double cy = (item.box.top + item.box.bottom) * 0.5 + offset;
            const double inner = radius - width * 0.5 - kBleed;
            const double outer = radius + width * 0.5 + kBleed;
            const double nearX = std::clamp(cx, pixels.left(), pixels.right()) - cx;
            const double nearY = std::clamp(cy, pixels.top(), pixels.bottom()) - cy;
            const double farX = std::max(std::abs(pixels.left() - cx), std::abs(pixels.right() - cx));
            const double farY = std::max(std::abs(pixels.top() - cy), std::abs(pixels.bottom() - cy));
            return std::hypot(nearX, nearY) <= outer && std::hypot(farX, farY) >= inner;
        }
        case Kind::Line:
        case Kind::Polyline: {
            const double reach = (item.kind == Kind::Line ? width * 0.5 : width) + kBleed;
            const QRectF grown = pixels.adjusted(-reach, -reach, reach, reach);
            for (std::size_t i = 1; i < item.points.size(); ++i) {
                if (SegmentMeets(Device(item.points[i - 1], offset), Device(item.points[i], offset), grown)) return true;
            }
            return false;
        }
    }
    return true;
}

void PaintCache::Draw(QPainter& painter, const Item& item, QPoint at, const Canvas* canvas) {
    // Back to the coordinates the direct path uses, in whole numbers before anything is converted.
    const auto Device = [at](Point p, double offset) { return QPointF(p.x + at.x() + offset, p.y + at.y() + offset); };
    const Rect itemBox{item.box.left + at.x(), item.box.top + at.y(), item.box.right + at.x(), item.box.bottom + at.y()};
    switch (item.kind) {
        case Kind::Line:
        case Kind::Polyline: {
            painter.setPen(ToQPen(item.pen));
            const double offset = PixelOffset(EffectivePenWidth(item.pen));
            if (item.kind == Kind::Line) {
                painter.drawLine(Device(item.points[0], offset), Device(item.points[1], offset));
            } else {
                std::vector<QPointF> points(item.points.size());
                std::transform(item.points.begin(), item.points.end(), points.begin(),
                               [&Device, offset](Point p) { return Device(p, offset); });
                painter.drawPolyline(points.data(), static_cast<int>(points.size()));
            }
            return;
        }
        case Kind::Circle: {
            painter.setPen(ToQPen(item.pen));
            const double offset = PixelOffset(EffectivePenWidth(item.pen));
            const double radius = std::abs(itemBox.right - itemBox.left) * 0.5;
            const QPointF centre((itemBox.left + itemBox.right) * 0.5 + offset, (itemBox.top + itemBox.bottom) * 0.5 + offset);
            painter.drawEllipse(centre, radius, radius);
            return;
        }
        case Kind::Text:
            break;
    }
    const QRect target = ToQRect(itemBox);
    if (canvas != nullptr && (DrawFromGlyphPixels(painter, item, target, *canvas) || DrawFromTextPixels(painter, item, target, *canvas))) {
        return;
    }
    const FontEntry& entry = fonts_[static_cast<std::size_t>(item.font)];
    const int flags = TextFlags(item.format);
    const Shaped* shaped = item.format == TextFormat::WordBreakCenter ? nullptr : &Shape(item.font, item.s, true);
    if (item.back != ColorNone) {
        const QRect cells = shaped != nullptr
                                ? SingleLineCells(target, item.format, shaped->width, entry.height)
                                : entry.metrics.boundingRect(target, flags, QString::fromStdString(item.s));
        painter.fillRect(cells.intersected(target), ToQColor(item.back));
    }
    painter.setPen(item.text == ColorNone ? QColor(Qt::black) : ToQColor(item.text));
    if (shaped == nullptr || shaped->runs.isEmpty()) {
        painter.setFont(entry.font);
        painter.drawText(target, flags, QString::fromStdString(item.s));
        return;
    }
    // Where drawText puts the line, and its clip to the box, needed only when a glyph reaches out.
    const QRectF box(target);
    QPointF origin(box.left(), box.top());
    if (item.format == TextFormat::Center) origin.rx() += (box.width() - shaped->advance) / 2;
    const bool clip = HeldToBox(shaped->line, shaped->ink.translated(origin), target, item.format);
    if (clip) {
        painter.save();
        painter.setClipRect(box, Qt::IntersectClip);
    }
    for (const QGlyphRun& run : shaped->runs) painter.drawGlyphRun(origin, run);
    if (clip) painter.restore();
}

bool PaintCache::DrawFromTextPixels(QPainter& painter, const Item& item, const QRect& target, const Canvas& canvas) {
    FontEntry& entry = fonts_[static_cast<std::size_t>(item.font)];
    // Values change from sample to sample: their glyphs are kept, not every text they make.
    if (item.back == ColorNone || item.format == TextFormat::WordBreakCenter || !entry.laysOut || Composer::InAlphabet(item.s)) {
        return false;
    }
    const Shaped& shaped = Shape(item.font, item.s, true);
    if (shaped.runs.isEmpty()) return false;
    QPointF origin(target.left(), target.top());
    if (item.format == TextFormat::Center) origin.rx() += (target.width() - shaped.advance) / 2;
    // A line held to its box is left to Draw.
    if (HeldToBox(shaped.line, shaped.ink.translated(origin), target, item.format)) return false;
    QPoint pixel;
    quint16 placeX = 0;
    quint16 placeY = 0;
    const QPointF at = origin + QPointF(canvas.offset);
    if (!SplitPosition(at.x(), &pixel.rx(), &placeX) || !SplitPosition(at.y(), &pixel.ry(), &placeY)) return false;
    const QRect fill = SingleLineCells(target, item.format, shaped.width, entry.height).intersected(target).translated(canvas.offset);
    if (fill.isEmpty()) return false;

    std::vector<TextPixels>& variants = entry.textPixels[item.s];
    for (const TextPixels& kept : variants) {
        if (kept.placeX != placeX || kept.placeY != placeY || kept.text != item.text || kept.back != item.back ||
            kept.device != canvas.kind || kept.fill != fill.translated(-pixel)) {
            continue;
        }
        canvas.Write(kept.pixels.data(), fill);
        ++last_.textsFromGlyphPixels;
        return true;
    }

    // Drawn the usual way, looking at every pixel it may change: kept when it changed none outside
    // its cells.
    const QRectF inkAt = shaped.ink.translated(at);
    const QRect seen = OutwardRect(inkAt.left() - kGlyphReach, inkAt.top() - kGlyphReach, inkAt.right() + kGlyphReach,
                                   inkAt.bottom() + kGlyphReach) |
                       fill;
    if (!canvas.clip.contains(seen) || variants.size() >= 8) return false;
    if (entry.textPixelCount >= kMaxTextPixels) {
        entry.textPixels.clear();
        entry.textPixelCount = 0;
        return false;
    }
    const std::vector<quint32> before = canvas.Read(seen);
    painter.fillRect(fill.translated(-canvas.offset), ToQColor(item.back));
    painter.setPen(item.text == ColorNone ? QColor(Qt::black) : ToQColor(item.text));
    for (const QGlyphRun& run : shaped.runs) painter.drawGlyphRun(origin, run);
    for (int y = 0; y < seen.height(); ++y) {
        const quint32* now = canvas.At(seen.left(), seen.top() + y);
        const quint32* was = before.data() + static_cast<std::ptrdiff_t>(y) * seen.width();
        for (int x = 0; x < seen.width(); ++x) {
            if (now[x] != was[x] && !fill.contains(seen.left() + x, seen.top() + y)) return true;
        }
    }
    TextPixels kept;
    kept.placeX = placeX;
    kept.placeY = placeY;
    kept.text = item.text;
    kept.back = item.back;
    kept.device = canvas.kind;
    kept.fill = fill.translated(-pixel);
    kept.pixels = canvas.Read(fill);
    variants.push_back(std::move(kept));
    ++entry.textPixelCount;
    return true;
}

bool PaintCache::WritableCanvas(QPainter& painter, Canvas* canvas) const {
    QPaintEngine* engine = painter.paintEngine();
    auto* image = static_cast<QImage*>(engine->paintDevice());
    // Shared pixels would be copied by bits(), away from the ones the painter draws into.
    if (image->depth() != 32 || !image->isDetached()) return false;
    const QTransform t = painter.deviceTransform();
    canvas->offset = QPoint(static_cast<int>(t.dx()), static_cast<int>(t.dy()));
    // A widget's painter is held to the region being repainted: the writes are held to it when it is
    // one rectangle, as it is when the whole diagram is repainted.
    QRegion clip(image->rect());
    if (!engine->systemClip().isEmpty()) clip &= engine->systemClip();
    if (painter.hasClipping()) clip &= painter.clipRegion().translated(canvas->offset);
    if (clip.rectCount() > 1) return false;
    canvas->clip = clip.boundingRect();
    canvas->bits = image->bits();
    canvas->bytesPerLine = image->bytesPerLine();
    canvas->kind = static_cast<quint32>(image->format()) | static_cast<quint32>(painter.device()->devType()) << 8 |
                   static_cast<quint32>(painter.renderHints()) << 16;
    return true;
}

bool PaintCache::PlaceText(const Item& item, const QRect& target, const Canvas& canvas, TextPlacement* t) {
    FontEntry& entry = fonts_[static_cast<std::size_t>(item.font)];
    if (item.back == ColorNone || item.format == TextFormat::WordBreakCenter || item.s.size() > kMaxComposedGlyphs ||
        !entry.Composes(item.s)) {
        return false;
    }
    const Composer& composer = entry.composer;

    // Where drawText would put the line and its background, as Draw puts them.
    const int total = composer.Advance(item.s);
    t->origin = QPointF(target.left(), target.top());
    if (item.format == TextFormat::Center) t->origin.rx() += (target.width() - total / 64.0) / 2;
    t->cells = SingleLineCells(target, item.format, RoundSixtyFourths(total), entry.height).intersected(target);
    t->deviceCells = t->cells.translated(canvas.offset);
    t->deviceTarget = target.translated(canvas.offset);
    t->n = item.s.size();
    int x = 0;
    for (std::size_t i = 0; i < t->n; ++i) {
        const auto c = static_cast<unsigned char>(item.s[i]);
        TextPlacement::Glyph& p = t->glyphs[i];
        p.c = c;
        p.position = QPointF(t->origin.x() + x / 64.0, t->origin.y() + composer.ascent);
        x += composer.advance[c];
        p.key.glyph = composer.glyph[c];
        p.key.text = item.text;
        p.key.back = item.back;
        p.key.device = canvas.kind;
        const QPointF at = p.position + QPointF(canvas.offset);
        if (!SplitPosition(at.x(), &p.pixel.rx(), &p.key.placeX) || !SplitPosition(at.y(), &p.pixel.ry(), &p.key.placeY)) {
            return false;
        }
    }
    // Held to its box as Draw holds it.
    t->clip = HeldToBox(composer.Line(item.s), composer.Ink(item.s).translated(t->origin), target, item.format);
    t->known = true;
    for (std::size_t i = 0; i < t->n; ++i) {
        TextPlacement::Glyph& p = t->glyphs[i];
        p.key.clipEdges = t->clip ? ClipEdges(Surroundings(composer.ink[p.c], p.position + QPointF(canvas.offset), kGlyphReach), t->deviceTarget, p.pixel)
                                  : kNoClipEdges;
        auto found = entry.glyphPixels.find(p.key);
        if (found == entry.glyphPixels.end()) {
            p.pixels = nullptr;
            t->known = false;
        } else {
            p.pixels = &found->second;
        }
    }
    if (!t->known) return true;
    // Each glyph's pixels on the background alone, and none on another's.
    t->alone = true;
    for (std::size_t i = 0; i < t->n && t->alone; ++i) {
        const QRect& f = t->footprint(i);
        if (f.isEmpty()) continue;
        if (!t->deviceCells.contains(f)) t->alone = false;
        for (std::size_t j = 0; j < i && t->alone; ++j) {
            if (f.intersects(t->footprint(j))) t->alone = false;
        }
    }
    return true;
}

void PaintCache::WriteGlyphPixels(const TextPlacement& t, const Canvas& canvas) {
    const QRect fill = t.deviceCells.intersected(canvas.clip);
    const quint32 back = t.glyphs[0].pixels->back;
    for (int y = fill.top(); y <= fill.bottom(); ++y) {
        std::fill_n(canvas.At(fill.left(), y), fill.width(), back);
    }
    for (std::size_t i = 0; i < t.n; ++i) canvas.Write(t.glyphs[i].pixels->pixels.data(), t.footprint(i));
    ++last_.textsFromGlyphPixels;
}

bool PaintCache::DrawFromGlyphPixels(QPainter& painter, const Item& item, const QRect& target, const Canvas& canvas) {
    TextPlacement placement;
    if (!PlaceText(item, target, canvas, &placement)) return false;
    if (placement.known) {
        if (!placement.alone) return false;
        WriteGlyphPixels(placement, canvas);
        return true;
    }
    FontEntry& entry = fonts_[static_cast<std::size_t>(item.font)];
    Composer& composer = entry.composer;
    const std::size_t n = placement.n;
    TextPlacement::Glyph* placed = placement.glyphs;
    const QRect& cells = placement.cells;
    const QRect& deviceCells = placement.deviceCells;
    const QRect& deviceTarget = placement.deviceTarget;
    const QPointF origin = placement.origin;
    const bool clip = placement.clip;
    const auto around = [&](const TextPlacement::Glyph& p, double room) {
        return Surroundings(composer.ink[p.c], p.position + QPointF(canvas.offset), room);
    };

    // Drawn the usual way, one glyph after the other, keeping what each left on the background where
    // all of it can be seen: where the painter may change every pixel around the glyph.
    const QRect learnable = deviceCells.intersected(canvas.clip);
    if (learnable.isEmpty()) return false;
    if (entry.glyphPixels.size() + n > kMaxGlyphPixels) {
        entry.glyphPixels.clear();
        for (std::size_t i = 0; i < n; ++i) placed[i].pixels = nullptr;
    }
    painter.fillRect(cells, ToQColor(item.back));
    const quint32 back = *canvas.At(learnable.left(), learnable.top());
    painter.setPen(item.text == ColorNone ? QColor(Qt::black) : ToQColor(item.text));
    if (clip) {
        painter.save();
        painter.setClipRect(QRectF(target), Qt::IntersectClip);
    }
    std::vector<quint32> before;
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(item.s[i]);
        QGlyphRun run;
        run.setRawFont(composer.raw);
        run.setGlyphIndexes({composer.glyph[c]});
        run.setPositions({placed[i].position - origin});
        // All the glyph may change must be seen: under the clip, only what lies in the text's box.
        const QRect seen = clip ? around(placed[i], kGlyphReach).intersected(deviceTarget) : around(placed[i], kGlyphReach);
        const bool learn = placed[i].pixels == nullptr && !seen.isEmpty() && canvas.clip.contains(seen);
        if (learn) {
            before = canvas.Read(seen);
        }
        painter.drawGlyphRun(origin, run);
        if (!learn) continue;
        int left = seen.right() + 1;
        int right = seen.left() - 1;
        int top = seen.bottom() + 1;
        int bottom = seen.top() - 1;
        for (int y = 0; y < seen.height(); ++y) {
            const quint32* now = canvas.At(seen.left(), seen.top() + y);
            const quint32* was = before.data() + static_cast<std::ptrdiff_t>(y) * seen.width();
            for (int dx = 0; dx < seen.width(); ++dx) {
                if (now[dx] == was[dx]) continue;
                left = std::min(left, seen.left() + dx);
                right = std::max(right, seen.left() + dx);
                top = std::min(top, seen.top() + y);
                bottom = std::max(bottom, seen.top() + y);
            }
        }
        const QRect changed = right < left ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
        // Kept only when the glyph drew on the background alone, inside the cells and near its box.
        bool alone = changed.isEmpty() || (around(placed[i], kGlyphExpected).contains(changed) && deviceCells.contains(changed));
        for (int y = changed.top(); alone && y <= changed.bottom(); ++y) {
            const quint32* was = before.data() + static_cast<std::ptrdiff_t>(y - seen.top()) * seen.width();
            for (int px = changed.left(); px <= changed.right(); ++px) {
                if (was[px - seen.left()] != back) {
                    alone = false;
                    break;
                }
            }
        }
        if (!alone) continue;
        GlyphPixels kept;
        kept.back = back;
        kept.footprint = changed.translated(-placed[i].pixel);
        kept.pixels = canvas.Read(changed);
        entry.glyphPixels.emplace(placed[i].key, std::move(kept));
    }
    if (clip) painter.restore();
    return true;
}

bool PaintCache::CanKeep(QPainter& painter, QImage::Format* format) const {
    if (!area_.isValid() || !backdrop_.isValid() || backdrop_.alpha() != 255) return false;
    QPaintEngine* engine = painter.paintEngine();
    if (engine == nullptr || engine->type() != QPaintEngine::Raster) return false;
    QPaintDevice* device = engine->paintDevice();
    if (device == nullptr || device->devType() != QInternal::Image || device->devicePixelRatioF() != 1.0) return false;
    // A whole-pixel shift draws the same pixels; anything else would not match the kept image.
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxTranslate || t.dx() != std::round(t.dx()) || t.dy() != std::round(t.dy())) return false;
    if (painter.opacity() != 1.0 || painter.compositionMode() != QPainter::CompositionMode_SourceOver) return false;
    *format = static_cast<QImage*>(device)->format();
    return true;
}

void PaintCache::FinishFrame(QPainter& painter) {
    last_ = {};
    last_.items = static_cast<int>(items_.size());
    QImage::Format format = QImage::Format_Invalid;
    std::vector<char> keep(items_.size(), 0);
    int kept = 0;
    if (CanKeep(painter, &format)) {
        // An item is taken from the image when it was drawn the same in the last frame and no item
        // drawn before it now can touch its pixels: then drawing the changed ones after the image
        // gives the pixels of drawing everything in order.
        std::vector<const Item*> changing;
        for (std::size_t i = 0; i < items_.size(); ++i) {
            const Item& item = items_[i];
            bool keepIt = QRect(QPoint(0, 0), area_.size()).contains(item.bounds) && DrawnLastFrame(item) &&
                          overlapped_.count(item.hash) == 0 &&
                          (item.kind != Kind::Text || fonts_[static_cast<std::size_t>(item.font)].laysOut);
            if (keepIt) {
                for (const Item* other : changing) {
                    // Items apart share no pixel: most pairs end at their boxes.
                    if (Meet(item.bounds, other->bounds) && Overlap(item, *other)) {
                        keepIt = false;
                        overlapped_.insert(item.hash);
                        break;
                    }
                }
            }
            if (keepIt) {
                keep[i] = 1;
                ++kept;
            } else {
                changing.push_back(&item);
            }
        }
    }

    if (kept > 0) {
        bool same = kept_.format() == format && kept_.size() == area_.size() && keptBackdrop_ == backdrop_ &&
                    keptItems_.size() == static_cast<std::size_t>(kept);
        for (std::size_t i = 0, k = 0; same && i < items_.size(); ++i) {
            if (keep[i]) same = keptItems_[k++] == items_[i];
        }
        if (!same) {
            kept_ = QImage(area_.size(), format);
            kept_.fill(backdrop_);
            keptItems_.clear();
            QPainter image(&kept_);
            image.setRenderHints(painter.renderHints());
            image.setBrush(Qt::NoBrush);
            for (std::size_t i = 0; i < items_.size(); ++i) {
                if (!keep[i]) continue;
                Draw(image, items_[i], QPoint(0, 0));
                keptItems_.push_back(items_[i]);
            }
            keptBackdrop_ = backdrop_;
            last_.imageRedrawn = true;
        }
        const QPainter::CompositionMode mode = painter.compositionMode();
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(area_.topLeft(), kept_);
        painter.setCompositionMode(mode);
        last_.kept = kept;
    } else if (area_.isValid() && backdrop_.isValid()) {
        painter.fillRect(area_, backdrop_);
    }
    Canvas canvas;
    const bool writable = format != QImage::Format_Invalid && WritableCanvas(painter, &canvas);
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (!keep[i]) Draw(painter, items_[i], area_.topLeft(), writable ? &canvas : nullptr);
    }

    Recycle(previous_);
    std::swap(previous_, items_);
    previousIndex_.clear();
    for (std::size_t i = 0; i < previous_.size(); ++i) previousIndex_.emplace_back(previous_[i].hash, i);
    std::sort(previousIndex_.begin(), previousIndex_.end());
    if (overlapped_.size() > kMaxOverlapped) overlapped_.clear();
}

}  // namespace vantrel
