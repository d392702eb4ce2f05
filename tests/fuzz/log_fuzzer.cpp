// libFuzzer entry for the log reader: arbitrary bytes as an HTML or CSV log.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/fuzz/log_read_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string fault = vantrel::fuzz::CheckLogRead({reinterpret_cast<const char*>(data), size});
    if (!fault.empty()) {
        std::fprintf(stderr, "log reader: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
