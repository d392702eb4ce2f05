// The cached painting against the direct one, pixel for pixel: a host keeps a PaintCache and paints
// frame after frame while the diagram changes under it; every frame must come out exactly as a fresh
// direct paint of the same state would.
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QtTest>
#include <functional>
#include <string>

#include "diagram/draw.h"
#include "diagram/qt/paint_cache.h"
#include "diagram/qt/qpainter_surface.h"
#include "engine/monitor.h"
#include "tests/support/environment.h"
#include "tests/support/monitor_axes.h"

using namespace vantrel;

namespace {

// Changes the diagram, or the window size and the area painted in it.
using Change = std::function<void(Monitor&, QSize&, QRect&)>;

// New values in every cell, some whole, some with decimals, one failed now and then.
void SetValues(Monitor& m, int frame) {
    for (int i = 0; i < m.GetAxisCount(); ++i) {
        const double step = frame * 7.31;
        m.SetCellValue(i, 40.0 + std::fmod(i * 37 + step, 60.0), kLineMax);
        m.SetCellValue(i, 20.0 + std::fmod(i * 13 + step * 0.7, 50.0), kLineAverage);
        m.SetCellValue(i, (i + frame) % 3 == 0 ? (i * 7 + frame) % 100 : std::fmod(i * 29 + step * 1.3, 90.0), kLineCurrent);
    }
    if (m.GetAxisCount() > 2) m.SetCellState(2, frame % 2 == 0 ? CellState::Failed : CellState::Normal, kLineCurrent);
}

QColor Backdrop(const Monitor& m) { return ToQColor(m.GetMonitorSettings().BackColor); }

// How a host's painter is set up: the image's pixel format, and a clip (none when empty).
struct Painting {
    QImage::Format format = QImage::Format_RGB32;
    QRegion clip;
};

void SetUp(QPainter& painter, const Painting& how) {
    if (!how.clip.isEmpty()) painter.setClipRegion(how.clip);
}

// The direct path: the area erased to the background colour, then painted with a fresh surface.
QImage PaintDirect(Monitor& m, QSize size, const QRect& area, const QColor& outside, const Painting& how = {}) {
    QImage image(size, how.format);
    image.fill(outside);
    QPainter painter(&image);
    SetUp(painter, how);
    painter.fillRect(area, Backdrop(m));
    QPainterSurface surface(painter);
    PaintMonitor(m, surface, {area.left(), area.top(), area.right() + 1, area.bottom() + 1});
    return image;
}

// The cached path erases the area itself.
void PaintCached(Monitor& m, PaintCache& cache, QImage& image, const QRect& area, const QColor& outside,
                 const Painting& how = {}) {
    image.fill(outside);
    QPainter painter(&image);
    SetUp(painter, how);
    QPainterSurface surface(painter, cache, area, Backdrop(m));
    PaintMonitor(m, surface, {area.left(), area.top(), area.right() + 1, area.bottom() + 1});
}

QString FirstDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return QStringLiteral("sizes differ");
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                return QStringLiteral("first difference at %1,%2: %3 direct, %4 cached")
                    .arg(x)
                    .arg(y)
                    .arg(a.pixel(x, y), 8, 16)
                    .arg(b.pixel(x, y), 8, 16);
            }
        }
    }
    return {};
}

}  // namespace

Q_DECLARE_METATYPE(Painting)

class PaintCacheTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void framesMatchTheDirectPaint_data();
    void framesMatchTheDirectPaint();
    void framesMatchUnderTheHostsPainter_data();
    void framesMatchUnderTheHostsPainter();
    void unchangedDrawingIsTakenFromTheImage();
    void slantedGlyphReachingOutOfItsBoxIsDrawnWhole();
    void slantedLabelReachingOutOfItsCellsIsDrawnWhole();
    void glyphHeldToItsBoxIsNotTakenForAWholeOne();
    void manyFontChangesStayExact();

private:
    QTemporaryDir dir_;
};

