// Exact geometry of the windrose drawing, on a recording surface whose characters are 6 x 12 (gap 12)
// unless a test says otherwise.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "diagram/draw.h"
#include "model/windrose.h"
#include "model/windrose_data.h"
#include "tests/diagram/recording_surface.h"
#include "tests/support/row_name.h"

namespace vantrel {
namespace {

using testing::DrawnText;
using testing::RecordingSurface;

// Colours hold red in the lowest byte and green in the next: kRed is 0x0000ff, and kYellow,
// 0x00ffff, is red and green together.
constexpr Color kWhite = 0xffffff;
constexpr Color kBlack = 0;
constexpr Color kYellow = 0x00ffff;
constexpr Color kGreen = 0x00cc00;
constexpr Color kRed = 0x0000ff;
constexpr Color kGrey = 0x808080;

// A Windrose with the monitor's three lines and `axes` axes of range 0..100, critical value 50.
std::unique_ptr<Windrose> MakeWindrose(int axes, const char* name = "CPU") {
    auto w = std::make_unique<Windrose>();
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so compiles
    // only in functions that return void. The order of these calls fixes the line indexes the
    // tests use: 0, 1 and 2, with 2 being "Current Values".
    EXPECT_TRUE(w->AddLine("Max Values", ""));
    EXPECT_TRUE(w->AddLine("Historical Values", ""));
    EXPECT_TRUE(w->AddLine("Current Values", ""));
    for (int i = 0; i < axes; ++i) EXPECT_TRUE(w->AddAxis(name, "", false, 0.0, 100.0, 50.0, 1.0, nullptr));
    return w;
}

// With these three off no text is measured or drawn, and the radius becomes the half size less 4:
// 96 in a 200 square. With texts on, the 4 is not taken off, and the texts' own sizes pull the
// radius in instead.
void TextsOff(Windrose& w) {
    w.SetShowNames(0);
    w.SetShowValues(0);
    w.SetShowNumbers(0);
}

// Hiding a line removes both its polyline and its value texts, so after this the first recorded
// polyline is the one of `line`, whatever its index. The hidden lines' points are still
// calculated.
void ShowOnlyLine(Windrose& w, int line) {
    for (int j = 0; j < w.GetLineCount(); ++j) w.SetLineVisible(j, j == line);
}

// A reference into the windrose's own record, not a snapshot: it shows what the latest
// DrawWindrose left there, changes with the next draw and must not outlive the windrose.
const DrawingState& Drawing(const Windrose& w) { return WindroseRecord(w).drawing; }
// One point for each axis, then a closing point, so a line over three axes has its last point at
// index 3.
const std::vector<Point>& Points(const Windrose& w, int line) { return WindroseRecord(w).lines[line].points; }

// Table rows print as their names rather than as bytes.
template <class Case>
    requires requires(const Case& c) { c.name; }
// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// the case structs. The requires clause keeps it away from types without a `name`, which print as
// they would otherwise.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// ---------------------------------------------------------------------------------------------
struct RoundCase {
    const char* name;
    double x;
    int expected;
};

class RoundToIntTest : public ::testing::TestWithParam<RoundCase> {};

// The negative halves are what tell this rounding from the common shortcuts: floor(x + 0.5) would
// turn -2.5 into -2, and rounding to even would turn 2.5 into 2.
TEST_P(RoundToIntTest, RoundsHalvesAwayFromZero) { EXPECT_EQ(RoundToInt(GetParam().x), GetParam().expected); }

// The last three rows matter because converting a NaN or an out-of-range double to int is
// undefined in C++. They pin the replacement results: 0 for NaN, the nearest int limit for 1e12
// and -1e12. GoogleTest needs test names that are unique and made of letters, digits and
// underscores, so new rows must be named accordingly.
INSTANTIATE_TEST_SUITE_P(Cases, RoundToIntTest,
                         ::testing::Values(RoundCase{"Zero", 0.0, 0}, RoundCase{"PositiveHalf", 0.5, 1},
                                           RoundCase{"NegativeHalf", -0.5, -1}, RoundCase{"TwoAndAHalf", 2.5, 3},
                                           RoundCase{"MinusTwoAndAHalf", -2.5, -3},
                                           RoundCase{"JustBelowHalf", 1.4999, 1},
                                           RoundCase{"NegativeBelowHalf", -1.4, -1},
                                           RoundCase{"NegativeAboveHalf", -1.6, -2},
                                           RoundCase{"NotANumber", std::nan(""), 0},
                                           RoundCase{"HugeSaturates", 1e12, INT_MAX},
                                           RoundCase{"HugeNegativeSaturates", -1e12, INT_MIN}),
                         test_support::RowName());

// ---------------------------------------------------------------------------------------------
struct ValueTextCase {
    const char* name;
    // Only index 0 puts a space in front of the text; the other lines rely on the trailing space
    // of the text before them.
    int line;
    double value;
    // A failed cell gives N/A whatever `value` holds; the failed rows pass 7.0 to show that it
    // does not leak into the text.
    bool failed;
    const char* expected;
};

class ValueTextTest : public ::testing::TestWithParam<ValueTextCase> {};

TEST_P(ValueTextTest, Formats) {
    const ValueTextCase& c = GetParam();
    EXPECT_EQ(FormatValueText(c.line, c.value, c.failed), c.expected);
}

// Whole numbers lose their decimals only while they fit in 32 bits: 3e9 is whole but above
// 2147483647, so it is written with two decimals. The trailing space is part of each text and
// counts when widths are measured.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValueTextTest,
    ::testing::Values(ValueTextCase{"WholeOnFirstLine", 0, 5.0, false, " 5 "},
                      ValueTextCase{"FractionOnLaterLine", 2, 2.5, false, "2.50 "},
                      ValueTextCase{"FailedOnFirstLine", 0, 7.0, true, " N/A "},
                      ValueTextCase{"FailedOnLaterLine", 1, 7.0, true, "N/A "},
                      ValueTextCase{"NegativeWhole", 2, -1.0, false, "-1 "},
                      ValueTextCase{"NegativeFraction", 1, -0.25, false, "-0.25 "},
                      ValueTextCase{"RoundsToTwoDecimals", 2, 33.3333, false, "33.33 "},
                      ValueTextCase{"WholeBeyondInt32", 2, 3e9, false, "3000000000.00 "}),
    test_support::RowName());

// ---------------------------------------------------------------------------------------------
struct LabelCase {
    const char* name;
    std::string axisName;
    int showNames;
    int showNumbers;
    // Holds a truncation mode or a number that is no known mode; the rows with 7 and -1 expect
    // such numbers to act like TruncFront.
    int labelTrunc;
    // The rectangle's width and the gap together set how many characters of a name are kept: 400
    // with gap 8 gives 12, and a gap of 0 gives none rather than dividing by zero.
    int rectWidth;
    int gap;
    std::string expected;
};

class ComposeLabelTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(ComposeLabelTest, Composes) {
    const LabelCase& c = GetParam();
    // The axis index is fixed at 2, and numbers shown to the user count from one, hence the "3: "
    // in the expected labels.
    EXPECT_EQ(ComposeLabel(2, c.axisName, c.showNames, c.showNumbers, c.labelTrunc, c.rectWidth, c.gap), c.expected);
}

// Longer than the 15 characters that still fit a budget of 12, so each truncating mode has to
// shorten it.
const std::string kTwenty = "ABCDEFGHIJKLMNOPQRST";
// Longer than the 55 characters at which even TruncNone cuts a name off.
const std::string kSeventy(70, 'x');
// Twenty two-byte characters.
const std::string kUmlauts = "ÄÖÜäöüÄÖÜäöüÄÖÜäöüÄÖ";

// A name is shortened only when it is longer than the budget plus the three dots: at budget 12, 15
// letters stay whole and 20 become dots and 12 letters. The number prefix is charged to the budget
// only when the end is kept: TruncFront leaves 12 - 3 = 9 letters, TruncEnd still 12. When the
// prefix uses up the whole budget, only the dots follow it. The umlaut rows count characters, not
// bytes: 12 characters there are 24 bytes, and none is split.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComposeLabelTest,
    ::testing::Values(LabelCase{"FourteenFitsBudget", "ABCDEFGHIJKLMN", 1, 0, TruncFront, 400, 8, "ABCDEFGHIJKLMN"},
                      LabelCase{"FifteenFitsBudget", "ABCDEFGHIJKLMNO", 1, 0, TruncFront, 400, 8, "ABCDEFGHIJKLMNO"},
                      LabelCase{"TwentyKeepsEnd", kTwenty, 1, 0, TruncFront, 400, 8, "...IJKLMNOPQRST"},
                      LabelCase{"TwentyKeepsBeginning", kTwenty, 1, 0, TruncEnd, 400, 8, "ABCDEFGHIJKL..."},
                      LabelCase{"NumberedKeepsEnd", kTwenty, 1, 1, TruncFront, 400, 8, "3: ...LMNOPQRST"},
                      LabelCase{"NumberedKeepsBeginning", kTwenty, 1, 1, TruncEnd, 400, 8, "3: ABCDEFGHIJKL..."},
                      LabelCase{"NoTruncationKeepsWhole", kTwenty, 1, 1, TruncNone, 400, 8, "3: " + kTwenty},
                      LabelCase{"NoTruncationStopsAtLimit", kSeventy, 1, 0, TruncNone, 400, 8, std::string(55, 'x')},
                      LabelCase{"UnknownModeKeepsEnd", kTwenty, 1, 0, 7, 400, 8, "...IJKLMNOPQRST"},
                      LabelCase{"NegativeModeKeepsEnd", kTwenty, 1, 0, -1, 400, 8, "...IJKLMNOPQRST"},
                      LabelCase{"NumberOnly", kTwenty, 0, 1, TruncFront, 400, 8, "3: "},
                      LabelCase{"Nothing", kTwenty, 0, 0, TruncFront, 400, 8, ""},
                      LabelCase{"BudgetCappedAt48", std::string(60, 'y'), 1, 0, TruncEnd, 4000, 8,
                                std::string(48, 'y') + "..."},
                      LabelCase{"NoGapNoBudget", "ABCD", 1, 0, TruncFront, 400, 0, "..."},
                      LabelCase{"NoGapThreeCharactersFit", "ABC", 1, 0, TruncFront, 400, 0, "ABC"},
                      LabelCase{"PrefixLongerThanBudget", kTwenty, 1, 1, TruncFront, 40, 8, "3: ..."},
                      LabelCase{"MultiByteKeepsWholeCharacters", kUmlauts, 1, 0, TruncFront, 400, 8,
                                "...ÜäöüÄÖÜäöüÄÖ"},
                      LabelCase{"MultiByteEndKeepsWholeCharacters", kUmlauts, 1, 0, TruncEnd, 400, 8,
                                "ÄÖÜäöüÄÖÜäöü..."}),
    test_support::RowName());

