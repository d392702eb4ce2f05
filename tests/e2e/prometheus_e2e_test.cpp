// A real Prometheus server scrapes two endpoints on loopback addresses and answers a PromQL query
// with both machines' processor time.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/perfdata/counter_source.h"
#include "engine/perfdata/remote/http_client.h"
#include "service/endpoint/endpoint.h"
#include "service/endpoint/http_server.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace vantrel::service {
namespace {

using test_support::TempFolder;
using test_support::WriteFile;

constexpr const char* kPrometheus = "/usr/bin/prometheus";
constexpr const char* kPromtool = "/usr/bin/promtool";

// Runs a program with stdin from a file and stdout and stderr into another; its exit status.
int RunWithFiles(std::vector<std::string> args, const std::string& input, const std::string& output) {
    // argv borrows the character data of args, which is a by-value parameter and so lives until
    // the function returns. posix_spawn finds the end of the list by the closing null pointer.
    std::vector<char*> argv;
    for (std::string& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries these actions out in the order they were added. The duplication must
    // follow the opening of stdout: stderr then shares that open file and its offset, so the two
    // streams interleave instead of overwriting each other.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so args must not be empty and must begin with a full path.
    // It reports failure through its return value, not errno.
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // An exit status lies in 0 to 255, so -1 cannot be mistaken for one. It stands for a failed
    // launch here and for death by a signal below.
    if (rc != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An endpoint behind its own HTTP server. Port 0 leaves the choice of port to the system, so tests
// read the real one from BoundAddress(). The handler captures this, so the object must stay where
// it was built.
struct ServedMachine {
    explicit ServedMachine(const std::string& address) : endpoint(perf::DefaultCounterSource(), {}) {
        std::string error;
        started = server.Start({address, 0, true}, [this](const ServerRequest& r) { return endpoint.Handle(r); },
                               ServerLimits{}, &error);
    }
    // Declared before server and therefore destroyed after it: the server's handler calls into
    // endpoint.
    Endpoint endpoint;
    HttpServer server;
    // The initializer runs before the constructor's body, so it does not undo the assignment made
    // there.
    bool started = false;
};

TEST(PrometheusTest, PromtoolFindsNothingToReportInTheMetrics) {
    if (::access(kPromtool, X_OK) != 0)
        GTEST_SKIP() << kPromtool << " is missing: scripts/install-deps installs Debian's prometheus package";
    ServedMachine a("127.0.0.2");
    ASSERT_TRUE(a.started);
    perf::HostAddress address;
    ASSERT_TRUE(perf::ParseHostAddress(a.server.BoundAddress(), &address));
    // The second scrape also carries the rates, which need two collections.
    std::string metrics;
    // Each round overwrites metrics, so the checks below see the second scrape. The pause comes
    // only between the two, and the 5 s limit is counted anew for each request.
    for (int i = 0; i < 2; ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        const auto result = perf::HttpGetAll({{address, "/metrics", ""}},
                                             std::chrono::steady_clock::now() + std::chrono::seconds(5), 16u << 20)[0];
        ASSERT_TRUE(result.ok) << result.error;
        metrics = result.response.body;
    }
    TempFolder temp("promtool");
    WriteFile(temp / "metrics.txt", metrics);
    EXPECT_EQ(RunWithFiles({kPromtool, "check", "metrics"}, temp / "metrics.txt", temp / "report.txt"), 0);
    // The report holds both output streams, so a mere warning fails the test even when the exit
    // status is 0.
    EXPECT_EQ(test_support::ReadFile(temp / "report.txt"), "");
    EXPECT_NE(metrics.find("_seconds_total{cpu=\"_Total\"}"), std::string::npos);
}

TEST(PrometheusTest, ScrapesBothMachinesAndAnswersAQuery) {
    if (::access(kPrometheus, X_OK) != 0)
        GTEST_SKIP() << kPrometheus << " is missing: scripts/install-deps installs Debian's prometheus package";
    ServedMachine a("127.0.0.2"), b("127.0.0.3");
    ASSERT_TRUE(a.started && b.started);
    TempFolder temp("prometheus");
    // A port of its own for Prometheus' web interface: bind, read it back, let go.
    HttpServer probe;
    std::string error;
    ASSERT_TRUE(probe.Start({"127.0.0.6", 0, true}, [](const ServerRequest&) { return ServerResponse{}; },
                            ServerLimits{}, &error));
    const std::string web = probe.BoundAddress();
    // The port must be free again before Prometheus is started on it, or its own bind would fail.
    probe.Stop();
    // rate() needs at least two samples inside its window. One scrape a second puts about five
    // into the 5 s the query asks for.
    WriteFile(temp / "prometheus.yml", "global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
                                       "scrape_configs:\n  - job_name: vantrel\n    static_configs:\n"
                                       "      - targets: ['" + a.server.BoundAddress() + "', '" +
                                           b.server.BoundAddress() + "']\n");
    std::vector<std::string> args = {kPrometheus, "--config.file=" + (temp / "prometheus.yml"),
                                     "--storage.tsdb.path=" + (temp / "data"), "--web.listen-address=" + web,
                                     "--log.level=warn"};
    // Points into args, which must stay alive and unchanged until the spawn.
    std::vector<char*> argv;
    for (std::string& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string logPath = temp / "prometheus.log";
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(), O_WRONLY | O_CREAT, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logPath.c_str(), O_WRONLY | O_CREAT, 0644);
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, kPrometheus, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    perf::HostAddress address;
    ASSERT_TRUE(perf::ParseHostAddress(web, &address));
    // The braces, quotes and brackets of the expression may not stand raw in a URL.
    const std::string query = "/api/v1/query?query=" +
                              perf::PercentEncode("rate(vantrel_processor_processor_time_seconds_total{cpu=\"_Total\"}[5s])");
    std::size_t machines = 0;
    std::string last;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Asks about twice a second until both series are there or 60 s have passed. Early rounds may
    // find the server not yet listening, or too few samples for a rate, and simply try again.
    while (machines < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const auto results = perf::HttpGetAll({{address, query, ""}}, std::chrono::steady_clock::now() +
                                                                           std::chrono::seconds(2), 1u << 20);
        if (!results[0].ok) continue;
        last = results[0].response.body;
        // With exceptions turned off, a body that is not JSON yields a discarded value, which
        // is_object() rejects.
        const auto j = nlohmann::json::parse(last, nullptr, false);
        // The targets differ in their instance label, so each machine adds one series to the
        // result, and 2 means both were scraped.
        if (j.is_object() && j.value("status", "") == "success") machines = j["data"]["result"].size();
    }
    ::kill(pid, SIGTERM);
    // Waiting reaps the child and ensures it has finished writing the log that the check below may
    // print.
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(machines, 2u) << last << test_support::ReadFile(logPath);
}

}  // namespace
}  // namespace vantrel::service
