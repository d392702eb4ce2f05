/*
 * Serves performance counters of other machines over HTTP and routes between such a source and a
 * local one. Adding a counter turns its path into a machine key and a path without the machine; a
 * collection then groups the query's counters by machine, sends the requests without holding the
 * lock, and stores a status and value per counter for later reads. Listings take a shorter way
 * through Fetch, and both report to Answered, which keeps the back-off per machine. The router
 * keeps its own handles and maps each to a handle of one of the two sources. Open a query, add,
 * collect, then read.
 */
#include "engine/perfdata/remote/remote_counter_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <unordered_map>

#include "engine/perfdata/counter_path.h"
#include "engine/perfdata/remote/http_client.h"
#include "engine/perfdata/remote/wire.h"
#include "platform/paths.h"
#include "platform/settings_keys.h"
#include "platform/settings_store.h"

namespace vantrel::perf {

namespace {

using Clock = std::chrono::steady_clock;

// The machine part as a key: a host compared ignoring case, and the port it names or the default.
bool MachineAddress(std::string_view machine, HostAddress* address) {
    while (machine.starts_with('\\')) machine.remove_prefix(1);
    // A path without a machine, or naming this one, is refused here, so a remote source does not
    // ask its own host over the network.
    if (machine.empty() || IsLocalMachine(machine)) return false;
    if (!ParseHostAddress(machine, address)) return false;
    // Only ASCII letters are folded, without regard to locale. The result feeds the keys of
    // machines_, so "WEB1" and "web1" share one request and one back-off.
    for (char& c : address->host) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return true;
}

// The first line of the file. Read with the system calls: the stream library would bring its locale
// machinery into every program, used or not.
std::string TokenFromFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char buffer[4096];
    // A single read: what lies beyond 4096 bytes is ignored. An unreadable or empty file gives an
    // empty token, which means that no Authorization header is sent.
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n <= 0) return {};
    std::string token(buffer, static_cast<std::size_t>(n));
    // Without a newline, find gives npos and the whole text stays. "abc \r\n" becomes "abc \r"
    // here and "abc" after the trimming below; leading blanks are kept.
    token = token.substr(0, token.find('\n'));
    while (!token.empty() && (token.back() == '\r' || token.back() == ' ' || token.back() == '\t')) token.pop_back();
    return token;
}

// A value of the user's settings, else of the system settings for the service.
std::string Setting(const char* name) {
    using namespace platform;
    // The order is the precedence: the user's value wins. An empty value counts as missing, so it
    // falls through to the service's key instead of hiding it.
    const std::pair<Root, const char*> places[] = {{Root::CurrentUser, kSettingsKey}, {Root::Users, kServiceKey}};
    for (const auto& [root, key] : places) {
        SettingsKey k;
        std::string value;
        if (SettingsKey::Open(root, key, &k) == kStoreOk && k.QueryValue(name, &value) == kStoreOk && !value.empty())
            return value;
    }
    return {};
}

// The machine is ignored: every machine gets the same token. Settings and file are read again on
// each call, so a changed token takes effect with the next request.
std::string TokenFromSettings(const HostAddress&) {
    const std::string path = Setting(platform::kRemoteTokenFileValue);
    return path.empty() ? std::string() : TokenFromFile(platform::SecretFilePath(path));  // the service reads systemd's copy
}

// "host" names every port of the host, "host:port" that one only.
bool Listed(std::string_view list, const HostAddress& machine) {
    while (!list.empty()) {
        // Each separator ends an entry, so "a, b:8443" yields "a", then an empty entry between the
        // comma and the blank, then "b:8443". Empty entries and those that do not parse are
        // skipped without ending the search.
        const auto end = list.find_first_of(", \t");
        const std::string_view entry = list.substr(0, end);
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        HostAddress listed;
        if (entry.empty() || !ParseHostAddress(entry, &listed)) continue;
        if (SameName(listed.host, machine.host) && (!listed.hasPort || listed.port == machine.port)) return true;
    }
    return false;
}

// One client context per trust file for the process: loading a store is costly, a collection is not.
std::shared_ptr<TlsContext> ClientContext(const std::string& caFile, std::string* error) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<TlsContext>> contexts;
    std::lock_guard lock(mutex);
    // A reference into the map, so that the assignment below fills the entry. When loading fails
    // the entry stays null and the next call tries again; a loaded context is kept, and later
    // changes to its file go unnoticed. The lock is held while loading, so two threads do not load
    // the same file twice.
    std::shared_ptr<TlsContext>& context = contexts[caFile];
    if (!context) context = TlsContext::ForClient(caFile, error);
    return context;
}

