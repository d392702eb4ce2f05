#pragma once
// The property the settings fuzzer checks and the corpus replay test repeats: any bytes are read as a
// settings file without a crash, either as damaged (with a reason) or as a document, and the text the
// store writes for that document reads back to the same text.
#include <string>
#include <string_view>

namespace vantrel::fuzz {

// Returns an empty text, or what went wrong.
std::string CheckSettingsRoundTrip(std::string_view bytes);

}  // namespace vantrel::fuzz
