#pragma once
// The one place where cumulative counts become rates. A rate needs two samples of the same count;
// a count that went backwards (a device reset, a wrap at 32 or 64 bits) gives no value rather than a
// huge one, and so does a time base that did not advance.
#include <cstdint>
#include <optional>

namespace vantrel::perf {

struct CumulativeSample {
    std::uint64_t count = 0;  // the cumulative count (bytes, ticks, operations)
    std::uint64_t base = 0;   // what it is measured against: nanoseconds, or total ticks
};

// scale × Δcount / Δbase, or no value.
std::optional<double> RateBetween(const CumulativeSample& previous, const CumulativeSample& current,
                                  double scale);

}  // namespace vantrel::perf
