// The diagram as it reaches the screen: the default diagram painted through QPainterSurface into a
// QImage, and the pixels that matter checked.
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QProcess>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "diagram/draw.h"
#include "diagram/qt/qpainter_surface.h"
#include "engine/monitor.h"
#include "model/windrose_data.h"
#include "profile/profile_file.h"
#include "tests/support/environment.h"
#include "tools/profile_renderer.h"

using namespace vantrel;

namespace {

// The colour tests accept a range instead of one exact value, so a pixel slightly blended with its
// neighbour still counts. The ranges cannot overlap: red needs green below 70, yellow needs it
// above 200, and green needs red below 70.
bool IsRed(QRgb p) { return qRed(p) > 200 && qGreen(p) < 70 && qBlue(p) < 70; }
bool IsYellow(QRgb p) { return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) < 70; }
bool IsGreen(QRgb p) { return qRed(p) < 70 && qGreen(p) > 150 && qBlue(p) < 70; }

// The pixel nearest to p within one pixel that satisfies the test, if any.
bool AnyNear(const QImage& image, QPoint p, bool (*test)(QRgb)) {
    // Scans the 3x3 block around p row by row and stops at the first match. The caller learns only
    // that a match exists, not where it is.
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const QPoint q = p + QPoint(dx, dy);
            // The bounds check has to come first, because QImage::pixel has no meaningful result
            // outside the image and p may lie on the edge.
            if (image.valid(q) && test(image.pixel(q))) return true;
        }
    }
    return false;
}

}  // namespace

// QtTest runs initTestCase once, then the private slots in declaration order. A slot ending in
// _data is not a test of its own: it fills the table of rows with which the slot of the same name
// is run, once per row.
class QPainterSurfaceTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void defaultDiagramPixels();
    void textsAreDrawnOnOpaqueBoxes();
    void statusTextIsCentred();
    void longStatusTextWrapsWithinNinetyPercent();
    void painterStateIsRestored();
    void defaultFontIsSansSerifWithinItsCellHeight();
    void colourConversion_data();
    void colourConversion();
    void renderOptions_data();
    void renderOptions();
    void renderProfileWritesThePicture();
    void renderLogRowWritesThePicture();
    void renderProfileIgnoresScreenScaling_data();
    void renderProfileIgnoresScreenScaling();

private:
    // Shared by the tests that write files, so each uses its own file or folder names in it. The
    // folder is deleted along with the test object.
    QTemporaryDir dir_;
};

void QPainterSurfaceTest::initTestCase() {
    // A failure here stops the whole run, since QtTest executes no test function after a failed
    // initTestCase.
    QVERIFY(dir_.isValid());
    test_support::PointSettingsInto(dir_.path().toStdString());
}

