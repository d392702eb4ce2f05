#pragma once
// kestovar's network endpoint: what it serves, apart from the HTTP server that carries it.
//   /metrics          the Prometheus text format: the running profile's axes and every counter of
//                     the catalogue (costly objects only when configured)
//   /api/v1/...       the JSON API of the remote counter source (engine/perfdata/remote/wire.h)
// It is a sample sink (it keeps the latest sample of the profile's axes, so a reader of an axis's
// counter gets exactly what this machine logs) and reads everything else through the counter
// source's own operations, collecting on demand at most once per freshness period.
#include <chrono>
#include <memory>
#include <string>

#include "engine/perfdata/counter_source.h"
#include "engine/sample_record.h"
#include "service/endpoint/http_server.h"

namespace vantrel::service {

struct EndpointOptions {
    std::string token;  // empty: no token is asked for
    bool costlyObjects = false;
    std::chrono::milliseconds freshness{1000};
    std::chrono::seconds catalogueAge{60};  // how long the list of instances of /metrics is kept
};

class Endpoint final : public SampleSink {
public:
    Endpoint(perf::CounterSource& source, EndpointOptions options);
    ~Endpoint() override;
    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;

    void BeginRun(const RunRecord& run) override;
    void WriteSample(const SampleRecord& sample) override;
    void EndRun() override;

    // Called by the server's one thread.
    ServerResponse Handle(const ServerRequest& request);

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

// Whether presented (an Authorization header) carries the token, in time independent of where
// they differ.
bool BearerMatches(std::string_view presented, std::string_view token);

}  // namespace vantrel::service
