#pragma once
// The property the Load fuzzer checks and the corpus replay test repeats: any bytes load without a
// crash, and what Save writes afterwards loads back to the same profile (saving it again gives the
// same bytes).
#include <string>
#include <string_view>

namespace vantrel {

class Monitor;

namespace fuzz {

// Uses the two monitors as the programs do (cleared, then loaded) and writes its files into
// `folder`. Returns an empty text, or what went wrong.
std::string CheckLoadRoundTrip(Monitor& first, Monitor& second, const std::string& folder, std::string_view bytes);

}  // namespace fuzz
}  // namespace vantrel