void QPainterSurfaceTest::defaultDiagramPixels() {
    Monitor monitor(false);
    monitor.InitDiagram();
    const int axes = monitor.GetAxisCount();
    QVERIFY2(axes >= 3, "the default counter set gives at least three axes");
    // The current and the average line on top of each other: the critical value on axis 0 and 0
    // everywhere else, so both run from the critical circle on axis 0 to the centre and back.
    double critical = 0;
    monitor.GetCriticalValue(0, &critical);
    double maxValue = 0;
    monitor.GetMaxValue(0, &maxValue);
    double multiplier = 1;
    monitor.GetMultiplier(0, &multiplier);
    bool inverse = false;
    monitor.GetInverse(0, &inverse);
    for (int line : {kLineAverage, kLineCurrent}) {
        monitor.SetCellValue(0, (inverse ? maxValue - critical : critical) * multiplier, line);
        for (int i = 1; i < axes; ++i) {
            monitor.GetMaxValue(i, &maxValue);
            monitor.GetMultiplier(i, &multiplier);
            monitor.GetInverse(i, &inverse);
            // An inverse axis has its maximum at the centre, so the value for the centre is the
            // maximum there and 0 elsewhere, scaled by the axis multiplier. With maximum 100 and
            // multiplier 2 that is 200 on an inverse axis and 0 on a normal one.
            monitor.SetCellValue(i, (inverse ? maxValue : 0.0) * multiplier, line);
        }
    }

    const QImage image = RenderDiagram(monitor, 500, 400);
    // Read after the rendering, so that the centre and radius are those of the picture whose
    // pixels are checked below.
    const DrawingState& d = WindroseRecord(monitor).drawing;
    QVERIFY(d.radius > 50);

    // Background: the profile's black outside the diagram.
    QCOMPARE(image.pixel(0, 0), qRgb(0, 0, 0));
    QCOMPARE(image.pixel(499, 399), qRgb(0, 0, 0));

    // The red critical circle at 80 % of the radius, between axis 0 and axis 1 where nothing else is.
    const int criticalRadius = RoundToInt(d.radius * 0.8);
    // Neighbouring axes are 2 pi / axes apart, so half a step is pi / axes: 36 degrees with five
    // axes.
    const double between = std::numbers::pi / axes;
    // The angle runs clockwise from straight up and y grows downwards, hence sine for x and minus
    // cosine for y. With five axes and a critical radius of 120 the point is 71 right of and 97
    // above the centre.
    const QPoint onCircle(d.cx + RoundToInt(criticalRadius * std::sin(between)),
                          d.cy - RoundToInt(criticalRadius * std::cos(between)));
    QVERIFY2(AnyNear(image, onCircle, IsRed), "red critical circle at 80 % of the radius");
    // Six pixels further in along the same direction there must be no red, which shows that the
    // circle is an outline and not a filled disc.
    const QPoint inside(d.cx + RoundToInt((criticalRadius - 6) * std::sin(between)),
                        d.cy - RoundToInt((criticalRadius - 6) * std::cos(between)));
    QVERIFY(!IsRed(image.pixel(inside)));

    // Along axis 0 the current line (yellow, width 1, drawn later) covers the average line (green,
    // width 2), which shows beside it.
    const QPoint onAxis(d.cx, d.cy - criticalRadius / 2);
    QVERIFY2(IsYellow(image.pixel(onAxis)), "the current line is drawn on top");
    QVERIFY2(IsGreen(image.pixel(onAxis - QPoint(1, 0))), "the wider average line shows beside it");
}

void QPainterSurfaceTest::textsAreDrawnOnOpaqueBoxes() {
    Monitor monitor(false);
    monitor.InitDiagram();
    // The settings are a local copy: the changes reach the monitor only through
    // SetMonitorSettings, and ApplyAppearance follows so that the painting uses them.
    MonitorSettings settings = monitor.GetMonitorSettings();
    settings.BackColor = 0xffffff;
    settings.TextColor = 0;
    monitor.SetMonitorSettings(settings);
    monitor.ApplyAppearance();

    // Erase in grey instead of the background colour, so the text boxes stand out.
    QImage image(400, 400, QImage::Format_RGB32);
    image.fill(QColor(128, 128, 128));
    {
        // The inner scope ends the painting before the pixels are read. The surface is declared
        // after the painter, so it is destroyed first, while the painter it refers to still
        // exists.
        QPainter painter(&image);
        QPainterSurface surface(painter);
        PaintMonitor(monitor, surface, {0, 0, 400, 400});
    }
    const DrawingState& d = WindroseRecord(monitor).drawing;
    // The label of axis 0 sits centred above its tip.
    int white = 0;
    int black = 0;
    // Covers the 12 rows directly above the tip of axis 0 and 21 columns around it. With a centre
    // at y 200 and a radius of 150 these are rows 38 to 49.
    for (int y = d.cy - d.radius - 12; y < d.cy - d.radius; ++y) {
        for (int x = d.cx - 10; x <= d.cx + 10; ++x) {
            const QRgb p = image.pixel(x, y);
            // Each comparison adds 0 or 1. White must match exactly because it is a plain fill,
            // while black allows values up to 59 for smoothed glyph edges.
            white += p == qRgb(255, 255, 255);
            black += qRed(p) < 60 && qGreen(p) < 60;
        }
    }
    QVERIFY2(white > 20, "the label cells are filled with the white background");
    QVERIFY2(black > 5, "the label is written in black");
    // The corner keeps the grey of the fill, so PaintMonitor itself does not erase the background
    // and the white found above comes from the text boxes.
    QCOMPARE(image.pixel(2, 2), qRgb(128, 128, 128));
}

