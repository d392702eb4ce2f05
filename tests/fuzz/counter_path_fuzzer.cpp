// libFuzzer entry for the counter-path parser: arbitrary bytes as a counter path.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/fuzz/counter_path_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string fault = vantrel::fuzz::CheckCounterPath({reinterpret_cast<const char*>(data), size});
    if (!fault.empty()) {
        std::fprintf(stderr, "counter path: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
