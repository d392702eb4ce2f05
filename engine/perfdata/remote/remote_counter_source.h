#pragma once
// Counters of other machines, read from their kestovar endpoints (wire.h). A collection sends one
// request per machine, for all its counters, and all machines' requests at once, under one time-out
// well inside the collector's stop limit. A machine that does not answer fails its counters and is
// asked again only after a back-off that doubles up to a minute, so a dead host costs one time-out
// now and then rather than one per collection.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "engine/perfdata/counter_source.h"
#include "engine/perfdata/remote/host_address.h"

namespace vantrel::perf {

struct HttpRequest;

struct RemoteSourceOptions {
    // For one collection or listing, connection and answer together.
    std::chrono::milliseconds timeout{2000};
    std::chrono::milliseconds firstBackOff{2000};
    std::chrono::milliseconds longestBackOff{60000};
    // Answers larger than this are dropped unread.
    std::size_t maxAnswerBytes = 8u << 20;
    // The bearer token to send to a machine; empty for none. Empty function: the token file named
    // in the settings (platform::kRemoteTokenFileValue), when there is one.
    std::function<std::string(const HostAddress& machine)> token;
    // Sets the request's TLS fields for the machine. Empty function: HTTPS to the machines the
    // settings list (platform::kRemoteTlsHostsValue), trusting platform::kRemoteCaFileValue.
    std::function<void(const HostAddress& machine, HttpRequest* request)> tls;
    // The clock of the back-off (tests). Empty: the steady clock.
    std::function<std::chrono::steady_clock::time_point()> now;
};

class RemoteCounterSource final : public CounterSource {
public:
    explicit RemoteCounterSource(RemoteSourceOptions options = {});
    ~RemoteCounterSource() override;
    RemoteCounterSource(const RemoteCounterSource&) = delete;
    RemoteCounterSource& operator=(const RemoteCounterSource&) = delete;

    Status OpenQuery(QueryHandle* query) override;
    // kNoMachine for a path of this machine or a machine part that is not an address.
    Status AddCounter(QueryHandle query, std::string_view path, CounterHandle* counter) override;
    Status CollectQuery(QueryHandle query) override;
    Status ReadCounterValue(CounterHandle counter, double* value) override;
    Status RemoveCounter(CounterHandle counter) override;
    Status CloseQuery(QueryHandle query) override;
    // Names by index belong to no machine: kNotFound here.
    Status LookupNameByIndex(std::uint32_t index, std::string* name) override;
    Status ListInstances(std::string_view machine, std::string_view object,
                         std::vector<InstanceInfo>* instances) override;
    Status ListObjects(std::string_view machine, std::vector<ObjectInfo>* objects) override;
    Status ListCounters(std::string_view machine, std::string_view object,
                        std::vector<CounterInfo>* counters) override;

    // Whether the machine's endpoint answers (one request to its object list, within the time-out);
    // a short reason when not.
    bool CheckMachine(std::string_view machine, std::string* reason);

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

// Counters by the machine part of their paths: this machine's from local, all others from remote.
class MachineRouter final : public CounterSource {
public:
    MachineRouter(CounterSource& local, CounterSource& remote);
    ~MachineRouter() override;
    MachineRouter(const MachineRouter&) = delete;
    MachineRouter& operator=(const MachineRouter&) = delete;

    Status OpenQuery(QueryHandle* query) override;
    Status AddCounter(QueryHandle query, std::string_view path, CounterHandle* counter) override;
    Status CollectQuery(QueryHandle query) override;
    Status ReadCounterValue(CounterHandle counter, double* value) override;
    Status RemoveCounter(CounterHandle counter) override;
    Status CloseQuery(QueryHandle query) override;
    Status LookupNameByIndex(std::uint32_t index, std::string* name) override;
    Status ListInstances(std::string_view machine, std::string_view object,
                         std::vector<InstanceInfo>* instances) override;
    Status ListObjects(std::string_view machine, std::vector<ObjectInfo>* objects) override;
    Status ListCounters(std::string_view machine, std::string_view object,
                        std::vector<CounterInfo>* counters) override;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

// The remote source behind the process-wide default source.
RemoteCounterSource& DefaultRemoteCounterSource();

}  // namespace vantrel::perf
