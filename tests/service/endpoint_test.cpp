// The endpoint on a real socket with the real counter source, read by the remote counter source and
// by hand-made clients that misbehave; and the remote source against servers that misbehave.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "engine/perfdata/counter_source.h"
#include "engine/perfdata/remote/remote_counter_source.h"
#include "service/endpoint/configured_endpoint.h"
#include "service/endpoint/endpoint.h"
#include "service/endpoint/http_server.h"
#include "tests/support/environment.h"
#include "tests/support/tcp_client.h"

namespace vantrel::service {
namespace {

using Clock = std::chrono::steady_clock;

int Connect(const std::string& host, std::uint16_t port) { return test_support::ConnectTcp(host, port); }

std::string ReadAll(int fd, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    return test_support::ReadUntilClosed(fd, limit);
}

// Sends one raw request and collects the answer until the server closes the connection or
// ReadAll's limit of 5 seconds runs out. The request goes out exactly as written, so tests can
// send malformed ones. A failed connection yields a text that matches no status line, which makes
// the caller's check fail with a readable reason.
std::string Exchange(std::uint16_t port, const std::string& request) {
    const int fd = Connect("127.0.0.2", port);
    if (fd < 0) return "no connection";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer = ReadAll(fd);
    ::close(fd);
    return answer;
}

// Runs an Endpoint behind a real HttpServer on a loopback address. A test calls Serve first, since
// Machine and BoundPort are of use only once the server is bound.
class EndpointTest : public ::testing::Test {
protected:
    // Returns void because ASSERT_TRUE needs a void function. A failed start therefore leaves only
    // this helper, not the test that called it.
    void Serve(EndpointOptions options = {}, ServerLimits limits = {}) {
        endpoint_ = std::make_unique<Endpoint>(perf::DefaultCounterSource(), options);
        std::string error;
        // Port 0 lets the kernel pick a free port, so tests running side by side do not collide;
        // BoundPort tells which one it was.
        perf::HostAddress address{"127.0.0.2", 0, true};
        ASSERT_TRUE(server_.Start(
            address,
            [this](const ServerRequest& r) {
                // Counted before the endpoint handles the request, so a client that has its answer
                // also sees the new count.
                ++requests_;
                return endpoint_->Handle(r);
            },
            limits, &error))
            << error;
    }
    std::string Machine() const { return "127.0.0.2:" + std::to_string(server_.BoundPort()); }