void QPainterSurfaceTest::statusTextIsCentred() {
    Monitor monitor(false);
    monitor.InitDiagram();
    monitor.SetStatusText("Loading...");
    const QImage image = RenderDiagram(monitor, 300, 200);

    // Starts as a null rectangle. Uniting a null rectangle with another gives the other one, so
    // the first bright pixel starts the bounding box and later ones extend it.
    QRect inked;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Counts bright pixels as ink, which relies on light text over a dark background.
            // Anything else bright in the picture would widen the box and upset the checks.
            if (qGray(image.pixel(x, y)) > 128) inked |= QRect(x, y, 1, 1);
        }
    }
    QVERIFY(!inked.isEmpty());
    // The centre of a 300x200 picture is 150, 100. A few pixels of tolerance are needed because
    // the ink of a text is rarely symmetric within its line box.
    QVERIFY(std::abs(inked.center().x() - 150) <= 3);
    QVERIFY(std::abs(inked.center().y() - 100) <= 4);
    QVERIFY(inked.width() < 270);
}

void QPainterSurfaceTest::longStatusTextWrapsWithinNinetyPercent() {
    Monitor monitor(false);
    monitor.InitDiagram();
    monitor.SetStatusText("The profile is loading and its counters are being opened, please wait a moment");
    const QImage image = RenderDiagram(monitor, 300, 200);

    QRect inked;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) > 128) inked |= QRect(x, y, 1, 1);
        }
    }
    // Ninety percent of 300 is 270, which leaves 15 pixels on either side. Had nothing been drawn,
    // the null rectangle would have left() at 0 and fail here.
    QVERIFY(inked.left() >= 15);
    QVERIFY(inked.right() <= 285);
    // The ink of a single line spans about one ascent plus descent, which stays below two ascents,
    // so a greater height means that the text was wrapped.
    QVERIFY2(inked.height() > 2 * QFontMetrics(QFont()).ascent(), "the text runs over several lines");
    QVERIFY(std::abs(inked.center().y() - 100) <= 4);
}

void QPainterSurfaceTest::painterStateIsRestored() {
    QImage image(50, 50, QImage::Format_RGB32);
    QPainter painter(&image);
    // Differs from the painter's default pen in colour and width, so a surface that merely reset
    // the pen to the default would be noticed.
    const QPen pen(Qt::blue, 3);
    painter.setPen(pen);
    const QFont font = painter.font();
    {
        // The state has to come back when the surface is destroyed at the end of this scope. The
        // painter outlives it and is still active when it is inspected.
        QPainterSurface surface(painter);
        FontDesc desc;
        desc.height = 20;
        surface.SelectFont(desc);
        surface.SelectPen({PenStyle::Solid, 2, 0xff});
        surface.LineTo({40, 40});
    }
    QCOMPARE(painter.pen(), pen);
    QCOMPARE(painter.font(), font);
    QVERIFY(!painter.testRenderHint(QPainter::Antialiasing));
}

void QPainterSurfaceTest::defaultFontIsSansSerifWithinItsCellHeight() {
    FontDesc desc;
    desc.height = 12;
    desc.faceName = "MS Sans Serif";
    const QFont font = ToQFont(desc);
    // A positive height is the whole cell, ascent and descent together, so the font may not exceed
    // 12 pixels. The lower bound of 9 catches a font shrunk much further than needed.
    QVERIFY(QFontMetrics(font).height() <= 12);
    QVERIFY(QFontMetrics(font).height() >= 9);
    // QFontInfo describes the font that was actually matched, not the one requested, so this also
    // holds the substitute to account where the named face is not installed.
    QVERIFY(!QFontInfo(font).fixedPitch());

    // A negative height gives the character size instead of the cell height: -15 becomes a pixel
    // size of exactly 15.
    desc.height = -15;
    QCOMPARE(ToQFont(desc).pixelSize(), 15);
}

