#pragma once
// The endpoint's HTTP server: GET only, read-only, one thread that polls every connection, and
// hard bounds that hold whatever clients send: the request head (line and headers) has a size
// limit, a request must be complete within a time limit from its first byte (so a client that
// sends one byte a second is dropped), connections beyond a limit are refused at once, and a
// connection serves one request and closes. Memory is thus at most limit x head size plus the
// answers in flight.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/perfdata/remote/host_address.h"
#include "engine/perfdata/remote/tls.h"

namespace vantrel::service {

struct ServerLimits {
    std::size_t maxHead = 16384;
    std::size_t maxConnections = 32;
    std::chrono::milliseconds requestTime{5000};  // from accepting until the request is read
    std::chrono::milliseconds answerTime{10000};  // for the answer to leave
};

struct ServerRequest {
    std::string method;
    std::string path;                                        // decoded, without the query
    std::vector<std::pair<std::string, std::string>> query;  // decoded, in order
    std::string authorization;                               // the header's value
};

struct ServerResponse {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// 0 for a request that parses (the head without its final empty line); otherwise the status to
// answer: 400 malformed, 405 a method other than GET, 414 a target too long, 431 headers too large.
int ParseHttpRequest(std::string_view head, ServerRequest* request);

// The whole answer as it goes on the wire, "Connection: close" included.
std::string FormatHttpResponse(const ServerResponse& response);

using RequestHandler = std::function<ServerResponse(const ServerRequest&)>;

class HttpServer {
public:
    HttpServer();
    ~HttpServer();  // stops
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds, listens and starts the thread; false with the reason when the address cannot be used.
    // With a TLS context every connection is HTTPS, its handshake inside the request time.
    bool Start(const perf::HostAddress& address, RequestHandler handler, ServerLimits limits, std::string* error,
               std::shared_ptr<perf::TlsContext> tls = nullptr);
    void Stop();
    // "address:port" as bound (the port the system chose when 0 was asked for).
    std::string BoundAddress() const;
    std::uint16_t BoundPort() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantrel::service