// ---------------------------------------------------------------------------------------------
struct EmptyDiagramCase {
    const char* name;
    Rect rect;
    // False turns names, values and numbers off; the radius rule is the same either way, since
    // without axes there is no text to make room for.
    bool texts;
    Point centre;
    int radius;
};

class EmptyDiagramTest : public ::testing::TestWithParam<EmptyDiagramCase> {};

// Without axes there is nothing to fit: the radius is the half size less 4, and only circles appear.
TEST_P(EmptyDiagramTest, DrawsOnlyCircles) {
    const EmptyDiagramCase& c = GetParam();
    auto w = MakeWindrose(0);
    if (!c.texts) TextsOff(*w);
    RecordingSurface s;
    // Drawing succeeds even in the 6 x 6 rectangle, where no room is left for a radius.
    EXPECT_TRUE(DrawWindrose(*w, s, c.rect));

    EXPECT_EQ(Drawing(*w).radius, c.radius);
    EXPECT_TRUE(s.lines.empty());
    EXPECT_TRUE(s.texts.empty());
    // With no axes a line has just its closing point, and that polyline is still handed to the
    // surface.
    for (const auto& p : s.polylines) EXPECT_EQ(p.points.size(), 1u);
    const int r = c.radius;
    // The grid circles come first, at 20 to 100 percent of the radius, and the critical circle
    // last, at 80 percent. For radius 0 the six circles are still drawn, each with radius 0.
    const std::vector<int> expected = {RoundToInt(r * 20 * 0.01), RoundToInt(r * 40 * 0.01), RoundToInt(r * 60 * 0.01),
                                       RoundToInt(r * 80 * 0.01), r, RoundToInt(r * 80 * 0.01)};
    EXPECT_EQ(s.CircleRadii(), expected);
    for (const auto& circle : s.circles) EXPECT_EQ(circle.Centre(), c.centre);
}