void PaintCacheTest::initTestCase() {
    QVERIFY(dir_.isValid());
    test_support::PointSettingsInto(dir_.path().toStdString());
}

void PaintCacheTest::framesMatchTheDirectPaint_data() {
    QTest::addColumn<int>("axes");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<Change>("change");

    const Change none = [](Monitor&, QSize&, QRect&) {};
    QTest::newRow("values only, 32 axes") << 32 << QSize(600, 600) << QRect(0, 0, 600, 600) << none;
    QTest::newRow("values only, 7 axes, wide") << 7 << QSize(500, 300) << QRect(0, 0, 500, 300) << none;
    QTest::newRow("square inside a larger window") << 12 << QSize(520, 400) << QRect(90, 20, 360, 360) << none;
    QTest::newRow("square moves") << 12 << QSize(520, 400) << QRect(90, 20, 360, 360) << Change([](Monitor&, QSize&, QRect&) {});
    // A tiny negative multiplier from a hand-edited profile makes every value of the axis hugely
    // negative: a corner of each line lies at the end of the coordinate range.
    QTest::newRow("a value far out of range") << 12 << QSize(400, 400) << QRect(0, 0, 400, 400)
                                              << Change([](Monitor& m, QSize&, QRect&) { m.SetMultiplier(5, -1e-12); });
    QTest::newRow("font changes") << 32 << QSize(600, 600) << QRect(0, 0, 600, 600) << Change([](Monitor& m, QSize&, QRect&) {
        FontDesc font;
        font.height = 17;
        font.weight = 700;
        font.faceName = "MS Sans Serif";
        m.SetFont(&font);
    });
    // Slanting the font keeps its advances: the texts stay where they were.
    QTest::newRow("font turns italic, same widths") << 32 << QSize(600, 600) << QRect(0, 0, 600, 600)
                                                   << Change([](Monitor& m, QSize&, QRect&) {
                                                          FontDesc font;
                                                          m.GetFont(&font);
                                                          font.italic = 1;
                                                          m.SetFont(&font);
                                                      });
    QTest::newRow("underlined italic font") << 16 << QSize(500, 500) << QRect(0, 0, 500, 500) << Change([](Monitor& m, QSize&, QRect&) {
        FontDesc font;
        font.height = -13;
        font.italic = 1;
        font.underline = 1;
        m.SetFont(&font);
    });
    QTest::newRow("size changes") << 32 << QSize(600, 600) << QRect(0, 0, 600, 600) << Change([](Monitor&, QSize& size, QRect& area) {
        size = QSize(430, 470);
        area = QRect(QPoint(0, 0), size);
    });
    QTest::newRow("colours change") << 24 << QSize(500, 500) << QRect(0, 0, 500, 500) << Change([](Monitor& m, QSize&, QRect&) {
        MonitorSettings s = m.GetMonitorSettings();
        s.BackColor = 0xf0f0f0;
        s.TextColor = 0x202080;
        s.LineColor = 0x408040;
        s.CritColor = 0xff0000;
        s.BoldCur = 1;
        s.BoldCrit = 1;
        m.SetMonitorSettings(s);
        m.ApplyAppearance();
    });
    QTest::newRow("labels change") << 20 << QSize(500, 500) << QRect(0, 0, 500, 500) << Change([](Monitor& m, QSize&, QRect&) {
        m.SetAxisName(3, "Disk Queue Length on the system volume");
        m.SetAxisName(4, "Réseau: octets reçus/s");
        m.SetAxisName(5, "Память");
        m.SetShowNumbers(1);
    });
    QTest::newRow("grid and critical circle change") << 20 << QSize(500, 500) << QRect(0, 0, 500, 500)
                                                     << Change([](Monitor& m, QSize&, QRect&) {
                                                            m.SetGridStep(25);
                                                            m.SetCriticalBorder(60);
                                                        });
    QTest::newRow("values hidden, then a status text") << 20 << QSize(400, 400) << QRect(0, 0, 400, 400)
                                                       << Change([](Monitor& m, QSize&, QRect&) {
                                                              m.SetShowValues(0);
                                                              m.SetStatusText("Opening the counters...");
                                                          });
}

