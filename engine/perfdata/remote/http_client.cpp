/*
 * Runs a batch of HTTP GET requests at once over non-blocking sockets, with one poll loop, one
 * deadline and one size limit for them all. HttpGetAll first resolves each address and starts its
 * connection, then each Exchange moves through connecting, an optional TLS handshake, sending and
 * receiving. Whatever has arrived is parsed again from its start after each read, so
 * ParseHttpResponse keeps no state between calls. A failure on one connection ends only that
 * exchange, while a passed deadline or a failed poll ends those still open.
 */
#include "engine/perfdata/remote/http_client.h"

#include "engine/perfdata/counter_path.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace vantrel::perf {

namespace {

// The result is a view into the same characters, so it is valid only as long as they are; text of
// blanks alone becomes empty.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// A resolved address; names are looked up on a thread of their own, because the system's resolver
// takes no time limit and the caller must keep its deadline.
struct Resolution {
    // Guards the fields below while a lookup thread and its waiter share them.
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    int error = 0;
    sockaddr_storage address{};
    socklen_t length = 0;
};

// Takes the first address of the list and reports through out, with error 0 meaning that address
// and length are filled in.
void Resolve(const std::string& host, std::uint16_t port, int flags, Resolution* out) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    // The lookup runs before the mutex is taken. A waiter must get the mutex back even when its
    // wait times out, so holding it here would keep that waiter past its deadline.
    const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    std::lock_guard lock(out->mutex);
    if (rc == 0 && list) {
        std::memcpy(&out->address, list->ai_addr, list->ai_addrlen);
        out->length = list->ai_addrlen;
    } else {
        // A successful call with an empty list still needs a nonzero error, because ResolveBy
        // reads 0 as an address being present.
        out->error = rc == 0 ? EAI_NONAME : rc;
    }
    if (list) ::freeaddrinfo(list);
    out->finished = true;
    out->done.notify_all();
}

// Numeric addresses at once; names within the deadline or not at all.
bool ResolveBy(const HostAddress& address, Deadline deadline, sockaddr_storage* sa, socklen_t* length,
               std::string* error) {
    // AI_NUMERICHOST forbids a name lookup, so this attempt can run on the calling thread without
    // waiting for the network.
    Resolution numeric;
    Resolve(address.host, address.port, AI_NUMERICHOST | AI_NUMERICSERV, &numeric);
    if (numeric.error == 0) {
        *sa = numeric.address, *length = numeric.length;
        return true;
    }
    // The detached thread may finish after this function has returned on a timeout. It therefore
    // shares ownership of the Resolution and holds its own copies of host and port.
    auto shared = std::make_shared<Resolution>();
    std::thread([shared, host = address.host, port = address.port] {
        Resolve(host, port, AI_NUMERICSERV | AI_ADDRCONFIG, shared.get());
    }).detach();
    std::unique_lock lock(shared->mutex);
    // The predicate covers a lookup that finished before the wait began, as well as spurious
    // wakeups.
    if (!shared->done.wait_until(lock, deadline, [&] { return shared->finished; })) {
        *error = "the name " + address.host + " was not resolved in time";
        return false;
    }
    if (shared->error != 0) {
        *error = "the name " + address.host + " is not known (" + ::gai_strerror(shared->error) + ")";
        return false;
    }
    *sa = shared->address, *length = shared->length;
    return true;
}

// The progress of one request. Once done is set, the poll loop passes over the exchange; its
// socket stays open until HttpGetAll closes them all at the end.
struct Exchange {
    int fd = -1;
    bool connected = false;
    bool done = false;
    std::unique_ptr<TlsStream> tls;
    bool secured = false;  // the handshake is over
    // Starts as POLLOUT and is changed by Secure whenever TLS has to wait.
    short want = POLLOUT;  // what TLS waits for
    std::string out;
    std::size_t sent = 0;
    std::string in;
    HttpResult* result = nullptr;

    void Fail(std::string why) {
        result->ok = false;
        result->error = std::move(why);
        done = true;
    }
};