// The smaller side decides: 300 x 200 gives 100 - 4 = 96. Halves round up, so 201 x 151 has its
// centre at (101, 76) and the radius 76 - 4 = 72. In the 6 x 6 square 3 - 4 would be negative and
// is held at 0.
INSTANTIATE_TEST_SUITE_P(Cases, EmptyDiagramTest,
                         ::testing::Values(EmptyDiagramCase{"Square", {0, 0, 200, 200}, true, {100, 100}, 96},
                                           EmptyDiagramCase{"WideAndOffset", {10, 20, 310, 220}, true, {160, 120}, 96},
                                           EmptyDiagramCase{"OddSizesRoundUp", {0, 0, 201, 151}, false, {101, 76}, 72},
                                           EmptyDiagramCase{"TooSmallForCircles", {0, 0, 6, 6}, true, {3, 3}, 0}),
                         test_support::RowName());

TEST(DrawTest, EmptyDiagramRadiiAreExact) {
    auto w = MakeWindrose(0);
    RecordingSurface s;
    DrawWindrose(*w, s, {0, 0, 200, 200});
    // Written out as numbers so that an error in RoundToInt cannot hide here, as it could where
    // the expected radii are computed with it: 96 * 0.6 = 57.6 gives 58, and 96 * 0.8 = 76.8 gives
    // 77.
    EXPECT_EQ(s.CircleRadii(), (std::vector<int>{19, 38, 58, 77, 96, 77}));
}

TEST(DrawTest, WithoutTextsAxesRunToTheHalfSizeLessFour) {
    auto w = MakeWindrose(4);
    TextsOff(*w);
    RecordingSurface s;
    DrawWindrose(*w, s, {0, 0, 200, 200});

    ASSERT_EQ(s.lines.size(), 4u);
    // Axis 0 points straight up and the next ones follow clockwise, here in steps of 90 degrees. y
    // grows downwards, so up is the smaller y: 100 - 96 = 4.
    const std::vector<Point> tips = {{100, 4}, {196, 100}, {100, 196}, {4, 100}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.lines[i].from, (Point{100, 100}));
        EXPECT_EQ(s.lines[i].to, tips[i]);
    }
    EXPECT_TRUE(s.texts.empty());
}

TEST(DrawTest, OneAxisPointsUpAndEachLineReturnsToTheCentre) {
    auto w = MakeWindrose(1);
    TextsOff(*w);
    ShowOnlyLine(*w, 2);
    w->SetCellValue(0, 50.0, 2);
    RecordingSurface s;
    DrawWindrose(*w, s, {0, 0, 200, 200});

    ASSERT_EQ(s.lines.size(), 1u);
    EXPECT_EQ(s.lines[0].to, (Point{100, 4}));
    ASSERT_EQ(s.polylines.size(), 1u);
    // The value 50 is the critical value and lies at 80 percent: 96 * 0.8 = 76.8, rounded to 77,
    // gives y = 23. With a single axis, closing the line on its start would leave nothing to see,
    // so it ends at the centre instead.
    EXPECT_EQ(s.polylines[0].points, (std::vector<Point>{{100, 23}, {100, 100}}));
}

TEST(DrawTest, TwoAxesRunUpAndDownAndTheLineReturnsToItsStart) {
    auto w = MakeWindrose(2);
    TextsOff(*w);
    ShowOnlyLine(*w, 2);
    w->SetCellValue(0, 100.0, 2);
    w->SetCellValue(1, 50.0, 2);
    RecordingSurface s;
    DrawWindrose(*w, s, {0, 0, 200, 200});

    ASSERT_EQ(s.lines.size(), 2u);
    EXPECT_EQ(s.lines[0].to, (Point{100, 4}));
    EXPECT_EQ(s.lines[1].to, (Point{100, 196}));
    ASSERT_EQ(s.polylines.size(), 1u);
    // Axis 0 holds the maximum and reaches the tip at y = 4; axis 1 holds the critical value and
    // lies 77 below the centre, at 177. The third point repeats the first.
    EXPECT_EQ(s.polylines[0].points, (std::vector<Point>{{100, 4}, {100, 177}, {100, 4}}));
}

TEST(DrawTest, EveryLineGetsPointsAndOnlyVisibleOnesAreDrawnInOrder) {
    auto w = MakeWindrose(3);
    TextsOff(*w);
    w->SetLineVisible(1, false);
    w->SetLinePen(0, PenStyle::Solid, 1, kWhite);
    w->SetLinePen(1, PenStyle::Solid, 2, kGreen);
    w->SetLinePen(2, PenStyle::Solid, 1, kYellow);
    // Only the hidden line gets values, so its point at the tip cannot have come from one of the
    // drawn lines.
    for (int i = 0; i < 3; ++i) w->SetCellValue(i, 100.0, 1);
    RecordingSurface s;
    DrawWindrose(*w, s, {0, 0, 200, 200});

    ASSERT_EQ(s.polylines.size(), 2u);
    EXPECT_EQ(s.polylines[0].pen.color, kWhite);
    EXPECT_EQ(s.polylines[1].pen.color, kYellow);
    // Three axes and the closing point.
    EXPECT_EQ(s.polylines[0].points.size(), 4u);
    // The hidden line's points are still worked out, and its polyline is closed.
    const std::vector<Point>& hidden = Points(*w, 1);
    EXPECT_EQ(hidden[0], (Point{100, 4}));
    EXPECT_EQ(hidden[3], hidden[0]);
}

