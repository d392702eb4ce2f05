// DrawWindrose: fits the radius to the labels, draws axes, labels and value texts, the grid and
// critical circles and the Lines, all on the record under the Windrose lock.
#include "diagram/draw.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "model/windrose.h"
#include "model/windrose_data.h"
#include "platform/c_format.h"

namespace vantrel {

namespace {

// Turns a Windrose record into calls on a Surface. DrawWindrose holds the record's lock while a
// WindrosePainter runs its steps in a fixed order: the radius is settled first, because axes,
// circles and value points are all scaled by it, and DrawAxes computes the points that DrawLines
// later joins. Texts measured while fitting are kept and drawn from the same list. The helpers for
// shortening labels count UTF-8 characters rather than bytes, so a cut never splits one.
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

int CharCount(const std::string& s) {
    return static_cast<int>(std::count_if(s.begin(), s.end(), [](char c) { return !IsContinuationByte(c); }));
}

// Byte offset of character n (or the end of s when it has fewer).
std::size_t CharOffset(const std::string& s, int n) {
    std::size_t i = 0;
    for (int seen = 0; i < s.size(); ++i) {
        // The counter moves only on the first byte of a character. For "aéb" and n = 2 the loop
        // passes both bytes of "é" and stops at offset 3, where "b" begins.
        if (!IsContinuationByte(s[i]) && seen++ == n) break;
    }
    return i;
}

// Without the test for n <= 0, a negative n would match no character and give back the whole text.
std::string FirstChars(const std::string& s, int n) { return n <= 0 ? std::string() : s.substr(0, CharOffset(s, n)); }

// Skips the first count - n characters: the last 2 of "abcde" start at offset 3.
std::string LastChars(const std::string& s, int n) {
    if (n <= 0) return {};
    int count = CharCount(s);
    return n >= count ? s : s.substr(CharOffset(s, count - n));
}

// Coordinates stay defined even for a wildly negative value far off the surface.
int OffsetCoordinate(int base, double delta) {
    // Added in 64 bits, because RoundToInt may already return INT_MAX and an int sum would
    // overflow.
    long long sum = static_cast<long long>(base) + RoundToInt(delta);
    return static_cast<int>(std::clamp<long long>(sum, INT_MIN, INT_MAX));
}

struct TextSize {
    int width = 0;
    int height = 0;
};

// One Draw call's view of the record, with the values every step shares.
class WindrosePainter {
public:
    WindrosePainter(WindroseData& d, Surface& surface, const Rect& rect) : d_(d), s_(surface), rect_(rect) {}

    void Run();

private:
    bool ShowLabel() const { return d_.display.showNames != 0 || d_.display.showNumbers != 0; }
    bool ShowValues() const { return d_.display.showValues != 0; }
    int AxisCount() const { return d_.axisCount; }
    // Axis 0 points straight up and the others follow clockwise, since DrawAxes adds the sine to x
    // and subtracts the cosine from y. With four axes, axis 1 points right.
    double Angle(int i) const { return i * 2.0 * std::numbers::pi / AxisCount(); }
    // Hand-edited profiles may carry any number; outside 0..100 the circle is pinned to the nearer end.
    int CriticalBorder() const { return std::clamp(d_.display.criticalBorder, 0, 100); }

    void FitRadius();
    void DrawAxes();
    void DrawGrid();
    void DrawCriticalCircle();
    void DrawLines();

    std::string ComposeAxisLabel(int i) const;
    double ScaleValue(int axis, int line) const;
    // Formats and measures the value texts of an axis, appended to valueTexts_ for the drawing to
    // take again; returns their total size.
    TextSize MeasureValueTexts(int axis);
    // Draws the value texts of an axis that MeasureValueTexts made.
    void DrawValueTexts(int axis, int left, int top);
    void Circle(int radius);

    struct ValueText {
        std::string text;
        Size size;
        // Points into the record, so it holds only while the Lines stay where they are; the lock
        // covers the painter's whole run.
        const LineData* line;
    };

