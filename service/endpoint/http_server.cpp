/*
 * Parses and formats HTTP messages and runs the poll loop that carries them. Start binds the
 * socket and launches a thread in Serve; a round polls, lets Service advance the ready
 * connections, sweeps out closed or expired ones, then accepts. Bytes gather in Received until the
 * head ends, ParseHttpRequest turns it into a request or a status, Answer stores the formatted
 * reply and Write sends it, over several rounds if the socket fills. Close leaves its entry in the
 * list for the sweep. The list belongs to the thread until Stop has joined it.
 */
#include "service/endpoint/http_server.h"

#include "engine/perfdata/counter_path.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <list>
#include <thread>

namespace vantrel::service {

namespace {

using Clock = std::chrono::steady_clock;

// In bytes, before decoding. It lies below the default maxHead of 16384, so a target of 13000
// bytes can arrive whole and get its 414 from the parser instead of from the size check in
// Received.
constexpr std::size_t kMaxTarget = 12288;

const char* ReasonPhrase(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 414: return "URI Too Long";
        case 431: return "Request Header Fields Too Large";
        case 503: return "Service Unavailable";
        // Only the phrase falls back, the number is sent unchanged: 502 goes out as "502 Internal
        // Server Error".
        default: return status < 500 ? "Bad Request" : "Internal Server Error";
    }
}

bool IsTokenChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One pass, so decoded text is not decoded again: "%2541" gives "%41". With plusIsSpace "a+b"
// becomes "a b", which suits a query but not a path. On false, out holds the part decoded so far.
bool PercentDecode(std::string_view text, bool plusIsSpace, std::string* out) {
    out->clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Both digits must exist: "%4" has size 2, and 0 + 2 >= 2 refuses it, while "%2F" has
            // size 3 and gives 2 * 16 + 15 = 47, a slash.
            if (i + 2 >= text.size()) return false;
            const int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
            if (hi < 0 || lo < 0) return false;
            *out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            *out += ' ';
        } else {
            *out += c;
        }
    }
    return true;
}

}  // namespace

// Works on a local result and moves it out at the end, so on a non-zero status *request is
// untouched. The order of the checks decides the status: a bad request line gives 400 before the
// target's length gives 414, and that comes before 405, which is returned without looking at the
// headers.
int ParseHttpRequest(std::string_view head, ServerRequest* request) {
    ServerRequest result;
    const auto lineEnd = head.find("\r\n");
    const std::string_view line = head.substr(0, lineEnd);
    const auto firstSpace = line.find(' ');
    if (firstSpace == std::string_view::npos || firstSpace == 0) return 400;
    const std::string_view method = line.substr(0, firstSpace);
    for (char c : method) {
        if (!IsTokenChar(c)) return 400;
    }
    // The rest of the line after the second space is the version, so an unescaped space in the
    // target spoils the version comparison and gives 400.
    const auto secondSpace = line.find(' ', firstSpace + 1);
    if (secondSpace == std::string_view::npos) return 400;
    const std::string_view target = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    const std::string_view version = line.substr(secondSpace + 1);
    if (version != "HTTP/1.1" && version != "HTTP/1.0") return 400;
    if (target.size() > kMaxTarget) return 414;
    if (target.empty() || target.front() != '/') return 400;
    // Unsigned, so that bytes from 0x80 compare as large values and are refused; other than plain
    // ASCII must come percent-encoded.
    for (unsigned char c : target) {
        if (c <= 0x20 || c >= 0x7F) return 400;
    }
    if (method != "GET") return 405;
    result.method.assign(method);

    // Split first, decode after: an escaped separator stays data. "/a%3Fb?x=1%262" gives the path
    // "/a?b" and x = "1&2".
    const auto question = target.find('?');
    if (!PercentDecode(target.substr(0, question), false, &result.path)) return 400;
    if (question != std::string_view::npos) {
        std::string_view query = target.substr(question + 1);
        while (!query.empty()) {
            const auto amp = query.find('&');
            const std::string_view pair = query.substr(0, amp);
            // Without the npos case amp + 1 would wrap to 0 and the last pair would be read again
            // for ever.
            query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
            if (pair.empty()) continue;
            // Only the first equals sign separates: "a=b=c" is a with "b=c", and "flag" alone is
            // kept with an empty value. Repeated names stay as separate entries.
            const auto equals = pair.find('=');
            std::string name, value;
            if (!PercentDecode(pair.substr(0, equals), true, &name)) return 400;
            if (equals != std::string_view::npos && !PercentDecode(pair.substr(equals + 1), true, &value)) return 400;
            result.query.emplace_back(std::move(name), std::move(value));
        }
    }

    // A head of just the request line has no CRLF, because the caller cuts off the final empty
    // line; it then has no headers to read.
    std::string_view headers = lineEnd == std::string_view::npos ? std::string_view() : head.substr(lineEnd + 2);
    while (!headers.empty()) {
        const auto next = headers.find("\r\n");
        const std::string_view header = headers.substr(0, next);
        headers = next == std::string_view::npos ? std::string_view() : headers.substr(next + 2);
        const auto colon = header.find(':');
        if (colon == std::string_view::npos || colon == 0) return 400;
        const std::string_view name = header.substr(0, colon);
        for (char c : name) {
            if (!IsTokenChar(c)) return 400;  // also refuses folded lines, which start with a blank
        }
        std::string_view value = header.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
        // Tabs inside a value are allowed, and bytes from 0x80 pass because the comparison is
        // unsigned.
        for (unsigned char c : value) {
            if ((c < 0x20 && c != '\t') || c == 0x7F) return 400;
        }
        // A GET carries no body here; one announced cannot be told from the next request.
        if (perf::SameName(name, "Transfer-Encoding")) return 400;
        if (perf::SameName(name, "Content-Length") && value != "0") return 400;
        // The value is stored already trimmed of blanks; if the header is repeated, the last one
        // wins.
        if (perf::SameName(name, "Authorization")) result.authorization.assign(value);
    }
    *request = std::move(result);
    return 0;
}