    // Declared before server_ and so destroyed after it: the server's handler calls into this
    // object.
    std::unique_ptr<Endpoint> endpoint_;
    HttpServer server_;
    // Atomic because the handler raises it while the test's own thread is waiting in a client
    // call.
    std::atomic<int> requests_{0};
};

TEST_F(EndpointTest, RemoteCountersReadWithOneRequestPerCollection) {
    Serve();
    perf::RemoteSourceOptions options;
    // An empty token: Serve was called with default options, under which the endpoint asks for
    // none.
    options.token = [](const perf::HostAddress&) { return std::string(); };
    perf::RemoteCounterSource remote(options);
    perf::QueryHandle query = 0;
    ASSERT_EQ(remote.OpenQuery(&query), perf::kOk);
    const std::string prefix = "\\\\" + Machine();
    perf::CounterHandle memory = 0, cpu = 0, missing = 0;
    EXPECT_EQ(remote.AddCounter(query, prefix + "\\Memory\\Available MBytes", &memory), perf::kOk);
    EXPECT_EQ(remote.AddCounter(query, prefix + "\\Processor(_Total)\\% Processor Time", &cpu), perf::kOk);
    // Adding a counter for an instance that does not exist succeeds; the error appears only when
    // the value is read, as kNoInstance below.
    EXPECT_EQ(remote.AddCounter(query, prefix + "\\Processor(no such)\\% Processor Time", &missing), perf::kOk);
    ASSERT_EQ(remote.CollectQuery(query), perf::kOk);
    // Three counters were added and one collection made, yet the total is 1: the counters share a
    // request.
    EXPECT_EQ(requests_, 1);
    double value = -1;
    // An amount of memory is readable after one collection. The processor share is a rate, so it
    // is read only after the second.
    EXPECT_EQ(remote.ReadCounterValue(memory, &value), perf::kOk);
    EXPECT_GT(value, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // the endpoint's freshness period
    ASSERT_EQ(remote.CollectQuery(query), perf::kOk);
    EXPECT_EQ(requests_, 2);
    EXPECT_EQ(remote.ReadCounterValue(cpu, &value), perf::kOk);
    EXPECT_GE(value, 0);
    EXPECT_LE(value, 100);
    // The missing instance fails alone; the other two counters of the same query still have
    // values.
    EXPECT_EQ(remote.ReadCounterValue(missing, &value), perf::kNoInstance);
    EXPECT_EQ(remote.CloseQuery(query), perf::kOk);
}

TEST_F(EndpointTest, ListsTheCatalogueOfTheRemoteMachine) {
    Serve();
    perf::CounterSource& source = perf::DefaultCounterSource();
    std::vector<perf::ObjectInfo> objects;
    // The same source serves both sides: a host and port as the machine name goes through the
    // endpoint, an empty name reads this machine directly.
    ASSERT_EQ(source.ListObjects(Machine(), &objects), perf::kOk);
    std::vector<perf::ObjectInfo> local;
    ASSERT_EQ(source.ListObjects("", &local), perf::kOk);
    // The endpoint leaves out costly objects by default, so they are removed from the local list
    // before the sizes are compared.
    std::erase_if(local, [](const perf::ObjectInfo& o) { return o.costly; });
    EXPECT_EQ(objects.size(), local.size());
    std::vector<perf::CounterInfo> counters;
    ASSERT_EQ(source.ListCounters(Machine(), "Processor", &counters), perf::kOk);
    ASSERT_FALSE(counters.empty());
    EXPECT_FALSE(counters[0].explanation.empty());
    std::vector<perf::InstanceInfo> instances;
    ASSERT_EQ(source.ListInstances(Machine(), "Processor", &instances), perf::kOk);
    EXPECT_EQ(instances.back().name, "_Total");
    // The error for an unknown object survives the trip over HTTP: it is kNoObject, not a failure
    // of the machine.
    EXPECT_EQ(source.ListInstances(Machine(), "No Such Object", &instances), perf::kNoObject);
}

// Checks three ways to reach the process object: the object list, the instance list, and a counter
// path given directly.
TEST_F(EndpointTest, KeepsProcessNamesUnlessConfigured) {
    Serve();
    perf::CounterSource& source = perf::DefaultCounterSource();
    std::vector<perf::ObjectInfo> objects;
    ASSERT_EQ(source.ListObjects(Machine(), &objects), perf::kOk);
    for (const perf::ObjectInfo& o : objects) EXPECT_FALSE(o.costly) << o.name;
    std::vector<perf::InstanceInfo> instances;
    EXPECT_EQ(source.ListInstances(Machine(), "Process", &instances), perf::kNoObject);
    // The path carries this process's own pid, yet the expected result is kNoObject rather than
    // kNoInstance: the answer concerns the object and says nothing about whether the process
    // exists.
    const std::string self = "\\\\" + Machine() + "\\Process(service_test#" + std::to_string(::getpid()) + ")\\Thread Count";
    perf::QueryHandle query = 0;
    source.OpenQuery(&query);
    perf::CounterHandle counter = 0;
    source.AddCounter(query, self, &counter);
    source.CollectQuery(query);
    double value = 0;
    EXPECT_EQ(source.ReadCounterValue(counter, &value), perf::kNoObject);
    source.CloseQuery(query);
}

TEST_F(EndpointTest, MetricsCarryTheCatalogueInTheTextFormat) {
    EndpointOptions options;
    // With no freshness period a request need not be answered from an earlier collection, so the
    // loop below can ask again after only 50 ms.
    options.freshness = std::chrono::milliseconds(0);
    Serve(options);
    // A rate needs two collections far enough apart for the kernel's tick counts to move.
    std::string answer;
    // Stops as soon as the rate appears. At most 50 rounds of 50 ms give it about 2.5 seconds of
    // waiting; after that the checks below fail with the last answer.
    for (int i = 0; i < 50 && answer.find("_seconds_total{cpu=\"_Total\"}") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        answer = Exchange(server_.BoundPort(), "GET /metrics HTTP/1.1\r\n\r\n");
    }
    EXPECT_NE(answer.find("Content-Type: text/plain; version=0.0.4"), std::string::npos) << answer.substr(0, 300);
    // The TYPE lines fix the kind of each metric: accumulated processor seconds are a counter,
    // while available memory can go up and down and is a gauge.
    EXPECT_NE(answer.find("# TYPE vantrel_processor_processor_time_seconds_total counter"), std::string::npos);
    EXPECT_NE(answer.find("vantrel_processor_processor_time_seconds_total{cpu=\"_Total\"} "), std::string::npos);
    EXPECT_NE(answer.find("# TYPE vantrel_memory_available_bytes gauge"), std::string::npos);
    // Per-process counters name what runs on the machine: not served unless configured.
    EXPECT_EQ(answer.find("vantrel_process_"), std::string::npos);
}

// One raw request and the exact first line of the answer it must get.
struct BadRequestRow {
    const char* name;
    std::string request;
    std::string statusLine;
};

// Adds the parameter through WithParamInterface because EndpointTest already derives from
// testing::Test; TestWithParam would bring in that base a second time.
class BadRequestTable : public EndpointTest, public ::testing::WithParamInterface<BadRequestRow> {};

TEST_P(BadRequestTable, GetsACleanError) {
    Serve();
    const std::string answer = Exchange(server_.BoundPort(), GetParam().request);
    // Compares everything before the first line break. If the answer has none, find returns npos
    // and substr keeps the whole text, so "no connection" is compared as it stands.
    EXPECT_EQ(answer.substr(0, answer.find("\r\n")), GetParam().statusLine) << answer;
    // The server goes on serving.
    EXPECT_EQ(Exchange(server_.BoundPort(), "GET /api/v1/objects HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 200 OK", 0), 0u);
}

// Where a request breaks a limit, the place decides the status: 40000 bytes in a header give 431,
// the same number in the target gives 414. A GET that announces a body is a 400, whether by length
// or by chunked encoding, while a POST is a 405 even with a length of 0. In BrokenEscape, G is not
// a hexadecimal digit.
INSTANTIATE_TEST_SUITE_P(
    Requests, BadRequestTable,
    ::testing::Values(
        BadRequestRow{"Post", "POST /metrics HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 405 Method Not Allowed"},
        BadRequestRow{"Head", "HEAD /metrics HTTP/1.1\r\n\r\n", "HTTP/1.1 405 Method Not Allowed"},
        BadRequestRow{"Delete", "DELETE / HTTP/1.1\r\n\r\n", "HTTP/1.1 405 Method Not Allowed"},
        BadRequestRow{"Garbage", "\x01\x02 junk\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        BadRequestRow{"NoVersion", "GET /metrics\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        BadRequestRow{"RelativeTarget", "GET metrics HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        BadRequestRow{"BrokenEscape", "GET /api/v1/values?path=%G1 HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        BadRequestRow{"FoldedHeader", "GET / HTTP/1.1\r\nA: b\r\n c\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        BadRequestRow{"WithBody", "GET /metrics HTTP/1.1\r\nContent-Length: 4\r\n\r\nabcd", "HTTP/1.1 400 Bad Request"},
        BadRequestRow{"Chunked", "GET /metrics HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n",
                      "HTTP/1.1 400 Bad Request"},
        BadRequestRow{"HugeHeaders", "GET / HTTP/1.1\r\nX: " + std::string(40000, 'a') + "\r\n\r\n",
                      "HTTP/1.1 431 Request Header Fields Too Large"},
        BadRequestRow{"HugeTarget", "GET /" + std::string(40000, 'a') + " HTTP/1.1\r\n\r\n", "HTTP/1.1 414 URI Too Long"},
        BadRequestRow{"UnknownPath", "GET /etc/passwd HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
        BadRequestRow{"CountersWithoutObject", "GET /api/v1/counters HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"}),
    [](const ::testing::TestParamInfo<BadRequestRow>& row) { return std::string(row.param.name); });

TEST_F(EndpointTest, DropsAClientThatSendsTooSlowly) {
    ServerLimits limits;
    // Short enough for the loop below to pass it after about three rounds of 100 ms.
    limits.requestTime = std::chrono::milliseconds(300);
    Serve({}, limits);
    const int fd = Connect("127.0.0.2", server_.BoundPort());
    ASSERT_GE(fd, 0);
    // One byte at a time, never finishing the request: the server answers 408 and closes.
    std::string answer;
    // A byte arrives roughly every 100 ms, well within the 300 ms limit, so the 408 comes only if
    // the limit covers the whole request and not the gap between bytes. Forty rounds cap the wait
    // at about 4 seconds.
    for (int i = 0; i < 40 && answer.empty(); ++i) {
        ::send(fd, "G", 1, MSG_NOSIGNAL);
        // Doubles as the pause between bytes: while the server is silent it returns empty after
        // 100 ms, and the loop sends the next one.
        answer = ReadAll(fd, std::chrono::milliseconds(100));
    }
    ::close(fd);
    EXPECT_EQ(answer.rfind("HTTP/1.1 408", 0), 0u) << answer;
}

TEST_F(EndpointTest, RefusesConnectionsBeyondItsLimit) {
    ServerLimits limits;
    limits.maxConnections = 4;
    Serve({}, limits);
    std::vector<int> idle;
    // These connections send nothing, but each occupies one of the 4 places, so the next one is
    // answered with 503.
    for (int i = 0; i < 4; ++i) idle.push_back(Connect("127.0.0.2", server_.BoundPort()));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let the server accept them
    EXPECT_EQ(Exchange(server_.BoundPort(), "GET /metrics HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 503", 0), 0u);
    for (int fd : idle) ::close(fd);
    std::string answer;
    // The server notices the closed connections in its own time, so a refusal right after the
    // close is retried, up to 50 times.
    for (int i = 0; i < 50 && answer.rfind("HTTP/1.1 200", 0) != 0; ++i)
        answer = Exchange(server_.BoundPort(), "GET /api/v1/objects HTTP/1.1\r\n\r\n");
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
}

TEST_F(EndpointTest, AsksForTheTokenWhenOneIsSet) {
    EndpointOptions options;
    options.token = "s3cret";
    Serve(options);
    const auto port = server_.BoundPort();
    // A request with no Authorization header and one with a wrong token get the same status.
    EXPECT_EQ(Exchange(port, "GET /metrics HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 401", 0), 0u);
    // The wrong token has as many characters as the right one, six, so the refusal depends on the
    // content and not on the length.
    EXPECT_EQ(Exchange(port, "GET /metrics HTTP/1.1\r\nAuthorization: Bearer wrong!\r\n\r\n").rfind("HTTP/1.1 401", 0), 0u);
    EXPECT_EQ(Exchange(port, "GET /metrics HTTP/1.1\r\nAuthorization: Bearer s3cret\r\n\r\n").rfind("HTTP/1.1 200", 0), 0u);
}

// One way of starting the service: with or without the credentials folder, and the outcome that
// must follow.
struct CredentialRow {
    const char* name;
    bool credentials;  // whether systemd handed the service a copy of the token
    ConfiguredEndpoint::Outcome expected;
};

class TokenCredentialTable : public ::testing::TestWithParam<CredentialRow> {};

// The service's dynamic user cannot read the root-only token file the settings name; systemd copies
// it into the service's credentials folder, and that copy is the one read.
TEST_P(TokenCredentialTable, ReadsTheCopySystemdHandsTheService) {
    const CredentialRow& row = GetParam();
    test_support::PrivateSettingsFolder folder;
    // This path is never created. Its last component is the name the copy has in the credentials
    // folder, so the endpoint can serve only by reading the copy.
    const std::string missing = folder / "credstore/vantrel-token";
    test_support::WriteFile(folder.SystemRegistry(), "[.DEFAULT\\Software\\Haldorn\\Vantrel\\Service]\n"
                                                     "Listen=127.0.0.2:0\nTokenFile=" + missing + "\n");
    const std::string credentials = folder / "credentials";
    ASSERT_EQ(::mkdir(credentials.c_str(), 0700), 0);
    test_support::WriteFile(credentials + "/vantrel-token", "s3cret\n");
    // Made read-only after the write, as a write to a file of mode 0400 would fail for an ordinary
    // user.
    ASSERT_EQ(::chmod((credentials + "/vantrel-token").c_str(), 0400), 0);
    // The copy exists on disk in both rows; only the variable that points to it differs.
    test_support::ScopedEnv variable("CREDENTIALS_DIRECTORY",
                                     row.credentials ? std::optional<std::string>(credentials) : std::nullopt);

    // Starts as a value neither row expects, so a Start that left it untouched would fail the
    // check.
    ConfiguredEndpoint::Outcome outcome = ConfiguredEndpoint::Outcome::kOff;
    std::string message;
    std::unique_ptr<ConfiguredEndpoint> endpoint =
        ConfiguredEndpoint::Start(perf::DefaultCounterSource(), platform::SettingsSnapshot(platform::Root::Users),
                                  &outcome, &message);
    EXPECT_EQ(outcome, row.expected) << message;
    // The failure message must name the path from the settings, which is what an administrator can
    // look up and correct.
    if (row.expected == ConfiguredEndpoint::Outcome::kFailed) {
        EXPECT_NE(message.find(missing), std::string::npos) << message;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, TokenCredentialTable,
    ::testing::Values(CredentialRow{"FromCredentials", true, ConfiguredEndpoint::Outcome::kServing},
                      CredentialRow{"WithoutCredentialsTheNamedFile", false, ConfiguredEndpoint::Outcome::kFailed}),
    [](const ::testing::TestParamInfo<CredentialRow>& p) { return p.param.name; });

// Each refused header differs in one respect: a token cut short, a token with an extra character,
// another scheme. The last line shows that an empty token matches nothing, not even an empty
// credential.
TEST(BearerTest, MatchesOnlyTheWholeToken) {
    EXPECT_TRUE(BearerMatches("Bearer abc", "abc"));
    EXPECT_FALSE(BearerMatches("Bearer ab", "abc"));
    EXPECT_FALSE(BearerMatches("Bearer abcd", "abc"));
    EXPECT_FALSE(BearerMatches("Basic abc", "abc"));
    EXPECT_FALSE(BearerMatches("Bearer ", ""));
}

// Servers that misbehave, each on a socket of the test's own.
class HostileServer {
public:
    // kSilent never answers, kGarbage sends bytes that are not HTTP, and kEndless sends a valid
    // head and then a body far larger than the client accepts.
    enum class Kind { kSilent, kGarbage, kEndless };
    // Binds to port 0 and listens before it returns, so a client can connect at once, even before
    // the thread reaches its first accept.
    explicit HostileServer(Kind kind) : kind_(kind) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        ::inet_pton(AF_INET, "127.0.0.3", &sa.sin_addr);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        ::listen(fd_, 8);
        // Asks the socket for its address again, because the port the kernel chose is known only
        // after bind.
        socklen_t length = sizeof sa;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &length);
        port_ = ntohs(sa.sin_port);
        // The silent kind needs no thread: the kernel completes connections on a listening socket
        // by itself, so the client connects, sends its request and waits for an answer in vain.
        if (kind_ != Kind::kSilent) thread_ = std::thread([this] { Run(); });
    }
    // The order matters. The flag is set first so that Run leaves its loops, the shutdown disturbs
    // a wait on the socket, and the descriptor is closed only after the join: closed earlier, its
    // number could be reused while Run still polls it.
    ~HostileServer() {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
    }
    std::string Machine() const { return "127.0.0.3:" + std::to_string(port_); }

private:
    void Run() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // Waits at most 100 ms at a time, so that an idle server looks at stop_ again soon. A
            // time-out and an error both just start the next round.
            if (::poll(&p, 1, 100) <= 0) continue;
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            // The 18 bytes are 17 characters and the literal's terminating zero; they contain no
            // HTTP status line.
            if (kind_ == Kind::kGarbage) {
                ::send(c, "\x7f\x45LF garbage\r\n\r\n{", 18, MSG_NOSIGNAL);
            } else {
                const std::string head = "HTTP/1.1 200 OK\r\n\r\n";  // no length: up to the end
                ::send(c, head.data(), head.size(), MSG_NOSIGNAL);
                const std::string chunk(65536, '[');
                std::size_t sent = 0;
                // 100u << 20 is 104857600 bytes, or 1600 chunks of 65536. The loop usually ends
                // sooner, when the client hangs up and send fails; MSG_NOSIGNAL makes that an
                // error return instead of a signal that would end the test program.
                while (!stop_ && sent < (100u << 20) &&
                       ::send(c, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0)
                    sent += chunk.size();
            }
            ::close(c);
        }
    }
    Kind kind_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    // Atomic because the destructor sets it while Run reads it on the other thread.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct HostileRow {
    const char* name;
    HostileServer::Kind kind;
};

class HostileServerTable : public ::testing::TestWithParam<HostileRow> {};

// Each kind of server must end the same way: the collection itself succeeds, and the counter
// reports that its machine gave nothing usable.
TEST_P(HostileServerTable, FailsItsCountersWithinTheTimeOut) {
    HostileServer server(GetParam().kind);
    perf::RemoteSourceOptions options;
    options.timeout = std::chrono::milliseconds(1000);
    // 1u << 20 is 1048576 bytes, a hundredth of what the endless server offers, so the client has
    // to give up in the middle of the body.
    options.maxAnswerBytes = 1u << 20;
    options.token = [](const perf::HostAddress&) { return std::string(); };
    perf::RemoteCounterSource remote(options);
    perf::QueryHandle query = 0;
    remote.OpenQuery(&query);
    perf::CounterHandle counter = 0;
    remote.AddCounter(query, "\\\\" + server.Machine() + "\\Objects\\Processes", &counter);
    const auto start = Clock::now();
    // A failed machine does not fail the query, which may hold counters of other machines; the
    // error belongs to the counter and is read below.
    EXPECT_EQ(remote.CollectQuery(query), perf::kOk);
    // Well inside the collector's stop limit of 5 seconds.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(4000));
    double value = 0;
    EXPECT_EQ(remote.ReadCounterValue(counter, &value), perf::kNoMachine);
    // In its back-off the machine is not asked again: the next collection costs nothing.
    const auto again = Clock::now();
    remote.CollectQuery(query);
    // Half the time-out of 1000 ms: if the silent server were asked again, waiting for it would
    // take longer than this.
    EXPECT_LT(Clock::now() - again, std::chrono::milliseconds(500));
    EXPECT_EQ(remote.ReadCounterValue(counter, &value), perf::kNoMachine);
}

INSTANTIATE_TEST_SUITE_P(Servers, HostileServerTable,
                         ::testing::Values(HostileRow{"AcceptsAndNeverAnswers", HostileServer::Kind::kSilent},
                                           HostileRow{"AnswersGarbage", HostileServer::Kind::kGarbage},
                                           HostileRow{"Answers100Megabytes", HostileServer::Kind::kEndless}),
                         [](const ::testing::TestParamInfo<HostileRow>& row) { return std::string(row.param.name); });

TEST_F(EndpointTest, AMachineThatComesBackIsReadAgainAfterItsBackOff) {
    // A port that nothing listens on yet: the one the server gets, taken and given back.
    Serve();
    const std::uint16_t port = server_.BoundPort();
    server_.Stop();
    // The source's clock, moved by hand so that the back-off passes without sleeping. The lambda
    // below holds a reference to it, so it must be declared before remote and outlive it.
    auto now = Clock::now();
    perf::RemoteSourceOptions options;
    options.token = [](const perf::HostAddress&) { return std::string(); };
    options.now = [&now] { return now; };
    perf::RemoteCounterSource remote(options);
    perf::QueryHandle query = 0;
    remote.OpenQuery(&query);
    perf::CounterHandle counter = 0;
    remote.AddCounter(query, "\\\\127.0.0.2:" + std::to_string(port) + "\\Memory\\Available MBytes", &counter);
    // Nothing listens now, so this collection fails and starts the back-off.
    remote.CollectQuery(query);
    double value = 0;
    EXPECT_EQ(remote.ReadCounterValue(counter, &value), perf::kNoMachine);

    // A second server on the port just given up, with the fixture's endpoint and request count.
    // The count is still 0, as the first server was stopped before any request.
    HttpServer again;
    std::string error;
    ASSERT_TRUE(again.Start({"127.0.0.2", port, true}, [this](const ServerRequest& r) {
        ++requests_;
        return endpoint_->Handle(r);
    }, ServerLimits{}, &error)) << error;
    remote.CollectQuery(query);  // still in its back-off: not asked
    EXPECT_EQ(requests_, 0);
    EXPECT_EQ(remote.ReadCounterValue(counter, &value), perf::kNoMachine);
    // Three seconds exceed the back-off after a single failure: the next collection sends the
    // first request.
    now += std::chrono::seconds(3);
    remote.CollectQuery(query);
    EXPECT_EQ(requests_, 1);
    // One successful collection is enough here, as available memory is not a rate.
    EXPECT_EQ(remote.ReadCounterValue(counter, &value), perf::kOk);
    EXPECT_GT(value, 0);
}

TEST(RemoteSourceTest, AMachineWhereNothingListensFailsAtOnce) {
    perf::RemoteSourceOptions options;
    options.token = [](const perf::HostAddress&) { return std::string(); };
    perf::RemoteCounterSource remote(options);
    perf::QueryHandle query = 0;
    remote.OpenQuery(&query);
    perf::CounterHandle counter = 0;
    // Port 1 on a loopback address of its own, where the test expects no listener.
    remote.AddCounter(query, "\\\\127.0.0.4:1\\Objects\\Processes", &counter);
    remote.CollectQuery(query);
    double value = 0;
    EXPECT_EQ(remote.ReadCounterValue(counter, &value), perf::kNoMachine);
    std::string reason;
    // The counter says only that the machine failed; CheckMachine, which needs no query, also
    // gives the reason in words.
    EXPECT_FALSE(remote.CheckMachine("127.0.0.4:1", &reason));
    EXPECT_NE(reason.find("refused"), std::string::npos) << reason;
}

}  // namespace
}  // namespace vantrel::service