// ---------------------------------------------------------------------------------------------
struct ScaleCase {
    const char* name;
    int criticalBorder;  // stored as a hand-edited profile would, without the setter's check
    double max;
    double critical;
    double value;
    int expectedY;  // of the point on axis 0 (straight up); centre 100, radius 96
};

class ScaleValueTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleValueTest, PlacesThePointOnTheAxis) {
    const ScaleCase& c = GetParam();
    auto w = std::make_unique<Windrose>();
    w->AddLine("Current Values", "");
    // The lower limit of -1000 keeps the negative rows inside the axis range. Four axes are added,
    // but only the point on axis 0 is checked.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(w->AddAxis("A", "", false, -1000.0, c.max, c.critical, 1.0, nullptr));
    TextsOff(*w);
    // Written straight into the record because the setter checks its argument, and rows such as
    // -20 and 150 have to reach the drawing code unchanged.
    WindroseRecord(*w).display.criticalBorder = c.criticalBorder;
    WindroseRecord(*w).display.gridStep = 0;
    w->SetCellValue(0, c.value, 0);
    RecordingSurface s;
    DrawWindrose(*w, s, {0, 0, 200, 200});

    EXPECT_EQ(Points(*w, 0)[0], (Point{100, c.expectedY}));
}

// Values up to the critical one share the inner 80 percent, and those from there to the maximum
// share the outer 20. So 75 lies at 80 + 20 * 25 / 50 = 90 percent: 96 * 0.9 = 86.4, y = 14. Below
// zero the inner scale runs on past the centre: -10 gives -16 percent, y = 115. Divisors of zero
// count as one: with the critical value at the maximum of 50, 50.5 lies half a unit into the outer
// part, again 90 percent. Nothing goes beyond the tip, and a border of zero or less gives a plain
// linear scale.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScaleValueTest,
    ::testing::Values(ScaleCase{"ZeroAtCentre", 80, 100, 50, 0, 100}, ScaleCase{"CriticalOnCircle", 80, 100, 50, 50, 23},
                      ScaleCase{"HalfwayToMaxAtNinetyPercent", 80, 100, 50, 75, 14},
                      ScaleCase{"MaxAtTip", 80, 100, 50, 100, 4}, ScaleCase{"AboveMaxAtTip", 80, 100, 50, 1000, 4},
                      ScaleCase{"NegativeBeyondCentre", 80, 100, 50, -10, 115},
                      ScaleCase{"LinearWithoutBorder", 0, 100, 50, 50, 52},
                      ScaleCase{"LinearAboveMaxAtTip", 0, 100, 50, 250, 4},
                      ScaleCase{"LinearZeroMaxTakenAsOne", 0, 0, 0, 0.5, 52},
                      ScaleCase{"ZeroCriticalTakenAsOne", 80, 100, 0, -0.5, 138},
                      ScaleCase{"CriticalAtMaxUsesUnitSpan", 80, 50, 50, 50.5, 14},
                      ScaleCase{"NegativeBorderIsLinear", -20, 100, 50, 50, 52},
                      ScaleCase{"BorderAboveHundredPinsCriticalToTip", 150, 100, 50, 50, 4}),
    test_support::RowName());

TEST(DrawTest, CriticalValueLandsOnTheCriticalCircle) {
    auto w = MakeWindrose(5);
    TextsOff(*w);
    // Without grid circles the critical circle is the only one recorded, which makes circles[0]
    // the right one below.
    w->SetGridStep(0);
    ShowOnlyLine(*w, 2);
    for (int i = 0; i < 5; ++i) w->SetCellValue(i, 50.0, 2);
    RecordingSurface s;
    DrawWindrose(*w, s, {0, 0, 200, 200});

    ASSERT_EQ(s.circles.size(), 1u);
    const int radius = s.circles[0].Radius();
    EXPECT_EQ(radius, 77);
    for (const Point& p : s.polylines[0].points) {
        const double distance = std::hypot(p.x - 100, p.y - 100);
        // Both coordinates of a point are rounded to whole pixels, so on slanted axes the distance
        // can differ from the radius by a fraction of a pixel.
        EXPECT_NEAR(distance, radius, 1.0);
    }
}

TEST(DrawTest, FailedCellIsPlacedByItsValueAndShownAsNotAvailable) {
    auto w = MakeWindrose(1);
    w->SetShowNames(0);
    ShowOnlyLine(*w, 2);
    w->SetCellValue(0, 50.0, 2);
    w->SetCellState(0, CellState::Failed, 2);
    RecordingSurface s;
    DrawWindrose(*w, s, {0, 0, 200, 200});

    ASSERT_EQ(s.texts.size(), 1u);
    EXPECT_EQ(s.texts[0].text, "N/A ");
    // Radius 100 less the value text's height: 88; 50 is the critical value, at 80 %.
    EXPECT_EQ(Drawing(*w).radius, 88);
    // 88 * 0.8 = 70.4 rounds to 70, so the point is at y = 30: the failed state changes the text
    // but not the place.
    EXPECT_EQ(s.polylines[0].points[0], (Point{100, 100 - RoundToInt(88 * 0.8)}));
}

// ---------------------------------------------------------------------------------------------
struct GridCase {
    const char* name;
    int gridStep;  // stored as a hand-edited profile would
    std::vector<int> radii;
};

class GridTest : public ::testing::TestWithParam<GridCase> {};