void TlsFromSettings(const HostAddress& machine, HttpRequest* request) {
    const std::string hosts = Setting(platform::kRemoteTlsHostsValue);
    // A machine that is not listed leaves the request as it was, with tls false and so plain HTTP.
    if (hosts.empty() || !Listed(hosts, machine)) return;
    request->tls = true;
    const std::string caFile = Setting(platform::kRemoteCaFileValue);
    // An empty name is passed on unchanged, because ForClient takes it to mean the system's
    // certificate store. On failure the context is null while tls is already true, so the request
    // fails with tlsError instead of going out unencrypted.
    request->tlsContext = ClientContext(caFile.empty() ? caFile : platform::SecretFilePath(caFile), &request->tlsError);
}

// Back-off state of one machine. The default value means no failures and a nextTry at the clock's
// epoch, so a machine not seen before is asked at once.
struct Machine {
    int failures = 0;
    Clock::time_point nextTry{};
    std::string lastError;
};

// One added counter with its last outcome. An empty machine marks a path that cannot be read
// remotely, and value counts only while status is kOk.
struct Counter {
    QueryHandle query = 0;
    std::string machine;  // the key of machines_
    HostAddress address;
    std::string path;     // without the machine part
    Status status = kNoData;
    double value = 0;
};

// Handles in the order of adding, which is also the order of the paths within a machine's request.
struct Query {
    std::vector<CounterHandle> counters;
};

}  // namespace

// The state behind the remote source. One mutex guards the maps and the handle sequence, and it is
// released around network calls, so reading and removing counters go on while a collection waits
// for slow machines.
class RemoteCounterSource::Impl {
public:
    explicit Impl(RemoteSourceOptions options) : options_(std::move(options)) {
        // Filling the empty functions here lets the other methods call them without a check.
        if (!options_.token) options_.token = TokenFromSettings;
        if (!options_.tls) options_.tls = TlsFromSettings;
        if (!options_.now) options_.now = [] { return Clock::now(); };
    }

    Status OpenQuery(QueryHandle* handle) {
        if (!handle) return kInvalidHandle;
        std::lock_guard lock(mutex_);
        const QueryHandle id = next_++;
        // The subscript alone creates the empty query.
        queries_[id];
        *handle = id;
        return kOk;
    }

    // A path that does not parse or names no remote machine still gets a handle, along with the
    // failure status; the counter keeps that status and can be read and removed like others. Only
    // an unknown query or a null handle pointer adds nothing.
    Status AddCounter(QueryHandle query, std::string_view text, CounterHandle* handle) {
        std::lock_guard lock(mutex_);
        const auto q = queries_.find(query);
        if (!handle || q == queries_.end()) {
            if (handle) *handle = 0;
            return kInvalidHandle;
        }
        Counter counter;
        counter.query = query;
        CounterPath path;
        Status status = ParseCounterPath(text, &path);
        if (status == kOk && !MachineAddress(path.machine, &counter.address)) status = kNoMachine;
        if (status == kOk) {
            counter.machine = FormatHostAddress(counter.address);
            // An absent instance is passed as empty text. Dropping the machine part lets the
            // endpoint be asked for the counter as one of its own.
            counter.path = MakeCounterPathText(path.object, path.hasInstance ? path.instance : "", path.counter);
        }
        counter.status = status == kOk ? kNoData : status;
        const CounterHandle id = next_++;
        counters_.emplace(id, std::move(counter));
        q->second.counters.push_back(id);
        *handle = id;
        return status;
    }

