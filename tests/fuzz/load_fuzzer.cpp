// libFuzzer entry for the profile reader: arbitrary bytes as a profile file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/monitor.h"
#include "tests/fuzz/load_check.h"

namespace {

// Holds what is costly to set up per input: a private folder and the two monitors.
struct Fixture {
    Fixture() {
        char pattern[] = "/tmp/vantrel-fuzz-load-XXXXXX";
        // mkdtemp writes the final name into the array, which is why the pattern is a local array
        // and not a literal.
        if (!mkdtemp(pattern)) std::abort();
        folder = pattern;
        // Keep the fuzzer away from the real settings and folders.
        setenv("VANTREL_USER_REGISTRY", (folder + "/user-registry.ini").c_str(), 1);
        setenv("VANTREL_SYSTEM_REGISTRY", (folder + "/system-registry.ini").c_str(), 1);
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
        setenv("XDG_STATE_HOME", folder.c_str(), 1);
        // Created after the environment is redirected, so nothing they look up while being built
        // can reach the user's own files. As pointers they can wait for this point; plain members
        // would be constructed before the body runs.
        first = std::make_unique<vantrel::Monitor>(false);
        second = std::make_unique<vantrel::Monitor>(false);
    }
    std::string folder;
    std::unique_ptr<vantrel::Monitor> first;
    std::unique_ptr<vantrel::Monitor> second;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built on the first call and kept for the whole run, so each input is loaded into monitors
    // that have already held earlier ones.
    static Fixture fixture;
    std::string fault = vantrel::fuzz::CheckLoadRoundTrip(
        *fixture.first, *fixture.second, fixture.folder, {reinterpret_cast<const char*>(data), size});
    if (!fault.empty()) {
        std::fprintf(stderr, "profile round trip: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
