/*
 * Checks the saver's geometry, random numbers and timing without a window or a real clock.
 * SaverAnimation is started with a width, height, area percentage, timeout and seed, then driven
 * by direct calls to MoveDiagram or Tick, so a run can be repeated exactly. Expected places come
 * from ReferenceSequence, a second copy of the generator that is also compared with SaverRandom
 * directly. The last groups hold TicksUntilChange to the schedule that Tick gives and check the
 * limits of the timeout.
 */
#include "saver/saver_animation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::saver {
namespace {

// side, left and top are the expected results; the other two edges and the free room are worked
// out from them in the test.
struct LayoutRow {
    const char* name;
    int width;
    int height;
    int areaSize;
    int side;
    int left;
    int top;
};

void PrintTo(const LayoutRow& row, std::ostream* os) { *os << row.name; }

class LayOutSquareTest : public testing::TestWithParam<LayoutRow> {};

TEST_P(LayOutSquareTest, SideAndCentredPlace) {
    const LayoutRow& row = GetParam();
    const SquareLayout layout = LayOutSquare(row.width, row.height, row.areaSize);
    EXPECT_EQ(layout.side, row.side);
    EXPECT_EQ(layout.square, (Rect{row.left, row.top, row.left + row.side, row.top + row.side}));
    EXPECT_EQ(layout.horizontalRoom, row.width - row.side);
    EXPECT_EQ(layout.verticalRoom, row.height - row.side);
}

// Width and height are each multiplied by the root of the area share and cut to whole pixels, less
// 1; the smaller result is the side, and half the free room is the place. For 152x112 at 40
// percent, 112 * 0.632 = 70.8 gives 70 - 1 = 69, and left is (152 - 69) / 2 = 41. In the 5x5
// window 0.5 is cut to 0, and the side is held at 0 instead of -1.
const LayoutRow kLayoutRows[] = {
    // f = sqrt(0.4): min(647 - 1, 485 - 1).
    {"Screen1024x768Area40", 1024, 768, 40, 484, 270, 142},
    {"FullAreaWideScreen", 1920, 1080, 100, 1079, 420, 0},
    {"FullAreaSquareWindow", 500, 500, 100, 499, 0, 0},
    {"QuarterAreaHalvesTheSide", 800, 600, 25, 299, 250, 150},
    {"SmallestArea", 1000, 1000, 1, 99, 450, 450},
    {"Preview152x112", 152, 112, 40, 69, 41, 21},
    {"TallScreenUsesWidth", 600, 1000, 100, 599, 0, 200},
    // Values a hand-edited store may hold are taken at the nearest end of 1..100.
    {"AreaAboveRangeIsFull", 1024, 768, 250, 767, 128, 0},
    {"NegativeAreaIsSmallest", 1000, 1000, -30, 99, 450, 450},
    {"TinyWindowHasNoSide", 5, 5, 1, 0, 2, 2},
    {"EmptyWindow", 0, 0, 40, 0, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Rows, LayOutSquareTest, testing::ValuesIn(kLayoutRows),
                         [](const testing::TestParamInfo<LayoutRow>& row) { return row.param.name; });

// The C library's generator written out again here, from its published constants.
std::vector<int> ReferenceSequence(std::uint32_t seed, int count) {
    std::vector<int> out;
    // 64 bits hold the product in full: a state below 2^32 times 214013 stays below 2^50, so the
    // remainder is taken from the true value.
    std::uint64_t state = seed;
    for (int i = 0; i < count; ++i) {
        state = (state * 214013 + 2531011) % 4294967296ull;
        // Gives bits 16 to 30 of the state. Seed 1 leads to 214013 + 2531011 = 2745024, and
        // 2745024 / 65536 is cut to 41.
        out.push_back(static_cast<int>(state / 65536 % 32768));
    }
    return out;
}

TEST(SaverRandomTest, SeedOneGivesTheWellKnownSequence) {
    SaverRandom random;
    random.Seed(1);
    const std::vector<int> expected = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
    for (const int value : expected) EXPECT_EQ(random.Next(), value);
}

// Same rule as C's rand, which without srand behaves as if seeded with 1.
TEST(SaverRandomTest, UnseededStartsAsSeedOne) {
    SaverRandom random;
    EXPECT_EQ(random.Next(), 41);
}

TEST(SaverRandomTest, LargeSeedWrapsStateAt32Bits) {
    const std::uint32_t seed = 1766100000u;  // a time in seconds, late 2025
    SaverRandom random;
    random.Seed(seed);
    // The first product is already about 3.8e14, far above 2^32, so the wrap matters from the
    // first number on.
    for (const int value : ReferenceSequence(seed, 1000)) ASSERT_EQ(random.Next(), value);
}

TEST(SaverAnimationTest, MovesFollowTheGeneratorTopFirst) {
    const std::uint32_t seed = 12345;
    SaverAnimation animation;
    animation.Start(1024, 768, 40, 20, seed);
    const std::vector<int> numbers = ReferenceSequence(seed, 20);
    for (int move = 0; move < 10; ++move) {
        animation.MoveDiagram();
        // A move uses up two numbers, one for top and then one for left, each reduced to the free
        // room: 768 - 484 = 284 and 1024 - 484 = 540. Drawing them in the other order would change
        // the places for a given seed.
        const int top = numbers[2 * move] % 284;
        const int left = numbers[2 * move + 1] % 540;
        EXPECT_EQ(animation.Square(), (Rect{left, top, left + 484, top + 484})) << "move " << move;
    }
}

TEST(SaverAnimationTest, PositionsStayOnScreen) {
    SaverAnimation animation;
    animation.Start(1024, 768, 40, 20, 777);
    for (int move = 0; move < 2000; ++move) {
        animation.MoveDiagram();
        const Rect& r = animation.Square();
        ASSERT_GE(r.left, 0);
        // A remainder of 540 is at most 539, so the right edge reaches at most 539 + 484 = 1023.
        ASSERT_LE(r.left, 539);
        ASSERT_GE(r.top, 0);
        ASSERT_LE(r.top, 283);
        ASSERT_LE(r.right, 1024);
        ASSERT_LE(r.bottom, 768);
    }
}

TEST(SaverAnimationTest, FullAreaOnWideScreenKeepsTopAtZero) {
    SaverAnimation animation;
    animation.Start(1920, 1080, 100, 20, 99);
    bool leftMoved = false;
    for (int move = 0; move < 200; ++move) {
        animation.MoveDiagram();
        // The side is 1079, which leaves a vertical room of 1, and a remainder of 1 is 0. Sideways
        // there are 841 pixels of room, and 420 is the centred start.
        ASSERT_EQ(animation.Square().top, 0);
        leftMoved = leftMoved || animation.Square().left != 420;
    }
    EXPECT_TRUE(leftMoved);
}

TEST(SaverAnimationTest, EmptyWindowMovesWithoutDividingByZero) {
    SaverAnimation animation;
    // Side and room are 0 here, so taking a remainder by the room without a check would divide by
    // zero.
    animation.Start(0, 0, 40, 20, 5);
    animation.MoveDiagram();
    EXPECT_EQ(animation.Square(), (Rect{0, 0, 0, 0}));
}

// Drives the 1-second timer by hand: true means shown after that tick.
std::vector<bool> ShownAfterTicks(int timeout, int ticks, std::vector<bool>* repaints) {
    SaverAnimation animation;
    animation.Start(1024, 768, 40, timeout, 1);
    std::vector<bool> shown;
    for (int i = 0; i < ticks; ++i) {
        // Tick changes the state that IsShown reports, so it has to run first. Index i in both
        // lists belongs to tick i + 1.
        const bool repaint = animation.Tick();
        if (repaints) repaints->push_back(repaint);
        shown.push_back(animation.IsShown());
    }
    return shown;
}

TEST(SaverAnimationTest, TimeoutOneAlternatesShownAndBlack) {
    std::vector<bool> repaints;
    const std::vector<bool> shown = ShownAfterTicks(1, 8, &repaints);
    // Tick 1 stays within the Timeout, tick 2 moves and blanks, tick 3 shows again, ...
    EXPECT_EQ(shown, (std::vector<bool>{true, false, true, false, true, false, true, false}));
    EXPECT_EQ(repaints, (std::vector<bool>{false, true, true, true, true, true, true, true}));
}

TEST(SaverAnimationTest, DefaultTimeoutMovesAfterTwentyOneSeconds) {
    std::vector<bool> repaints;
    const std::vector<bool> shown = ShownAfterTicks(20, 43, &repaints);
    for (int tick = 1; tick <= 43; ++tick) {
        // The tick that shows the square again already counts towards the next wait, so the period
        // is Timeout + 1: black at 21 and 42, shown again at 22 and 43.
        const bool black = tick == 21 || tick == 42;
        EXPECT_EQ(shown[tick - 1], !black) << "tick " << tick;
        EXPECT_EQ(repaints[tick - 1], black || tick == 22 || tick == 43) << "tick " << tick;
    }
}

TEST(SaverAnimationTest, SquareChangesOnlyWhenBlanking) {
    SaverAnimation animation;
    animation.Start(1024, 768, 40, 2, 3);
    const Rect centred = animation.Square();
    animation.Tick();
    animation.Tick();
    EXPECT_EQ(animation.Square(), centred);
    animation.Tick();  // the third tick passes Timeout 2
    EXPECT_FALSE(animation.IsShown());
    // Holds for this seed: its first number is 48, which gives a top of 48 instead of the centred
    // 142.
    EXPECT_NE(animation.Square(), centred);
    const Rect moved = animation.Square();
    animation.Tick();
    EXPECT_TRUE(animation.IsShown());
    // The new place is chosen on blanking; showing the square again must not move it a second
    // time.
    EXPECT_EQ(animation.Square(), moved);
}

// The saver's timer sleeps until the next tick that answers true and then runs the ticks in between
// at once; that must give the same changes at the same ticks as ticking every second.
class TicksUntilChangeTest : public testing::TestWithParam<int> {};

TEST_P(TicksUntilChangeTest, JumpingToTheNextChangeMissesNoTickThatChanges) {
    const int timeout = GetParam();
    // Long enough for the timeout of 100 to blank at tick 101 and show again at tick 102.
    constexpr int kTicks = 120;
    SaverAnimation everySecond;
    everySecond.Start(1024, 768, 40, timeout, 7);
    std::vector<int> changes;
    for (int tick = 1; tick <= kTicks; ++tick)
        if (everySecond.Tick()) changes.push_back(tick);

    SaverAnimation jumping;
    jumping.Start(1024, 768, 40, timeout, 7);
    std::vector<int> jumps;
    for (int tick = 0;;) {
        const int ticks = jumping.TicksUntilChange();
        // The loop goes forward only by this count, so a value below 1 must end the test.
        ASSERT_GE(ticks, 1);
        if (tick + ticks > kTicks) break;
        for (int i = 1; i < ticks; ++i) ASSERT_FALSE(jumping.Tick()) << "a tick before the change changed";
        ASSERT_TRUE(jumping.Tick());
        tick += ticks;
        jumps.push_back(tick);
    }
    EXPECT_EQ(jumps, changes);
    // jumping stopped at its last change while everySecond ran on to tick 120. The ticks in
    // between change nothing, so with equal seeds the squares must agree.
    EXPECT_EQ(jumping.Square(), everySecond.Square());
}

// Test names must differ from each other; a value without a name of its own gets its number, so 2
// becomes Timeout2.
std::string TimeoutName(const testing::TestParamInfo<int>& info) {
    switch (info.param) {
        case 1:
            return "ShortestTimeout";
        case 20:
            return "DefaultTimeout";
        case 100:
            return "LongestTimeout";
        default:
            return "Timeout" + std::to_string(info.param);
    }
}

INSTANTIATE_TEST_SUITE_P(Timeouts, TicksUntilChangeTest, testing::Values(1, 2, 20, 100), TimeoutName);

// stored goes into Start and used is what Timeout() then gives: -8 becomes 1 and 5000 becomes 100.
struct ClampRow {
    const char* name;
    int stored;
    int used;
};

void PrintTo(const ClampRow& row, std::ostream* os) { *os << row.name; }

class ClampTimeoutTest : public testing::TestWithParam<ClampRow> {};

TEST_P(ClampTimeoutTest, UsedTimeout) {
    SaverAnimation animation;
    animation.Start(1024, 768, 40, GetParam().stored, 1);
    EXPECT_EQ(animation.Timeout(), GetParam().used);
}

const ClampRow kClampRows[] = {
    {"InRange", 37, 37},       {"Lowest", 1, 1},          {"Highest", 100, 100},
    {"Negative", -8, 1},       {"AboveRange", 5000, 100},
};

INSTANTIATE_TEST_SUITE_P(Rows, ClampTimeoutTest, testing::ValuesIn(kClampRows),
                         [](const testing::TestParamInfo<ClampRow>& row) { return row.param.name; });

}  // namespace
}  // namespace vantrel::saver
