/*
 * Turns the service key's settings into a running HTTP or HTTPS server. Start returns null with
 * kOff when Listen is empty; otherwise Serve checks the address, the token file and the TLS files
 * in turn, and the first failure ends it with null, kFailed and a message. Only then is the object
 * built and its server started, with requests passed on to endpoint_. The server runs until the
 * destructor stops it.
 */
#include "service/endpoint/configured_endpoint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <algorithm>
#include <cstring>

#include "platform/paths.h"
#include "platform/settings_keys.h"
#include "platform/settings_store.h"

namespace vantrel::service {

namespace {

// An unset value and a failed read both come back empty, which the callers take as not set.
std::string Setting(const platform::SettingsSnapshot& users, const char* name) {
    std::string value;
    if (users.QueryValue(platform::kServiceKey, name, &value) != platform::kStoreOk) return {};
    return value;
}

}  // namespace

bool ParseListenValue(std::string_view value, perf::HostAddress* address) {
    unsigned port = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
    if (error == std::errc() && end == value.data() + value.size()) {
        if (port > 65535) return false;
        address->host = "127.0.0.1";
        address->port = static_cast<std::uint16_t>(port);
        address->hasPort = true;
        return true;
    }
    return perf::ParseHostAddress(value, address);
}

bool ReadPrivateFile(const std::string& path, std::string* text, std::string* reason) {
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link. The checks
    // below use the descriptor, not the path, so they judge the very file that is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        *reason = path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!ok) *reason = path + " is not a regular file";
    // The mask picks the group's and others' bits: 0640 & 077 leaves 040 and is refused, 0600
    // leaves 0.
    if (ok && ((st.st_uid != 0 && st.st_uid != ::geteuid()) || (st.st_mode & 077) != 0)) {
        *reason = path + " may be read by others: it must belong to root and have mode 0600 or 0400";
        ok = false;
    }
    // A key or a token is a few kilobytes; more is not one, and is not read into memory.
    constexpr std::size_t kMaxSize = 65536;
    if (ok && static_cast<std::size_t>(st.st_size) > kMaxSize) {
        *reason = path + " is too large for a key or a token";
        ok = false;
    }
    text->clear();
    char buffer[4096];
    while (ok && text->size() <= kMaxSize) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *reason = path + ": " + std::strerror(errno);
            ok = false;
        }
        if (n <= 0) break;
        text->append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ok;
}

bool ReadSecretFile(const std::string& path, std::string* secret, std::string* reason) {
    std::string text;
    if (!ReadPrivateFile(path, &text, reason)) return false;
    // Without a newline find gives npos and the whole text stays. "abc \r\nxyz" ends up as "abc"
    // after the trimming below.
    text = text.substr(0, text.find('\n'));
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) text.pop_back();
    if (text.empty()) {
        *reason = path + " holds no token";
        return false;
    }
    *secret = std::move(text);
    return true;
}

ConfiguredEndpoint::ConfiguredEndpoint(perf::CounterSource& source, EndpointOptions options)
    : endpoint_(std::make_shared<Endpoint>(source, std::move(options))) {}

// The request handler holds a bare pointer to the endpoint, so the server stops before endpoint_
// is released.
ConfiguredEndpoint::~ConfiguredEndpoint() { server_.Stop(); }

std::unique_ptr<ConfiguredEndpoint> ConfiguredEndpoint::Start(perf::CounterSource& source,
                                                              const platform::SettingsSnapshot& users,
                                                              Outcome* outcome, std::string* message) {
    *outcome = Outcome::kOff;
    const std::string listen = Setting(users, platform::kServiceListenValue);
    if (listen.empty()) return nullptr;
    return Serve(source, users, listen, outcome, message);
}

std::unique_ptr<ConfiguredEndpoint> ConfiguredEndpoint::Serve(perf::CounterSource& source,
                                                              const platform::SettingsSnapshot& users,
                                                              const std::string& listen, Outcome* outcome,
                                                              std::string* message) {
    *outcome = Outcome::kFailed;
    perf::HostAddress address;
    if (!ParseListenValue(listen, &address)) {
        *message = "the endpoint is not started: Listen=" + listen + " is not ADDRESS:PORT";
        return nullptr;
    }
    EndpointOptions options;
    if (const std::string tokenFile = Setting(users, platform::kServiceTokenFileValue); !tokenFile.empty()) {
        std::string reason;
        // As a service the file is the copy systemd hands the dynamic user, which cannot read root's.
        if (!ReadSecretFile(platform::SecretFilePath(tokenFile), &options.token, &reason)) {
            *message = "the endpoint is not started: the token file " + reason;
            return nullptr;
        }
    }
    // Asked-for encryption that cannot be given must not turn into plain text on the wire.
    std::shared_ptr<perf::TlsContext> tls;
    const std::string certificateFile = Setting(users, platform::kServiceCertificateValue);
    const std::string keyFile = Setting(users, platform::kServiceKeyFileValue);
    if (!certificateFile.empty() || !keyFile.empty()) {
        if (certificateFile.empty() || keyFile.empty()) {
            *message = "the endpoint is not started: TLS needs both CertificateFile and KeyFile";
            return nullptr;
        }
        std::string key, reason;
        const bool read = ReadPrivateFile(platform::SecretFilePath(keyFile), &key, &reason);
        if (read) tls = perf::TlsContext::ForServer(platform::SecretFilePath(certificateFile), key, &reason);
        // The key's text is overwritten once the context has been made from it, and also when
        // reading or making failed, since the return comes after this.
        std::fill(key.begin(), key.end(), '\0');
        // A null tls stands for both failures, an unreadable key file and a refused pair; read
        // tells which one the message names.
        if (!tls) {
            *message = "the endpoint is not started: " + std::string(read ? "" : "the key file ") + reason;
            return nullptr;
        }
    }
    // Only the exact text "1" turns this on; unset or other text leaves the costly objects out.
    options.costlyObjects = Setting(users, platform::kServiceCostlyObjectsValue) == "1";
    std::unique_ptr<ConfiguredEndpoint> running(new ConfiguredEndpoint(source, std::move(options)));
    std::string error;
    Endpoint* endpoint = running->endpoint_.get();
    if (!running->server_.Start(
            address, [endpoint](const ServerRequest& request) { return endpoint->Handle(request); }, ServerLimits{},
            &error, tls)) {
        *message = "the endpoint is not started: " + error;
        return nullptr;
    }
    *outcome = Outcome::kServing;
    *message = std::string("Serving counters at ") + (tls ? "https://" : "http://") + running->server_.BoundAddress() +
               "/metrics";
    return running;
}

}  // namespace vantrel::service
