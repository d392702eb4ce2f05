#pragma once
// The HTTP client that reads other machines' endpoints: GET only, one connection per request, every
// request of a collection in flight at once, and one deadline for all of them, so that a dead or
// hostile machine costs at most that much time and a bounded amount of memory.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/perfdata/remote/host_address.h"
#include "engine/perfdata/remote/tls.h"

namespace vantrel::perf {

struct HttpResponse {
    int status = 0;
    std::string contentType;
    std::string body;
};

enum class ParseState { kIncomplete, kComplete, kBad, kTooLarge };

// Parses a response read so far: status line, headers, and a body of Content-Length bytes or, without
// that header, everything up to the end of the stream (atEnd). More than maxBytes in all is kTooLarge.
ParseState ParseHttpResponse(std::string_view bytes, bool atEnd, std::size_t maxBytes, HttpResponse* response);

struct HttpRequest {
    HostAddress address;
    std::string target;  // "/api/v1/values?path=..."
    std::string token;   // sent as "Authorization: Bearer"; empty for none
    // HTTPS when set: the server's certificate must be trusted by it and name address.host.
    bool tls = false;
    std::shared_ptr<TlsContext> tlsContext{};  // null with tls: the request fails with tlsError
    std::string tlsError{};
};

struct HttpResult {
    bool ok = false;  // a complete response arrived (of any status)
    HttpResponse response;
    std::string error;  // why not, for messages
};

using Deadline = std::chrono::steady_clock::time_point;

// Runs the requests side by side and returns when all have ended or the deadline has passed.
std::vector<HttpResult> HttpGetAll(const std::vector<HttpRequest>& requests, Deadline deadline,
                                   std::size_t maxBytes);

// "%XX" for every byte outside the unreserved set, for query values.
std::string PercentEncode(std::string_view text);

}  // namespace vantrel::perf
