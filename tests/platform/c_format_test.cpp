// The locale-proof formatting and parsing against the C library in the "C" locale, row by row, and
// once more with the process in a locale that writes a decimal comma.
#include "platform/c_format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/support/comma_locale.h"
#include "tests/support/row_name.h"

namespace vantrel::platform {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct FixedRow {
    const char* name;
    double value;
    int decimals;
    const char* expected;
};

class FormatFixedRows : public ::testing::TestWithParam<FixedRow> {};

// The expected texts are what printf("%.*f") gives in the "C" locale.
TEST_P(FormatFixedRows, AsPrintfInTheCLocale) {
    // The row is checked in the "C" locale first, so this part has already run when the test skips
    // for want of a locale with a decimal comma.
    const FixedRow& row = GetParam();
    EXPECT_EQ(FormatFixed(row.value, row.decimals), row.expected);
    test_support::CommaDecimalLocale comma;
    if (!comma.Active()) GTEST_SKIP() << comma.Reason();
    EXPECT_EQ(FormatFixed(row.value, row.decimals), row.expected) << "under " << comma.Name();
}

// The sign survives rounding to zero, so -0.004 gives "-0.00", and a carry may add a digit in
// front, as 9.9951 becomes "10.00". The large rows sit where fraction bits run out:
// 4503599627370495.5 is 2^52 - 0.5, a tie that goes up to the even 496, and 9007199254740991 is
// 2^53 - 1.
INSTANTIATE_TEST_SUITE_P(
    Rows, FormatFixedRows,
    ::testing::Values(FixedRow{"Zero", 0.0, 6, "0.000000"}, FixedRow{"NegativeZero", -0.0, 2, "-0.00"},
                      FixedRow{"SixDecimalsByDefault", 12.5, 6, "12.500000"},
                      FixedRow{"TwoDecimalsRoundsUp", 80.006, 2, "80.01"},
                      // 0.125 is exact in binary: the tie goes to the even digit, as printf does.
                      FixedRow{"ExactTieToEven", 0.125, 2, "0.12"}, FixedRow{"ExactTieToEvenUp", 0.375, 2, "0.38"},
                      // 1.005 is stored a little below itself.
                      FixedRow{"BinaryBelowTheTie", 1.005, 2, "1.00"}, FixedRow{"NoDecimals", 2.5, 0, "2"},
                      FixedRow{"Negative", -3.14159, 3, "-3.142"},
                      FixedRow{"Large", 1e15, 2, "1000000000000000.00"},
                      FixedRow{"Tiny", 1e-7, 6, "0.000000"},
                      FixedRow{"Infinity", kInf, 2, "inf"}, FixedRow{"NegativeInfinity", -kInf, 2, "-inf"},
                      // 0.0625 and 2.5 are exact: ties at three and no decimals go to the even digit.
                      FixedRow{"ThreeDecimalsTieToEven", 0.0625, 3, "0.062"},
                      FixedRow{"NoDecimalsTieToEvenUp", 3.5, 0, "4"},
                      FixedRow{"RoundingCarriesIntoTheWhole", 9.9951, 2, "10.00"},
                      FixedRow{"NegativeRoundingToZero", -0.004, 2, "-0.00"},
                      FixedRow{"LargestOddWhole", 9007199254740991.0, 3, "9007199254740991.000"},
                      FixedRow{"WholeWithAHalf", 4503599627370495.5, 0, "4503599627370496"},
                      FixedRow{"BeyondTheWholeBits", 9007199254740992.0, 2, "9007199254740992.00"},
                      FixedRow{"Subnormal", DBL_TRUE_MIN, 3, "0.000"},
                      FixedRow{"NotANumber", std::nan(""), 2, "nan"}),
    test_support::RowName());

// Where a text is too long to write out: the test process runs in the "C" locale.
TEST(FormatFixed, MatchesPrintfAtTheEndsOfTheRange) {
    for (double value : {DBL_MAX, -DBL_MAX, DBL_MIN, DBL_TRUE_MIN, 123456789.987654321, 1e300}) {
        for (int decimals : {0, 2, 6}) {
            // DBL_MAX has 309 digits before the point. With a sign, the point, six decimals and
            // the closing zero that makes 318 characters, so 512 leaves room.
            char expected[512];
            std::snprintf(expected, sizeof expected, "%.*f", decimals, value);
            EXPECT_EQ(FormatFixed(value, decimals), expected) << value << " with " << decimals;
        }
    }
}

// Up to a few decimals the digits are worked out apart from the general conversion: compare both
// with printf over values of every magnitude, from subnormals to beyond 2^53, and their neighbours.
TEST(FormatFixed, MatchesPrintfForFewDecimalsAcrossMagnitudes) {
    // The seed is fixed so that a failing value turns up again on the next run.
    std::mt19937_64 random(20261219);
    // 2^-1080 lies below the smallest subnormal, 2^-1074, so some draws become plain 0. At the
    // other end, 2^60 is past 2^53, where a double has no fraction bits left.
    std::uniform_int_distribution<int> exponent(-1080, 60);
    std::uniform_real_distribution<double> mantissa(1.0, 2.0);
    std::vector<double> values;
    for (int i = 0; i < 20000; ++i) values.push_back(std::ldexp(mantissa(random), exponent(random)));
    // Thousandths and their exact halves lie on or beside a rounding boundary.
    for (int i = 0; i < 20000; ++i) {
        values.push_back(i / 1000.0);
        values.push_back((2 * i + 1) / 2000.0);
        // Sixteenths are exact in binary and so give true ties, such as 1 / 16 = 0.0625 at three
        // decimals. Most thousandths are only near their decimal value.
        values.push_back(i / 16.0);
    }
    // Taken before the loop because the loop appends to the same vector; testing against the
    // growing size would never end. The 80000 values become 240000.
    const std::size_t plain = values.size();
    for (std::size_t i = 0; i < plain; ++i) {
        // The neighbours one step down and one step up catch a conversion that treats a value
        // beside a tie as the tie itself.
        values.push_back(std::nextafter(values[i], 0.0));
        values.push_back(std::nextafter(values[i], kInf));
    }
    for (double value : values) {
        for (double sign : {1.0, -1.0}) {
            for (int decimals = 0; decimals <= 4; ++decimals) {
                char expected[512];
                std::snprintf(expected, sizeof expected, "%.*f", decimals, sign * value);
                // ASSERT stops at the first mismatch, as one error could otherwise fill the log
                // with thousands. The message prints the value in hexadecimal, which identifies
                // the exact double.
                ASSERT_EQ(FormatFixed(sign * value, decimals), expected)
                    << std::hexfloat << sign * value << " with " << decimals;
            }
        }
    }
}

struct IntRow {
    const char* name;
    const char* text;
    int expected;
};

class ParseIntRows : public ::testing::TestWithParam<IntRow> {};

// Blanks, one sign and then digits are read up to the first other character, and a text without
// digits gives 0. Out-of-range numbers are pinned to the nearest limit, where atoi promises
// nothing: "2147483648" gives 2147483647.
TEST_P(ParseIntRows, AsAtoiWithSaturation) { EXPECT_EQ(ParseInt(GetParam().text), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Rows, ParseIntRows,
                         ::testing::Values(IntRow{"Plain", "42", 42}, IntRow{"LeadingBlanks", " \t\n 7", 7},
                                           IntRow{"Plus", "+5", 5}, IntRow{"Minus", "-16", -16},
                                           IntRow{"StopsAtOtherCharacter", "12ab", 12},
                                           IntRow{"StopsAtPoint", "3.9", 3}, IntRow{"Empty", "", 0},
                                           IntRow{"NoDigits", "abc", 0}, IntRow{"SignOnly", "-", 0},
                                           IntRow{"BlankAfterSign", "- 4", 0},
                                           IntRow{"Max", "2147483647", INT_MAX}, IntRow{"Min", "-2147483648", INT_MIN},
                                           IntRow{"AboveMaxSaturates", "2147483648", INT_MAX},
                                           IntRow{"FarAboveSaturates", "99999999999999999999999", INT_MAX},
                                           IntRow{"FarBelowSaturates", "-99999999999999999999999", INT_MIN}),
                         test_support::RowName());

struct RealRow {
    const char* name;
    const char* text;
    double expected;
};

class ParseRealRows : public ::testing::TestWithParam<RealRow> {};

// The same check runs in both locales, and its argument tells in the message which run failed.
TEST_P(ParseRealRows, AsAtofInTheCLocale) {
    const RealRow& row = GetParam();
    const auto check = [&row](const std::string& when) {
        const double parsed = ParseReal(row.text);
        // NaN is not equal to itself, so EXPECT_EQ would fail even on a correct result.
        if (std::isnan(row.expected)) {
            EXPECT_TRUE(std::isnan(parsed)) << when;
        } else {
            EXPECT_EQ(parsed, row.expected) << when;
        }
    };
    check("in the C locale");
    test_support::CommaDecimalLocale comma;
    if (!comma.Active()) GTEST_SKIP() << comma.Reason();
    check("under " + comma.Name());
}

// Parsing keeps the longest part that forms a number: "2e+" has no exponent digits and reads as 2,
// and "--5" has no number and gives 0. Hexadecimal works with a binary exponent too, so "-0X1p4"
// is -(1 * 2^4) = -16. Too large a number becomes infinity and too small a one 0.
INSTANTIATE_TEST_SUITE_P(
    Rows, ParseRealRows,
    ::testing::Values(RealRow{"Plain", "12.5", 12.5}, RealRow{"LeadingBlanks", "  0.25", 0.25},
                      RealRow{"Negative", "-80.000000", -80.0}, RealRow{"Exponent", "1.5e3", 1500.0},
                      RealRow{"NegativeExponent", "25E-2", 0.25}, RealRow{"StopsAtOtherCharacter", "7.5kB", 7.5},
                      // A comma is no decimal point whatever the locale.
                      RealRow{"CommaEndsTheNumber", "3,75", 3.0}, RealRow{"Empty", "", 0.0},
                      RealRow{"NoNumber", "x1", 0.0}, RealRow{"Infinity", "inf", kInf},
                      RealRow{"NegativeInfinity", "-Infinity", -kInf},
                      RealRow{"NotANumber", "nan", std::numeric_limits<double>::quiet_NaN()},
                      RealRow{"Hexadecimal", "0x10", 16.0}, RealRow{"Overflow", "1e999", kInf},
                      RealRow{"PlusSign", "+5", 5.0}, RealRow{"TwoSigns", "--5", 0.0},
                      RealRow{"NegativeHexadecimal", " -0X1p4", -16.0}, RealRow{"Underflow", "1e-999", 0.0},
                      RealRow{"LeadingPoint", ".5", 0.5}, RealRow{"TrailingPoint", "5.", 5.0},
                      RealRow{"ExponentWithoutDigits", "2e+", 2.0}, RealRow{"BlankAfterTheSign", "- 5", 0.0},
                      RealRow{"NotANumberWithPayload", "nan(12)", std::numeric_limits<double>::quiet_NaN()}),
    test_support::RowName());

// Texts of numbers and near-numbers, each compared with what strtod reads in the "C" locale (the
// test process's locale).
TEST(ParseReal, ReadsAsStrtodDoes) {
    std::mt19937_64 random(19122026);
    // The pieces are picked to collide at awkward places. 18446744073709551617 is 2^64 + 1, too
    // big for a 64-bit count of digits; "e308" and "e-320" reach the ends of the range; "0x" and
    // "p2" can form hexadecimal numbers or broken beginnings of them.
    const std::string pieces[] = {"0", "1", "7", "9", "00", "123456789", "18446744073709551617", ".", "e", "E",
                                  "+", "-", "e-", "e+3", "x", " ", "inf", "nan", "0x", "p2", "e308", "e-320"};
    // Both bounds of this distribution are included, hence the - 1. A text is made of one to six
    // pieces.
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1), count(1, 6);
    for (int i = 0; i < 50000; ++i) {
        std::string text;
        for (std::size_t n = count(random); n > 0; --n) text += pieces[pick(random)];
        const double expected = std::strtod(text.c_str(), nullptr);
        const double parsed = ParseReal(text);
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(parsed)) << '"' << text << '"';
        } else {
            ASSERT_EQ(parsed, expected) << '"' << text << '"';
            // The comparison above treats 0.0 and -0.0 as equal, so the sign is checked
            // separately. A text such as "-0" has to keep its minus.
            ASSERT_EQ(std::signbit(parsed), std::signbit(expected)) << '"' << text << '"';
        }
    }
}