TEST_P(GridTest, DrawsCirclesAtMultiplesOfTheStep) {
    auto w = MakeWindrose(0);
    WindroseRecord(*w).display.gridStep = GetParam().gridStep;
    // Switches off the critical circle, which would otherwise appear after the grid circles in the
    // recorded radii.
    w->SetCriticalBorder(0);
    RecordingSurface s;
    DrawWindrose(*w, s, {0, 0, 200, 200});
    EXPECT_EQ(s.CircleRadii(), GetParam().radii);
}

INSTANTIATE_TEST_SUITE_P(Cases, GridTest,
                         ::testing::Values(GridCase{"EveryTwenty", 20, {19, 38, 58, 77, 96}},
                                           GridCase{"EveryThirty", 30, {29, 58, 86}}, GridCase{"Hundred", 100, {96}},
                                           GridCase{"Zero", 0, {}}, GridCase{"NegativeDrawsNone", -5, {}},
                                           GridCase{"AboveHundredDrawsNone", 150, {}}),
                         test_support::RowName());

struct CriticalCase {
    const char* name;
    int criticalBorder;
    std::vector<int> radii;
};

class CriticalCircleTest : public ::testing::TestWithParam<CriticalCase> {};

TEST_P(CriticalCircleTest, DrawsTheCircleWithTheCriticalPen) {
    auto w = MakeWindrose(0);
    w->SetGridStep(0);
    w->SetCriticalPen(PenStyle::Solid, 2, kRed);
    WindroseRecord(*w).display.criticalBorder = GetParam().criticalBorder;
    RecordingSurface s;
    DrawWindrose(*w, s, {0, 0, 200, 200});
    EXPECT_EQ(s.CircleRadii(), GetParam().radii);
    for (const auto& c : s.circles) EXPECT_EQ(c.pen, (PenDesc{PenStyle::Solid, 2, kRed}));
}

// Unlike a grid step above 100, which draws nothing, a border above 100 is held at the full
// radius: 150 gives 96, not 144.
INSTANTIATE_TEST_SUITE_P(Cases, CriticalCircleTest,
                         ::testing::Values(CriticalCase{"EightyPercent", 80, {77}}, CriticalCase{"Zero", 0, {}},
                                           CriticalCase{"NegativeDrawsNone", -20, {}},
                                           CriticalCase{"AboveHundredAtRadius", 150, {96}}),
                         test_support::RowName());

// ---------------------------------------------------------------------------------------------
// Radius 200 in a 400 square; "CPU" is 18 wide, the gap 12, a label box 30 wide and 12 high.
TEST(FitTest, LabelsPullTheRadiusInAndSitOutsideTheTips) {
    auto w = MakeWindrose(4);
    w->SetShowValues(0);
    RecordingSurface s;
    DrawWindrose(*w, s, {0, 0, 400, 400});

    // The sideways axes decide: 200 - 30 for the label's width leaves 170, while the upright ones
    // would allow 200 - 12 = 188.
    EXPECT_EQ(Drawing(*w).radius, 170);
    ASSERT_EQ(s.texts.size(), 4u);
    // A label touches its tip from outside. The upper tip is (200, 30), so that box ends at y = 30
    // and is centred on x = 200; the right tip is (370, 200), so its box starts at x = 370 and is
    // centred on y = 200.
    const std::vector<Rect> boxes = {{185, 18, 215, 30}, {370, 194, 400, 206}, {185, 370, 215, 382}, {0, 194, 30, 206}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.texts[i].text, "CPU");
        EXPECT_EQ(s.texts[i].box, boxes[i]);
        EXPECT_EQ(s.texts[i].format, TextFormat::Center);
    }
}

TEST(FitTest, ValueTextsSitBesideTheLabels) {
    auto w = MakeWindrose(4);
    ShowOnlyLine(*w, 2);
    for (int i = 0; i < 4; ++i) w->SetCellValue(i, 7.0, 2);
    RecordingSurface s;
    DrawWindrose(*w, s, {0, 0, 400, 400});

    // The values do not shrink the radius further: "7 " is 12 wide, less than the label's 30, and
    // label and value stacked on an upright axis need 24, which would still allow 176.
    EXPECT_EQ(Drawing(*w).radius, 170);
    std::vector<Rect> labelBoxes;
    std::vector<Rect> valueBoxes;
    // Labels and values are recorded mixed, axis by axis; sorting them by text keeps the axis
    // order within each list.
    for (const DrawnText& t : s.texts) (t.text == "CPU" ? labelBoxes : valueBoxes).push_back(t.box);
    const std::vector<Rect> expectedLabels = {{185, 18, 215, 30}, {370, 188, 400, 200}, {185, 370, 215, 382},
                                              {0, 188, 30, 200}};
    // On the upright axes the value stands on the far side of the label, away from the centre. On
    // the sideways ones the pair is centred on the tip's height, label above and value below, and
    // on the left both end at the tip, x = 30.
    const std::vector<Rect> expectedValues = {{194, 6, 206, 18}, {370, 200, 382, 212}, {194, 382, 206, 394},
                                              {18, 200, 30, 212}};
    EXPECT_EQ(labelBoxes, expectedLabels);
    EXPECT_EQ(valueBoxes, expectedValues);
}

TEST(FitTest, ValueTextsWithoutLabelsCentreOnSideways) {
    auto w = MakeWindrose(4);
    w->SetShowNames(0);
    ShowOnlyLine(*w, 2);
    for (int i = 0; i < 4; ++i) w->SetCellValue(i, 7.0, 2);
    RecordingSurface s;
    DrawWindrose(*w, s, {0, 0, 400, 400});

    // r = 200 - 12; axis 1 limits to 200 - 12.
    ASSERT_EQ(Drawing(*w).radius, 188);
    ASSERT_EQ(s.texts.size(), 4u);
    EXPECT_EQ(s.texts[0].box, (Rect{194, 0, 206, 12}));    // up: above the tip
    EXPECT_EQ(s.texts[1].box, (Rect{388, 194, 400, 206}));  // right: centred on the tip's height
    EXPECT_EQ(s.texts[2].box, (Rect{194, 388, 206, 400}));  // down: below the tip
    EXPECT_EQ(s.texts[3].box, (Rect{0, 194, 12, 206}));     // left: ends at the tip
}