// Content-Length is taken from the body here, so a handler should not add its own. Extra headers
// are written exactly as given and must not contain line breaks.
std::string FormatHttpResponse(const ServerResponse& response) {
    std::string text = "HTTP/1.1 " + std::to_string(response.status) + " " + ReasonPhrase(response.status) + "\r\n";
    text += "Content-Type: " + response.contentType + "\r\n";
    text += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    for (const auto& [name, value] : response.headers) text += name + ": " + value + "\r\n";
    text += "Connection: close\r\n\r\n";
    text += response.body;
    return text;
}

namespace {

ServerResponse ErrorResponse(int status) {
    ServerResponse r;
    r.status = status;
    r.body = std::string(ReasonPhrase(status)) + "\n";
    if (status == 405) r.headers.emplace_back("Allow", "GET");
    return r;
}

// One accepted client, from handshake to the last byte of the answer. An fd of -1 means closed and
// waiting for the sweep in Serve. The deadline first covers handshake and request together, and
// Answer replaces it once with the time for sending; sent is the offset in out where the next
// write goes on.
struct Connection {
    int fd = -1;
    std::unique_ptr<perf::TlsStream> tls;
    bool secured = false;  // the handshake is over
    short want = POLLIN;   // what TLS waits for
    Clock::time_point deadline;
    bool answering = false;
    std::string in;
    std::string out;
    std::size_t sent = 0;
};

}  // namespace

class HttpServer::Impl {
public:
    // The thread uses this object through its captured pointer, so it must be joined before the
    // members are destroyed.
    ~Impl() { Stop(); }

