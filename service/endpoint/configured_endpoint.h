#pragma once
// The endpoint as the system settings configure it (platform/settings_keys.h: Listen, TokenFile,
// CertificateFile, KeyFile, ServeCostlyObjects under the service key), serving while it exists.
#include <memory>
#include <string>

#include "engine/perfdata/counter_source.h"
#include "platform/settings_store.h"
#include "service/endpoint/endpoint.h"
#include "service/endpoint/http_server.h"

namespace vantrel::service {

class ConfiguredEndpoint {
public:
    enum class Outcome { kOff, kServing, kFailed };

    // Reads the settings from the users' settings as read at start and, when Listen is set, starts
    // serving. The message says where it listens or why it does not.
    static std::unique_ptr<ConfiguredEndpoint> Start(perf::CounterSource& source,
                                                     const platform::SettingsSnapshot& users, Outcome* outcome,
                                                     std::string* message);
    ~ConfiguredEndpoint();

    // What the monitor hands its samples to.
    const std::shared_ptr<Endpoint>& Sink() const { return endpoint_; }
    std::string Address() const { return server_.BoundAddress(); }

private:
    ConfiguredEndpoint(perf::CounterSource& source, EndpointOptions options);
    // Start's work once Listen is set. Most runs serve nothing; kept apart (cold), this code is not
    // among the pages every run keeps resident.
    [[gnu::cold]] static std::unique_ptr<ConfiguredEndpoint> Serve(perf::CounterSource& source,
                                                                   const platform::SettingsSnapshot& users,
                                                                   const std::string& listen, Outcome* outcome,
                                                                   std::string* message);
    std::shared_ptr<Endpoint> endpoint_;
    HttpServer server_;
};

// "ADDRESS:PORT", "ADDRESS" (the default port) or "PORT" (on the loopback address).
bool ParseListenValue(std::string_view value, perf::HostAddress* address);

// The whole of a file that only its owner, root or this process's user, can read or change, up to
// 64 KB; false with the reason otherwise.
bool ReadPrivateFile(const std::string& path, std::string* text, std::string* reason);

// The first line of a file that only its owner, root or this process's user, can read or change;
// false with the reason otherwise.
bool ReadSecretFile(const std::string& path, std::string* secret, std::string* reason);

}  // namespace vantrel::service