struct WidestValueCase {
    const char* name;
    int showNames;
    int radius;
};

class WidestValueTest : public ::testing::TestWithParam<WidestValueCase> {};

// With labels off the fitting pass carries the widest value text from axis to axis, so the wide
// value on the upright axis 0 (which sets no limit itself) limits the sideways axes.
TEST_P(WidestValueTest, FitsTheRadius) {
    auto w = MakeWindrose(4, "A");
    w->SetShowNames(GetParam().showNames);
    ShowOnlyLine(*w, 2);
    w->SetCellValue(0, 123456789.0, 2);  // "123456789 ": 60 wide
    for (int i = 1; i < 4; ++i) w->SetCellValue(i, 1.0, 2);
    RecordingSurface s;
    DrawWindrose(*w, s, {0, 0, 400, 400});
    EXPECT_EQ(Drawing(*w).radius, GetParam().radius);
    // Axis 0 still reaches the full radius, although its own wide text is what limited the others.
    EXPECT_EQ(s.lines[0].to, (Point{200, 200 - GetParam().radius}));
}

// Without names the 60 wide text is carried to the sideways axes: 200 - 60 = 140. With names the
// width starts afresh on each axis: sideways the box of "A" needs 6 + 12 = 18, so the stacked
// label and value on the upright axes, 24 high, set the limit at 176.
INSTANTIATE_TEST_SUITE_P(Cases, WidestValueTest,
                         ::testing::Values(WidestValueCase{"ValuesOnlyKeepTheWidestSoFar", 0, 140},
                                           WidestValueCase{"NamesStartEachAxisAfresh", 1, 176}),
                         test_support::RowName());

TEST(FitTest, RectangleTooSmallGivesRadiusZeroButStillDrawsLabels) {
    auto w = MakeWindrose(4, "Processor Time");
    w->SetShowValues(0);
    RecordingSurface s;
    DrawWindrose(*w, s, {0, 0, 40, 40});

    // Half the width is 20, and even a label cut down to its dots needs 18 + 12 = 30, so the fit
    // would go below zero and is held at 0.
    EXPECT_EQ(Drawing(*w).radius, 0);
    // At radius 0 the axes shrink to the centre, yet they are still drawn.
    for (const auto& line : s.lines) EXPECT_EQ(line.to, (Point{20, 20}));
    EXPECT_EQ(s.texts.size(), 4u);
}

TEST(FitTest, ValueTextsStandSideBySideWithALeadingSpaceOnlyForTheFirstLine) {
    auto w = MakeWindrose(1);
    w->SetShowNames(0);
    w->SetLineVisible(1, false);
    w->SetCellValue(0, 5.0, 0);
    w->SetCellValue(0, 2.5, 2);
    RecordingSurface s;
    DrawWindrose(*w, s, {0, 0, 200, 200});

    // One upright axis: R = 100 - 12 = 88, tip (100, 12); the texts (18 + 30 wide) centre on it.
    ASSERT_EQ(s.texts.size(), 2u);
    EXPECT_EQ(s.texts[0].text, " 5 ");
    EXPECT_EQ(s.texts[0].box, (Rect{76, 0, 94, 12}));
    EXPECT_EQ(s.texts[1].text, "2.50 ");
    EXPECT_EQ(s.texts[1].box, (Rect{94, 0, 124, 12}));
    EXPECT_EQ(s.texts[1].format, TextFormat::Left);
}

TEST(FitTest, HiddenFirstLineLeavesNoLeadingSpace) {
    auto w = MakeWindrose(1);
    w->SetShowNames(0);
    w->SetLineVisible(0, false);
    w->SetCellValue(0, 3.0, 1);
    w->SetCellValue(0, 4.0, 2);
    RecordingSurface s;
    DrawWindrose(*w, s, {0, 0, 200, 200});
    ASSERT_EQ(s.texts.size(), 2u);
    EXPECT_EQ(s.texts[0].text, "3 ");
    EXPECT_EQ(s.texts[1].text, "4 ");
}

// ---------------------------------------------------------------------------------------------
struct TruncationCase {
    const char* name;
    // Switches the "3: " prefix on; the tests use axis 2, whose shown number is 3.
    int showNumbers;
    int labelTrunc;
    std::string axisName;
    std::string expected;
};

class TruncationTest : public ::testing::TestWithParam<TruncationCase> {};

