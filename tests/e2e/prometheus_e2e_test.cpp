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

struct ServedMachine {
    explicit ServedMachine(const std::string& address) : endpoint(perf::DefaultCounterSource(), {}) {
        std::string error;
        started = server.Start({address, 0, true}, [this](const ServerRequest& r) { return endpoint.Handle(r); },
                               ServerLimits{}, &error);
    }
    Endpoint endpoint;
    HttpServer server;
    bool started = false;
};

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
    probe.Stop();
    WriteFile(temp / "prometheus.yml", "global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
                                       "scrape_configs:\n  - job_name: vantrel\n    static_configs:\n"
                                       "      - targets: ['" + a.server.BoundAddress() + "', '" +
                                           b.server.BoundAddress() + "']\n");
    std::vector<std::string> args = {kPrometheus, "--config.file=" + (temp / "prometheus.yml"),
                                     "--storage.tsdb.path=" + (temp / "data"), "--web.listen-address=" + web,
                                     "--log.level=warn"};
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
    const std::string query = "/api/v1/query?query=" +
                              perf::PercentEncode("rate(vantrel_processor_processor_time_seconds_total{cpu=\"_Total\"}[5s])");
    std::size_t machines = 0;
    std::string last;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (machines < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const auto results = perf::HttpGetAll({{address, query, ""}}, std::chrono::steady_clock::now() +
                                                                           std::chrono::seconds(2), 1u << 20);
        if (!results[0].ok) continue;
        last = results[0].response.body;
        const auto j = nlohmann::json::parse(last, nullptr, false);
        if (j.is_object() && j.value("status", "") == "success") machines = j["data"]["result"].size();
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(machines, 2u) << last << test_support::ReadFile(logPath);
}

}  // namespace
}  // namespace vantrel::service