struct TimeRow {
    const char* name;
    const char* format;
    const char* expected;
};

class FormatTimeRows : public ::testing::TestWithParam<TimeRow> {};

// Friday, December 18, 2026, 22:05:09.
std::tm Friday() {
    std::tm tm{};
    // The year counts from 1900 and the month from 0, so December is 11.
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 11;
    tm.tm_mday = 18;
    tm.tm_hour = 22;
    tm.tm_min = 5;
    tm.tm_sec = 9;
    tm.tm_wday = 5;
    // Also counted from 0: the months up to November have 334 days, and 334 + 18 = 352 makes this
    // the 352nd day. It has to agree with the date by hand, as nothing here calculates it.
    tm.tm_yday = 351;
    return tm;
}

// The C library's strftime takes the names for %A, %a, %B and %b from the current locale. These
// texts must come out in English in both runs.
TEST_P(FormatTimeRows, EnglishNamesWhateverTheLocale) {
    const TimeRow& row = GetParam();
    EXPECT_EQ(FormatTime(row.format, Friday()), row.expected);
    test_support::CommaDecimalLocale comma;
    if (!comma.Active()) GTEST_SKIP() << comma.Reason();
    EXPECT_EQ(FormatTime(row.format, Friday()), row.expected) << "under " << comma.Name();
}