    // Works in three steps: build one request per machine under the lock, send them without it,
    // then store the outcomes under it again. kOk says only that the collection ran; whether a
    // machine answered shows in the status of each counter.
    Status CollectQuery(QueryHandle query) {
        // What to ask, gathered under the lock; the network is used without it.
        struct Ask {
            std::string machine;
            HttpRequest request;
            std::vector<CounterHandle> counters;
        };
        std::vector<Ask> asks;
        std::vector<CounterHandle> resting;  // of machines in their back-off
        {
            std::lock_guard lock(mutex_);
            const auto q = queries_.find(query);
            if (q == queries_.end()) return kInvalidHandle;
            if (q->second.counters.empty()) return kNoData;
            const Clock::time_point now = options_.now();
            std::map<std::string, std::size_t> byMachine;
            for (const CounterHandle id : q->second.counters) {
                Counter& c = counters_.at(id);
                if (c.machine.empty()) continue;  // a path that can never be read keeps its status
                // The subscript creates the machine's entry on first sight. Back-off belongs to
                // the machine, so a failure seen by one query also rests its counters in other
                // queries.
                if (now < machines_[c.machine].nextTry) {
                    resting.push_back(id);
                    continue;
                }
                // Maps a machine to its index in asks; an index survives the growth of the vector
                // where a pointer would not. For counters on a, b, a the indexes are 0, 1 and 0,
                // giving two requests.
                auto [it, added] = byMachine.try_emplace(c.machine, asks.size());
                if (added) {
                    Ask ask;
                    ask.machine = c.machine;
                    ask.request.address = c.address;
                    ask.request.target = std::string(wire::kValuesPath);
                    asks.push_back(std::move(ask));
                }
                Ask& ask = asks[it->second];
                // The first path opens the query string and later ones extend it: two counters
                // give "?path=P1&path=P2". The handle is appended in step with it, since answers
                // are matched to counters by position.
                ask.request.target += ask.counters.empty() ? "?path=" : "&path=";
                ask.request.target += PercentEncode(c.path);
                ask.counters.push_back(id);
            }
            // The last value stays stored, but ReadCounterValue does not hand it out under this
            // status.
            for (const CounterHandle id : resting) counters_.at(id).status = kNoMachine;
        }
        // Reached when the machines concerned are all resting or no path is readable; nothing is
        // sent.
        if (asks.empty()) return kOk;
        std::vector<HttpRequest> requests;
        for (Ask& ask : asks) {
            // Both functions run without the lock, as the default ones read settings and files.
            // They can therefore be called from several threads at once.
            ask.request.token = options_.token(ask.request.address);
            options_.tls(ask.request.address, &ask.request);
            requests.push_back(ask.request);
        }
        // The deadline comes from the real steady clock, not from options_.now, which governs the
        // back-off alone. Results are matched to asks by index.
        const std::vector<HttpResult> results =
            HttpGetAll(requests, Clock::now() + options_.timeout, options_.maxAnswerBytes);

        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < asks.size(); ++i) {
            std::vector<wire::Value> values;
            std::string error = results[i].error;
            // A complete response is not enough: a status other than 200 or a body that does not
            // decode also counts as a failure and lengthens the back-off. The values read below
            // rely on the decoder having filled one entry per counter asked for.
            if (results[i].ok) {
                const HttpResponse& r = results[i].response;
                if (r.status != 200)
                    error = "the endpoint answered " + std::to_string(r.status);
                else if (!wire::DecodeValues(r.body, asks[i].counters.size(), &values))
                    error = "the endpoint's answer is not understood";
            }
            const bool answered = error.empty();
            Answered(asks[i].machine, answered, error);
            for (std::size_t k = 0; k < asks[i].counters.size(); ++k) {
                // Looked up again by handle because the lock was released: the counter or its
                // whole query may have gone while the request was under way.
                const auto c = counters_.find(asks[i].counters[k]);
                if (c == counters_.end()) continue;  // removed meanwhile
                c->second.status = answered ? values[k].status : kNoMachine;
                if (answered && values[k].status == kOk) c->second.value = values[k].value;
            }
        }
        return kOk;
    }

    // Gives the outcome of the last collection without touching the network. *value is written
    // only with kOk; otherwise the caller's variable keeps what it held.
    Status ReadCounterValue(CounterHandle handle, double* value) {
        std::lock_guard lock(mutex_);
        const auto c = counters_.find(handle);
        if (c == counters_.end() || !value) return kInvalidHandle;
        if (c->second.status == kOk) *value = c->second.value;
        return c->second.status;
    }

    Status RemoveCounter(CounterHandle handle) {
        std::lock_guard lock(mutex_);
        const auto c = counters_.find(handle);
        if (c == counters_.end()) return kInvalidHandle;
        // The query must exist, since CloseQuery removes its counters along with it. This comes
        // before the erase below, which would invalidate c.
        std::erase(queries_.at(c->second.query).counters, handle);
        counters_.erase(c);
        return kOk;
    }

    Status CloseQuery(QueryHandle handle) {
        std::lock_guard lock(mutex_);
        const auto q = queries_.find(handle);
        if (q == queries_.end()) return kInvalidHandle;
        for (const CounterHandle id : q->second.counters) counters_.erase(id);
        queries_.erase(q);
        return kOk;
    }

    // One listing request; the body of a 200 answer, or the status of a failure.
    Status Fetch(std::string_view machine, std::string target, std::string* body, std::string* reason = nullptr) {
        HostAddress address;
        // Leaves reason untouched, which CheckMachine relies on to tell a bad name from a machine
        // that failed. Unlike a collection, a listing does not look at nextTry, so it asks even a
        // resting machine.
        if (!MachineAddress(machine, &address)) return kNoMachine;
        HttpRequest request;
        request.address = address;
        request.target = std::move(target);
        request.token = options_.token(address);
        options_.tls(address, &request);
        const HttpResult result = HttpGetAll({request}, Clock::now() + options_.timeout, options_.maxAnswerBytes)[0];
        {
            std::lock_guard lock(mutex_);
            // Any complete response clears the back-off here, a 404 or 500 included, because the
            // machine was evidently reached.
            Answered(FormatHostAddress(address), result.ok, result.error);
        }
        if (!result.ok) {
            if (reason) *reason = result.error;
            return kNoMachine;
        }
        if (result.response.status != 200) {
            if (reason) *reason = "the endpoint answered " + std::to_string(result.response.status);
            // A 404 carries the endpoint's own status in its body, which is passed on to the
            // caller; other failures become kNoMachine.
            return result.response.status == 404 ? wire::DecodeStatus(result.response.body) : kNoMachine;
        }
        *body = result.response.body;
        return kOk;
    }