void QPainterSurfaceTest::colourConversion_data() {
    QTest::addColumn<int>("color");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("red in the lowest byte") << 255 << QColor(255, 0, 0);
    // 52224 is 204 * 256, or 0x00cc00.
    QTest::newRow("green in the second byte") << 52224 << QColor(0, 204, 0);
    QTest::newRow("blue in the third byte") << 0xff0000 << QColor(0, 0, 255);
    // 16777087 is 0xffff7f: blue 255, green 255 and, in the lowest byte, red 127. Swapping red and
    // blue would turn it into a light yellow.
    QTest::newRow("light cyan") << 16777087 << QColor(127, 255, 255);
}

void QPainterSurfaceTest::colourConversion() {
    QFETCH(int, color);
    QFETCH(QColor, expected);
    QCOMPARE(ToQColor(color), expected);
}

// In the rows that must be refused the sizes and the value count are fillers: renderOptions
// returns before it fetches them.
void QPainterSurfaceTest::renderOptions_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("valueCount");
    QTest::newRow("output only") << QStringList{"out.png"} << true << 400 << 400 << 0;
    QTest::newRow("size and values") << QStringList{"--size", "640x480", "--values", "1,2.5,-3", "out.png"} << true
                                     << 640 << 480 << 3;
    QTest::newRow("no output") << QStringList{"--size", "10x10"} << false << 0 << 0 << 0;
    QTest::newRow("size without height") << QStringList{"--size", "640", "out.png"} << false << 0 << 0 << 0;
    QTest::newRow("size zero") << QStringList{"--size", "0x10", "out.png"} << false << 0 << 0 << 0;
    QTest::newRow("size too large") << QStringList{"--size", "99999x10", "out.png"} << false << 0 << 0 << 0;
    QTest::newRow("values not numbers") << QStringList{"--values", "1,x", "out.png"} << false << 0 << 0 << 0;
    QTest::newRow("values empty item") << QStringList{"--values", "1,,2", "out.png"} << false << 0 << 0 << 0;
    QTest::newRow("profile missing its file") << QStringList{"out.png", "--profile"} << false << 0 << 0 << 0;
    QTest::newRow("unknown option") << QStringList{"--colour", "out.png"} << false << 0 << 0 << 0;
    QTest::newRow("two outputs") << QStringList{"a.png", "b.png"} << false << 0 << 0 << 0;
    QTest::newRow("log row") << QStringList{"--log", "W-log.csv", "--row", "3", "out.png"} << true << 400 << 400 << 0;
    QTest::newRow("log time") << QStringList{"--log", "W-log.csv", "--at", "12/18 22:10:16", "out.png"} << true << 400
                              << 400 << 0;
    // A log needs exactly one way to choose its row, by number or by time. This row gives neither
    // and the next one gives both.
    QTest::newRow("log without row") << QStringList{"--log", "W-log.csv", "out.png"} << false << 0 << 0 << 0;
    QTest::newRow("log with row and time")
        << QStringList{"--log", "W-log.csv", "--row", "1", "--at", "12/18 22:10:16", "out.png"} << false << 0 << 0 << 0;
    QTest::newRow("row without log") << QStringList{"--row", "1", "out.png"} << false << 0 << 0 << 0;
    // Row numbers start at 1, so 0 is refused like text that is not a number.
    QTest::newRow("row zero") << QStringList{"--log", "W-log.csv", "--row", "0", "out.png"} << false << 0 << 0 << 0;
    QTest::newRow("row not a number") << QStringList{"--log", "W-log.csv", "--row", "x", "out.png"} << false << 0 << 0
                                      << 0;
    QTest::newRow("log with values") << QStringList{"--log", "W-log.csv", "--row", "1", "--values", "1", "out.png"}
                                     << false << 0 << 0 << 0;
}