// "SIZE[;extension]\r\nDATA\r\n" until a chunk of size 0, then trailers up to an empty line.
ParseState ParseChunks(std::string_view rest, bool atEnd, std::size_t maxBytes, HttpResponse* result,
                       HttpResponse* response) {
    // Collected apart from the response, which is written only when the last chunk and the
    // trailers are in.
    std::string body;
    for (;;) {
        const auto lineEnd = rest.find("\r\n");
        if (lineEnd == std::string_view::npos) {
            // Without this bound, a size line that never ends would count as incomplete for as
            // long as data kept coming.
            if (rest.size() > 1024) return ParseState::kBad;
            return atEnd ? ParseState::kBad : ParseState::kIncomplete;
        }
        std::string_view sizeText = rest.substr(0, lineEnd);
        // Without a semicolon, find gives npos and the whole line is kept.
        sizeText = sizeText.substr(0, sizeText.find(';'));
        std::size_t size = 0;
        // Sizes are hexadecimal: "1a;x=1" is cut to "1a" and read as 26.
        const auto [end, error] = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size, 16);
        if (sizeText.empty() || error != std::errc() || end != sizeText.data() + sizeText.size())
            return ParseState::kBad;
        // Size is tested alone first, so that a huge value is refused before it can wrap the sum
        // or the size + 2 below.
        if (size > maxBytes || body.size() + size > maxBytes) return ParseState::kTooLarge;
        rest.remove_prefix(lineEnd + 2);
        if (size == 0) {
            // With no trailers the empty line follows at once; otherwise the end of the last
            // trailer and the empty line make up the four bytes searched for.
            const auto trailersEnd = rest.starts_with("\r\n") ? 0 : rest.find("\r\n\r\n");
            if (trailersEnd == std::string_view::npos) return atEnd ? ParseState::kBad : ParseState::kIncomplete;
            result->body = std::move(body);
            *response = std::move(*result);
            return ParseState::kComplete;
        }
        // The two extra bytes are the line end after the data: a chunk of 5 needs 7 bytes here.
        if (rest.size() < size + 2) return atEnd ? ParseState::kBad : ParseState::kIncomplete;
        if (rest.substr(size, 2) != "\r\n") return ParseState::kBad;
        body.append(rest.substr(0, size));
        rest.remove_prefix(size + 2);
    }
}

}  // namespace

// Parses everything received so far; atEnd says that no more will come, which turns a missing part
// into kBad instead of kIncomplete. The response is assigned only on kComplete.
ParseState ParseHttpResponse(std::string_view bytes, bool atEnd, std::size_t maxBytes, HttpResponse* response) {
    const auto headEnd = bytes.find("\r\n\r\n");
    if (headEnd == std::string_view::npos) {
        if (bytes.size() > maxBytes) return ParseState::kTooLarge;
        return atEnd ? ParseState::kBad : ParseState::kIncomplete;
    }
    std::string_view head = bytes.substr(0, headEnd);
    const auto lineEnd = head.find("\r\n");
    const std::string_view statusLine = head.substr(0, lineEnd);
    // "HTTP/1.x NNN reason"
    if (statusLine.size() < 12 || !statusLine.starts_with("HTTP/1.") || statusLine[8] != ' ') return ParseState::kBad;
    int status = 0;
    // In "HTTP/1.1 200 OK" the blank is at index 8 and the code at 9 to 11; the minimum length of
    // 12 checked above guarantees that these three characters exist.
    const char* digits = statusLine.data() + 9;
    const auto [end, error] = std::from_chars(digits, digits + 3, status);
    if (error != std::errc() || end != digits + 3 || status < 100 || status > 599) return ParseState::kBad;
    // Refuses a longer number such as "2000", of which only three digits were read.
    if (statusLine.size() > 12 && statusLine[12] != ' ') return ParseState::kBad;

    HttpResponse result;
    result.status = status;
    bool hasLength = false;
    bool chunked = false;
    std::size_t length = 0;
    std::string_view headers = lineEnd == std::string_view::npos ? std::string_view() : head.substr(lineEnd + 2);
    while (!headers.empty()) {
        const auto next = headers.find("\r\n");
        const std::string_view line = headers.substr(0, next);
        headers = next == std::string_view::npos ? std::string_view() : headers.substr(next + 2);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) return ParseState::kBad;
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = Trim(line.substr(colon + 1));
        if (SameName(name, "Content-Length")) {
            std::size_t n = 0;
            const auto [e, err] = std::from_chars(value.data(), value.data() + value.size(), n);
            if (err != std::errc() || e != value.data() + value.size() || value.empty()) return ParseState::kBad;
            // A repeated length is accepted only if it agrees with the first, since the body's end
            // must be unambiguous.
            if (hasLength && n != length) return ParseState::kBad;
            hasLength = true, length = n;
        } else if (SameName(name, "Content-Type")) {
            result.contentType.assign(value);
        } else if (SameName(name, "Transfer-Encoding")) {
            // Our endpoint never chunks, but a proxy in front of it, or another exporter, may.
            if (!SameName(value, "chunked")) return ParseState::kBad;
            chunked = true;
        }
    }
    const std::size_t bodyStart = headEnd + 4;
    if (chunked) {
        // Chunk sizes and a stated length would be two rival claims about where the body ends.
        if (hasLength) return ParseState::kBad;
        return ParseChunks(bytes.substr(bodyStart), atEnd, maxBytes, &result, response);
    }
    if (hasLength) {
        // Judged by the header alone, so an oversized body is refused before it has been received.
        if (length > maxBytes) return ParseState::kTooLarge;
        if (bytes.size() - bodyStart < length) return atEnd ? ParseState::kBad : ParseState::kIncomplete;
        // Bytes beyond the stated length are left out.
        result.body.assign(bytes.substr(bodyStart, length));
    } else {
        // With neither length nor chunks, the body ends where the connection does. The limit is
        // checked first, so that it also holds while data is still arriving.
        if (bytes.size() - bodyStart > maxBytes) return ParseState::kTooLarge;
        if (!atEnd) return ParseState::kIncomplete;
        result.body.assign(bytes.substr(bodyStart));
    }
    *response = std::move(result);
    return ParseState::kComplete;
}