private:
    // A listing that got through also ends a back-off; a failed one does not start one, as nothing
    // waits on it every interval.
    void Answered(const std::string& machine, bool answered, const std::string& error) {
        // The caller must hold mutex_. Assigning a fresh Machine resets the failure count, so the
        // next failure starts again from the shortest wait.
        Machine& m = machines_[machine];
        if (answered) {
            m = Machine{};
            return;
        }
        // With the default options the waits are 2, 4, 8, 16 and 32 s, then 60 s, as the sixth
        // would be 64. Capping the shift at 16 keeps the product from overflowing however long a
        // machine stays dead.
        auto wait = options_.firstBackOff * (1LL << std::min(m.failures, 16));
        if (wait > options_.longestBackOff) wait = options_.longestBackOff;
        ++m.failures;
        m.nextTry = options_.now() + wait;
        m.lastError = error;
    }

    RemoteSourceOptions options_;
    std::mutex mutex_;
    // Shared by queries and counters, so their handles do not coincide. It starts at 1 because 0
    // stands for no handle.
    std::uintptr_t next_ = 1;
    std::unordered_map<QueryHandle, Query> queries_;
    std::unordered_map<CounterHandle, Counter> counters_;
    // Entries outlive the counters that made them, so closing and reopening a query does not cut a
    // back-off short.
    std::unordered_map<std::string, Machine> machines_;
};

RemoteCounterSource::RemoteCounterSource(RemoteSourceOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}
// Defined here because unique_ptr needs the complete Impl to destroy it, and the header only
// declares it.
RemoteCounterSource::~RemoteCounterSource() = default;

Status RemoteCounterSource::OpenQuery(QueryHandle* query) { return impl_->OpenQuery(query); }
Status RemoteCounterSource::AddCounter(QueryHandle query, std::string_view path, CounterHandle* counter) {
    return impl_->AddCounter(query, path, counter);
}
Status RemoteCounterSource::CollectQuery(QueryHandle query) { return impl_->CollectQuery(query); }
Status RemoteCounterSource::ReadCounterValue(CounterHandle counter, double* value) {
    return impl_->ReadCounterValue(counter, value);
}
Status RemoteCounterSource::RemoveCounter(CounterHandle counter) { return impl_->RemoveCounter(counter); }
Status RemoteCounterSource::CloseQuery(QueryHandle query) { return impl_->CloseQuery(query); }
Status RemoteCounterSource::LookupNameByIndex(std::uint32_t, std::string*) { return kNotFound; }