// Characters 4 wide give a gap of 8; a rectangle 400 wide gives a budget of 12 characters.
TEST_P(TruncationTest, ComposesTheStoredLabel) {
    const TruncationCase& c = GetParam();
    auto w = MakeWindrose(3);
    w->SetAxisName(2, c.axisName.c_str());
    w->SetShowNumbers(c.showNumbers);
    w->SetLabelTrunc(c.labelTrunc);
    RecordingSurface s(4, 12);
    DrawWindrose(*w, s, {0, 0, 400, 300});

    std::string label;
    // DrawWindrose stores the label it composed in the windrose, so the text read back must match
    // both the row and what the surface received.
    ASSERT_TRUE(w->GetComposedLabel(2, &label));
    EXPECT_EQ(label, c.expected);
    EXPECT_NE(s.FindText(c.expected), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TruncationTest,
    ::testing::Values(TruncationCase{"FourteenDrawnWhole", 0, TruncFront, "ABCDEFGHIJKLMN", "ABCDEFGHIJKLMN"},
                      TruncationCase{"TwentyFront", 0, TruncFront, kTwenty, "...IJKLMNOPQRST"},
                      TruncationCase{"TwentyEnd", 0, TruncEnd, kTwenty, "ABCDEFGHIJKL..."},
                      TruncationCase{"NumberedFront", 1, TruncFront, kTwenty, "3: ...LMNOPQRST"},
                      TruncationCase{"NumberedEnd", 1, TruncEnd, kTwenty, "3: ABCDEFGHIJKL..."}),
    test_support::RowName());

// The first draw stores labels and the second, with names off, has to clear them; otherwise a
// reader would get texts that are no longer on the picture.
TEST(DrawTest, NamesOffLeaveNoStaleLabels) {
    auto w = MakeWindrose(2);
    RecordingSurface s;
    DrawWindrose(*w, s, {0, 0, 400, 400});
    TextsOff(*w);
    DrawWindrose(*w, s, {0, 0, 400, 400});
    // Starts non-empty so that an empty result proves GetComposedLabel wrote to it.
    std::string label = "unchanged";
    ASSERT_TRUE(w->GetComposedLabel(0, &label));
    EXPECT_EQ(label, "");
}

// ---------------------------------------------------------------------------------------------
TEST(ToolsTest, EachPartIsDrawnWithItsToolAndTheSurfaceGetsItsOwnBack) {
    auto w = MakeWindrose(3);
    FontDesc font;
    font.height = 12;
    font.faceName = "MS Sans Serif";
    ASSERT_TRUE(w->SetFont(&font));
    w->SetAxesPen(PenStyle::Solid, 1, kGrey);
    w->SetGridPen(PenStyle::Dot, 1, kGrey);
    w->SetCriticalPen(PenStyle::Solid, 2, kRed);
    w->SetLinePen(1, PenStyle::Solid, 2, kGreen);
    w->SetLinePen(2, PenStyle::Solid, 1, kYellow);
    RecordingSurface s;
    // Taken before the draw, because the test compares with them afterwards: selecting tools has
    // to be undone at the end.
    const PenDesc surfacePen = s.CurrentPen();
    const FontDesc surfaceFont = s.CurrentFont();
    DrawWindrose(*w, s, {0, 0, 300, 300});

    for (const auto& line : s.lines) EXPECT_EQ(line.pen, (PenDesc{PenStyle::Solid, 1, kGrey}));
    ASSERT_EQ(s.circles.size(), 6u);
    // The five grid circles come first and the critical circle last, so index 5 is the one with
    // the critical pen.
    for (int k = 0; k < 5; ++k) EXPECT_EQ(s.circles[k].pen.style, PenStyle::Dot);
    EXPECT_EQ(s.circles[5].pen, (PenDesc{PenStyle::Solid, 2, kRed}));
    ASSERT_EQ(s.polylines.size(), 3u);
    EXPECT_EQ(s.polylines[0].pen, surfacePen);  // line 0 has no pen: the surface's stays
    EXPECT_EQ(s.polylines[1].pen.color, kGreen);
    EXPECT_EQ(s.polylines[2].pen.color, kYellow);
    for (const auto& t : s.texts) EXPECT_EQ(t.font, font);
    EXPECT_EQ(s.CurrentPen(), surfacePen);
    EXPECT_EQ(s.CurrentFont(), surfaceFont);
}

TEST(ToolsTest, NothingIsSelectedWhenNoToolIsSet) {
    auto w = MakeWindrose(3);
    RecordingSurface s;
    DrawWindrose(*w, s, {0, 0, 300, 300});
    // With no pen or font set, the surface's own tools serve for the whole drawing, and not even a
    // select and restore pair is issued.
    EXPECT_EQ(s.selections, 0);
    EXPECT_FALSE(s.texts.empty());
}

struct ColourCase {
    const char* name;
    // ColorNone in one of the four colours that follow means it is not set, and the next level
    // down is used.
    Color diagramText;
    Color diagramBack;
    Color lineText;
    Color lineBack;
    Color expectedValueText;
    Color expectedValueBack;
    Color expectedLabelText;
    Color expectedLabelBack;
};

class ColourTest : public ::testing::TestWithParam<ColourCase> {};

constexpr Color kSurfaceText = 0x123456;
constexpr Color kSurfaceBack = 0x654321;

TEST_P(ColourTest, ValueTextsFallBackFromLineToDiagramToSurface) {
    const ColourCase& c = GetParam();
    auto w = MakeWindrose(1);
    ShowOnlyLine(*w, 2);
    w->SetColors(c.diagramText, c.diagramBack);
    w->SetLineColors(2, c.lineText, c.lineBack);
    RecordingSurface s;
    // Set before the draw, so the surface has recognisable colours both to fall back on and to be
    // given back.
    s.SetTextColor(kSurfaceText);
    s.SetBackgroundColor(kSurfaceBack);
    DrawWindrose(*w, s, {0, 0, 200, 200});

    const DrawnText* label = s.FindText("CPU");
    const DrawnText* value = s.FindText("0 ");
    ASSERT_NE(label, nullptr);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(label->textColor, c.expectedLabelText);
    EXPECT_EQ(label->backColor, c.expectedLabelBack);
    EXPECT_EQ(value->textColor, c.expectedValueText);
    EXPECT_EQ(value->backColor, c.expectedValueBack);
    // Unlike DrawMessage, which leaves its colours set, DrawWindrose puts the surface's own back.
    EXPECT_EQ(s.CurrentTextColor(), kSurfaceText);
    EXPECT_EQ(s.CurrentBackColor(), kSurfaceBack);
}

// Text and background fall back separately: the second row takes its text colour from the line and
// its background from the diagram. Axis labels skip the line level, so they show the diagram's
// colours even where the line has its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColourTest,
    ::testing::Values(
        ColourCase{"LineColoursWin", kWhite, kBlack, kYellow, kGreen, kYellow, kGreen, kWhite, kBlack},
        ColourCase{"LineTextOnDiagramBack", kWhite, kBlack, kYellow, ColorNone, kYellow, kBlack, kWhite, kBlack},
        ColourCase{"DiagramColours", kWhite, kBlack, ColorNone, ColorNone, kWhite, kBlack, kWhite, kBlack},
        ColourCase{"SurfaceColours", ColorNone, ColorNone, ColorNone, ColorNone, kSurfaceText, kSurfaceBack, kSurfaceText,
                   kSurfaceBack},
        ColourCase{"LineColoursOverSurface", ColorNone, ColorNone, kYellow, kGreen, kYellow, kGreen, kSurfaceText,
                   kSurfaceBack}),
    test_support::RowName());