void PaintCacheTest::framesMatchTheDirectPaint() {
    QFETCH(int, axes);
    QFETCH(QSize, size);
    QFETCH(QRect, area);
    QFETCH(Change, change);

    Monitor monitor(false);
    test_support::BuildProcessorDiagram(monitor, axes);
    PaintCache cache;
    const QColor outside(Qt::black);
    QImage cached(size, QImage::Format_RGB32);
    // Three frames before the change fill the cache, the change comes, three frames after it show
    // whether the cache noticed; the unchanged repaint between them is an expose.
    for (int frame = 0; frame < 8; ++frame) {
        if (frame == 4) {
            change(monitor, size, area);
            if (size != cached.size()) cached = QImage(size, QImage::Format_RGB32);
        }
        if (frame != 3) SetValues(monitor, frame);
        const QImage direct = PaintDirect(monitor, size, area, outside);
        PaintCached(monitor, cache, cached, area, outside);
        QVERIFY2(direct == cached, qPrintable(QStringLiteral("frame %1: ").arg(frame) + FirstDifference(direct, cached)));
    }
}

void PaintCacheTest::framesMatchUnderTheHostsPainter_data() {
    QTest::addColumn<Painting>("painting");
    // Through the value texts of the right half, as a widget repainting part of itself is clipped.
    const QRegion throughValues(300, 0, 283, 600);
    QTest::newRow("clipped through the values") << Painting{QImage::Format_RGB32, throughValues};
    QTest::newRow("clipped to two rectangles") << Painting{QImage::Format_RGB32, throughValues + QRegion(7, 41, 130, 77)};
    QTest::newRow("premultiplied image") << Painting{QImage::Format_ARGB32_Premultiplied, {}};
    QTest::newRow("image with alpha") << Painting{QImage::Format_ARGB32, {}};
}

// The host's painter decides which pixels may change and how they are stored.
void PaintCacheTest::framesMatchUnderTheHostsPainter() {
    QFETCH(Painting, painting);
    Monitor monitor(false);
    test_support::BuildProcessorDiagram(monitor, 32);
    PaintCache cache;
    const QRect area(0, 0, 600, 600);
    QImage cached(area.size(), painting.format);
    for (int frame = 0; frame < 6; ++frame) {
        SetValues(monitor, frame);
        const QImage direct = PaintDirect(monitor, area.size(), area, Qt::black, painting);
        PaintCached(monitor, cache, cached, area, Qt::black, painting);
        QVERIFY2(direct == cached, qPrintable(QStringLiteral("frame %1: ").arg(frame) + FirstDifference(direct, cached)));
    }
}

void PaintCacheTest::unchangedDrawingIsTakenFromTheImage() {
    Monitor monitor(false);
    test_support::BuildProcessorDiagram(monitor, 32);
    PaintCache cache;
    QImage image(600, 600, QImage::Format_RGB32);
    const QRect area(0, 0, 600, 600);
    for (int frame = 0; frame < 4; ++frame) {
        SetValues(monitor, frame);
        PaintCached(monitor, cache, image, area, Qt::black);
    }
    const PaintCache::Report report = cache.LastFrame();
    // The 32 axes and most labels and circles stay; the 96 values and the 3 lines change.
    QVERIFY2(report.kept >= 40, qPrintable(QString::number(report.kept)));
    // The values are put together from the pixels their glyphs left in earlier frames.
    QVERIFY2(report.textsFromGlyphPixels >= 80, qPrintable(QString::number(report.textsFromGlyphPixels)));
    QVERIFY(!report.imageRedrawn);
}

