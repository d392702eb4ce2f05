// PaintMonitor of 32 axes and 3 lines with labels and values into a 600 x 600 image, beside a
// baseline that paints the same primitives (lines, circles, polylines, opaque texts) with QPainter
// directly, from geometry captured beforehand. BM_MonitorPaint paints one sample per iteration the
// way the gadget does: every cell value differs from the frame before, the area is erased to the
// background colour (by the surface, from its paint cache that lives from one paint to the next).
// Both go through the same kFrames frames in turn, since what a frame costs depends on where its
// lines run.
// BM_MonitorPaintDirect is the same without the cache, the area erased first as hosts did;
// BM_MonitorRepaintUnchanged repaints one frame again, as an expose does.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "diagram/draw.h"
#include "diagram/qt/paint_cache.h"
#include "diagram/qt/qpainter_surface.h"
#include "engine/monitor.h"
#include "tests/support/monitor_axes.h"

namespace vantrel {
namespace {

constexpr int kSize = 600;
constexpr int kAxes = 32;
constexpr int kFrames = 256;

void BuildMonitor(Monitor& m) {
    test_support::BuildProcessorDiagram(m, kAxes);
    for (int i = 0; i < kAxes; ++i) {
        m.SetCellValue(i, 40.0 + (i * 37) % 60 + 0.25, kLineMax);
        m.SetCellValue(i, 20.0 + (i * 13) % 50 + 0.5, kLineAverage);
        m.SetCellValue(i, (i * 29) % 90, kLineCurrent);
    }
}

// Values that differ in every cell from those of frame - 1, in the ranges BuildMonitor's have.
void SetFrameValues(Monitor& m, int frame) {
    for (int i = 0; i < kAxes; ++i) {
        const double step = frame * 7.31;
        m.SetCellValue(i, 40.0 + std::fmod(i * 37 + step, 60.0), kLineMax);
        m.SetCellValue(i, 20.0 + std::fmod(i * 13 + step * 0.7, 50.0), kLineAverage);
        m.SetCellValue(i, std::fmod(i * 29 + step * 1.3, 90.0), kLineCurrent);
    }
}

// What one Paint drew, kept so the baseline can replay it with QPainter alone.
struct Capture : Surface {
    struct Text {
        QString text;
        QRect box;
        QRect cells;
        int flags;
        QColor color;
        QColor back;
    };
    struct Stroke {
        QPen pen;
        std::vector<QPointF> points;  // two for a line, more for a polyline
    };
    struct Circle {
        QPen pen;
        QPointF centre;
        double radius;
    };
    std::vector<Text> texts;
    std::vector<Stroke> strokes;
    std::vector<Circle> circles;
    QFont font;
    QFontMetrics metrics{QFont()};
    QPen pen;
    PenDesc penDesc;
    FontDesc fontDesc;
    Color text = 0, back = 0xffffff;
    QPointF at;