// Numbers keep their leading zeros, so 5 minutes and 9 seconds print as "05:09". An empty format
// is valid and gives an empty text.
INSTANTIATE_TEST_SUITE_P(
    Rows, FormatTimeRows,
    ::testing::Values(TimeRow{"LogRunStart", "on %A, %B %d, %Y at %H:%M:%S", "on Friday, December 18, 2026 at 22:05:09"},
                      TimeRow{"CsvRunStart", "%A %m/%d/%Y at %H:%M:%S", "Friday 12/18/2026 at 22:05:09"},
                      TimeRow{"RowDate", "%m/%d", "12/18"}, TimeRow{"ShortNames", "%a %b", "Fri Dec"},
                      TimeRow{"Empty", "", ""}),
    test_support::RowName());

TEST(FormatInt, AsPrintfD) {
    EXPECT_EQ(FormatInt(0), "0");
    EXPECT_EQ(FormatInt(-16777215), "-16777215");
    // The smallest value has no positive counterpart in long long, so a conversion that first
    // negated the number would overflow here.
    EXPECT_EQ(FormatInt(LLONG_MIN), "-9223372036854775808");
    EXPECT_EQ(FormatInt(LLONG_MAX), "9223372036854775807");
}

}  // namespace
}  // namespace vantrel::platform
