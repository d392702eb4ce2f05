#pragma once
// The property the log-reader fuzzer checks and the corpus replay test repeats: any bytes are read
// without a crash, and what is read is consistent (every row has one cell per label, every message
// names the file).
#include <string>
#include <string_view>

namespace vantrel::fuzz {

// Returns an empty text, or what went wrong.
std::string CheckLogRead(std::string_view bytes);

}  // namespace vantrel::fuzz