    PenDesc SelectPen(const PenDesc& p) override {
        PenDesc old = penDesc;
        penDesc = p;
        pen = QPen(ToQColor(p.color), p.width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        return old;
    }
    FontDesc SelectFont(const FontDesc& f) override {
        FontDesc old = fontDesc;
        fontDesc = f;
        if (!(f == FontDesc())) {
            font = ToQFont(f);
            metrics = QFontMetrics(font);
        }
        return old;
    }
    Color SetTextColor(Color c) override { return std::exchange(text, c); }
    Color SetBackgroundColor(Color c) override { return std::exchange(back, c); }
    Size MeasureText(const std::string& s, TextFormat, int) override {
        return {metrics.horizontalAdvance(QString::fromStdString(s)), metrics.height()};
    }
    void DrawText(const std::string& s, const Rect& r, TextFormat format) override {
        const QString q = QString::fromStdString(s);
        const QRect box(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
        const int w = metrics.horizontalAdvance(q);
        const int left = format == TextFormat::Center ? box.left() + (box.width() - w) / 2 : box.left();
        const int flags = (format == TextFormat::Center ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop | Qt::TextSingleLine;
        texts.push_back({q, box, QRect(left, box.top(), w, metrics.height()).intersected(box), flags, ToQColor(text),
                         ToQColor(back)});
    }
    void MoveTo(Point p) override { at = QPointF(p.x + 0.5, p.y + 0.5); }
    void LineTo(Point p) override {
        const QPointF to(p.x + 0.5, p.y + 0.5);
        strokes.push_back({pen, {at, to}});
        at = to;
    }
    void Polyline(const Point* p, int n) override {
        Stroke s{pen, {}};
        for (int i = 0; i < n; ++i) s.points.emplace_back(p[i].x + 0.5, p[i].y + 0.5);
        strokes.push_back(std::move(s));
    }
    void CircleOutline(const Rect& r) override {
        circles.push_back({pen, QPointF((r.left + r.right) * 0.5 + 0.5, (r.top + r.bottom) * 0.5 + 0.5),
                           (r.right - r.left) * 0.5});
    }
};

void BM_MonitorPaint(benchmark::State& state) {
    Monitor monitor(false);
    BuildMonitor(monitor);
    QImage image(kSize, kSize, QImage::Format_RGB32);
    PaintCache cache;
    int frame = 0;
    int kept = 0;
    int redrawn = 0;
    int fromGlyphPixels = 0;
    for (auto _ : state) {
        SetFrameValues(monitor, 1 + frame++ % kFrames);
        QPainter painter(&image);
        {
            QPainterSurface surface(painter, cache, image.rect(), Qt::black);
            PaintMonitor(monitor, surface, {0, 0, kSize, kSize});
        }
        kept += cache.LastFrame().kept;
        redrawn += cache.LastFrame().imageRedrawn ? 1 : 0;
        fromGlyphPixels += cache.LastFrame().textsFromGlyphPixels;
    }
    state.counters["kept"] = benchmark::Counter(kept, benchmark::Counter::kAvgIterations);
    state.counters["redrawn"] = benchmark::Counter(redrawn, benchmark::Counter::kAvgIterations);
    state.counters["glyphPixelTexts"] = benchmark::Counter(fromGlyphPixels, benchmark::Counter::kAvgIterations);
    benchmark::DoNotOptimize(image.constBits());
}
BENCHMARK(BM_MonitorPaint)->Unit(benchmark::kMicrosecond);

void BM_MonitorPaintDirect(benchmark::State& state) {
    Monitor monitor(false);
    BuildMonitor(monitor);
    QImage image(kSize, kSize, QImage::Format_RGB32);
    int frame = 0;
    for (auto _ : state) {
        SetFrameValues(monitor, 1 + frame++ % kFrames);
        QPainter painter(&image);
        painter.fillRect(image.rect(), Qt::black);
        QPainterSurface surface(painter);
        PaintMonitor(monitor, surface, {0, 0, kSize, kSize});
    }
    benchmark::DoNotOptimize(image.constBits());
}
BENCHMARK(BM_MonitorPaintDirect)->Unit(benchmark::kMicrosecond);

void BM_MonitorRepaintUnchanged(benchmark::State& state) {
    Monitor monitor(false);
    BuildMonitor(monitor);
    QImage image(kSize, kSize, QImage::Format_RGB32);
    PaintCache cache;
    for (auto _ : state) {
        QPainter painter(&image);
        QPainterSurface surface(painter, cache, image.rect(), Qt::black);
        PaintMonitor(monitor, surface, {0, 0, kSize, kSize});
    }
    benchmark::DoNotOptimize(image.constBits());
}
BENCHMARK(BM_MonitorRepaintUnchanged)->Unit(benchmark::kMicrosecond);

// The frames BM_MonitorPaint goes through, as the primitives PaintMonitor drew for each.
std::vector<Capture> CaptureFrames() {
    Monitor monitor(false);
    BuildMonitor(monitor);
    std::vector<Capture> captures(kFrames);
    for (int frame = 0; frame < kFrames; ++frame) {
        SetFrameValues(monitor, 1 + frame);
        PaintMonitor(monitor, captures[frame], {0, 0, kSize, kSize});
    }
    return captures;
}

void PaintBaseline(QImage& image, const Capture& capture) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setFont(capture.font);
    for (const auto& s : capture.strokes) {
        painter.setPen(s.pen);
        if (s.points.size() == 2) {
            painter.drawLine(s.points[0], s.points[1]);
        } else {
            painter.drawPolyline(s.points.data(), static_cast<int>(s.points.size()));
        }
    }
    for (const auto& c : capture.circles) {
        painter.setPen(c.pen);
        painter.drawEllipse(c.centre, c.radius, c.radius);
    }
    for (const auto& t : capture.texts) {
        painter.fillRect(t.cells, t.back);
        painter.setPen(t.color);
        painter.drawText(t.box, t.flags, t.text);
    }
}

void BM_QPainterBaseline(benchmark::State& state) {
    const std::vector<Capture> captures = CaptureFrames();
    state.counters["texts"] = static_cast<double>(captures[0].texts.size());
    state.counters["strokes"] = static_cast<double>(captures[0].strokes.size());
    state.counters["circles"] = static_cast<double>(captures[0].circles.size());
    QImage image(kSize, kSize, QImage::Format_RGB32);
    image.fill(Qt::black);
    int frame = 0;
    for (auto _ : state) PaintBaseline(image, captures[frame++ % kFrames]);
    benchmark::DoNotOptimize(image.constBits());
}
BENCHMARK(BM_QPainterBaseline)->Unit(benchmark::kMicrosecond);

double ThreadCpuMicroseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

// BM_MonitorPaint and BM_QPainterBaseline frame by frame in turn, each frame timed in this thread's
// CPU time: a machine that slows down or speeds up weighs on both alike, so their ratio holds still
// where the two benchmarks run apart would not.
void BM_PaintAgainstBaseline(benchmark::State& state) {
    const std::vector<Capture> captures = CaptureFrames();
    Monitor monitor(false);
    BuildMonitor(monitor);
    PaintCache cache;
    QImage ours(kSize, kSize, QImage::Format_RGB32);
    QImage base(kSize, kSize, QImage::Format_RGB32);
    base.fill(Qt::black);
    double oursTime = 0;
    double baseTime = 0;
    int frame = 0;
    for (auto _ : state) {
        const int k = frame++ % kFrames;
        SetFrameValues(monitor, 1 + k);
        for (int turn = 0; turn < 2; ++turn) {
            const double start = ThreadCpuMicroseconds();
            // The order changes from frame to frame, so that neither always finds the caches warm.
            if ((turn == 0) == (frame % 2 == 0)) {
                {
                    QPainter painter(&ours);
                    QPainterSurface surface(painter, cache, ours.rect(), Qt::black);
                    PaintMonitor(monitor, surface, {0, 0, kSize, kSize});
                }
                oursTime += ThreadCpuMicroseconds() - start;
            } else {
                PaintBaseline(base, captures[k]);
                baseTime += ThreadCpuMicroseconds() - start;
            }
        }
    }
    state.counters["ours_us"] = benchmark::Counter(oursTime, benchmark::Counter::kAvgIterations);
    state.counters["baseline_us"] = benchmark::Counter(baseTime, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = baseTime > 0 ? oursTime / baseTime : 0;
    benchmark::DoNotOptimize(ours.constBits());
}
BENCHMARK(BM_PaintAgainstBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vantrel

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
