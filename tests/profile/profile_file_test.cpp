// Saving and loading profiles through a real Monitor and real files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/monitor.h"
#include "platform/atomic_file.h"
#include "profile/log_writer.h"
#include "profile/profile_file.h"
#include "profile/profile_start.h"
#include "tests/profile/profile_test_support.h"
#include "tests/support/comma_locale.h"

namespace vantrel {
namespace {

using testing_support::Exists;
using testing_support::ReadFile;
using testing_support::SourcePath;
using testing_support::TempFolder;
using testing_support::WriteFile;

// Put in front of the bodies in the reading tests. It opens with an empty line and its text line
// starts with #, so on its own it yields no keys; the header-only cases rely on that.
const char* const kHeader = "\n# VANTREL CONFIGURATION FILE. DO NOT MODIFY!\n\n";

// One expected axis, used both to fill a monitor and to check what was loaded. The four numbers
// are compared exactly, so pick values that survive being written with six decimals.
struct AxisRow {
    std::string name;
    std::string description;
    bool inverse;
    double minValue, maxValue, criticalValue, multiplier;
    std::string path;  // empty: no counter path
};

// Builds 32 axes, the most a profile is read for: five special ones and 27 from the loop. The
// special ones cover percent signs, a slash, UTF-8 text, an equals sign inside a path, a negative
// minimum and a missing path. The UTF-8 name is split into two literals because the letter e after
// \x9F would otherwise be taken as one more hex digit.
std::vector<AxisRow> VariedAxes() {
    std::vector<AxisRow> axes = {
        {"% CPU", "Processor time", false, 0, 100, 80, 1, "\\Processor(_Total)\\% Processor Time"},
        {"Free /", "", true, 0, 100, 90, 1, "\\LogicalDisk(/)\\% Free Space"},
        {"Net KB/s", "Bytes per second", false, 0, 12207, 2441, 1024, "\\Network Interface(eth0)\\Bytes Total/sec"},
        {"Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC", "Nicht-ASCII", false, -50, 50, 0, 0.5, "\\Custom(a=b)\\x=y"},
        {"No counter", "an axis without a path", false, 0, 800, 400, 1, ""},
    };
    // Odd axes are inverse and the numbers grow with i. For i = 5 the maximum is 50, the critical
    // value 25 and the multiplier 2.25; steps of a quarter are exact both in binary and in six
    // decimals.
    for (int i = 5; i < 32; ++i) {
        axes.push_back({"Axis " + std::to_string(i), "Description " + std::to_string(i), i % 2 == 1, 0, 10.0 * i,
                        5.0 * i, 1 + i * 0.25, "\\Object(" + std::to_string(i) + ")\\Counter"});
    }
    return axes;
}

// The golden file holds these values as text, so a change here needs the same change there.
// LogMode must stay 0, because the round trip also checks that no Logs folder appears.
MonitorSettings VariedSettings() {
    MonitorSettings s;
    s.History = 45;
    s.Interval = 5;
    s.AlwaysOntop = 1;
    s.Caption = 0;
    s.ShowCurrent = 1;
    s.ShowAverage = 0;
    s.ShowMax = 1;
    s.CurColor = 255;
    s.AvgColor = 65280;
    s.MaxColor = 16711680;
    s.BackColor = 1118481;
    s.TextColor = 15658734;
    s.LineColor = 4210752;
    s.CritColor = 33023;
    s.BoldCur = 1;
    s.BoldAvg = 0;
    s.BoldMax = 1;
    s.BoldCrit = 1;
    s.WndLeft = -20;
    s.WndRight = 500;
    s.WndTop = 30;
    s.WndBottom = 420;
    s.LogMode = 0;
    s.LogFormat = 1;
    s.LogFileSize = 64;
    return s;
}

// Gives a monitor the full state that the golden file describes. A failed ASSERT leaves only this
// helper, not the calling test, so the settings below would then be missing and later checks would
// fail as well.
void FillMonitor(Monitor& m) {
    for (const AxisRow& a : VariedAxes()) {
        // An axis without a path gets a null extra, not an empty string. After saving and loading,
        // such an axis is expected to report an empty path.
        AxisExtra extra = a.path.empty() ? nullptr : new std::string(a.path);
        ASSERT_TRUE(m.AddAxis(a.name.c_str(), a.description.c_str(), a.inverse, a.minValue, a.maxValue,
                              a.criticalValue, a.multiplier, extra))
            << a.name;
    }
    m.SetMonitorSettings(VariedSettings());
    m.SetGridStep(30);
    m.SetCriticalBorder(70);
    m.SetShowNames(0);
    m.SetShowNumbers(1);
    m.SetShowValues(0);
    m.SetLabelTrunc(1);
}

// The body is written as given, so callers add kHeader themselves when they want it. The returned
// path goes straight into a load call.
std::string WriteProfile(const TempFolder& dir, const std::string& body, const std::string& name = "p.vtrl") {
    std::string path = dir / name;
    WriteFile(path, body);
    return path;
}

void ExpectAxesEqual(const Monitor& m, const std::vector<AxisRow>& expected) {
    // Must come first and must be an ASSERT: the loop indexes the expected rows by the monitor's
    // own count, so a surplus axis would read past the end of the vector.
    ASSERT_EQ(m.GetAxisCount(), static_cast<int>(expected.size()));
    for (int i = 0; i < m.GetAxisCount(); ++i) {
        const AxisRow& a = expected[static_cast<std::size_t>(i)];
        std::string name, description, path;
        double minValue = 0, maxValue = 0, criticalValue = 0, multiplier = 0;
        bool inverse = false;
        ASSERT_TRUE(m.GetAxisName(i, &name));
        ASSERT_TRUE(m.GetAxisDescription(i, &description));
        ASSERT_TRUE(m.GetCounterPath(i, &path));
        m.GetMinValue(i, &minValue);
        m.GetMaxValue(i, &maxValue);
        m.GetCriticalValue(i, &criticalValue);
        m.GetMultiplier(i, &multiplier);
        m.GetInverse(i, &inverse);
        EXPECT_EQ(name, a.name) << "axis " << i;
        EXPECT_EQ(description, a.description) << "axis " << i;
        EXPECT_EQ(path, a.path) << "axis " << i;
        EXPECT_EQ(inverse, a.inverse) << "axis " << i;
        EXPECT_EQ(minValue, a.minValue) << "axis " << i;
        EXPECT_EQ(maxValue, a.maxValue) << "axis " << i;
        EXPECT_EQ(criticalValue, a.criticalValue) << "axis " << i;
        EXPECT_EQ(multiplier, a.multiplier) << "axis " << i;
    }
}

// Saves one filled monitor, compares the bytes with the golden file, then loads into a second,
// fresh monitor. The byte comparison is needed as well, since a writer and a reader that share the
// same mistake would still agree with each other.
void ExpectRoundTrip(const TempFolder& dir) {
    Monitor saved(false);
    FillMonitor(saved);
    const std::string path = dir / "round-trip.vtrl";
    ASSERT_TRUE(SaveProfile(saved, path));
    // A successful save counts the profile as unmodified, and so does the load further down.
    EXPECT_FALSE(saved.IsModified());
    EXPECT_EQ(ReadFile(path), ReadFile(SourcePath("tests/profile/golden/round_trip.vtrl")));

    Monitor loaded(false);
    ASSERT_TRUE(LoadProfileOrFallback(loaded, path));
    EXPECT_FALSE(loaded.IsModified());
    ExpectAxesEqual(loaded, VariedAxes());
    EXPECT_EQ(loaded.GetMonitorSettings(), VariedSettings());
    EXPECT_EQ(loaded.GetGridStep(), 30);
    EXPECT_EQ(loaded.GetCriticalBorder(), 70);
    EXPECT_EQ(loaded.GetShowNames(), 0);
    EXPECT_EQ(loaded.GetShowNumbers(), 1);
    EXPECT_EQ(loaded.GetShowValues(), 0);
    EXPECT_EQ(loaded.GetLabelTrunc(), 1);
    // LogMode 0: loading names the log but makes neither folder nor file.
    EXPECT_FALSE(Exists(dir / "Logs"));
}

TEST(ProfileFile, RoundTripOf32AxesMatchesGoldenFile) {
    TempFolder dir;
    ExpectRoundTrip(dir);
}

// Qt sets the process locale from the environment; profiles must not notice.
TEST(ProfileFile, RoundTripUnderCommaDecimalLocale) {
    TempFolder dir;
    test_support::CommaDecimalLocale comma;
    // GTEST_SKIP returns from the test, so without a usable comma locale nothing below runs. With
    // one, number code that follows the locale would write 0.5 as 0,500000 and miss the golden
    // file, and reading 0.5 back would stop at the point.
    if (!comma.Active()) GTEST_SKIP() << comma.Reason();
    ExpectRoundTrip(dir);
}

// --- Reading rules ------------------------------------------------------------------------------

struct ReadCase {
    // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
    // or underscores.
    const char* name;
    std::string body;  // after the header
    std::function<void(const Monitor&)> check;
};

// Each key must bring its own line feed, or EndAxis would be glued to the last value. An empty
// argument gives an axis with nothing but its starting values.
std::string Axis(const std::string& keys) { return "BeginAxis\n" + keys + "EndAxis\n\n"; }

std::string AxisName(const Monitor& m, int i) {
    // The starting text is one that no case expects, so an index without an axis shows up as a
    // mismatch instead of passing for an empty name. The two helpers below do the same.
    std::string s = "<bad index>";
    m.GetAxisName(i, &s);
    return s;
}
std::string AxisDesc(const Monitor& m, int i) {
    std::string s = "<bad index>";
    m.GetAxisDescription(i, &s);
    return s;
}
std::string AxisPath(const Monitor& m, int i) {
    std::string s = "<bad index>";
    m.GetCounterPath(i, &s);
    return s;
}
double MinOf(const Monitor& m, int i) {
    // Zero is a real result in several cases, so the starting value is a number that no case
    // expects. A value that was never filled in then cannot pass for a zero that was read.
    double v = -999;
    m.GetMinValue(i, &v);
    return v;
}
double MaxOf(const Monitor& m, int i) {
    double v = -999;
    m.GetMaxValue(i, &v);
    return v;
}
double MultiplierOf(const Monitor& m, int i) {
    double v = -999;
    m.GetMultiplier(i, &v);
    return v;
}
bool InverseOf(const Monitor& m, int i) {
    bool v = false;
    m.GetInverse(i, &v);
    return v;
}

std::string Repeat(char c, std::size_t n) { return std::string(n, c); }

// The table of reading rules, one row per test. History is taken from 2 to 120 and Interval from 1
// to 120; a number outside leaves the earlier value, here the defaults 30 and 2, rather than being
// moved to the nearest limit.
std::vector<ReadCase> ReadCases() {
    const MonitorSettings defaults = DefaultMonitorSettings();
    std::string thirtyThree;
    // Makes the blocks A0 to A32, one more than a profile may hold.
    for (int i = 0; i < 33; ++i) thirtyThree += Axis("Name=A" + std::to_string(i) + "\n");
    return {
        {"HeaderOnlyGivesDefaults", "",
         [defaults](const Monitor& m) {
             // The lambda holds its own copy of the defaults, because the checks run long after
             // this function has returned.
             EXPECT_EQ(m.GetAxisCount(), 0);
             EXPECT_EQ(m.GetMonitorSettings(), defaults);
             EXPECT_EQ(m.GetGridStep(), 20);
         }},
        {"History1Ignored", "History=1\n", [](const Monitor& m) { EXPECT_EQ(m.GetMonitorSettings().History, 30); }},
        {"History121Ignored", "History=121\n", [](const Monitor& m) { EXPECT_EQ(m.GetMonitorSettings().History, 30); }},
        {"History2Stored", "History=2\n", [](const Monitor& m) { EXPECT_EQ(m.GetMonitorSettings().History, 2); }},
        {"History120Stored", "History=120\n", [](const Monitor& m) { EXPECT_EQ(m.GetMonitorSettings().History, 120); }},
        {"Interval0Ignored", "Interval=0\n", [](const Monitor& m) { EXPECT_EQ(m.GetMonitorSettings().Interval, 2); }},
        {"Interval1Stored", "Interval=1\n", [](const Monitor& m) { EXPECT_EQ(m.GetMonitorSettings().Interval, 1); }},
        {"Interval121Ignored", "Interval=121\n",
         [](const Monitor& m) { EXPECT_EQ(m.GetMonitorSettings().Interval, 2); }},
        {"IntegerAsAtoi", "Interval= +7seconds\nWndLeft=-15px\nTextColor=abc\n",
         [](const Monitor& m) {
             // Leading blanks and a plus sign are passed over and reading stops at the first
             // character that is no digit, so " +7seconds" gives 7 and "-15px" gives -15. Text
             // without digits gives 0, and that 0 is stored.
             EXPECT_EQ(m.GetMonitorSettings().Interval, 7);
             EXPECT_EQ(m.GetMonitorSettings().WndLeft, -15);
             EXPECT_EQ(m.GetMonitorSettings().TextColor, 0);
         }},
        {"OutOfRangeLogValuesStoredAsRead", "LogMode=7\nLogFormat=-2\nLogFileSize=0\n",
         [](const Monitor& m) {
             // Unlike History and Interval, these keys have no range check at load, so code that
             // uses them can meet any integer.
             EXPECT_EQ(m.GetMonitorSettings().LogMode, 7);
             EXPECT_EQ(m.GetMonitorSettings().LogFormat, -2);
             EXPECT_EQ(m.GetMonitorSettings().LogFileSize, 0);
         }},
        {"Inverse5ReadsAs1", Axis("Inverse=5\n"), [](const Monitor& m) { EXPECT_TRUE(InverseOf(m, 0)); }},
        {"Inverse0ReadsAs0", Axis("Inverse=0\n"), [](const Monitor& m) { EXPECT_FALSE(InverseOf(m, 0)); }},
        {"Inverse1WithLetterReadsAs1", Axis("Inverse=1x\n"), [](const Monitor& m) { EXPECT_TRUE(InverseOf(m, 0)); }},
        {"RealsAsAtof", Axis("MinValue=  -2.5e1xyz\nMaxValue=.5\nMultiplier=none\n"),
         [](const Monitor& m) {
             // The longest leading number counts: "-2.5e1xyz" is -2.5 times 10, so -25. "none"
             // holds no number and gives 0, which replaces the multiplier's starting value of 1.
             EXPECT_EQ(MinOf(m, 0), -25.0);
             EXPECT_EQ(MaxOf(m, 0), 0.5);
             EXPECT_EQ(MultiplierOf(m, 0), 0.0);
         }},
        {"NewAxisDefaults", Axis(""),
         [](const Monitor& m) {
             // BeginAxis alone is enough to create an axis. The multiplier starts at 1 while the
             // other numbers start at 0.
             ASSERT_EQ(m.GetAxisCount(), 1);
             EXPECT_EQ(MinOf(m, 0), 0.0);
             EXPECT_EQ(MaxOf(m, 0), 0.0);
             EXPECT_EQ(MultiplierOf(m, 0), 1.0);
             EXPECT_FALSE(InverseOf(m, 0));
             EXPECT_EQ(AxisName(m, 0), "");
             EXPECT_EQ(AxisPath(m, 0), "");
         }},
        {"AxisValuesNotCheckedAgainstEachOther", Axis("MinValue=10\nMaxValue=5\nCriticalValue=99\n"),
         [](const Monitor& m) {
             // Keys are taken one by one, so a minimum of 10 above a maximum of 5 is kept as it
             // stands.
             EXPECT_EQ(MinOf(m, 0), 10.0);
             EXPECT_EQ(MaxOf(m, 0), 5.0);
         }},
        {"SettingsAfterLastAxisStillRead", Axis("Name=A\n") + "History=50\nGridStep=60\n",
         [](const Monitor& m) {
             // EndAxis leads back to the settings, so their keys may also stand below the axes.
             EXPECT_EQ(m.GetMonitorSettings().History, 50);
             EXPECT_EQ(m.GetGridStep(), 60);
         }},
        {"BeginAxisWithoutEndAxis", "BeginAxis\nName=A\nBeginAxis\nName=B\n",
         [](const Monitor& m) {
             // A second BeginAxis closes the open axis and starts the next one. The end of the
             // file closes B in the same way, so neither axis is lost.
             ASSERT_EQ(m.GetAxisCount(), 2);
             EXPECT_EQ(AxisName(m, 0), "A");
             EXPECT_EQ(AxisName(m, 1), "B");
         }},
        {"ThirtyThirdBeginAxisEndsReading", "History=40\n" + thirtyThree + "History=50\n",
         [](const Monitor& m) {
             // Reading stops at the 33rd BeginAxis. History=50 stands behind it and is never
             // reached, so the 40 from the top remains; the 32 axes read before are kept and the
             // load still succeeds.
             ASSERT_EQ(m.GetAxisCount(), 32);
             EXPECT_EQ(AxisName(m, 31), "A31");
             EXPECT_EQ(m.GetMonitorSettings().History, 40);
         }},
        {"NameWithNothingAfterEquals", Axis("Name=\n"), [](const Monitor& m) { EXPECT_EQ(AxisName(m, 0), ""); }},
        {"ValueHoldingEqualsTakenWhole", Axis("Name=a=b = c\nCounter=\\X(k=v)\\Y\n"),
         [](const Monitor& m) {
             // Only the first equals sign separates key and value; later ones, and the blanks
             // around them, belong to the text. In the next case the line has no equals sign at
             // all, and the word Name itself becomes the name.
             EXPECT_EQ(AxisName(m, 0), "a=b = c");
             EXPECT_EQ(AxisPath(m, 0), "\\X(k=v)\\Y");
         }},
        {"LineOfOnlyTheWordName", Axis("Name\n"), [](const Monitor& m) { EXPECT_EQ(AxisName(m, 0), "Name"); }},
        {"TextKeepsItsBlanks", Axis("Name=  padded  \n"),
         [](const Monitor& m) { EXPECT_EQ(AxisName(m, 0), "  padded  "); }},
        {"LaterNameReplacesEarlier", Axis("Name=first\nName=second\n"),
         [](const Monitor& m) { EXPECT_EQ(AxisName(m, 0), "second"); }},
        {"GridStepAfterBlankIgnored", " GridStep=50\n", [](const Monitor& m) { EXPECT_EQ(m.GetGridStep(), 20); }},
        {"GridStepLowerCaseIgnored", "gridstep=50\n", [](const Monitor& m) { EXPECT_EQ(m.GetGridStep(), 20); }},
        {"DisplayKeysRead", "GridStep=0\nCriticalBorder=100\nShowNames=0\nShowNumbers=1\nShowValues=0\nLabelTrunc=0\n",
         [](const Monitor& m) {
             // Zero is an ordinary value here: GridStep=0 replaces the default of 20 and is not
             // treated as missing.
             EXPECT_EQ(m.GetGridStep(), 0);
             EXPECT_EQ(m.GetCriticalBorder(), 100);
             EXPECT_EQ(m.GetShowNames(), 0);
             EXPECT_EQ(m.GetShowNumbers(), 1);
             EXPECT_EQ(m.GetShowValues(), 0);
             EXPECT_EQ(m.GetLabelTrunc(), 0);
         }},
        {"DisplayKeyInsideAxisIgnored", Axis("GridStep=50\nHistory=60\n"),
         [](const Monitor& m) {
             // Between BeginAxis and EndAxis the settings keys have no effect, so the defaults 20
             // and 30 remain although both values would be accepted outside the block.
             EXPECT_EQ(m.GetGridStep(), 20);
             EXPECT_EQ(m.GetMonitorSettings().History, 30);
         }},
        {"CommentInsideAxisSkipped", Axis("Name=A\n#Name=B\n"),
         [](const Monitor& m) { EXPECT_EQ(AxisName(m, 0), "A"); }},
        {"CommentAnywhereSkipped", "#History=50\n# GridStep=50\n",
         [](const Monitor& m) {
             // A # in the first column drops the whole line, whether or not a blank follows it.
             EXPECT_EQ(m.GetMonitorSettings().History, 30);
             EXPECT_EQ(m.GetGridStep(), 20);
         }},
        {"HashAfterBlankIsNoComment", Axis(" #x\nName=A\n"),
         [](const Monitor& m) { EXPECT_EQ(AxisName(m, 0), "A"); }},
        {"CounterOutsideAxisIgnored", "Counter=\\A\\B\n" + Axis("Name=A\n"),
         [](const Monitor& m) { EXPECT_EQ(AxisPath(m, 0), ""); }},
        {"LaterCounterReplacesEarlier", Axis("Counter=\\A\\B\nCounter=\\C\\D\n"),
         [](const Monitor& m) { EXPECT_EQ(AxisPath(m, 0), "\\C\\D"); }},
        {"CounterWithNothingAfterEquals", Axis("Counter=\n"), [](const Monitor& m) { EXPECT_EQ(AxisPath(m, 0), ""); }},
        {"UnknownKeysIgnored", "Colour=5\nFoo\n" + Axis("Bar=1\nName=A\n"),
         [](const Monitor& m) {
             // Unknown keys, with or without an equals sign, neither stop the reading nor create
             // an axis.
             ASSERT_EQ(m.GetAxisCount(), 1);
             EXPECT_EQ(AxisName(m, 0), "A");
         }},
        {"NumericKeyWithoutValueKeepsValue",
         "GridStep=40\nGridStep=\nHistory=\n" + Axis("MinValue=5\nMinValue=\nMultiplier=\nInverse=1\nInverse=\n"),
         [](const Monitor& m) {
             // Nothing after the equals sign differs from text without digits: the empty value
             // leaves what was there, either an earlier line's 40 or a default, while "abc" would
             // store 0. Texts differ again, since an empty Name= gives an empty name.
             EXPECT_EQ(m.GetGridStep(), 40);
             EXPECT_EQ(m.GetMonitorSettings().History, 30);
             EXPECT_EQ(MinOf(m, 0), 5.0);
             EXPECT_EQ(MultiplierOf(m, 0), 1.0);
             EXPECT_TRUE(InverseOf(m, 0));
         }},
        {"CarriageReturnLineEndings", "History=44\r\nBeginAxis\r\nName=CPU\r\nCounter=\\A\\B\r\nEndAxis\r\n\r\n",
         [](const Monitor& m) {
             // The carriage return belongs to the line ending. If it were kept, "BeginAxis\r"
             // would not match its keyword and the name would be "CPU\r".
             EXPECT_EQ(m.GetMonitorSettings().History, 44);
             EXPECT_EQ(AxisName(m, 0), "CPU");
             EXPECT_EQ(AxisPath(m, 0), "\\A\\B");
         }},
        {"LastLineWithoutLineFeed", Axis("") + "BeginAxis\nName=tail",
         [](const Monitor& m) { EXPECT_EQ(AxisName(m, 1), "tail"); }},
        {"LongLineReadIn2046CharacterPieces", Axis("Name=" + Repeat('x', 3000) + "\n"),
         [](const Monitor& m) { EXPECT_EQ(AxisName(m, 0), Repeat('x', 2041)); }},
        // "Counter=" and the path fill 2,045 characters; the carriage return is the 2,046th.
        {"CarriageReturnEndingTheLongestPieceGoes", Axis("Counter=\\P\\" + Repeat('c', 2034) + "\r\n"),
         [](const Monitor& m) { EXPECT_EQ(AxisPath(m, 0), "\\P\\" + Repeat('c', 2034)); }},
        {"CarriageReturnBeyondTheLongestPieceGoes", Axis("Counter=\\P\\" + Repeat('c', 2035) + "\r\n"),
         [](const Monitor& m) { EXPECT_EQ(AxisPath(m, 0), "\\P\\" + Repeat('c', 2035)); }},
        {"SecondPieceIsALineOfItsOwn", Axis("Desc=" + Repeat('d', 2041) + "Counter=\\P\\Q\n"),
         [](const Monitor& m) {
             // "Desc=" and 2,041 letters fill the first piece of 2,046 exactly, so the next piece
             // starts at Counter= and is read as a line of its own. By the same limit the name of
             // 3,000 letters keeps 2,041, and the 959 left over form a line without a key, which
             // is ignored.
             EXPECT_EQ(AxisDesc(m, 0), Repeat('d', 2041));
             EXPECT_EQ(AxisPath(m, 0), "\\P\\Q");
         }},
    };
}

class ProfileRead : public ::testing::TestWithParam<ReadCase> {};

// Runs every row of ReadCases through a real file. Each row must load without an error, even when
// its values are odd or ignored, before its own check runs.
TEST_P(ProfileRead, Case) {
    TempFolder dir;
    const std::string path = WriteProfile(dir, kHeader + GetParam().body);
    Monitor m(false);
    ClearProfile(m);
    // Set so that the check after the load proves something: a monitor that was never modified
    // would pass it anyway.
    m.SetModified(true);
    ASSERT_TRUE(LoadProfile(m, path));
    EXPECT_FALSE(m.IsModified());
    EXPECT_EQ(m.GetLastError(), WindroseError::None);
    GetParam().check(m);
}

INSTANTIATE_TEST_SUITE_P(Rules, ProfileRead, ::testing::ValuesIn(ReadCases()),
                         [](const ::testing::TestParamInfo<ReadCase>& row) { return row.param.name; });

struct FailedLoadCase {
    const char* name;
    // A function and not a finished path, because the temporary folder exists only once the test
    // is running.
    std::function<std::string(const TempFolder&)> makePath;
};

class ProfileLoadFails : public ::testing::TestWithParam<FailedLoadCase> {};

// A failed load clears the modified flag just as a successful one does, and leaves no log path
// behind.
TEST_P(ProfileLoadFails, ReturnsFalseAndClearsModified) {
    TempFolder dir;
    Monitor m(false);
    m.SetModified(true);
    EXPECT_FALSE(LoadProfile(m, GetParam().makePath(dir)));
    EXPECT_FALSE(m.IsModified());
    EXPECT_EQ(m.GetLogPath(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Errors, ProfileLoadFails,
    ::testing::Values(FailedLoadCase{"EmptyPath", [](const TempFolder&) { return std::string(); }},
                      FailedLoadCase{"MissingFile", [](const TempFolder& d) { return d / "missing.vtrl"; }},
                      FailedLoadCase{"Folder", [](const TempFolder& d) { return d.Path(); }},
                      // Neither may hold up the caller: the FIFO has no writer, /dev/zero never ends.
                      FailedLoadCase{"Fifo",
                                     [](const TempFolder& d) {
                                         // EXPECT is used because an ASSERT can only stand in a
                                         // function that returns void, and this one returns the
                                         // path.
                                         std::string path = d / "fifo.vtrl";
                                         EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
                                         return path;
                                     }},
                      FailedLoadCase{"DevZero", [](const TempFolder&) { return std::string("/dev/zero"); }},
                      FailedLoadCase{"LargerThanOneMebibyte",
                                     [](const TempFolder& d) {
                                         // The content is the header and one long comment, which
                                         // would be valid in a smaller file. The header's 47 bytes
                                         // on top of 1,048,576 put it over the limit, so the size
                                         // alone is the reason for the failure.
                                         return WriteProfile(d, kHeader + std::string(1024 * 1024, '#'));
                                     }}),
    [](const ::testing::TestParamInfo<FailedLoadCase>& row) { return row.param.name; });

TEST(ProfileFile, AProfileOfOneMebibyteLoads) {
    TempFolder dir;
    std::string body = std::string(kHeader) + "History=44\n";
    // Fills up to exactly 1,048,576 bytes; the 2 stands for the # and the line feed. Header and
    // History line take 47 + 11 = 58 bytes, which leaves 1,048,516 letters. The later pieces of
    // this long line no longer start with #, but they hold no key and are ignored.
    body += "#" + std::string(1024 * 1024 - body.size() - 2, 'x') + "\n";
    ASSERT_EQ(body.size(), 1024u * 1024u);
    Monitor m(false);
    ASSERT_TRUE(LoadProfileOrFallback(m, WriteProfile(dir, body)));
    EXPECT_EQ(m.GetMonitorSettings().History, 44);
}

// A carriage return at the end of a text would be taken for a line ending when read back.
TEST(ProfileFile, TextEndingInACarriageReturnSavesAsItReadsBack) {
    TempFolder dir;
    Monitor m(false);
    ClearProfile(m);
    // "Counter=" and this path make 8 + 3 + 2,034 = 2,045 characters, so an added carriage return
    // would be the last character of the reader's longest piece.
    const std::string path = "\\P\\" + Repeat('c', 2034);
    ASSERT_TRUE(m.AddCounterAxis("CPU\r", false, 0, 100, 50, 1, path + "\r"));
    ASSERT_TRUE(SaveProfile(m, dir / "p.vtrl"));
    // Looks at the saved bytes because the reader drops a trailing carriage return too, so the
    // loaded name alone would not show that the save had left it out.
    EXPECT_NE(ReadFile(dir / "p.vtrl").find("\nName=CPU\n"), std::string::npos);
    Monitor loaded(false);
    ASSERT_TRUE(LoadProfileOrFallback(loaded, dir / "p.vtrl"));
    EXPECT_EQ(AxisName(loaded, 0), "CPU");
    EXPECT_EQ(AxisPath(loaded, 0), path);
}

struct KeysCase {
    const char* name;
    // The whole file, with no header added.
    std::string contents;
    bool holdsKeys;
};

class ProfileKeys : public ::testing::TestWithParam<KeysCase> {};

// The header is neither required nor enough: what counts is a known key, or an axis block, at the
// start of a line.
TEST_P(ProfileKeys, FoundOnlyInProfiles) {
    TempFolder dir;
    const std::string path = dir / "file.vtrl";
    WriteFile(path, GetParam().contents);
    EXPECT_EQ(HoldsProfileKeys(path), GetParam().holdsKeys);
}

// RandomBytes gives its length, 26, because its second byte is zero and would otherwise end the
// string after one byte. GridStepX, a key behind a semicolon and "LogMode = 1" show that a key
// must match whole, up to the equals sign. A Name= line outside an axis block does not count
// either.
INSTANTIATE_TEST_SUITE_P(
    Files, ProfileKeys,
    ::testing::Values(KeysCase{"SettingsOnly", std::string(kHeader) + "Interval=3\n", true},
                      KeysCase{"DisplayKeyWithCarriageReturn", "GridStep=30\r\n", true},
                      KeysCase{"AxisBlockOnly", "BeginAxis\r\nName=x\r\nEndAxis\r\n", true},
                      KeysCase{"Empty", "", false},
                      KeysCase{"HeaderOnly", kHeader, false},
                      KeysCase{"RandomBytes", std::string("\x93\0\xff=Interval\n\x01GridStepX=1\n", 26), false},
                      KeysCase{"AnotherProgramsText", "[Desktop Entry]\nName=Editor\nExec=editor %F\n", false},
                      KeysCase{"KeyInsideOtherText", "; Interval=3\nLogMode = 1\n", false}),
    [](const ::testing::TestParamInfo<KeysCase>& row) { return row.param.name; });

TEST(ProfileFile, NoKeysInAMissingFileOrAFolder) {
    TempFolder dir;
    EXPECT_FALSE(HoldsProfileKeys(dir / "missing.vtrl"));
    EXPECT_FALSE(HoldsProfileKeys(dir.Path()));
}

TEST(ProfileFile, LoadNamesTheLogAfterTheProfile) {
    TempFolder dir;
    const std::string path = WriteProfile(dir, std::string(kHeader) + "LogMode=1\n", "Web.vtrl");
    Monitor m(false);
    // Attached before the load, since the load itself is expected to create the log file when
    // LogMode is 1.
    AttachLogWriter(m);
    ASSERT_TRUE(LoadProfile(m, path));
    EXPECT_EQ(m.GetLogPath(), dir / "Logs/Web-log.html");
    EXPECT_TRUE(Exists(dir / "Logs/Web-log.html"));
    // No run section yet: only the header, ending in the short end marker.
    std::string log = ReadFile(dir / "Logs/Web-log.html");
    EXPECT_TRUE(log.ends_with("<br>\n<a name=end></body></html>")) << log;
}

TEST(ProfileFile, AxisWithoutNameOrDescSavedAsEmptyTexts) {
    TempFolder dir;
    const std::string path = WriteProfile(dir, kHeader + Axis("MaxValue=10\n"));
    Monitor m(false);
    ASSERT_TRUE(LoadProfileOrFallback(m, path));
    EXPECT_EQ(AxisName(m, 0), "");
    ASSERT_TRUE(SaveProfile(m, dir / "out.vtrl"));
    std::string saved = ReadFile(dir / "out.vtrl");
    // Numbers are written with six decimals, and Name and Desc appear even when empty. A Counter
    // line does not: with no path, EndAxis follows Inverse directly.
    EXPECT_NE(saved.find("BeginAxis\nName=\nDesc=\nMinValue=0.000000\nMaxValue=10.000000\nCriticalValue=0.000000\n"
                         "Multiplier=1.000000\nInverse=0\nEndAxis\n\n"),
              std::string::npos)
        << saved;
    EXPECT_TRUE(saved.ends_with("EndAxis\n\n"));
}

// A counter path can come from an instance name, and a process may name itself with a line feed.
TEST(ProfileFile, LineFeedInTextCannotAddKeys) {
    TempFolder dir;
    Monitor m(false);
    ClearProfile(m);
    // Written unchanged, the name would end at CPU and "History=99" would become a line of its
    // own, and the path would be cut after "(x". The save puts a blank in place of each line feed,
    // so both texts stay on one line.
    ASSERT_TRUE(m.AddCounterAxis("CPU\nHistory=99", false, 0, 100, 50, 1, "\\Process(x\nLogMode=3)\\Threads"));
    ASSERT_TRUE(SaveProfile(m, dir / "p.vtrl"));
    Monitor loaded(false);
    ASSERT_TRUE(LoadProfileOrFallback(loaded, dir / "p.vtrl"));
    EXPECT_EQ(loaded.GetMonitorSettings(), m.GetMonitorSettings());
    EXPECT_EQ(AxisName(loaded, 0), "CPU History=99");
    EXPECT_EQ(AxisPath(loaded, 0), "\\Process(x LogMode=3)\\Threads");
}

TEST(ProfileFile, ProfileWithoutAxesEndsAfterSettings) {
    TempFolder dir;
    Monitor m(false);
    ClearProfile(m);
    MonitorSettings s = DefaultMonitorSettings();
    s.LogMode = 0;
    m.SetMonitorSettings(s);
    ASSERT_TRUE(SaveProfile(m, dir / "empty.vtrl"));
    // With no axes the file ends in the last setting and one empty line.
    EXPECT_TRUE(ReadFile(dir / "empty.vtrl").ends_with("LogFormat=0\nLogFileSize=16\n\n"));
}

// A hand-edited multiplier of 0 must not put inf or NaN anywhere: the sample counts as failed.
TEST(ProfileFile, ZeroMultiplierSampleIsFailedEndToEnd) {
    TempFolder dir;
    const std::string body = std::string(kHeader) + "LogMode=1\nLogFormat=1\n" +
                             Axis("Name=Zero\nMaxValue=100\nCriticalValue=50\nMultiplier=0\nCounter=\\A\\B\n") +
                             Axis("Name=Good\nMaxValue=100\nCriticalValue=50\nCounter=\\A\\C\n");
    const std::string path = WriteProfile(dir, body, "zero.vtrl");
    Monitor m(false);
    AttachLogWriter(m);
    // The calls follow a real run: log writer and diagram first, then the load, BeginRun, one
    // sample per axis, and CompleteSample to finish the set.
    m.InitDiagram();
    ASSERT_TRUE(LoadProfileOrFallback(m, path));
    m.BeginRun();
    m.StoreSample(0, 5.0);
    m.StoreSample(1, 20.0);
    m.CompleteSample();
    // The only sample has failed, so maximum and average have nothing to work with and must show
    // the failure as well as the current value.
    for (int line : {kLineMax, kLineAverage, kLineCurrent}) {
        CellState state = CellState::Normal;
        ASSERT_TRUE(m.GetCellState(0, line, &state));
        EXPECT_EQ(state, CellState::Failed) << "line " << line;
    }
    m.EndRun();
    std::string log = ReadFile(m.GetLogPath());
    // The failed axis is written as N/A, while its neighbour, with the starting multiplier of 1,
    // still logs 5 times 4, the 20.00 it was given.
    EXPECT_TRUE(log.ends_with(",N/A,20.00\n")) << log;
    EXPECT_EQ(log.find("inf"), std::string::npos);
    EXPECT_EQ(log.find("nan"), std::string::npos);
}

// --- Saving -------------------------------------------------------------------------------------

class FailingCalls : public ::testing::Test {
protected:
    // The replaced calls stay in force beyond the test body, so they are put back here too, in
    // case a test ends before its own reset.
    void TearDown() override { platform::ResetFileSystemCalls(); }

    // Saves a changed profile over an existing one with `fail` installed and checks that the old
    // bytes and nothing else are left in the folder.
    void ExpectOldFileSurvives() {
        // The first save has to run with the real calls, so that there is an old file to protect;
        // only then is the failure installed.
        TempFolder dir;
        const std::string path = dir / "keep.vtrl";
        Monitor m(false);
        FillMonitor(m);
        ASSERT_TRUE(SaveProfile(m, path));
        const std::string before = ReadFile(path);
        // FillMonitor set 30, so the second save has different bytes to write and an overwritten
        // file would be noticed.
        m.SetGridStep(50);
        install_();
        EXPECT_FALSE(SaveProfile(m, path));
        // Real calls return before anything is inspected. The change must still count as unsaved
        // after the failure.
        platform::ResetFileSystemCalls();
        EXPECT_TRUE(m.IsModified());
        EXPECT_EQ(ReadFile(path), before);
        // Counting the entries catches a temporary file left behind, which comparing the old
        // profile's bytes would miss.
        int entries = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
            ++entries;
            EXPECT_EQ(entry.path().filename(), "keep.vtrl");
        }
        EXPECT_EQ(entries, 1);
    }
    // Each test sets this before calling ExpectOldFileSurvives; calling an empty std::function
    // throws.
    std::function<void()> install_;
};

TEST_F(FailingCalls, FailedWriteKeepsOldProfile) {
    install_ = [] {
        platform::ActiveFileSystemCalls().write = [](int, const void*, size_t) -> ssize_t {
            errno = ENOSPC;
            return -1;
        };
    };
    ExpectOldFileSurvives();
}

TEST_F(FailingCalls, ShortWritesThenFailureKeepsOldProfile) {
    install_ = [] {
        platform::ActiveFileSystemCalls().write = [](int fd, const void* data, size_t size) -> ssize_t {
            // Three calls write at most 100 bytes each and the fourth fails. The profile is far
            // longer than 300 bytes, so the save has to carry on after short writes to reach the
            // failure, with part of the new text already written.
            static int calls = 0;
            if (++calls > 3) {
                errno = EIO;
                return -1;
            }
            return ::write(fd, data, size < 100 ? size : 100);
        };
    };
    ExpectOldFileSurvives();
}

// All bytes have been written by then, but a failed fsync means they may not be on disk, so the
// old file must not be replaced.
TEST_F(FailingCalls, FailedFsyncKeepsOldProfile) {
    install_ = [] {
        platform::ActiveFileSystemCalls().fsync = [](int) {
            errno = EIO;
            return -1;
        };
    };
    ExpectOldFileSurvives();
}

// The new content is complete and only the last step fails, so the save has to remove its finished
// temporary file as well.
TEST_F(FailingCalls, FailedRenameKeepsOldProfile) {
    install_ = [] {
        platform::ActiveFileSystemCalls().rename = [](const char*, const char*) {
            errno = EACCES;
            return -1;
        };
    };
    ExpectOldFileSurvives();
}

TEST(ProfileSave, KeepsModeOfReplacedFile) {
    TempFolder dir;
    const std::string path = dir / "private.vtrl";
    Monitor m(false);
    ASSERT_TRUE(SaveProfile(m, path));
    // Saving goes through a new file that is renamed over the old one, so the mode would change
    // unless it were carried over. The check includes the special bits, through the mask 07777.
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    ASSERT_TRUE(SaveProfile(m, path));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(ProfileSave, NewFileModeFollowsUmask) {
    TempFolder dir;
    mode_t old = umask(027);
    Monitor m(false);
    bool saved = SaveProfile(m, dir / "new.vtrl");
    // Restored before the ASSERT, because the umask belongs to the whole process and a failed
    // ASSERT returns at once. A new file's 0666 without the bits of 027 gives 0640.
    umask(old);
    ASSERT_TRUE(saved);
    struct stat st {};
    ASSERT_EQ(stat((dir / "new.vtrl").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(ProfileSave, LinkedProfileStaysALink) {
    TempFolder dir;
    Monitor m(false);
    ASSERT_TRUE(SaveProfile(m, dir / "real.vtrl"));
    // The target is relative and so is looked up in the link's own folder.
    ASSERT_EQ(symlink("real.vtrl", (dir / "link.vtrl").c_str()), 0);
    m.SetGridStep(90);
    ASSERT_TRUE(SaveProfile(m, dir / "link.vtrl"));
    struct stat st {};
    // lstat looks at the link itself, where stat would follow it. A rename onto the link's path
    // would have put a plain file in its place, so the save must write to the link's target.
    ASSERT_EQ(lstat((dir / "link.vtrl").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_NE(ReadFile(dir / "real.vtrl").find("GridStep=90\n"), std::string::npos);
}

// Missing folders are not created and an empty path is refused; in both cases the profile still
// counts as modified.
TEST(ProfileSave, FailsInMissingFolderAndKeepsModified) {
    TempFolder dir;
    Monitor m(false);
    m.SetModified(true);
    EXPECT_FALSE(SaveProfile(m, dir / "no/such/folder/p.vtrl"));
    EXPECT_FALSE(SaveProfile(m, ""));
    EXPECT_TRUE(m.IsModified());
}

}  // namespace
}  // namespace vantrel
