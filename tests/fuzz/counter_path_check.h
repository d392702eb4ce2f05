#pragma once
// The property the counter-path fuzzer checks and the corpus replay test repeats: any bytes either
// are refused as a bad path or split into parts that are well-formed names and put together again
// give exactly the text that was parsed.
#include <string>
#include <string_view>

namespace vantrel::fuzz {

// Returns an empty text, or what went wrong.
std::string CheckCounterPath(std::string_view bytes);

}  // namespace vantrel::fuzz
