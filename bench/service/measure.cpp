// Runs a command and prints its CPU time and peak resident memory from wait4's resource usage:
//   service_bench_measure [-i SECONDS] COMMAND [ARGUMENT...]
// With -i the command gets SIGINT after SECONDS (fractions allowed), as Control-C would send it.
// Output: "<user microseconds> <system microseconds> <peak RSS kilobytes> <exit status>".
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

int main(int argc, char** argv) {
    int first = 1;
    double interruptAfter = -1;
    if (argc > 2 && std::strcmp(argv[1], "-i") == 0) {
        interruptAfter = std::atof(argv[2]);
        first = 3;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: %s [-i SECONDS] COMMAND [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    pid_t pid = 0;
    if (int rc = posix_spawnp(&pid, argv[first], nullptr, nullptr, argv + first, environ)) {
        std::fprintf(stderr, "%s: cannot start %s: %s\n", argv[0], argv[first], std::strerror(rc));
        return 1;
    }
    if (interruptAfter >= 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(interruptAfter));
        kill(pid, SIGINT);
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    auto micros = [](const timeval& t) { return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_usec; };
    std::printf("%lld %lld %ld %d\n", micros(usage.ru_utime), micros(usage.ru_stime), usage.ru_maxrss,
                WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return 0;
}