TEST(DrawTest, HoldsTheWindroseLockWhileMeasuring) {
    auto w = MakeWindrose(2);
    RecordingSurface s;
    std::vector<bool> otherThreadGotLock;
    // Runs in the middle of DrawWindrose, each time the surface is asked for a text size. Texts
    // must therefore stay on in this test, or there may be nothing to measure.
    s.onMeasure = [&] {
        // The attempt needs another thread: try_lock by the owner is undefined for a plain mutex
        // and succeeds for a recursive one. launch::async enforces that, since a deferred task
        // would run inside get() on the drawing thread. get() also finishes the attempt before the
        // measuring goes on.
        otherThreadGotLock.push_back(std::async(std::launch::async, [&] {
                                         WindroseData& d = WindroseRecord(*w);
                                         if (!d.lock.try_lock()) return false;
                                         // If the lock was free, it must be released by the thread
                                         // that took it, or the draw could hang instead of the
                                         // test failing.
                                         d.lock.unlock();
                                         return true;
                                     }).get());
    };
    DrawWindrose(*w, s, {0, 0, 200, 200});
    // Without this the loop below would pass on an empty list, when the callback had never run.
    ASSERT_FALSE(otherThreadGotLock.empty());
    for (bool got : otherThreadGotLock) EXPECT_FALSE(got);
}

TEST(DrawTest, StoresTheWorkingValues) {
    auto w = MakeWindrose(3);
    TextsOff(*w);
    RecordingSurface s;
    DrawWindrose(*w, s, {10, 20, 210, 320});
    const DrawingState& d = Drawing(*w);
    // The record keeps a bare pointer to the caller's surface after the draw, so it may be
    // followed only while that surface lives.
    EXPECT_EQ(d.surface, &s);
    EXPECT_EQ(d.rect, (Rect{10, 20, 210, 320}));
    // The middle of the rectangle, not of its size: 10 + 200 / 2 = 110 and 20 + 300 / 2 = 170. The
    // width is the smaller side and gives the radius 100 - 4 = 96.
    EXPECT_EQ(d.cx, 110);
    EXPECT_EQ(d.cy, 170);
    EXPECT_EQ(d.radius, 96);
}

// ---------------------------------------------------------------------------------------------
class FakeWindow : public MessageWindow {
public:
    // Centre (150, 50), which differs from the centres of the other rectangles in these tests, so
    // a box placed around it must have come from the window.
    Rect ClientRect() const override { return {0, 0, 300, 100}; }
    std::unique_ptr<Surface> OpenSurface() override {
        // Counts the requests, which shows whether DrawMessage took a surface from the window or
        // used the one it was given.
        ++opened;
        auto surface = std::make_unique<RecordingSurface>();
        last = surface.get();
        return surface;
    }
    int opened = 0;
    RecordingSurface* last = nullptr;
};

TEST(DrawMessageTest, CentresTheTextInTheRectangle) {
    RecordingSurface s;
    const Rect rect{0, 0, 200, 100};
    DrawMessage(nullptr, &s, &rect, kWhite, kBlack, "Loading...");
    ASSERT_EQ(s.texts.size(), 1u);
    // Ten characters are 60 wide and 12 high; around the centre (100, 50) that gives 70 to 130 and
    // 44 to 56.
    EXPECT_EQ(s.texts[0].box, (Rect{70, 44, 130, 56}));
    EXPECT_EQ(s.texts[0].format, TextFormat::WordBreakCenter);
    EXPECT_EQ(s.texts[0].textColor, kWhite);
    EXPECT_EQ(s.texts[0].backColor, kBlack);
    // The colours stay set.
    EXPECT_EQ(s.CurrentTextColor(), kWhite);
    EXPECT_EQ(s.CurrentBackColor(), kBlack);
}

TEST(DrawMessageTest, WrapsAtNinetyPercentOfTheWidth) {
    RecordingSurface s;
    const Rect rect{10, 10, 110, 210};
    // Wrap width 90: "alpha beta" is 60, "alpha beta gamma" 96.
    DrawMessage(nullptr, &s, &rect, kWhite, kBlack, "alpha beta gamma");
    ASSERT_EQ(s.texts.size(), 1u);
    // The text breaks after "beta": two lines, the wider 60, together 24 high. The box is as wide
    // as the longest line, not as the wrap width, and is centred on (60, 110), which takes the
    // rectangle's offset of 10 into account.
    EXPECT_EQ(s.texts[0].box, (Rect{30, 98, 90, 122}));
}

TEST(DrawMessageTest, UsesTheWindowWhenGivenNoSurfaceOrRectangle) {
    FakeWindow window;
    DrawMessage(&window, nullptr, nullptr, kWhite, kBlack, "Loading...");
    ASSERT_EQ(window.opened, 1);
    // The surface is released at the end; only the geometry can be checked through a fresh draw.
    RecordingSurface s;
    DrawMessage(&window, &s, nullptr, kWhite, kBlack, "Loading...");
    // Still 1: a surface was passed in, so only the rectangle is asked of the window and no second
    // surface is opened.
    EXPECT_EQ(window.opened, 1);
    ASSERT_EQ(s.texts.size(), 1u);
    EXPECT_EQ(s.texts[0].box, (Rect{120, 44, 180, 56}));
}

// There is no result to compare; the test passes when the call returns with window, surface and
// rectangle all null.
TEST(DrawMessageTest, NothingToDrawOnIsHarmless) { DrawMessage(nullptr, nullptr, nullptr, kWhite, kBlack, "x"); }

}  // namespace
}  // namespace vantrel
