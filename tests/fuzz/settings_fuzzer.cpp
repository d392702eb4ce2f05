// libFuzzer entry for the settings file reader: arbitrary bytes as the text of a settings file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/fuzz/settings_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string fault = vantrel::fuzz::CheckSettingsRoundTrip({reinterpret_cast<const char*>(data), size});
    if (!fault.empty()) {
        std::fprintf(stderr, "settings round trip: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