// Works byte by byte and keeps only letters, digits and "-._~": "a b/c" becomes "a%20b%2Fc". A
// multibyte character gives one escape for each of its bytes.
std::string PercentEncode(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    // Unsigned, so that c >> 4 stays within 0 to 15 for bytes from 0x80 up.
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

namespace {

// Turns the parser's verdict into the state of the exchange; an incomplete answer leaves it open
// for the next read.
void Parse(Exchange& x, bool atEnd, std::size_t maxBytes) {
    switch (ParseHttpResponse(x.in, atEnd, maxBytes, &x.result->response)) {
        case ParseState::kIncomplete:
            if (atEnd) x.Fail("the answer ended early");
            break;
        case ParseState::kComplete:
            x.result->ok = true;
            x.done = true;
            break;
        case ParseState::kBad: x.Fail("the answer is not HTTP"); break;
        case ParseState::kTooLarge: x.Fail("the answer is too large"); break;
    }
}

// The handshake, the request and the answer through TLS, as far as the socket allows now; a record
// may hold more than one read takes, so reading goes on until TLS waits for the socket.
void Secure(Exchange& x, char* buffer, std::size_t size, std::size_t maxBytes) {
    // Returns true when Secure has to stop: either the exchange has failed, or want now holds the
    // event that the poll loop should wait for.
    auto wait = [&x](TlsIo io) {
        if (io == TlsIo::kWantRead) x.want = POLLIN;
        if (io == TlsIo::kWantWrite) x.want = POLLOUT;
        if (io == TlsIo::kFailed) x.Fail(x.tls->Error());
        return io == TlsIo::kWantRead || io == TlsIo::kWantWrite || io == TlsIo::kFailed;
    };
    if (!x.secured) {
        if (wait(x.tls->Handshake())) return;
        x.secured = true;
    }
    // A write may take only part of the request; sent keeps the position across calls, so the next
    // one resumes there.
    while (x.sent < x.out.size()) {
        std::size_t n = 0;
        const TlsIo io = x.tls->Write(x.out.data() + x.sent, x.out.size() - x.sent, &n);
        if (io == TlsIo::kClosed) return x.Fail("the server closed the connection");
        if (wait(io)) return;
        x.sent += n;
    }
    while (!x.done) {
        std::size_t n = 0;
        const TlsIo io = x.tls->Read(buffer, size, &n);
        // The end of the stream may be what completes a body without a length, so it goes to the
        // parser rather than counting as a failure.
        if (io == TlsIo::kClosed) return Parse(x, true, maxBytes);
        if (wait(io)) return;
        x.in.append(buffer, n);
        Parse(x, false, maxBytes);
    }
}

}  // namespace

std::vector<HttpResult> HttpGetAll(const std::vector<HttpRequest>& requests, Deadline deadline,
                                   std::size_t maxBytes) {
    // Both vectors get their final size here, because the exchanges point into results and the
    // poll loop points into exchanges; growing either would leave those pointers dangling.
    std::vector<HttpResult> results(requests.size());
    std::vector<Exchange> exchanges(requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        Exchange& x = exchanges[i];
        x.result = &results[i];
        const HttpRequest& request = requests[i];
        if (request.tls && !request.tlsContext) {
            x.Fail(request.tlsError);
            continue;
        }
        sockaddr_storage sa{};
        socklen_t length = 0;
        std::string error;
        // Lookups run one after another, all against the same deadline.
        if (!ResolveBy(request.address, deadline, &sa, &length, &error)) {
            x.Fail(error);
            continue;
        }
        x.fd = ::socket(sa.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (x.fd < 0) {
            x.Fail(std::string("no socket: ") + std::strerror(errno));
            continue;
        }
        // A non-blocking connect normally reports EINPROGRESS, and the poll loop then learns the
        // outcome.
        if (::connect(x.fd, reinterpret_cast<sockaddr*>(&sa), length) == 0) {
            x.connected = true;
        } else if (errno != EINPROGRESS) {
            x.Fail(std::string("cannot connect: ") + std::strerror(errno));
            continue;
        }
        // Created before the connection is up; the handshake is first driven from the poll loop
        // once connected is set.
        if (request.tls) x.tls = std::make_unique<TlsStream>(request.tlsContext, x.fd, request.address.host);
        // "Connection: close" asks the server to end the connection after its answer, which is
        // also how a body without a length gets its end.
        x.out = "GET " + request.target + " HTTP/1.1\r\nHost: " + FormatHostAddress(request.address) +
                "\r\nAccept: application/json\r\nConnection: close\r\n";
        if (!request.token.empty()) x.out += "Authorization: Bearer " + request.token + "\r\n";
        x.out += "\r\n";
    }

    char buffer[16384];
    for (;;) {
        // Rebuilt on each pass from the open exchanges; fds[k] and owners[k] must stay in step.
        std::vector<pollfd> fds;
        std::vector<Exchange*> owners;
        for (Exchange& x : exchanges) {
            if (x.done) continue;
            // Writability signals both a finished connect and room to send. After connecting, a
            // TLS exchange waits for want instead, since TLS may need to read in order to write.
            const bool writing = !x.connected || x.sent < x.out.size();
            fds.push_back({x.fd, static_cast<short>(x.tls && x.connected ? x.want : writing ? POLLOUT : POLLIN), 0});
            owners.push_back(&x);
        }
        if (fds.empty()) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            for (Exchange* x : owners)
                x->Fail(!x->connected ? "no connection in time"
                        : x->tls && !x->secured ? "no TLS handshake in time"
                                                : "no answer in time");
            break;
        }
        // The cast above drops fractions, so 3.7 ms left becomes 3; adding 1 waits 4 and avoids
        // waking just before the deadline.
        const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(left.count()) + 1);
        // An interrupted poll is no failure: the loop below is skipped because ready is negative,
        // and the next pass works out the remaining time afresh.
        if (ready < 0 && errno != EINTR) {
            for (Exchange* x : owners) x->Fail(std::string("poll failed: ") + std::strerror(errno));
            break;
        }
        for (std::size_t k = 0; k < fds.size() && ready > 0; ++k) {
            Exchange& x = *owners[k];
            if (fds[k].revents == 0) continue;
            if (!x.connected) {
                // The event says only that the connect attempt is over; SO_ERROR tells whether it
                // succeeded.
                int soError = 0;
                socklen_t len = sizeof soError;
                ::getsockopt(x.fd, SOL_SOCKET, SO_ERROR, &soError, &len);
                if (soError != 0) {
                    x.Fail(std::string("cannot connect: ") + std::strerror(soError));
                    continue;
                }
                x.connected = true;
            }
            if (x.tls) {
                Secure(x, buffer, sizeof buffer, maxBytes);
                continue;
            }
            if (x.sent < x.out.size()) {
                // MSG_NOSIGNAL makes a connection closed by the peer return an error here instead
                // of raising SIGPIPE, which by default ends the process.
                const ssize_t n = ::send(x.fd, x.out.data() + x.sent, x.out.size() - x.sent, MSG_NOSIGNAL);
                if (n < 0 && errno != EAGAIN && errno != EINTR) x.Fail(std::string("cannot send: ") + std::strerror(errno));
                if (n > 0) x.sent += static_cast<std::size_t>(n);
                // Reading waits for a later pass, when poll has been asked for POLLIN.
                continue;
            }
            const ssize_t n = ::recv(x.fd, buffer, sizeof buffer, 0);
            if (n < 0) {
                if (errno != EAGAIN && errno != EINTR) x.Fail(std::string("connection broken: ") + std::strerror(errno));
                continue;
            }
            x.in.append(buffer, static_cast<std::size_t>(n));
            // A read of 0 bytes is the end of the stream: nothing was appended, but the parser
            // must now decide on what it has.
            Parse(x, n == 0, maxBytes);
        }
    }
    // Covers failed exchanges too; fd is still negative where the failure came before a socket was
    // opened.
    for (Exchange& x : exchanges) {
        if (x.fd >= 0) ::close(x.fd);
    }
    return results;
}

}  // namespace vantrel::perf