Status RemoteCounterSource::ListObjects(std::string_view machine, std::vector<ObjectInfo>* objects) {
    if (!objects) return kInvalidHandle;
    std::string body;
    if (const Status s = impl_->Fetch(machine, std::string(wire::kObjectsPath), &body); s != kOk) return s;
    // A 200 answer that does not decode is reported like a machine that did not answer.
    return wire::DecodeObjects(body, objects) ? kOk : kNoMachine;
}

Status RemoteCounterSource::ListCounters(std::string_view machine, std::string_view object,
                                         std::vector<CounterInfo>* counters) {
    if (!counters) return kInvalidHandle;
    std::string body;
    // Encoding keeps a blank or "&" in the object's name from breaking the query string: "Logical
    // Disk" is sent as "Logical%20Disk".
    const std::string target = std::string(wire::kCountersPath) + "?object=" + PercentEncode(object);
    if (const Status s = impl_->Fetch(machine, target, &body); s != kOk) return s;
    return wire::DecodeCounters(body, counters) ? kOk : kNoMachine;
}

Status RemoteCounterSource::ListInstances(std::string_view machine, std::string_view object,
                                          std::vector<InstanceInfo>* instances) {
    if (!instances) return kInvalidHandle;
    std::string body;
    const std::string target = std::string(wire::kInstancesPath) + "?object=" + PercentEncode(object);
    if (const Status s = impl_->Fetch(machine, target, &body); s != kOk) return s;
    return wire::DecodeInstances(body, instances) ? kOk : kNoMachine;
}

bool RemoteCounterSource::CheckMachine(std::string_view machine, std::string* reason) {
    std::string body, why;
    const Status status = impl_->Fetch(machine, std::string(wire::kObjectsPath), &body, &why);
    std::vector<ObjectInfo> objects;
    if (status == kOk && wire::DecodeObjects(body, &objects)) return true;
    // The three cases in turn: an answer that is not an object list, a name refused before any
    // request was sent (why is still empty), and a failed request with its own reason.
    if (reason) *reason = status == kOk ? "the answer is not an endpoint's" : why.empty() ? "not a machine name" : why;
    return false;
}

// The router: a query of it is a pair of queries, one per source, each opened when first needed.
namespace {

// An inner handle of 0 means that source has not been opened for this query. The counts decide
// which sources a collection calls.
struct RoutedQuery {
    QueryHandle local = 0;
    QueryHandle remote = 0;
    std::size_t localCounters = 0;
    std::size_t remoteCounters = 0;
};

struct RoutedCounter {
    QueryHandle query = 0;
    bool remote = false;
    CounterHandle inner = 0;
};

// A path that does not parse counts as local, so the local source decides what status it gets.
bool IsRemotePath(std::string_view text) {
    CounterPath path;
    return ParseCounterPath(text, &path) == kOk && !IsLocalMachine(path.machine);
}

}  // namespace

// Holds references, so both sources must outlive the router. Its mutex stays locked during some
// calls into them, so they must not call back into the router.
class MachineRouter::Impl {
public:
    Impl(CounterSource& local, CounterSource& remote) : local_(local), remote_(remote) {}

    CounterSource& local_;
    CounterSource& remote_;
    std::mutex mutex_;
    std::uintptr_t next_ = 1;
    std::unordered_map<QueryHandle, RoutedQuery> queries_;
    std::unordered_map<CounterHandle, RoutedCounter> counters_;
};

MachineRouter::MachineRouter(CounterSource& local, CounterSource& remote)
    : impl_(std::make_unique<Impl>(local, remote)) {}
MachineRouter::~MachineRouter() = default;

Status MachineRouter::OpenQuery(QueryHandle* query) {
    if (!query) return kInvalidHandle;
    std::lock_guard lock(impl_->mutex_);
    const QueryHandle id = impl_->next_++;
    impl_->queries_[id];
    *query = id;
    return kOk;
}