void QPainterSurfaceTest::renderOptions() {
    QFETCH(QStringList, args);
    QFETCH(bool, ok);
    std::vector<std::string> list;
    for (const QString& a : args) list.push_back(a.toStdString());
    const ParsedRenderOptions parsed = ParseRenderOptions(list);
    QCOMPARE(parsed.options.has_value(), ok);
    // A refused command line carries exit code 2 and a message. The return is needed because the
    // options are empty then and must not be dereferenced below.
    if (!ok) {
        QCOMPARE(parsed.exitCode, 2);
        QVERIFY(!parsed.message.empty());
        return;
    }
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, valueCount);
    QCOMPARE(parsed.options->width, width);
    QCOMPARE(parsed.options->height, height);
    QCOMPARE(static_cast<int>(parsed.options->values.size()), valueCount);
    // The accepted rows of the table all name out.png, so a new accepted row has to do the same.
    QCOMPARE(parsed.options->outputPath, std::string("out.png"));
}

void QPainterSurfaceTest::renderProfileWritesThePicture() {
    const std::string profile = dir_.filePath("white.vtrl").toStdString();
    {
        Monitor monitor(false);
        monitor.InitDiagram();
        MonitorSettings settings = monitor.GetMonitorSettings();
        // Unlike the black background of the default diagram, white in the finished picture proves
        // that the saved profile was loaded.
        settings.BackColor = 0xffffff;
        settings.LogMode = 0;
        monitor.SetMonitorSettings(settings);
        QVERIFY(SaveProfile(monitor, profile));
    }
    RenderOptions options;
    options.width = 320;
    options.height = 240;
    options.profilePath = profile;
    options.outputPath = dir_.filePath("out.png").toStdString();
    QCOMPARE(RunRenderProfile(options), 0);
    QImage image(QString::fromStdString(options.outputPath));
    QCOMPARE(image.size(), QSize(320, 240));
    QCOMPARE(image.pixel(0, 0), qRgb(255, 255, 255));
    // Rendering a picture must not start a log beside the profile.
    QVERIFY(!QDir(dir_.filePath("Logs")).exists());

    options.profilePath = dir_.filePath("missing.vtrl").toStdString();
    options.outputPath = dir_.filePath("missing.png").toStdString();
    // A profile that cannot be loaded gives 1, as distinct from the 2 of a bad command line, and
    // leaves no picture behind.
    QCOMPARE(RunRenderProfile(options), 1);
    QVERIFY(!QFile::exists(QString::fromStdString(options.outputPath)));
}

// A row of a recorded log, drawn with the look of the profile beside it; a row that is not in the
// log is an error, and nothing is written beside the log.
void QPainterSurfaceTest::renderLogRowWritesThePicture() {
    // Creates both levels at once. The copy of the log further down needs the Logs folder to
    // exist.
    QVERIFY(QDir(dir_.path()).mkpath("replay/Logs"));
    const std::string folder = dir_.filePath("replay").toStdString();
    {
        Monitor monitor(false);
        monitor.InitDiagram();
        MonitorSettings settings = monitor.GetMonitorSettings();
        settings.BackColor = 0xffffff;
        monitor.SetMonitorSettings(settings);
        QVERIFY(SaveProfile(monitor, folder + "/Web.vtrl"));
    }
    const std::string log = folder + "/Logs/Web-log.csv";
    QVERIFY(QFile::copy(QString::fromStdString(std::string(VANTREL_SOURCE_DIR) + "/tests/profile/golden/web.csv"),
                        QString::fromStdString(log)));
    RenderOptions options;
    options.width = 200;
    options.height = 200;
    // No profile path is set: the look has to be found from the log's own path, Logs/Web-log.csv
    // leading to Web.vtrl one folder up. The white corner checked below shows that it was.
    options.logPath = log;
    options.logRow = 3;
    options.outputPath = folder + "/row3.png";
    QCOMPARE(RunRenderProfile(options), 0);
    QImage image(QString::fromStdString(options.outputPath));
    QCOMPARE(image.size(), QSize(200, 200));
    QCOMPARE(image.pixel(0, 0), qRgb(255, 255, 255));

    options.logRow = 4;
    options.outputPath = folder + "/row4.png";
    QCOMPARE(RunRenderProfile(options), 1);
    QVERIFY(!QFile::exists(QString::fromStdString(options.outputPath)));

    // The same options object is used again, so the row number is cleared before a time is set;
    // the two are alternatives.
    options.logRow = 0;
    options.logTime = "12/18 22:10:16";
    options.outputPath = folder + "/at.png";
    QCOMPARE(RunRenderProfile(options), 0);
    // One second later than the recorded time: the time has to match exactly, the nearest row is
    // not taken instead.
    options.logTime = "12/18 22:10:17";
    options.outputPath = folder + "/missing.png";
    QCOMPARE(RunRenderProfile(options), 1);
    // After the successful and the failed renderings the folder still holds only the copied log.
    QCOMPARE(QDir(QString::fromStdString(folder + "/Logs")).entryList(QDir::Files), QStringList{"Web-log.csv"});
}


