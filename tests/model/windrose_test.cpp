/*
 * Drives a Windrose through its public calls and checks the results, the last error, the modified
 * flag and the values left stored. A Windrose is a table of axes by lines in which a cell has a
 * number and a state, and SetCellValue works both out from the settings of the axis. The
 * parameterised suites feed rows of inputs to one test body, often with a lambda that makes the
 * call under test. MakeWindrose hands out a filled object with the flag down, so a raised flag
 * comes from the test itself. CountingWindrose adds ownership of the axis extras, and the last
 * test covers locking between two threads.
 */
#include "model/windrose.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/row_name.h"

namespace vantrel {
namespace {

// A derived class that owns its extras, to see FreeAxisExtra called once per item.
class CountingWindrose : public Windrose {
public:
    using Windrose::Windrose;
    // The axes must go here and not in the base destructor: by then the derived part is gone, a
    // virtual call no longer reaches this FreeAxisExtra, and the ints would leak. The freed vector
    // still exists while this body runs, because members are destroyed after it.
    ~CountingWindrose() override { RemoveAllAxes(); }
    // Extras given to this class must come from new int, since they are deleted as int pointers.
    // Deleting a null extra does nothing, but it would still be counted in freed.
    void FreeAxisExtra(AxisExtra extra) override {
        freed.push_back(extra);
        delete static_cast<int*>(extra);
    }
    // Holds addresses of ints that are already deleted, so use it for counting and comparing
    // addresses and do not dereference an entry.
    std::vector<AxisExtra> freed;
};

// The minimum is fixed at 0, so critical has to lie between 0 and max or the add is refused.
// ASSERT_TRUE needs a function returning void and leaves only this helper, so a caller carries on
// after a failure here.
void AddPlainAxis(Windrose& w, const char* name, double max = 100, double critical = 80, double multiplier = 1,
                  bool inverse = false) {
    ASSERT_TRUE(w.AddAxis(name, "", inverse, 0, max, critical, multiplier, nullptr)) << name;
}


std::unique_ptr<Windrose> MakeWindrose(int axes, int lines) {
    auto w = std::make_unique<Windrose>();
    for (int l = 0; l < lines; ++l) w->AddLine(("L" + std::to_string(l)).c_str(), "");
    for (int a = 0; a < axes; ++a) AddPlainAxis(*w, ("A" + std::to_string(a)).c_str());
    // Adding lines and axes raises the modified flag. Without this reset, the tests that expect it
    // to stay down after a refused or neutral call would fail.
    w->SetModified(false);
    return w;
}

// Bad capacities do not leave the object unusable: it reports BadIndex and works on with 32 axes
// and 4 lines.
TEST(WindroseConstruction, NegativeCapacityFallsBackAndReportsBadIndex) {
    Windrose w(-1, -5);
    EXPECT_EQ(w.GetLastError(), WindroseError::BadIndex);
    EXPECT_EQ(w.GetAxisCapacity(), 32);
    // The line capacity is measured by filling the table: four adds succeed and the fifth is
    // refused with TableFull.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(w.AddLine("x", ""));
    EXPECT_FALSE(w.AddLine("fifth", ""));
    EXPECT_EQ(w.GetLastError(), WindroseError::TableFull);
}

TEST(WindroseConstruction, DefaultsOfANewObject) {
    Windrose w;
    EXPECT_EQ(w.GetLastError(), WindroseError::None);
    EXPECT_FALSE(w.IsModified());
    EXPECT_EQ(w.GetGridStep(), 20);
    EXPECT_EQ(w.GetCriticalBorder(), 80);
    EXPECT_EQ(w.GetShowNames(), 1);
    EXPECT_EQ(w.GetShowValues(), 1);
    EXPECT_EQ(w.GetShowNumbers(), 0);
    EXPECT_EQ(w.GetLabelTrunc(), TruncFront);
    Color text = 0;
    Color back = 0;
    w.GetColors(&text, &back);
    EXPECT_EQ(text, ColorNone);
    EXPECT_EQ(back, ColorNone);
    PenDesc pen;
    // With no pen or font set yet, the getters return false and do not hand out a default.
    EXPECT_FALSE(w.GetAxesPen(&pen));
    FontDesc font;
    EXPECT_FALSE(w.GetFont(&font));
}

// The label goes in as the axis name and may be null, which is why it is kept apart from name, the
// text that identifies the row. An expected code of None also means that the add succeeds.
struct AddAxisRow {
    const char* name;
    const char* label;
    const char* description;
    double min;
    double max;
    double critical;
    WindroseError expected;
};

class AddAxisChecks : public ::testing::TestWithParam<AddAxisRow> {};

// A refused add must leave no trace: the count stays 0 and the flag stays down. An accepted one
// gives a count of 1 and raises the flag.
TEST_P(AddAxisChecks, ResultAndCode) {
    const AddAxisRow& row = GetParam();
    Windrose w;
    w.SetModified(false);
    const bool ok = w.AddAxis(row.label, row.description, false, row.min, row.max, row.critical, 1, nullptr);
    EXPECT_EQ(ok, row.expected == WindroseError::None);
    EXPECT_EQ(w.GetLastError(), row.expected);
    EXPECT_EQ(w.GetAxisCount(), ok ? 1 : 0);
    EXPECT_EQ(w.IsModified(), ok);
}

// Comparisons with NaN are false, so a check written as "refuse if max < min" would let it
// through. The NaN rows make sure that the range check refuses it.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Both ends of the range are allowed for critical: 100 and 0 pass for 0 to 100, and even the range
// 5 to 5 passes with critical 5. The last row has a null name and a range of 10 to 5; it must
// report BadRange, which fixes the order of the two checks.
INSTANTIATE_TEST_SUITE_P(
    Rows, AddAxisChecks,
    ::testing::Values(AddAxisRow{"CriticalAtMax", "a", "", 0, 100, 100, WindroseError::None},
                      AddAxisRow{"CriticalAtMin", "a", "", 0, 100, 0, WindroseError::None},
                      AddAxisRow{"EmptyRange", "a", "", 5, 5, 5, WindroseError::None},
                      AddAxisRow{"CriticalAboveMax", "a", "", 0, 100, 100.5, WindroseError::BadRange},
                      AddAxisRow{"CriticalBelowMin", "a", "", 10, 100, 5, WindroseError::BadRange},
                      AddAxisRow{"MinAboveMax", "a", "", 10, 5, 7, WindroseError::BadRange},
                      AddAxisRow{"NaNMaximum", "a", "", 0, kNaN, 0, WindroseError::BadRange},
                      AddAxisRow{"NullName", nullptr, "", 0, 100, 80, WindroseError::NullArgument},
                      AddAxisRow{"NullDescription", "a", nullptr, 0, 100, 80, WindroseError::NullArgument},
                      AddAxisRow{"RangeCheckedBeforeName", nullptr, "", 10, 5, 7, WindroseError::BadRange}),
    test_support::RowName());

// MakeWindrose fills all 32 default slots and leaves the flag down, so both the count and the flag
// can show whether the refused add changed something.
TEST(WindroseAxes, ThirtyThirdAxisFailsWithTableFullAndChangesNothing) {
    auto w = MakeWindrose(32, 1);
    EXPECT_FALSE(w->AddAxis("extra", "", false, 0, 100, 80, 1, nullptr));
    EXPECT_EQ(w->GetLastError(), WindroseError::TableFull);
    EXPECT_EQ(w->GetAxisCount(), 32);
    EXPECT_FALSE(w->IsModified());
    // The full table is checked before the range.
    EXPECT_FALSE(w->AddAxis("extra", "", false, 10, 5, 80, 1, nullptr));
    EXPECT_EQ(w->GetLastError(), WindroseError::TableFull);
}

// Both source strings are changed after the add. Had the object kept the pointers, the name would
// now read "XPU" and the description would be lost.
TEST(WindroseAxes, TextsAreOwnedCopies) {
    Windrose w;
    std::string label = "CPU";
    std::string desc = "processor";
    ASSERT_TRUE(w.AddAxis(label.c_str(), desc.c_str(), false, 0, 100, 80, 1, nullptr));
    label[0] = 'X';
    desc.clear();
    std::string name;
    std::string description;
    ASSERT_TRUE(w.GetAxisName(0, &name));
    ASSERT_TRUE(w.GetAxisDescription(0, &description));
    EXPECT_EQ(name, "CPU");
    EXPECT_EQ(description, "processor");
}

// The outputs start with values a failed getter would not plausibly write, such as 42 and "keep".
// With two axes, -1 and 2 are the nearest indexes outside the table.
TEST(WindroseAxes, GettersLeaveOutputUntouchedOnBadIndex) {
    auto w = MakeWindrose(2, 1);
    double value = 42;
    std::string text = "keep";
    bool flag = true;
    CellState state = CellState::Critical;
    for (int index : {-1, 2}) {
        EXPECT_FALSE(w->GetMaxValue(index, &value));
        EXPECT_EQ(w->GetLastError(), WindroseError::BadIndex);
        EXPECT_FALSE(w->GetAxisName(index, &text));
        EXPECT_FALSE(w->GetInverse(index, &flag));
        EXPECT_FALSE(w->GetCellState(index, 0, &state));
        // Here the axis is valid and the line is wrong: with one line, the tested indexes are 1
        // and -1. This covers the second index, which GetCellState above leaves at 0.
        EXPECT_FALSE(w->GetCellValue(0, index == 2 ? 1 : -1, &value));
    }
    EXPECT_EQ(value, 42);
    EXPECT_EQ(text, "keep");
    EXPECT_TRUE(flag);
    EXPECT_EQ(state, CellState::Critical);
    // A valid call after the failures shows that the output does get written, and that success
    // sets the last error back to None.
    EXPECT_TRUE(w->GetMaxValue(1, &value));
    EXPECT_EQ(value, 100);
    EXPECT_EQ(w->GetLastError(), WindroseError::None);
}

// Range setters: one axis with min 0, critical 80, max 100.
struct RangeRow {
    const char* name;
    // The call under test, made on axis 0 of the object that the test body builds.
    std::function<bool(Windrose&)> set;
    bool ok;
    // Kept apart from ok because an accepted call need not change anything: setting the maximum to
    // the 100 it already has returns true and leaves the flag down.
    bool modified;
    double min;
    double critical;
    double max;
    double multiplier;
};

class RangeSetters : public ::testing::TestWithParam<RangeRow> {};

// All four numbers are read back after one setter call, so the test also notices a setter that
// changes a neighbouring value or stores part of a refused change.
TEST_P(RangeSetters, CheckStoreAndFlag) {
    const RangeRow& row = GetParam();
    auto w = MakeWindrose(1, 1);
    EXPECT_EQ(row.set(*w), row.ok);
    EXPECT_EQ(w->GetLastError(), row.ok ? WindroseError::None : WindroseError::BadRange);
    EXPECT_EQ(w->IsModified(), row.modified);
    double v = 0;
    w->GetMinValue(0, &v);
    EXPECT_EQ(v, row.min);
    w->GetCriticalValue(0, &v);
    EXPECT_EQ(v, row.critical);
    w->GetMaxValue(0, &v);
    EXPECT_EQ(v, row.max);
    w->GetMultiplier(0, &v);
    EXPECT_EQ(v, row.multiplier);
}

// The setters keep min <= critical <= max with equality allowed. With critical at 80, a maximum of
// 70 is refused and 80 is accepted; a minimum of 81 is refused and -10 is accepted. A multiplier
// of 0 is refused because cell values are divided by it.
INSTANTIATE_TEST_SUITE_P(
    Rows, RangeSetters,
    ::testing::Values(
        RangeRow{"MaxBelowCritical", [](Windrose& w) { return w.SetMaxValue(0, 70); }, false, false, 0, 80, 100, 1},
        RangeRow{"MaxUnchanged", [](Windrose& w) { return w.SetMaxValue(0, 100); }, true, false, 0, 80, 100, 1},
        RangeRow{"MaxAtCritical", [](Windrose& w) { return w.SetMaxValue(0, 80); }, true, true, 0, 80, 80, 1},
        RangeRow{"MaxNaN", [](Windrose& w) { return w.SetMaxValue(0, kNaN); }, false, false, 0, 80, 100, 1},
        RangeRow{"MinAboveCritical", [](Windrose& w) { return w.SetMinValue(0, 81); }, false, false, 0, 80, 100, 1},
        RangeRow{"MinNegative", [](Windrose& w) { return w.SetMinValue(0, -10); }, true, true, -10, 80, 100, 1},
        RangeRow{"CriticalAboveMax", [](Windrose& w) { return w.SetCriticalValue(0, 101); }, false, false, 0, 80,
                 100, 1},
        RangeRow{"CriticalBelowMin", [](Windrose& w) { return w.SetCriticalValue(0, -1); }, false, false, 0, 80,
                 100, 1},
        RangeRow{"CriticalAtMax", [](Windrose& w) { return w.SetCriticalValue(0, 100); }, true, true, 0, 100, 100,
                 1},
        RangeRow{"MultiplierZero", [](Windrose& w) { return w.SetMultiplier(0, 0); }, false, false, 0, 80, 100, 1},
        RangeRow{"MultiplierKilo", [](Windrose& w) { return w.SetMultiplier(0, 1024); }, true, true, 0, 80, 100,
                 1024},
        RangeRow{"MultiplierUnchanged", [](Windrose& w) { return w.SetMultiplier(0, 1); }, true, false, 0, 80, 100,
                 1}),
    test_support::RowName());

// Both calls are wrong twice: the index is outside the single axis, and -500 or a multiplier of 0
// would be refused on a valid axis too. The BadIndex code shows which check comes first.
TEST(WindroseAxes, RangeSettersReportBadIndexFirst) {
    auto w = MakeWindrose(1, 1);
    EXPECT_FALSE(w->SetMaxValue(1, -500));
    EXPECT_EQ(w->GetLastError(), WindroseError::BadIndex);
    EXPECT_FALSE(w->SetMultiplier(-1, 0));
    EXPECT_EQ(w->GetLastError(), WindroseError::BadIndex);
}

// Normalisation and classification: axis max 100, critical as given; one line.
struct CellRow {
    const char* name;
    double multiplier;
    double critical;
    bool inverse;
    // The number passed to SetCellValue; value below is what GetCellValue must return for it.
    double raw;
    double value;
    CellState state;
};

class CellValues : public ::testing::TestWithParam<CellRow> {};

// The raw number is divided by the multiplier, then on an inverse axis replaced by max minus the
// result, with 0 as the floor, and last compared with critical. For a raw 15 on an inverse axis
// this gives 100 - 15 = 85, which is above 80 and so Critical.
TEST_P(CellValues, DivideFoldClassify) {
    const CellRow& row = GetParam();
    Windrose w;
    w.AddLine("only", "");
    // AddAxis accepts the multiplier 0 of the last row, although SetMultiplier refuses it, so
    // SetCellValue has to cope with such an axis without dividing.
    ASSERT_TRUE(w.AddAxis("a", "", row.inverse, 0, 100, row.critical, row.multiplier, nullptr));
    w.SetModified(false);
    // The cell starts out Failed so that the rows expecting Normal or Critical prove that storing
    // a value classifies it anew.
    ASSERT_TRUE(w.SetCellState(0, CellState::Failed, 0));
    ASSERT_TRUE(w.SetCellValue(0, row.raw, 0));
    double value = -1;
    CellState state = CellState::Failed;
    ASSERT_TRUE(w.GetCellValue(0, 0, &value));
    ASSERT_TRUE(w.GetCellState(0, 0, &state));
    EXPECT_DOUBLE_EQ(value, row.value);
    EXPECT_EQ(state, row.state);
    // Cell data is not part of the profile, so storing it must not raise the flag.
    EXPECT_FALSE(w.IsModified());
}

// Critical begins strictly above the limit: 1536 / 1024 = 1.5 is over 1, while 1024 / 1024 = 1 is
// still Normal. The floor belongs to folding: an inverse 120 gives 100 - 120 = -20 and becomes 0,
// but a plain 150 stays 150 even though max is 100. A negative multiplier is allowed, as -10 / -2
// = 5 shows.
INSTANTIATE_TEST_SUITE_P(Rows, CellValues,
                         ::testing::Values(CellRow{"KiloAboveCritical", 1024, 1, false, 1536, 1.5, CellState::Critical},
                                           CellRow{"KiloAtCritical", 1024, 1, false, 1024, 1.0, CellState::Normal},
                                           CellRow{"InverseFoldedCritical", 1, 80, true, 15, 85, CellState::Critical},
                                           CellRow{"InverseBeyondMax", 1, 80, true, 120, 0, CellState::Normal},
                                           CellRow{"InverseAtMax", 1, 80, true, 100, 0, CellState::Normal},
                                           CellRow{"PlainAboveMaxKept", 1, 80, false, 150, 150, CellState::Critical},
                                           CellRow{"NegativeMultiplier", -2, 80, false, -10, 5, CellState::Normal},
                                           // Only a hand-edited profile gets a 0 there.
                                           CellRow{"ZeroMultiplierFails", 0, 80, false, 50, 0, CellState::Failed}),
                         test_support::RowName());

// Each pair has one wrong index and one valid index, so a missing check on either side shows up by
// itself.
TEST(WindroseCells, CellOperationsCheckBothIndexes) {
    auto w = MakeWindrose(2, 2);
    for (auto [axis, line] : std::vector<std::pair<int, int>>{{2, 0}, {-1, 0}, {0, 2}, {0, -1}}) {
        EXPECT_FALSE(w->SetCellValue(axis, 1, line));
        EXPECT_EQ(w->GetLastError(), WindroseError::BadIndex);
        EXPECT_FALSE(w->SetCellState(axis, CellState::Failed, line));
        EXPECT_EQ(w->GetLastError(), WindroseError::BadIndex);
    }
}

// A failed reading keeps the last number on a plain axis, here 30. On an inverse axis the stored
// 70 is replaced by 0.
TEST(WindroseCells, FailedStateZeroesOnlyInverseAxes) {
    Windrose w;
    w.AddLine("l", "");
    AddPlainAxis(w, "plain");
    AddPlainAxis(w, "inverse", 100, 80, 1, true);
    w.SetCellValue(0, 30, 0);
    w.SetCellValue(1, 30, 0);  // folded to 70
    ASSERT_TRUE(w.SetCellState(0, CellState::Failed, 0));
    ASSERT_TRUE(w.SetCellState(1, CellState::Failed, 0));
    // The starting values differ from the expected 30 and 0, so a getter that writes nothing is
    // noticed.
    double plain = 0;
    double inverse = -1;
    w.GetCellValue(0, 0, &plain);
    w.GetCellValue(1, 0, &inverse);
    EXPECT_EQ(plain, 30);
    EXPECT_EQ(inverse, 0);
}

// Changing the direction converts the numbers already stored: 30 becomes 100 - 30 = 70, and 130
// would become -30 and is cut to 0. The second line shows that the whole column is converted, not
// just the first cell.
TEST(WindroseCells, TogglingInverseFoldsCellsOfEveryLine) {
    Windrose w;
    w.AddLine("a", "");
    w.AddLine("b", "");
    AddPlainAxis(w, "x", 100, 100);
    w.SetCellValue(0, 30, 0);
    w.SetCellValue(0, 130, 1);
    w.SetModified(false);
    ASSERT_TRUE(w.SetInverse(0, true));
    EXPECT_TRUE(w.IsModified());
    double v0 = 0;
    double v1 = -1;
    w.GetCellValue(0, 0, &v0);
    w.GetCellValue(0, 1, &v1);
    EXPECT_EQ(v0, 70);
    EXPECT_EQ(v1, 0);
    // Only the first line is read after folding back: 70 returns to 30, while the 130 of the other
    // line had been cut to 0.
    ASSERT_TRUE(w.SetInverse(0, false));
    w.GetCellValue(0, 0, &v0);
    EXPECT_EQ(v0, 30);
    // The same flag again changes nothing.
    w.SetModified(false);
    // If the setter folded without comparing the flag first, the 30 would turn into 70 here.
    ASSERT_TRUE(w.SetInverse(0, false));
    w.GetCellValue(0, 0, &v0);
    EXPECT_EQ(v0, 30);
    EXPECT_FALSE(w.IsModified());
}

// Folding would make 70 out of the stored 30, but a failed cell on an inverse axis holds 0. The
// toggle therefore gives the same result as setting Failed on an axis that is already inverse, and
// the state survives.
TEST(WindroseCells, TogglingInverseZeroesAFailedCell) {
    Windrose w;
    w.AddLine("a", "");
    AddPlainAxis(w, "x");
    w.SetCellValue(0, 30, 0);
    w.SetCellState(0, CellState::Failed, 0);
    w.SetInverse(0, true);
    double v = -1;
    CellState state = CellState::Normal;
    w.GetCellValue(0, 0, &v);
    w.GetCellState(0, 0, &state);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(state, CellState::Failed);
}

TEST(WindroseRemoval, RemovingAMiddleAxisKeepsAxesAndCellsAligned) {
    CountingWindrose w;
    w.AddLine("a", "");
    w.AddLine("b", "");
    for (int i = 0; i < 3; ++i) {
        // The new int passes to the object, which gives it back through FreeAxisExtra when the
        // axis goes.
        ASSERT_TRUE(w.AddAxis(("axis" + std::to_string(i)).c_str(), "", false, 0, 100 + i, 80, 1, new int(i)));
        w.SetCellValue(i, 10 * (i + 1), 0);
        w.SetCellValue(i, 90 + i, 1);  // critical
    }
    AxisExtra middle = nullptr;
    // Fetched before the removal, because afterwards index 1 belongs to another axis and this int
    // is deleted. From then on only its address is compared.
    w.GetAxisExtra(1, &middle);
    w.SetModified(false);
    ASSERT_TRUE(w.RemoveAxis(1));
    EXPECT_TRUE(w.IsModified());
    // ASSERT and not EXPECT, since the next line reads the first entry and needs it to exist.
    ASSERT_EQ(w.freed.size(), 1u);
    EXPECT_EQ(w.freed[0], middle);
    ASSERT_EQ(w.GetAxisCount(), 2);
    std::string name;
    double max = 0;
    AxisExtra extra = nullptr;
    // Index 1 now has to be the former axis 2 with maximum 100 + 2 = 102 and an extra holding 2.
    w.GetAxisName(1, &name);
    w.GetMaxValue(1, &max);
    w.GetAxisExtra(1, &extra);
    EXPECT_EQ(name, "axis2");
    EXPECT_EQ(max, 102);
    EXPECT_EQ(*static_cast<int*>(extra), 2);
    double v = 0;
    // Starts as Normal so that reading Critical proves that the state moved along with the 92,
    // which is above the limit of 80.
    CellState state = CellState::Normal;
    w.GetCellValue(1, 0, &v);
    EXPECT_EQ(v, 30);
    w.GetCellValue(1, 1, &v);
    w.GetCellState(1, 1, &state);
    EXPECT_EQ(v, 92);
    EXPECT_EQ(state, CellState::Critical);
    // The slot behind the new end is cleared: a new axis there starts from 0 and Normal.
    ASSERT_TRUE(w.AddAxis("new", "", false, 0, 100, 80, 1, nullptr));
    for (int line = 0; line < 2; ++line) {
        w.GetCellValue(2, line, &v);
        w.GetCellState(2, line, &state);
        EXPECT_EQ(v, 0);
        EXPECT_EQ(state, CellState::Normal);
    }
    // There are three axes again after the add, so 3 is the first index outside.
    EXPECT_FALSE(w.RemoveAxis(3));
    EXPECT_EQ(w.GetLastError(), WindroseError::BadIndex);
}

// Unlike RemoveAxis, which clears the slot it vacates, RemoveAllAxes zeroes the values and keeps
// the states. The 95 made the cell Critical, so the new axis in that slot starts with value 0 and
// state Critical until a value or state is set.
TEST(WindroseRemoval, RemoveAllFreesEveryExtraOnceAndZeroesValuesKeepingStates) {
    CountingWindrose w;
    w.AddLine("a", "");
    for (int i = 0; i < 3; ++i) w.AddAxis("x", "", false, 0, 100, 80, 1, new int(i));
    w.SetCellValue(0, 95, 0);
    w.SetModified(false);
    ASSERT_TRUE(w.RemoveAllAxes());
    EXPECT_EQ(w.freed.size(), 3u);
    EXPECT_EQ(w.GetAxisCount(), 0);
    EXPECT_TRUE(w.IsModified());
    w.AddAxis("again", "", false, 0, 100, 80, 1, nullptr);
    double v = -1;
    CellState state = CellState::Normal;
    w.GetCellValue(0, 0, &v);
    w.GetCellState(0, 0, &state);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(state, CellState::Critical);
    // The destructor removes the one axis left; it has no extra, so nothing more is freed.
}

// The flag goes up although there was nothing to remove. The setters differ here, as they leave it
// down when the stored value stays the same.
TEST(WindroseRemoval, RemoveAllOnAnEmptyTableSucceedsAndRaisesTheFlag) {
    Windrose w;
    ASSERT_TRUE(w.RemoveAllAxes());
    EXPECT_TRUE(w.IsModified());
    EXPECT_EQ(w.GetLastError(), WindroseError::None);
}

// Which operations count as a change of the profile.
struct ModifiedRow {
    const char* name;
    std::function<void(Windrose&)> change;
    bool modified;
};

class ModifiedFlag : public ::testing::TestWithParam<ModifiedRow> {};

// The object has three lines, so the row that adds a fourth still fits the default table and
// counts as a real change.
TEST_P(ModifiedFlag, RaisedOnlyByProfileChanges) {
    auto w = MakeWindrose(2, 3);
    GetParam().change(*w);
    EXPECT_EQ(w->IsModified(), GetParam().modified);
}

// Names, lines and display settings belong to the profile and raise the flag when they really
// change, and the name comparison is case-sensitive: "a0" differs from "A0". Line visibility,
// cells, pens, fonts and colours do not raise it, nor does a refused call.
INSTANTIATE_TEST_SUITE_P(
    Rows, ModifiedFlag,
    ::testing::Values(
        ModifiedRow{"SameAxisName", [](Windrose& w) { w.SetAxisName(0, "A0"); }, false},
        ModifiedRow{"NewAxisName", [](Windrose& w) { w.SetAxisName(0, "a0"); }, true},
        ModifiedRow{"NullAxisName", [](Windrose& w) { w.SetAxisName(0, nullptr); }, false},
        ModifiedRow{"AddLine", [](Windrose& w) { w.AddLine("fourth", ""); }, true},
        ModifiedRow{"RemoveAllLines", [](Windrose& w) { w.RemoveAllLines(); }, true},
        ModifiedRow{"LineVisibility", [](Windrose& w) { w.SetLineVisible(0, false); }, false},
        ModifiedRow{"CellValueAndState",
                    [](Windrose& w) {
                        w.SetCellValue(0, 50, 0);
                        w.SetCellState(1, CellState::Failed, 2);
                    },
                    false},
        ModifiedRow{"PensFontColours",
                    [](Windrose& w) {
                        w.SetAxesPen(PenStyle::Solid, 1, 5);
                        w.SetLinePen(1, PenStyle::Dash, 2, 7);
                        FontDesc f;
                        // SetFont refuses an empty face name, and a refused call would say nothing
                        // about whether a new font raises the flag.
                        f.faceName = "Sans";
                        w.SetFont(&f);
                        w.SetColors(1, 2);
                        w.SetLineColors(0, 3, 4);
                    },
                    false},
        ModifiedRow{"GridStepSame", [](Windrose& w) { w.SetGridStep(20); }, false},
        ModifiedRow{"GridStepNew", [](Windrose& w) { w.SetGridStep(30); }, true},
        ModifiedRow{"GridStepRefused", [](Windrose& w) { w.SetGridStep(101); }, false},
        ModifiedRow{"ShowNamesSame", [](Windrose& w) { w.SetShowNames(1); }, false},
        ModifiedRow{"ShowNumbersNew", [](Windrose& w) { w.SetShowNumbers(1); }, true},
        ModifiedRow{"LabelTruncAnyValue", [](Windrose& w) { w.SetLabelTrunc(7); }, true},
        ModifiedRow{"ResetDisplaySettings",
                    [](Windrose& w) {
                        w.SetGridStep(30);
                        // The step of 30 has just raised the flag. It is cleared so that the row
                        // shows the effect of the reset alone, which puts 20 back without raising
                        // it.
                        w.SetModified(false);
                        w.ResetDisplaySettings();
                    },
                    false},
        ModifiedRow{"SetModifiedWithoutLock", [](Windrose& w) { w.SetModified(true, false); }, true}),
    test_support::RowName());

// A wrong index and a null text give different codes, and after both refusals the axis still has
// the name MakeWindrose gave it.
TEST(WindroseAxes, SetAxisNameChecks) {
    auto w = MakeWindrose(1, 1);
    EXPECT_FALSE(w->SetAxisName(1, "x"));
    EXPECT_EQ(w->GetLastError(), WindroseError::BadIndex);
    EXPECT_FALSE(w->SetAxisName(0, nullptr));
    EXPECT_EQ(w->GetLastError(), WindroseError::NullArgument);
    std::string name;
    w->GetAxisName(0, &name);
    EXPECT_EQ(name, "A0");
}

struct PercentRow {
    const char* name;
    int value;
    bool ok;
    // What the getter must return afterwards. A value of 50 means that the starting value is still
    // there.
    int stored;
};

class PercentSetters : public ::testing::TestWithParam<PercentRow> {};

// Both settings follow the same rule, whole percents from 0 to 100 with both ends allowed, so each
// row runs once for each setter on a fresh object.
TEST_P(PercentSetters, GridStepAndCriticalBorderAlike) {
    const PercentRow& row = GetParam();
    for (bool grid : {true, false}) {
        Windrose w;
        w.SetGridStep(50);
        // Both start at 50, away from the defaults of 20 and 80, so a refused value that fell back
        // to the default would be noticed.
        w.SetCriticalBorder(50);
        w.SetModified(false);
        const bool ok = grid ? w.SetGridStep(row.value) : w.SetCriticalBorder(row.value);
        EXPECT_EQ(ok, row.ok) << (grid ? "GridStep" : "CriticalBorder");
        EXPECT_EQ(w.GetLastError(), row.ok ? WindroseError::None : WindroseError::BadPercent);
        EXPECT_EQ(grid ? w.GetGridStep() : w.GetCriticalBorder(), row.stored);
        // The flag must follow the stored value: it stays down for a refused number and for an
        // accepted 50, and goes up for 0 and 100.
        EXPECT_EQ(w.IsModified(), row.stored != 50);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, PercentSetters,
                         ::testing::Values(PercentRow{"AboveHundred", 101, false, 50},
                                           PercentRow{"Negative", -1, false, 50},
                                           PercentRow{"Zero", 0, true, 0}, PercentRow{"Hundred", 100, true, 100},
                                           PercentRow{"Same", 50, true, 50}),
                         test_support::RowName());

// The six settings are first moved off their defaults, so each has to be restored to pass. The
// colours are changed too, and they must survive the reset.
TEST(WindroseDisplay, ResetDisplaySettingsRestoresTheSixDefaultsOnly) {
    Windrose w;
    w.SetGridStep(30);
    w.SetCriticalBorder(0);
    w.SetShowNames(0);
    w.SetShowValues(0);
    w.SetShowNumbers(1);
    w.SetLabelTrunc(0);
    w.SetColors(5, 6);
    // Planted to show that the reset does not touch the last error. The display getters called
    // before the check must leave it alone too.
    w.SetLastError(WindroseError::BadRange);
    w.SetModified(false);
    w.ResetDisplaySettings();
    EXPECT_EQ(w.GetGridStep(), 20);
    EXPECT_EQ(w.GetCriticalBorder(), 80);
    EXPECT_EQ(w.GetShowNames(), 1);
    EXPECT_EQ(w.GetShowValues(), 1);
    EXPECT_EQ(w.GetShowNumbers(), 0);
    EXPECT_EQ(w.GetLabelTrunc(), 2);
    EXPECT_FALSE(w.IsModified());
    EXPECT_EQ(w.GetLastError(), WindroseError::BadRange);
    Color text = 0;
    w.GetColors(&text, nullptr);
    EXPECT_EQ(text, 5);
}

// A pen or font that cannot be made leaves the one in force.
struct ToolRow {
    const char* name;
    std::function<bool(Windrose&)> set;
    WindroseError expected;
};

class ToolReplacement : public ::testing::TestWithParam<ToolRow> {};

// Differs from the pens in the rows in both style and colour, so a refused pen that was stored
// after all cannot pass for the old one.
const PenDesc kOldPen{PenStyle::Dot, 3, 99};

// The default height and weight are acceptable to SetFont, so a row can spoil one field and know
// which one caused the refusal.
FontDesc Font(const std::string& face, int height = 12, int weight = 0) {
    FontDesc f;
    f.faceName = face;
    f.height = height;
    f.weight = weight;
    return f;
}

TEST_P(ToolReplacement, FailureKeepsThePreviousTool) {
    const ToolRow& row = GetParam();
    auto w = MakeWindrose(0, 3);
    for (int l = 0; l < 3; ++l) w->SetLinePen(l, kOldPen.style, kOldPen.width, kOldPen.color);
    w->SetAxesPen(kOldPen.style, kOldPen.width, kOldPen.color);
    const FontDesc oldFont = Font("Old Face");
    w->SetFont(&oldFont);
    EXPECT_FALSE(row.set(*w));
    EXPECT_EQ(w->GetLastError(), row.expected);
    PenDesc pen;
    ASSERT_TRUE(w->GetAxesPen(&pen));
    EXPECT_EQ(pen, kOldPen);
    for (int l = 0; l < 3; ++l) {
        ASSERT_TRUE(w->GetLinePen(l, &pen));
        EXPECT_EQ(pen, kOldPen);
    }
    FontDesc font;
    ASSERT_TRUE(w->GetFont(&font));
    EXPECT_EQ(font, oldFont);
}

// The refused numbers lie one step past the limits: width 65, a face of 32 characters, height
// -4097 and weight 1001. AcceptedToolsReplaceTheOldOnes uses the last allowed values, so the two
// tests must change together if a limit does.
INSTANTIATE_TEST_SUITE_P(
    Rows, ToolReplacement,
    ::testing::Values(
        ToolRow{"PenStyleOutOfRange", [](Windrose& w) { return w.SetAxesPen(static_cast<PenStyle>(7), 1, 0); },
                WindroseError::PenFailed},
        ToolRow{"PenNegativeWidth", [](Windrose& w) { return w.SetAxesPen(PenStyle::Solid, -1, 0); },
                WindroseError::PenFailed},
        ToolRow{"PenTooWide", [](Windrose& w) { return w.SetAxesPen(PenStyle::Solid, 65, 0); },
                WindroseError::PenFailed},
        ToolRow{"LinePenFourthLine", [](Windrose& w) { return w.SetLinePen(3, PenStyle::Solid, 1, 0); },
                WindroseError::BadIndex},
        ToolRow{"LinePenBadStyle", [](Windrose& w) { return w.SetLinePen(1, static_cast<PenStyle>(-1), 1, 0); },
                WindroseError::PenFailed},
        ToolRow{"FontMissing", [](Windrose& w) { return w.SetFont(nullptr); }, WindroseError::NullArgument},
        ToolRow{"FontEmptyFace",
                [](Windrose& w) {
                    const FontDesc f = Font("");
                    return w.SetFont(&f);
                },
                WindroseError::FontFailed},
        ToolRow{"FontFaceTooLong",
                [](Windrose& w) {
                    const FontDesc f = Font(std::string(32, 'x'));
                    return w.SetFont(&f);
                },
                WindroseError::FontFailed},
        ToolRow{"FontTooTall",
                [](Windrose& w) {
                    const FontDesc f = Font("Sans", -4097);
                    return w.SetFont(&f);
                },
                WindroseError::FontFailed},
        ToolRow{"FontTooHeavy",
                [](Windrose& w) {
                    const FontDesc f = Font("Sans", 12, 1001);
                    return w.SetFont(&f);
                },
                WindroseError::FontFailed}),
    test_support::RowName());

// Takes the limits from the inside: pen widths 0 and 64, a face of 31 characters, height -4096 and
// weight 1000. The second grid pen must fully replace the first.
TEST(WindroseTools, AcceptedToolsReplaceTheOldOnes) {
    auto w = MakeWindrose(0, 1);
    ASSERT_TRUE(w->SetGridPen(PenStyle::Solid, 0, 1));
    ASSERT_TRUE(w->SetGridPen(PenStyle::InsideFrame, 64, 2));
    PenDesc pen;
    w->GetGridPen(&pen);
    EXPECT_EQ(pen, (PenDesc{PenStyle::InsideFrame, 64, 2}));
    const FontDesc longest = Font(std::string(31, 'f'), -4096, 1000);
    ASSERT_TRUE(w->SetFont(&longest));
    FontDesc font;
    w->GetFont(&font);
    EXPECT_EQ(font, longest);
    // The two colours are independent, so ColorNone can be stored for one while the other has a
    // value.
    ASSERT_TRUE(w->SetLineColors(0, 11, ColorNone));
    Color text = 0;
    Color back = 0;
    ASSERT_TRUE(w->GetLineColors(0, &text, &back));
    EXPECT_EQ(text, 11);
    EXPECT_EQ(back, ColorNone);
    EXPECT_FALSE(w->SetLineColors(1, 1, 1));
    EXPECT_EQ(w->GetLastError(), WindroseError::BadIndex);
}

// The second constructor argument limits the table to two lines, so the third is refused. A null
// name is refused without using up a slot, since two lines still fit afterwards.
TEST(WindroseLines, AddLineChecksAndRemoveAllLinesDropsPens) {
    Windrose w(32, 2);
    EXPECT_FALSE(w.AddLine(nullptr, ""));
    EXPECT_EQ(w.GetLastError(), WindroseError::NullArgument);
    ASSERT_TRUE(w.AddLine("one", ""));
    ASSERT_TRUE(w.AddLine("two", ""));
    EXPECT_FALSE(w.AddLine("three", ""));
    EXPECT_EQ(w.GetLastError(), WindroseError::TableFull);
    bool visible = false;
    ASSERT_TRUE(w.GetLineVisible(1, &visible));
    EXPECT_TRUE(visible);
    w.SetLinePen(0, PenStyle::Solid, 2, 3);
    ASSERT_TRUE(w.RemoveAllLines());
    EXPECT_EQ(w.GetLineCount(), 0);
    ASSERT_TRUE(w.AddLine("fresh", ""));
    PenDesc pen;
    EXPECT_FALSE(w.GetLinePen(0, &pen));
    std::string name;
    w.GetLineName(0, &name);
    EXPECT_EQ(name, "fresh");
}

// The lock belongs to a thread and can be taken again by its owner, so the AddAxis on this thread
// goes through while the same call on the other thread waits.
TEST(WindroseLock, AnotherThreadWaitsWhileTheOwnerHoldsTheLock) {
    Windrose w;
    std::atomic<bool> started{false};
    std::atomic<bool> added{false};
    // Taken before the thread exists, so the other AddAxis cannot get in first.
    w.Lock();
    std::thread other([&] {
        started = true;
        w.AddAxis("other", "", false, 0, 100, 80, 1, nullptr);
        added = true;
    });
    while (!started) std::this_thread::yield();
    // The owner re-enters freely while the other thread is kept out.
    ASSERT_TRUE(w.AddAxis("owner", "", false, 0, 100, 80, 1, nullptr));
    // The started flag says that the thread runs, not that it has reached AddAxis. The pause gives
    // it time to get there, so an add that ignored the lock would show in the next two checks.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(added.load());
    EXPECT_EQ(w.GetAxisCount(), 1);
    // Must come before join: the other thread needs the lock to finish, and waiting for it while
    // holding the lock would never end.
    w.Unlock();
    other.join();
    EXPECT_TRUE(added.load());
    std::string first;
    // The owner's axis has index 0 because the other one could be added only after Unlock.
    w.GetAxisName(0, &first);
    EXPECT_EQ(first, "owner");
}

}  // namespace
}  // namespace vantrel
