/*
 * Checks the rate computed from two cumulative samples, one table row per case: the change of the
 * count, divided by the change of the base, times the scale. PercentOfTicks, for example, is 50 /
 * 200 * 100 = 25. A row without an expected value demands that no rate comes back, as when the
 * count falls or the base does not advance.
 */
#include "engine/perfdata/rate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>

namespace vantrel::perf {
namespace {

struct RateRow {
    const char* name;
    CumulativeSample previous;
    CumulativeSample current;
    double scale;
    std::optional<double> expected;
};

void PrintTo(const RateRow& row, std::ostream* out) {
    *out << row.name;
}

// Just below this value doubles lie 2048 apart, so LargeCountsStayExact gets its 1000 only if the
// counts are subtracted as integers.
constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();

class RateTable : public ::testing::TestWithParam<RateRow> {};

TEST_P(RateTable, GivesTheRateOrNoValue) {
    const RateRow& row = GetParam();
    const auto rate = RateBetween(row.previous, row.current, row.scale);
    // Stops on a mismatch, because the dereference below needs a value.
    ASSERT_EQ(rate.has_value(), row.expected.has_value());
    if (row.expected) {
        EXPECT_DOUBLE_EQ(*rate, *row.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rates, RateTable,
    ::testing::Values(
        RateRow{"BytesPerSecond", {1000, 1'000'000'000}, {4000, 3'000'000'000}, 1e9, 1500.0},
        RateRow{"NothingHappened", {500, 10}, {500, 20}, 1e9, 0.0},
        RateRow{"PercentOfTicks", {100, 1000}, {150, 1200}, 100, 25.0},
        RateRow{"CountWentBackwards", {5000, 10}, {4000, 20}, 1e9, std::nullopt},
        RateRow{"Wrap32Bit", {kMax32 - 10, 10}, {5, 20}, 1e9, std::nullopt},
        RateRow{"Wrap64Bit", {kMax64 - 10, 10}, {5, 20}, 1e9, std::nullopt},
        RateRow{"LargeCountsStayExact", {kMax64 - 2000, 0}, {kMax64 - 1000, 1'000'000'000}, 1e9, 1000.0},
        RateRow{"BaseDidNotAdvance", {10, 20}, {30, 20}, 1e9, std::nullopt},
        RateRow{"BaseWentBackwards", {10, 20}, {30, 10}, 1e9, std::nullopt}),
    [](const ::testing::TestParamInfo<RateRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace vantrel::perf
