/*
 * Divides the growth of a count by the growth of its base, after ruling out pairs that cannot be
 * compared.
 */
#include "engine/perfdata/rate.h"

namespace vantrel::perf {

std::optional<double> RateBetween(const CumulativeSample& previous, const CumulativeSample& current,
                                  double scale) {
    // An unchanged count passes and gives 0; an unchanged base would divide by zero. Both
    // subtractions are unsigned, so they rely on this test.
    if (current.count < previous.count || current.base <= previous.base) return std::nullopt;
    return scale * static_cast<double>(current.count - previous.count) /
           static_cast<double>(current.base - previous.base);
}

}  // namespace vantrel::perf