    bool Start(const perf::HostAddress& address, RequestHandler handler, ServerLimits limits, std::string* error,
               std::shared_ptr<perf::TlsContext> tls) {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
        addrinfo* list = nullptr;
        const std::string port = std::to_string(address.port);
        if (const int rc = ::getaddrinfo(address.host.c_str(), port.c_str(), &hints, &list); rc != 0) {
            *error = "the address " + address.host + " is not known (" + ::gai_strerror(rc) + ")";
            return false;
        }
        // Only the first address found is tried. The socket must be non-blocking because Accept
        // calls accept4 until it fails; a blocking one would hang the whole loop there.
        int fd = ::socket(list->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        int rc = fd < 0 ? errno : 0;
        if (rc == 0) {
            const int on = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            // errno is saved at once, since freeaddrinfo and close may overwrite it before the
            // message is built.
            if (::bind(fd, list->ai_addr, list->ai_addrlen) != 0 || ::listen(fd, 64) != 0) rc = errno;
        }
        ::freeaddrinfo(list);
        if (rc != 0) {
            if (fd >= 0) ::close(fd);
            *error = "cannot listen on " + perf::FormatHostAddress(address) + ": " + std::strerror(rc);
            return false;
        }
        // Asks the system what was really bound, so that a requested port of 0 is reported as the
        // port chosen.
        sockaddr_storage bound{};
        socklen_t length = sizeof bound;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
        char host[NI_MAXHOST] = {}, service[NI_MAXSERV] = {};
        ::getnameinfo(reinterpret_cast<sockaddr*>(&bound), length, host, sizeof host, service, sizeof service,
                      NI_NUMERICHOST | NI_NUMERICSERV);
        bound_.host = host;
        bound_.port = static_cast<std::uint16_t>(std::atoi(service));
        listener_ = fd;
        wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        handler_ = std::move(handler);
        limits_ = limits;
        tls_ = std::move(tls);
        // Started last: Serve reads the listener, handler, limits and TLS context without a lock,
        // so they must be set before the thread exists.
        thread_ = std::thread([this] { Serve(); });
        return true;
    }

    // A second call finds no joinable thread and does nothing, so the destructor may follow an
    // explicit Stop. It must not be called from the handler, which runs on the thread being
    // joined.
    void Stop() {
        if (!thread_.joinable()) return;
        // Set before the wake-up is written, so the loop sees it when poll returns. Without the
        // write, an idle poll could sleep for up to a minute.
        stopping_ = true;
        const std::uint64_t one = 1;
        ssize_t written = ::write(wake_, &one, sizeof one);
        (void)written;
        thread_.join();
        // The connections are touched from this thread only now, after the join. Answers still in
        // flight are cut off.
        for (Connection& c : connections_) ::close(c.fd);
        connections_.clear();
        ::close(listener_);
        ::close(wake_);
        listener_ = wake_ = -1;
    }

    perf::HostAddress bound_;

private:
    void Serve() {
        std::vector<pollfd> fds;
        char buffer[4096];
        // Slots 0 and 1 of fds are the wake-up and the listener, and connection i of the list is
        // slot i + 2. The list is rebuilt into fds each round because the awaited event changes
        // with a connection's state.
        while (!stopping_) {
            fds.clear();
            fds.push_back({wake_, POLLIN, 0});
            fds.push_back({listener_, POLLIN, 0});
            // The longest sleep when no connection has an earlier deadline.
            Clock::time_point next = Clock::now() + std::chrono::seconds(60);
            for (const Connection& c : connections_) {
                fds.push_back({c.fd, static_cast<short>(c.tls ? c.want : c.answering ? POLLOUT : POLLIN), 0});
                next = std::min(next, c.deadline);
            }
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
            // The cast drops fractions, so one millisecond is added: with 12.7 ms left poll waits
            // 13 and the deadline has passed on waking, instead of spinning through its last
            // fraction. A deadline already past gives 1.
            const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(wait, 0) + 1));
            if (ready < 0 && errno != EINTR) break;
            if (stopping_) break;
            // The connections first, by the same order as fds, before accepting changes the list.
            auto c = connections_.begin();
            for (std::size_t k = 2; k < fds.size(); ++k, ++c) Service(*c, fds[k].revents, buffer, sizeof buffer);
            const Clock::time_point now = Clock::now();
            // Runs each round, also for connections without events, since a silent client is
            // noticed only by its deadline. It comes before Accept so that slots freed now count
            // for new clients.
            for (auto it = connections_.begin(); it != connections_.end();) {
                if (it->fd < 0) {
                    it = connections_.erase(it);
                    continue;
                }
                if (now >= it->deadline) {
                    // A stalled handshake gets no answer: there is no session to carry one.
                    if (!it->answering && (!it->tls || it->secured)) {
                        Answer(*it, ErrorResponse(408));  // one try to say why; it closes either way
                        Write(*it);
                    }
                    ::close(it->fd);
                    it = connections_.erase(it);
                    continue;
                }
                ++it;
            }
            if (fds[1].revents & POLLIN) Accept();
        }
    }

    // Takes all waiting clients until accept4 fails, normally because none is left. New entries go
    // at the end of the list and are first polled in the next round.
    void Accept() {
        for (;;) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) return;
            if (connections_.size() >= limits_.maxConnections) {
                if (tls_) {
                    ::close(fd);  // a TLS client could not read a plain answer
                    continue;
                }
                const std::string busy = FormatHttpResponse(ErrorResponse(503));
                ssize_t n = ::send(fd, busy.data(), busy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                (void)n;
                ::close(fd);
                continue;
            }
            Connection c;
            c.fd = fd;
            c.deadline = Clock::now() + limits_.requestTime;
            if (tls_) c.tls = std::make_unique<perf::TlsStream>(tls_, fd, std::string());
            connections_.push_back(std::move(c));
        }
    }

    // Error and hang-up events are not tested apart: any event leads to a read or write, which
    // reports the failure itself.
    void Service(Connection& c, short revents, char* buffer, std::size_t size) {
        if (revents == 0 || c.fd < 0) return;
        if (c.tls && !c.secured) {
            // Once the handshake is done the code goes on to read in the same call, because TLS
            // may already hold request bytes that poll would not report.
            if (Waits(c, c.tls->Handshake())) return;
            c.secured = true;
            c.want = POLLIN;
        }
        if (c.answering) {
            Write(c);
            return;
        }
        // Through TLS a record may hold more than one read takes: read until TLS waits for the socket.
        do {
            std::size_t n = 0;
            if (c.tls) {
                const perf::TlsIo io = c.tls->Read(buffer, size, &n);
                if (io == perf::TlsIo::kClosed) return Close(c);
                if (Waits(c, io)) return;
            } else {
                // One read per round is enough without TLS, as poll reports remaining bytes again.
                // A client that ends its side before the head is complete is closed without an
                // answer.
                const ssize_t got = ::recv(c.fd, buffer, size, 0);
                if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return Close(c);
                if (got < 0) return;
                n = static_cast<std::size_t>(got);
            }
            Received(c, buffer, n);
        } while (c.tls && c.fd >= 0 && !c.answering);
    }

    // Whether TLS waits for the socket (or failed and closed the connection).
    bool Waits(Connection& c, perf::TlsIo io) {
        if (io == perf::TlsIo::kWantRead) c.want = POLLIN;
        if (io == perf::TlsIo::kWantWrite) c.want = POLLOUT;
        if (io == perf::TlsIo::kFailed || io == perf::TlsIo::kClosed) Close(c);
        // On true the caller must return at once: the connection either waits for the event now in
        // want or is already closed.
        return io != perf::TlsIo::kDone;
    }

    void Received(Connection& c, const char* buffer, std::size_t n) {
        c.in.append(buffer, n);
        // A method begins with a token character; a TLS client's handshake, for one, does not, and is
        // told at once rather than at the end of the request time.
        if (!IsTokenChar(c.in.front())) {
            Answer(c, ErrorResponse(400));
            Write(c);
            return;
        }
        // The search covers everything gathered, so an end mark split between two reads is found.
        const auto end = c.in.find("\r\n\r\n");
        if (end == std::string::npos) {
            if (c.in.size() > limits_.maxHead) {
                // A request line alone that long is a target too long; otherwise the headers are.
                Answer(c, ErrorResponse(c.in.find("\r\n") == std::string::npos ? 414 : 431));
                Write(c);
            }
            return;
        }
        // The end may arrive in the same read that crosses the limit: with 14000 bytes held, 4096
        // more can put it at 17000, above 16384.
        if (end > limits_.maxHead) {
            Answer(c, ErrorResponse(431));
            Write(c);
            return;
        }
        ServerRequest request;
        const int status = ParseHttpRequest(std::string_view(c.in).substr(0, end), &request);
        // The handler runs on the server's thread, so other connections wait until it returns.
        // Anything the client sent after the head is ignored and dropped by Answer.
        Answer(c, status == 0 ? handler_(request) : ErrorResponse(status));
        Write(c);
    }

    // Reached at most once per connection, as its callers run only while answering is false; sent
    // is therefore still 0. The input buffer's memory is released before the answer is built.
    void Answer(Connection& c, const ServerResponse& response) {
        c.in.clear();
        c.in.shrink_to_fit();
        c.out = FormatHttpResponse(response);
        c.answering = true;
        c.deadline = Clock::now() + limits_.answerTime;
    }

    // Sends until done or until the socket would block; Service calls it again on the next event
    // and it resumes at sent. out must stay unchanged meanwhile. A finished answer closes the
    // connection.
    void Write(Connection& c) {
        if (c.fd < 0) return;
        while (c.sent < c.out.size()) {
            if (c.tls) {
                std::size_t n = 0;
                if (Waits(c, c.tls->Write(c.out.data() + c.sent, c.out.size() - c.sent, &n))) return;
                c.sent += n;
                continue;
            }
            // MSG_NOSIGNAL turns a write to a client that has gone into an error, where SIGPIPE
            // would by default end the process.
            const ssize_t n = ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EAGAIN || errno == EINTR) return;
                Close(c);
                return;
            }
            c.sent += static_cast<std::size_t>(n);
        }
        if (c.tls) c.tls->Close();
        ::shutdown(c.fd, SHUT_WR);
        Close(c);
    }

    // May be called twice. The entry is not erased here, because Serve is walking the list in step
    // with fds and would lose its place.
    void Close(Connection& c) {
        if (c.fd >= 0) ::close(c.fd);
        c.fd = -1;
        c.tls.reset();
    }

    RequestHandler handler_;
    ServerLimits limits_;
    std::shared_ptr<perf::TlsContext> tls_;
    int listener_ = -1;
    int wake_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::list<Connection> connections_;
};

HttpServer::HttpServer() : impl_(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete, as the unique_ptr needs for deleting it.
HttpServer::~HttpServer() = default;

bool HttpServer::Start(const perf::HostAddress& address, RequestHandler handler, ServerLimits limits,
                       std::string* error, std::shared_ptr<perf::TlsContext> tls) {
    return impl_->Start(address, std::move(handler), limits, error, std::move(tls));
}

void HttpServer::Stop() { impl_->Stop(); }

// Reads without a lock what Start wrote before launching the thread, so call it after Start has
// returned true.
std::string HttpServer::BoundAddress() const { return perf::FormatHostAddress(impl_->bound_); }
std::uint16_t HttpServer::BoundPort() const { return impl_->bound_.port; }

}  // namespace vantrel::service