namespace {

FontDesc SlantedFont() {
    FontDesc font;
    font.height = -24;
    font.italic = 1;
    font.faceName = "MS Sans Serif";
    return font;
}

// Frames of texts in SlantedFont, green on black on white, painted directly and through one cache;
// every frame must match.
void CompareTextFrames(const std::function<void(QPainterSurface&, int frame)>& paint) {
    PaintCache cache;
    const QRect area(0, 0, 200, 120);
    QImage cached(area.size(), QImage::Format_RGB32);
    for (int frame = 0; frame < 3; ++frame) {
        QImage direct(area.size(), QImage::Format_RGB32);
        direct.fill(Qt::white);
        {
            QPainter painter(&direct);
            QPainterSurface surface(painter);
            surface.SelectFont(SlantedFont());
            surface.SetTextColor(0x00ff00);
            surface.SetBackgroundColor(0x000000);
            paint(surface, frame);
        }
        cached.fill(Qt::white);
        {
            QPainter painter(&cached);
            QPainterSurface surface(painter, cache, area, Qt::white);
            surface.SelectFont(SlantedFont());
            surface.SetTextColor(0x00ff00);
            surface.SetBackgroundColor(0x000000);
            paint(surface, frame);
        }
        QVERIFY2(direct == cached, qPrintable(QStringLiteral("frame %1: ").arg(frame) + FirstDifference(direct, cached)));
    }
}

}  // namespace

// drawText holds a line to its box only when the line does not fit in it: a slanted glyph at the
// box's left edge reaches out of it and is drawn whole.
void PaintCacheTest::slantedGlyphReachingOutOfItsBoxIsDrawnWhole() {
    CompareTextFrames([](QPainterSurface& surface, int frame) {
        // The text moves down a pixel each frame, so that it is drawn again each time.
        surface.DrawText("/    /", {20, 20 + frame, 160, 60 + frame}, TextFormat::Left);
    });
}

// A label's cells are kept as they were drawn only when nothing was drawn outside them: a slanted
// letter at its end reaches out of them, frame after frame.
void PaintCacheTest::slantedLabelReachingOutOfItsCellsIsDrawnWhole() {
    CompareTextFrames([](QPainterSurface& surface, int frame) {
        surface.DrawText("Wolf", {20, 20 + frame, 160, 60 + frame}, TextFormat::Left);
        surface.DrawText("fff", {20, 70 + frame, 160, 110 + frame}, TextFormat::Center);
    });
}

// The same glyph at the same place within its pixel: cut by a box its line does not fit in, and
// whole in a wider box. The pixels kept from the one are not those of the other.
void PaintCacheTest::glyphHeldToItsBoxIsNotTakenForAWholeOne() {
    CompareTextFrames([](QPainterSurface& surface, int frame) {
        const int width = surface.MeasureText("/", TextFormat::Left).width;
        surface.DrawText("/", {20, 10 + frame, 20 + width, 40 + frame}, TextFormat::Left);
        surface.DrawText("/", {20, 60 + frame, 30 + width, 90 + frame}, TextFormat::Left);
    });
}

// The cache lets go of its fonts after many changes; the frames on both sides of that still match.
void PaintCacheTest::manyFontChangesStayExact() {
    Monitor monitor(false);
    test_support::BuildProcessorDiagram(monitor, 8);
    PaintCache cache;
    const QRect area(0, 0, 300, 300);
    QImage cached(area.size(), QImage::Format_RGB32);
    for (int frame = 0; frame < 40; ++frame) {
        FontDesc font;
        font.height = 9 + frame % 20;
        font.faceName = "MS Sans Serif";
        monitor.SetFont(&font);
        SetValues(monitor, frame);
        for (int paint = 0; paint < 2; ++paint) {
            const QImage direct = PaintDirect(monitor, area.size(), area, Qt::black);
            PaintCached(monitor, cache, cached, area, Qt::black);
            QVERIFY2(direct == cached, qPrintable(QStringLiteral("frame %1: ").arg(frame) + FirstDifference(direct, cached)));
        }
    }
}

QTEST_MAIN(PaintCacheTest)
#include "paint_cache_test.moc"
