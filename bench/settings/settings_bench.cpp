// The cost of reading the settings store once (what every lookup and every write does) when one
// section holds many values: the file is read and parsed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/settings_store.h"

namespace {

// A file of about `bytes` bytes: one section of distinct values.
std::string WriteStore(const std::string& folder, std::size_t bytes) {
    std::string path = folder + "/registry.ini";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "[.DEFAULT\\Software\\Haldorn\\Vantrel\\Service]\n";
    std::size_t written = 0;
    for (int i = 0; written + 64 < bytes; ++i) {
        std::string line = "Value" + std::to_string(i) + "=" + std::string(40, 'v') + "\n";
        out << line;
        written += line.size();
    }
    out << "Profile=/srv/web.vtrl\n";
    return path;
}

void BM_ReadOneSection(benchmark::State& state) {
    char pattern[] = "/tmp/vantrel-bench-settings-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    std::string folder = pattern;
    std::string path = WriteStore(folder, static_cast<std::size_t>(state.range(0)) * 1024);
    setenv("VANTREL_SYSTEM_REGISTRY", path.c_str(), 1);
    for (auto _ : state) {
        std::string damage = vantrel::platform::StoreDamage(vantrel::platform::Root::Users);
        if (!damage.empty()) {
            state.SkipWithError(damage.c_str());
            break;
        }
    }
    state.SetBytesProcessed(static_cast<long long>(state.iterations()) * state.range(0) * 1024);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_ReadOneSection)->Arg(64)->Arg(256)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