    WindroseData& d_;
    Surface& s_;
    Rect rect_;
    int cx_ = 0;
    int cy_ = 0;
    int radius_ = 0;
    // Width of two blanks in the current font: padding beside labels, and ComposeLabel's yardstick
    // for how many characters fit. It stays 0 when no text is shown.
    int gap_ = 0;
    // Set by FitRadius and put back at the end of DrawAxes, so the font stays selected across both
    // steps.
    std::optional<FontDesc> previousFont_;
    std::vector<ValueText> valueTexts_;  // one per visible Line and axis, made while fitting the radius
    std::vector<std::size_t> valueStart_;  // where each axis's texts begin in valueTexts_
    std::vector<TextSize> valueSize_;      // and their total size
};

void WindrosePainter::Run() {
    const int halfW = RoundToInt(rect_.Width() * 0.5);
    const int halfH = RoundToInt(rect_.Height() * 0.5);
    radius_ = std::min(halfW, halfH);
    cx_ = rect_.left + halfW;
    cy_ = rect_.top + halfH;

    const bool anyText = ShowLabel() || ShowValues();
    if (anyText) {
        FitRadius();
    } else {
        // Labels composed by an earlier drawing must not linger in the record once texts are
        // switched off.
        for (int i = 0; i < AxisCount(); ++i) d_.axes[i].composedLabel.clear();
    }
    // Without texts around it the circle would touch the edge of the rectangle, so a margin of 4
    // is kept.
    if (!anyText || AxisCount() == 0) radius_ -= 4;
    // A rectangle of less than 8 units leaves nothing to draw a circle with.
    radius_ = std::max(radius_, 0);

    // Stored only after fitting, so that the record carries the radius actually drawn.
    d_.drawing.surface = &s_;
    d_.drawing.rect = rect_;
    d_.drawing.cx = cx_;
    d_.drawing.cy = cy_;
    d_.drawing.radius = radius_;

    // DrawAxes must come before DrawLines, which reads the points it fills in. The Lines come last
    // and so lie on top of the grid.
    DrawAxes();
    DrawGrid();
    DrawCriticalCircle();
    DrawLines();
}

std::string WindrosePainter::ComposeAxisLabel(int i) const {
    const AxisData& axis = d_.axes[i];
    return ComposeLabel(i, axis.name.value_or(std::string()), d_.display.showNames, d_.display.showNumbers,
                        d_.display.labelTrunc, rect_.Width(), gap_);
}

// Finds the largest radius at which the texts still fit. Sideways, an axis tip lies radius *
// |sine| from the centre and its text needs m more, so the radius may be at most (half width - m)
// / |sine|. With a half width of 200 and m = 50, an axis pointing right allows 150, while one at
// 30 degrees allows 300 and sets no limit. Upwards and downwards, the text heights are simply
// taken off.
void WindrosePainter::FitRadius() {
    // The font has to be selected before anything is measured, the gap included.
    if (d_.tools.font) previousFont_ = s_.SelectFont(*d_.tools.font);
    gap_ = s_.MeasureText("  ", TextFormat::Left).width;
    valueTexts_.clear();
    valueStart_.assign(static_cast<std::size_t>(AxisCount()), 0);
    valueSize_.assign(static_cast<std::size_t>(AxisCount()), {});

    int rmin = radius_;
    int m = 0;  // with labels off it keeps the widest value text met so far
    int labelHeight = 0;
    int valueHeight = 0;
    for (int i = 0; i < AxisCount(); ++i) {
        const double sine = std::sin(Angle(i));
        const int dx = RoundToInt(radius_ * sine);
        if (ShowLabel()) {
            d_.axes[i].composedLabel = ComposeAxisLabel(i);
            Size size = s_.MeasureText(d_.axes[i].composedLabel, TextFormat::Left);
            m = size.width + gap_;
            labelHeight = size.height;
        } else {
            d_.axes[i].composedLabel.clear();
        }
        if (ShowValues()) {
            const TextSize values = MeasureValueTexts(i);
            valueSize_[i] = values;
            m = std::max(m, values.width);
            valueHeight = values.height;
        }
        // Vertical axes are left out: the sine of pi comes out as a tiny nonzero number, and
        // dividing by it would give a meaningless limit.
        if (dx != 0) rmin = std::min(rmin, RoundToInt(((cx_ - rect_.left) - m) / std::fabs(sine)));
    }
    int r = radius_;
    if (ShowLabel()) r -= labelHeight;
    if (ShowValues()) r -= valueHeight;
    // Texts wider than half the rectangle make the limit negative; the radius then ends at 0.
    radius_ = std::max(std::min(rmin, r), 0);
}

// Besides drawing axes and texts, this computes every Line's points, hidden Lines included,
// because the sine and cosine are at hand here.
void WindrosePainter::DrawAxes() {
    std::optional<PenDesc> previousPen;
    if (d_.tools.axesPen) previousPen = s_.SelectPen(*d_.tools.axesPen);
    std::optional<Color> previousText;
    std::optional<Color> previousBack;
    // Each setter returns the former colour, which is put back at the end. ColorNone leaves the
    // surface's own colour in place.
    if (d_.tools.textColor != ColorNone) previousText = s_.SetTextColor(d_.tools.textColor);
    if (d_.tools.backColor != ColorNone) previousBack = s_.SetBackgroundColor(d_.tools.backColor);

    const int n = AxisCount();
    // The engine sizes the point arrays when it adds a Line; this keeps a short one from being overrun.
    for (int j = 0; j < d_.lineCount; ++j) {
        if (d_.lines[j].points.size() < static_cast<std::size_t>(n) + 1) d_.lines[j].points.resize(n + 1);
    }
    for (int i = 0; i < n; ++i) {
        const double sine = std::sin(Angle(i));
        const double cosine = std::cos(Angle(i));
        const int dx = RoundToInt(radius_ * sine);
        const int dy = RoundToInt(radius_ * cosine);
        const int tx = cx_ + dx;
        const int ty = cy_ - dy;
        s_.MoveTo({cx_, cy_});
        s_.LineTo({tx, ty});

        for (int j = 0; j < d_.lineCount; ++j) {
            const double dist = ScaleValue(i, j);
            // ScaleValue limits the distance only towards the rim, so a very negative value can
            // land far out on the opposite side; OffsetCoordinate keeps that within int.
            d_.lines[j].points[i] = {OffsetCoordinate(cx_, dist * sine), OffsetCoordinate(cy_, -dist * cosine)};
        }

        bool labelDrawn = false;
        Rect box;
        if (ShowLabel()) {
            const std::string& label = d_.axes[i].composedLabel;
            Size size = s_.MeasureText(label, TextFormat::Center);
            const int w = size.width + gap_;
            const int h = size.height;
            // Texts grow away from the centre: rightwards from a tip on the right, leftwards from
            // one on the left, and centred on a vertical axis.
            if (dx > 0) {
                box.left = tx;
                box.right = tx + w;
            } else if (dx < 0) {
                box.left = tx - w;
                box.right = tx;
            } else {
                box.left = tx - w / 2;
                box.right = tx + w / 2;
            }
            if (dy < 0) {
                box.top = ty;
                box.bottom = ty + h;
            } else if (dy > 0) {
                box.top = ty - h;
                box.bottom = ty;
            } else {
                // On a level axis the label makes room for the values below it. With ty = 100 and
                // h = 12 it spans 88 to 100 and the values start at 100; without values it spans
                // 94 to 106.
                box.bottom = ShowValues() ? ty : ty + h / 2;
                box.top = box.bottom - h;
            }
            s_.DrawText(label, box, TextFormat::Center);
            labelDrawn = true;
        }

        if (ShowValues()) {
            // FitRadius measured them, with the same font.
            const TextSize values = valueSize_[i];
            const int left = dx > 0 ? tx : dx < 0 ? tx - values.width : tx - values.width / 2;
            // Values go on the outer side of the label. Above the centre, with ty = 40 and both
            // texts 12 high, the label spans 28 to 40 and the values 16 to 28.
            int top;
            if (dy < 0) {
                top = labelDrawn ? box.bottom : ty;
            } else if (dy > 0) {
                top = (labelDrawn ? box.top : ty) - values.height;
            } else {
                top = labelDrawn ? box.bottom : ty - values.height / 2;
            }
            DrawValueTexts(i, left, top);
        }
    }

    // DrawLines always passes n + 1 points, so the extra one is filled here: it closes the
    // polygon, or for a single axis runs the Line back to the centre. With no axes the centre is
    // the only point.
    for (int j = 0; j < d_.lineCount; ++j) {
        std::vector<Point>& points = d_.lines[j].points;
        if (n >= 2) {
            points[n] = points[0];
        } else if (n == 1) {
            points[1] = {cx_, cy_};
        } else {
            points[0] = {cx_, cy_};
        }
    }

    if (previousFont_) s_.SelectFont(*previousFont_);
    if (previousPen) s_.SelectPen(*previousPen);
    if (previousText) s_.SetTextColor(*previousText);
    if (previousBack) s_.SetBackgroundColor(*previousBack);
}

void WindrosePainter::Circle(int radius) {
    s_.CircleOutline({cx_ - radius, cy_ - radius, cx_ + radius, cy_ + radius});
}

void WindrosePainter::DrawGrid() {
    const int step = d_.display.gridStep;
    // A negative step from a hand-edited profile would never pass 100: it means no grid.
    if (step <= 0) return;
    std::optional<PenDesc> previousPen;
    if (d_.tools.gridPen) previousPen = s_.SelectPen(*d_.tools.gridPen);
    // Steps are percentages of the radius. A step of 30 on a radius of 200 gives circles at 60,
    // 120 and 180; a step above 100 gives none.
    for (int k = 1; step * k <= 100; ++k) Circle(RoundToInt((radius_ * step * k) * 0.01));
    if (previousPen) s_.SelectPen(*previousPen);
}

void WindrosePainter::DrawCriticalCircle() {
    const int border = CriticalBorder();
    // Zero switches the circle off, and ScaleValue then uses one plain scale.
    if (border == 0) return;
    std::optional<PenDesc> previousPen;
    if (d_.tools.criticalPen) previousPen = s_.SelectPen(*d_.tools.criticalPen);
    // This is the distance at which ScaleValue puts a value equal to the critical one.
    Circle(RoundToInt(radius_ * border * 0.01));
    if (previousPen) s_.SelectPen(*previousPen);
}

void WindrosePainter::DrawLines() {
    for (int j = 0; j < d_.lineCount; ++j) {
        LineData& line = d_.lines[j];
        if (!line.visible) continue;
        std::optional<PenDesc> previousPen;
        if (line.pen) previousPen = s_.SelectPen(*line.pen);
        s_.Polyline(line.points.data(), AxisCount() + 1);
        if (previousPen) s_.SelectPen(*previousPen);
    }
}

// Maps a value to its distance from the centre, using two linear scales that meet at the critical
// circle. With R = 200, border 80, critical value 50 and maximum 100, the value 25 gives 80, 50
// gives 160, 75 gives 180 and 100 gives 200.
double WindrosePainter::ScaleValue(int axis, int line) const {
    const double v = d_.lines[line].cells[axis].value;
    const double R = radius_;
    const int c = CriticalBorder();
    double max = d_.axes[axis].maxValue;
    double crit = d_.axes[axis].criticalValue;
    double dist;
    if (c == 0) {
        // A maximum or critical value of 0 would divide by zero, so 1 takes its place.
        if (max == 0.0) max = 1.0;
        dist = R * v / max;
    } else if (v <= crit) {
        if (crit == 0.0) crit = 1.0;
        dist = R * c * v * 0.01 / crit;
    } else {
        // When the maximum does not exceed the critical value there is no range to spread over, so
        // being one unit above critical already reaches the rim.
        const double span = max > crit ? max - crit : 1.0;
        dist = R * ((v - crit) * (100 - c) * 0.01 / span + c * 0.01);
    }
    return std::min(dist, R);
}

TextSize WindrosePainter::MeasureValueTexts(int axis) {
    TextSize total;
    // Noted before any text is added, so an axis without visible Lines gets an empty range. Axes
    // must be measured in ascending order, because each range ends where the next one starts.
    valueStart_[axis] = valueTexts_.size();
    for (int j = 0; j < d_.lineCount; ++j) {
        const LineData& line = d_.lines[j];
        if (!line.visible) continue;
        const CellData& cell = line.cells[axis];
        ValueText& value = valueTexts_.emplace_back();
        value.text = FormatValueText(j, cell.value, cell.state == CellState::Failed);
        value.size = s_.MeasureText(value.text, TextFormat::Left);
        value.line = &line;
        // The texts stand side by side, so widths add up while the height stays that of one text.
        total.width += value.size.width;
        total.height = value.size.height;
    }
    return total;
}

void WindrosePainter::DrawValueTexts(int axis, int left, int top) {
    const std::size_t end = axis + 1 < AxisCount() ? valueStart_[axis + 1] : valueTexts_.size();
    for (std::size_t k = valueStart_[axis]; k < end; ++k) {
        const ValueText& value = valueTexts_[k];
        const LineData& line = *value.line;
        const std::string& text = value.text;
        const Size size = value.size;

        // A Line's own colour wins over the general one. The old colours are restored after each
        // text, so one Line's colours do not carry over to the next.
        const Color textColor = line.textColor != ColorNone ? line.textColor : d_.tools.textColor;
        const Color backColor = line.backColor != ColorNone ? line.backColor : d_.tools.backColor;
        std::optional<Color> previousText;
        std::optional<Color> previousBack;
        if (textColor != ColorNone) previousText = s_.SetTextColor(textColor);
        if (backColor != ColorNone) previousBack = s_.SetBackgroundColor(backColor);
        s_.DrawText(text, {left, top, left + size.width, top + size.height}, TextFormat::Left);
        if (previousText) s_.SetTextColor(*previousText);
        if (previousBack) s_.SetBackgroundColor(*previousBack);
        left += size.width;
    }
}

}  // namespace

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int RoundToInt(double x) {
    // A NaN value thus ends up with an offset of 0, which is the centre of the diagram.
    if (std::isnan(x)) return 0;
    // Converting a double outside int's range is undefined, so the ends are handled before the
    // cast.
    if (x >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (x <= static_cast<double>(INT_MIN)) return INT_MIN;
    const double sign = x < 0 ? -1.0 : 1.0;
    const double magnitude = std::fabs(x);
    const double whole = std::trunc(magnitude);
    // Comparing the fraction avoids the error of adding 0.5 first, which would lift the largest
    // double below 0.5 up to 1.
    return static_cast<int>(sign * (magnitude - whole >= 0.5 ? whole + 1 : whole));
}

std::string ComposeLabel(int index, const std::string& name, int showNames, int showNumbers, int labelTrunc,
                         int rectWidth, int gap) {
    const std::string prefix = showNumbers != 0 ? platform::FormatInt(index + 1) + ": " : std::string();
    if (showNames == 0) return prefix;

    const int prefixLength = CharCount(prefix);
    const int length = CharCount(name) + prefixLength;
    // The budget is in characters and grants a label about a quarter of the width. A width of 400
    // with a gap of 8 gives 50 / 4 = 12. A gap of 0 would divide by zero.
    const int budget = gap <= 0 ? 0 : std::min((rectWidth / gap) / 4, 48);
    std::string label;
    // The dots take three characters themselves, so a label at most that much over budget is left
    // whole.
    if (labelTrunc == TruncNone || length <= budget + 3) {
        label = prefix + name;
    } else if (labelTrunc == TruncEnd) {
        label = prefix + FirstChars(name, budget) + "...";
    } else {
        // TruncFront, and also any other mode a hand-edited profile may carry.
        label = prefix + "..." + LastChars(name, budget - prefixLength);
    }
    // Only an untruncated label can exceed the limit; it keeps its beginning.
    return FirstChars(label, kMaxComposedLabel);
}

std::string FormatValueText(int lineIndex, double value, bool failed) {
    std::string body;
    if (failed) {
        body = "N/A";
    } else if (value >= INT32_MIN && value <= INT32_MAX && value == std::trunc(value)) {
        body = platform::FormatInt(static_cast<std::int32_t>(value));
    } else {
        body = platform::FormatFixed(value, 2);
    }
    // Only the first Line's text has a leading blank, so neighbouring texts are one blank apart.
    return lineIndex == 0 ? " " + body + " " : body + " ";
}

void DrawMessage(MessageWindow* window, Surface* surface, const Rect* rect, Color textColor,
                 Color backgroundColor, const std::string& text) {
    // Owns a surface opened here until the function returns; a surface passed in stays the
    // caller's.
    std::unique_ptr<Surface> opened;
    if (surface == nullptr && window != nullptr) {
        opened = window->OpenSurface();
        surface = opened.get();
    }
    if (surface == nullptr) return;

    Rect area;
    // A given rectangle takes precedence over the window's client area.
    if (window != nullptr) area = window->ClientRect();
    if (rect != nullptr) area = *rect;

    // Wrapping at 90% of the width keeps long messages off the side edges.
    const int wrapWidth = static_cast<int>(area.Width() * 0.9);
    surface->SetBackgroundColor(backgroundColor);
    surface->SetTextColor(textColor);
    Size size = surface->MeasureText(text, TextFormat::WordBreakCenter, wrapWidth);
    Rect box;
    // Half of the leftover space goes on each side: a text 20 high in an area of 100 starts 40
    // below its top.
    box.top = area.top + (area.Height() - size.height) / 2;
    box.left = area.left + (area.Width() - size.width) / 2;
    box.right = box.left + size.width;
    box.bottom = box.top + size.height;
    surface->DrawText(text, box, TextFormat::WordBreakCenter);
}

bool DrawWindrose(Windrose& windrose, Surface& surface, const Rect& rect) {
    WindroseData& d = WindroseRecord(windrose);
    // Held for the whole run, because the painter also writes labels, points and geometry into the
    // record.
    std::lock_guard lock(d.lock);
    WindrosePainter(d, surface, rect).Run();
    return true;
}

}  // namespace vantrel