namespace {

// Runs the real program in a process of its own, because Qt reads the scaling variables while the
// application starts up and changing them inside this test would come too late. A null image
// stands for failure.
QImage RunRenderProgram(const QString& output, const QProcessEnvironment& environment) {
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VANTREL_BINARY_DIR "/tools/render-profile"),
                  {QStringLiteral("--size"), QStringLiteral("400x400"), QStringLiteral("--values"),
                   QStringLiteral("10,50,90,30,70"), output});
    // Covers a program that does not start or takes longer than 30 seconds as well as one that
    // reports an error.
    if (!program.waitForFinished(30000) || program.exitCode() != 0) return {};
    // A missing or unreadable file gives a null image, which stays null through the conversion, so
    // callers need only one check. The common format makes pixels directly comparable.
    return QImage(output).convertToFormat(QImage::Format_RGB32);
}

}  // namespace

// The pictures in the documentation are compared pixel by pixel, so the user's screen scaling must
// not reach them (a scale factor turns font hinting off and moves the labels).
void QPainterSurfaceTest::renderProfileIgnoresScreenScaling_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::newRow("scale factor") << "QT_SCALE_FACTOR" << "2";
    QTest::newRow("fractional scale factor") << "QT_SCALE_FACTOR" << "1.25";
    QTest::newRow("screen scale factors") << "QT_SCREEN_SCALE_FACTORS" << "2";
    QTest::newRow("high-dpi scaling off") << "QT_ENABLE_HIGHDPI_SCALING" << "0";
    QTest::newRow("font dpi") << "QT_FONT_DPI" << "144";
}

void QPainterSurfaceTest::renderProfileIgnoresScreenScaling() {
    QFETCH(QString, name);
    QFETCH(QString, value);
    // All the scaling variables are removed first, so the reference does not depend on the desktop
    // the test runs on and the second run differs from it by exactly one variable.
    QProcessEnvironment plain = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI"})
        plain.remove(QString::fromLatin1(variable));
    const QImage expected = RunRenderProgram(dir_.filePath("unscaled.png"), plain);
    QVERIFY2(!expected.isNull(), "render-profile draws without scaling variables");
    QProcessEnvironment scaled = plain;
    scaled.insert(name, value);
    const QImage image = RunRenderProgram(dir_.filePath("scaled.png"), scaled);
    QVERIFY2(!image.isNull(), "render-profile draws with the scaling variable");
    // Has to precede the loop, which uses the coordinates of one image to read the other.
    QCOMPARE(image.size(), expected.size());
    // Counting the differences instead of comparing the images whole puts their number into the
    // failure message.
    int differing = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != expected.pixel(x, y)) ++differing;
    QCOMPARE(differing, 0);
}

// Supplies main() with the Qt application object that fonts depend on. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(QPainterSurfaceTest)
#include "qpainter_surface_test.moc"
