// Scrapes one or more /metrics endpoints COUNT times, PAUSE milliseconds apart, and prints the CPU
// time (user + system microseconds, from /proc/PID/stat) each serving process spent over the whole
// run divided by COUNT (so work it does after answering, a garbage collection, counts too; so does
// whatever it does meanwhile on its own) and its resident memory afterwards:
//   remote_bench_scrape COUNT PAUSE_MS ADDRESS PID [ADDRESS PID ...]
// Output, one line per endpoint: "<address> <microseconds per scrape> <VmRSS kB> <VmHWM kB> <bytes>".
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/perfdata/remote/http_client.h"

namespace {

double CpuMicroseconds(int pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(file, text);
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15) ticks += std::atof(field.c_str());  // utime, stime
    }
    return ticks * 1e6 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long StatusKb(int pid, const char* key) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::string(key).size());
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5 || (argc - 3) % 2 != 0) {
        std::fprintf(stderr, "usage: %s COUNT PAUSE_MS ADDRESS PID [ADDRESS PID ...]\n", argv[0]);
        return 2;
    }
    const int count = std::atoi(argv[1]);
    const auto pause = std::chrono::milliseconds(std::atoi(argv[2]));
    struct Target {
        vantrel::perf::HostAddress address;
        int pid;
        double cpu = 0;
        std::size_t bytes = 0;
    };
    std::vector<Target> targets;
    for (int i = 3; i + 1 < argc; i += 2) {
        Target t;
        if (!vantrel::perf::ParseHostAddress(argv[i], &t.address)) return 2;
        t.pid = std::atoi(argv[i + 1]);
        targets.push_back(t);
    }
    for (Target& t : targets) t.cpu = -CpuMicroseconds(t.pid);
    for (int n = 0; n < count; ++n) {
        for (Target& t : targets) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            const auto result = vantrel::perf::HttpGetAll({{t.address, "/metrics", ""}}, deadline, 64u << 20)[0];
            if (!result.ok || result.response.status != 200) {
                std::fprintf(stderr, "%s: scrape failed: %s\n", argv[0], result.error.c_str());
                return 1;
            }
            t.bytes = result.response.body.size();
        }
        std::this_thread::sleep_for(pause);
    }
    for (Target& t : targets) t.cpu += CpuMicroseconds(t.pid);
    for (const Target& t : targets) {
        std::printf("%s %.0f %ld %ld %zu\n", vantrel::perf::FormatHostAddress(t.address).c_str(), t.cpu / count,
                    StatusKb(t.pid, "VmRSS:"), StatusKb(t.pid, "VmHWM:"), t.bytes);
    }
    return 0;
}