Status MachineRouter::AddCounter(QueryHandle query, std::string_view path, CounterHandle* counter) {
    std::lock_guard lock(impl_->mutex_);
    const auto q = impl_->queries_.find(query);
    if (!counter || q == impl_->queries_.end()) {
        if (counter) *counter = 0;
        return kInvalidHandle;
    }
    const bool remote = IsRemotePath(path);
    CounterSource& source = remote ? impl_->remote_ : impl_->local_;
    // A reference to the stored handle, so OpenQuery writes straight into the query's entry and
    // later counters reuse it.
    QueryHandle& inner = remote ? q->second.remote : q->second.local;
    if (inner == 0) {
        if (const Status s = source.OpenQuery(&inner); s != kOk) {
            *counter = 0;
            return s;
        }
    }
    RoutedCounter routed{query, remote, 0};
    const Status status = source.AddCounter(inner, path, &routed.inner);
    // The inner handle decides, not the status: a source may return a failure and still keep the
    // counter, as the remote one does for an unreadable path. Such a counter is routed like any
    // other and its status passed on.
    if (routed.inner == 0) {
        *counter = 0;
        return status;
    }
    ++(remote ? q->second.remoteCounters : q->second.localCounters);
    const CounterHandle id = impl_->next_++;
    impl_->counters_.emplace(id, routed);
    *counter = id;
    return status;
}

// Collects from the local source first, then the remote one. With counters in both, the local
// status is returned and remote failures show only in the counters; the remote status is returned
// when there are no local counters. A query without counters gives kNoData.
Status MachineRouter::CollectQuery(QueryHandle query) {
    RoutedQuery q;
    {
        std::lock_guard lock(impl_->mutex_);
        const auto found = impl_->queries_.find(query);
        if (found == impl_->queries_.end()) return kInvalidHandle;
        // Copied so that the lock is not held during the collection, which may wait for the
        // network's time-out.
        q = found->second;
    }
    Status status = kNoData;
    if (q.localCounters > 0) status = impl_->local_.CollectQuery(q.local);
    if (q.remoteCounters > 0) {
        const Status remote = impl_->remote_.CollectQuery(q.remote);
        if (q.localCounters == 0) status = remote;
    }
    return status;
}

Status MachineRouter::ReadCounterValue(CounterHandle counter, double* value) {
    RoutedCounter c;
    {
        std::lock_guard lock(impl_->mutex_);
        const auto found = impl_->counters_.find(counter);
        if (found == impl_->counters_.end()) return kInvalidHandle;
        c = found->second;
    }
    return (c.remote ? impl_->remote_ : impl_->local_).ReadCounterValue(c.inner, value);
}

Status MachineRouter::RemoveCounter(CounterHandle counter) {
    std::lock_guard lock(impl_->mutex_);
    const auto found = impl_->counters_.find(counter);
    if (found == impl_->counters_.end()) return kInvalidHandle;
    const RoutedCounter c = found->second;
    impl_->counters_.erase(found);
    RoutedQuery& q = impl_->queries_.at(c.query);
    // At zero, collections stop calling that source, though its inner query stays open until
    // CloseQuery.
    --(c.remote ? q.remoteCounters : q.localCounters);
    return (c.remote ? impl_->remote_ : impl_->local_).RemoveCounter(c.inner);
}

Status MachineRouter::CloseQuery(QueryHandle query) {
    std::lock_guard lock(impl_->mutex_);
    const auto found = impl_->queries_.find(query);
    if (found == impl_->queries_.end()) return kInvalidHandle;
    if (found->second.local) impl_->local_.CloseQuery(found->second.local);
    if (found->second.remote) impl_->remote_.CloseQuery(found->second.remote);
    // Drops the router's handles for this query; the remote source has already dropped its own
    // counters in its CloseQuery above.
    std::erase_if(impl_->counters_, [query](const auto& entry) { return entry.second.query == query; });
    impl_->queries_.erase(found);
    return kOk;
}

// Goes to the local source alone, since the remote one has no names by index.
Status MachineRouter::LookupNameByIndex(std::uint32_t index, std::string* name) {
    return impl_->local_.LookupNameByIndex(index, name);
}

Status MachineRouter::ListInstances(std::string_view machine, std::string_view object,
                                    std::vector<InstanceInfo>* instances) {
    return (IsLocalMachine(machine) ? impl_->local_ : impl_->remote_).ListInstances(machine, object, instances);
}

Status MachineRouter::ListObjects(std::string_view machine, std::vector<ObjectInfo>* objects) {
    return (IsLocalMachine(machine) ? impl_->local_ : impl_->remote_).ListObjects(machine, objects);
}

Status MachineRouter::ListCounters(std::string_view machine, std::string_view object,
                                   std::vector<CounterInfo>* counters) {
    return (IsLocalMachine(machine) ? impl_->local_ : impl_->remote_).ListCounters(machine, object, counters);
}

}  // namespace vantrel::perf
