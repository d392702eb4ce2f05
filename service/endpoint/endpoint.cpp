/*
 * Answers HTTP requests for counters, as a text page at /metrics and as JSON lists and values. The
 * running profile and its latest sample come in through BeginRun, WriteSample and EndRun and are
 * kept under a mutex, from which Handle's answers read them. Everything else comes from the
 * counter source through two queries opened on first use, one for single JSON values and one in
 * MetricsCatalogue for the whole catalogue. Each is collected again only when options_.freshness
 * has passed, or, for the JSON values, when a counter was just added.
 */
#include "service/endpoint/endpoint.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "engine/perfdata/counter_path.h"
#include "engine/perfdata/remote/wire.h"
#include "service/endpoint/metrics.h"

namespace vantrel::service {

namespace {

using Clock = std::chrono::steady_clock;
namespace wire = perf::wire;

// A quarter of kMaxServedCounters, so the entries one request has just marked as asked for can
// never fill the cache and be dropped by that same request.
constexpr std::size_t kMaxPathsPerRequest = 256;
// Counters the JSON API keeps for its readers; the least recently asked for leave first.
constexpr std::size_t kMaxServedCounters = 1024;
constexpr double kBytesPerMByte = 1048576.0;

ServerResponse Json(int status, std::string body) {
    ServerResponse r;
    r.status = status;
    r.contentType = std::string(wire::kJsonType);
    r.body = std::move(body);
    return r;
}

ServerResponse Text(int status, std::string body) {
    ServerResponse r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

// The first parameter of that name wins and later ones are ignored; Values walks the query itself
// because "path" may be repeated.
std::optional<std::string> Param(const ServerRequest& request, std::string_view name) {
    for (const auto& [key, value] : request.query) {
        if (key == name) return value;
    }
    return std::nullopt;
}

// A path of this machine in its plain form, or nothing: the endpoint never relays to another one.
std::optional<std::string> LocalPath(std::string_view text, perf::Status* status) {
    perf::CounterPath path;
    *status = perf::ParseCounterPath(text, &path);
    if (*status != perf::kOk) return std::nullopt;
    if (!perf::IsLocalMachine(path.machine)) {
        *status = perf::kNoMachine;
        return std::nullopt;
    }
    // Rebuilding the text from its parts drops the machine name, so a path with this machine's
    // name and one without it come out the same and match the same axis or served counter.
    return perf::MakeCounterPathText(path.object, path.hasInstance ? path.instance : "", path.counter);
}

std::string InstanceLabel(std::string_view object) {
    if (perf::SameName(object, "Processor")) return "cpu";
    if (perf::SameName(object, "Network Interface")) return "interface";
    if (perf::SameName(object, "LogicalDisk")) return "mountpoint";
    if (perf::SameName(object, "PhysicalDisk")) return "device";
    if (perf::SameName(object, "Paging File")) return "swap";
    if (perf::SameName(object, "Process")) return "process";
    return "name";
}

bool EndsWith(std::string_view text, std::string_view end) { return text.ends_with(end); }

// A metric family: how the counter's value becomes the family's sample.
struct Family {
    std::string name;
    std::string help;
    bool counter = false;  // a "_total" integrated from the counter's per-second value
    double factor = 1;     // to base units (bytes, ratios, seconds)
    std::string label;     // the instance label's name; empty for an object without instances
    std::string heading;   // its HELP and TYPE lines, made once
};

// Derives the metric's name, unit factor and type from the counter's name and its rate flag.
// "Available MBytes" becomes a bytes gauge with factor 1048576, so a value of 3 is written as
// 3145728. A rate whose name starts with '%' ends in "_seconds_total" with factor 0.01, and other
// percentages end in "_ratio" with the same factor.
Family FamilyFor(const perf::ObjectInfo& object, const perf::CounterInfo& counter) {
    Family f;
    f.help = counter.explanation.empty() ? counter.name : counter.explanation;
    std::string stem = counter.name;
    const bool percent = stem.starts_with('%');
    for (std::string_view unit : {"MBytes", "Megabytes"}) {
        if (const auto at = stem.find(unit); at != std::string::npos) {
            stem.replace(at, unit.size(), "bytes");
            f.factor = kBytesPerMByte;
        }
    }
    if (const auto at = stem.find("/sec"); at != std::string::npos) stem.erase(at);
    f.name = MetricName(object.name, stem);
    if (counter.rate) {
        // The per-second value integrated over time: PromQL's rate() gives it back at any scrape
        // interval. A share of time becomes seconds of that time.
        f.counter = true;
        // The last 6 characters are "_total" itself; taken off here and put back below, the suffix
        // is neither doubled nor left in front of "_seconds".
        if (EndsWith(f.name, "_total")) f.name.erase(f.name.size() - 6);
        if (percent) {
            f.factor = 0.01;
            f.name += "_seconds";
        }
        f.name += "_total";
    } else if (percent) {
        f.factor = 0.01;
        f.name += "_ratio";
    } else if (EndsWith(f.name, "_up_time")) {
        f.name += "_seconds";
    } else if (const auto at = f.name.rfind("_minute"); at != std::string::npos && at > 0) {
        // "Load Average 1 Minute" as the load's usual short name: ..._load_average_1m.
        f.name.erase(at);
        f.name += 'm';
    }
    if (object.hasInstances) f.label = InstanceLabel(object.name);
    f.heading.append("# HELP ").append(f.name).append(" ").append(EscapeHelp(f.help)).append("\n");
    f.heading.append("# TYPE ").append(f.name).append(f.counter ? " counter\n" : " gauge\n");
    return f;
}

// One counter of one instance. For a gauge, total is the last value in base units and counting
// tells whether that read was good; for a counter, total is the running sum and counting stays
// true from the first good value on.
struct Series {
    // An index and not a pointer, because families_ may move its elements when it grows.
    std::size_t family = 0;
    std::string start;  // the sample's line up to its value: name, label and a space, made once
    perf::CounterHandle handle = 0;
    double total = 0;
    bool counting = false;  // total holds a count
};

// The catalogue as /metrics shows it: one query of every counter of every instance.
class MetricsCatalogue {
public:
    MetricsCatalogue(perf::CounterSource& source, bool costly) : source_(source), costly_(costly) {}
    ~MetricsCatalogue() {
        if (query_) source_.CloseQuery(query_);
    }

    // Brings the series in line with what the source offers now: adds new paths, keeps known ones
    // with their totals and removes those no longer listed. If the query cannot be opened or the
    // objects cannot be listed, it returns before changing any series, and the old catalogue stays
    // in use.
    void Refresh() {
        if (!query_ && source_.OpenQuery(&query_) != perf::kOk) return;
        std::vector<perf::ObjectInfo> objects;
        if (source_.ListObjects("", &objects) != perf::kOk) return;
        // Collects the paths seen in this pass. An object that is skipped below because its lists
        // cannot be read adds none, so its series are removed at the end and start again from 0
        // when it is back.
        std::set<std::string> wanted;
        for (const perf::ObjectInfo& object : objects) {
            if (object.costly && !costly_) continue;
            std::vector<perf::CounterInfo> counters;
            if (source_.ListCounters("", object.name, &counters) != perf::kOk) continue;
            std::vector<perf::InstanceInfo> instances;
            if (object.hasInstances && source_.ListInstances("", object.name, &instances) != perf::kOk) continue;
            if (!object.hasInstances) instances.push_back({});
            for (const perf::CounterInfo& counter : counters) {
                const Family family = FamilyFor(object, counter);
                std::size_t index = families_.size();
                // Two counters may lead to the same metric name. They then share the family made
                // first, with its heading, factor and label, so that the heading is written once.
                const auto known = byName_.find(family.name);
                if (known != byName_.end()) {
                    index = known->second;
                } else {
                    byName_[family.name] = index;
                    families_.push_back(family);
                }
                for (const perf::InstanceInfo& instance : instances) {
                    const std::string path = perf::MakeCounterPathText(object.name, instance.name, counter.name);
                    wanted.insert(path);
                    // A known series must be left alone here, as a new one would lose its running
                    // total.
                    if (series_.count(path)) continue;
                    Series s;
                    s.family = index;
                    const Family& f = families_[index];
                    s.start = f.name;
                    if (!f.label.empty())
                        s.start.append("{").append(f.label).append("=\"").append(EscapeLabelValue(instance.name)).append("\"}");
                    s.start += ' ';
                    source_.AddCounter(query_, path, &s.handle);
                    // A path the source gives no handle for is not stored, so the next refresh
                    // tries it again.
                    if (s.handle) series_.emplace(path, s);
                }
            }
        }
        for (auto it = series_.begin(); it != series_.end();) {
            if (wanted.count(it->first)) {
                ++it;
                continue;
            }
            // The handle goes back to the source before the erase, which destroys the only copy
            // kept of it.
            source_.RemoveCounter(it->second.handle);
            it = series_.erase(it);
        }
        // Each family's series in the order of their paths, as the format wants a family together.
        byFamily_.assign(families_.size(), {});
        // The pointers lead into series_'s map nodes, which stay in place when others are added or
        // erased. The lists are still rebuilt on each full refresh, because erased series must not
        // be left in them.
        for (const auto& [path, s] : series_) byFamily_[s.family].push_back(&s);
        refreshed_ = Clock::now();
    }

    // Reads all series once, refreshing the catalogue first when it is older than catalogueAge.
    // The catalogue changes seldom and is costly to walk, so its age is separate from the
    // freshness that decides how often this is called.
    void Collect(std::chrono::seconds catalogueAge) {
        const Clock::time_point now = Clock::now();
        if (!query_ || now - refreshed_ > catalogueAge) Refresh();
        if (!query_) return;
        source_.CollectQuery(query_);
        // Seconds since the previous collection, and 0 at the first, when there is no span to
        // integrate over.
        const double elapsed = collected_ ? std::chrono::duration<double>(now - *collected_).count() : 0;
        collected_ = now;
        for (auto& [path, s] : series_) {
            double value = 0;
            const bool good = source_.ReadCounterValue(s.handle, &value) == perf::kOk && std::isfinite(value);
            const Family& f = families_[s.family];
            if (!f.counter) {
                // A gauge shows only its last read: after a failed one counting is false and Write
                // leaves the line out until a good value comes.
                s.counting = good;
                s.total = value * f.factor;
            } else if (good) {
                // Adds rate times time: 50 percent over 10 seconds with factor 0.01 adds 5
                // seconds. A negative value counts as 0, since a counter must not fall. A failed
                // read adds nothing for its span, and the total so far stays on show.
                if (s.counting) s.total += std::max(0.0, value) * f.factor * elapsed;
                s.counting = true;  // from 0 at its first value
            }
        }
    }

    void Write(std::string* out) const {
        for (std::size_t i = 0; i < byFamily_.size(); ++i) {
            const std::vector<const Series*>& members = byFamily_[i];
            // A family without a value yet has no lines at all, not even its heading.
            if (std::none_of(members.begin(), members.end(), [](const Series* s) { return s->counting; })) continue;
            out->append(families_[i].heading);
            for (const Series* s : members) {
                if (!s->counting) continue;
                out->append(s->start);
                AppendMetricValue(s->total, out);
                out->push_back('\n');
            }
        }
    }

private:
    perf::CounterSource& source_;
    bool costly_;
    perf::QueryHandle query_ = 0;
    std::vector<Family> families_;
    std::map<std::string, std::size_t> byName_;
    std::map<std::string, Series> series_;
    std::vector<std::vector<const Series*>> byFamily_;
    Clock::time_point refreshed_{};
    std::optional<Clock::time_point> collected_;
};

}  // namespace

// Gathers differences in one byte instead of returning at the first. For the token "abc", "Bearer
// abcd" shows no difference in the loop, which covers the token's 3 bytes only, and is refused by
// the length flag set before it. The scheme must match exactly, with one space; without it the
// given token counts as empty.
bool BearerMatches(std::string_view presented, std::string_view token) {
    constexpr std::string_view kScheme = "Bearer ";
    std::string_view given = presented.starts_with(kScheme) ? presented.substr(kScheme.size()) : std::string_view();
    // Every byte of the token is compared whatever the length of what came, so the time tells nothing.
    unsigned char difference = given.size() == token.size() ? 0 : 1;
    for (std::size_t i = 0; i < token.size(); ++i) {
        const unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        difference |= static_cast<unsigned char>(g ^ static_cast<unsigned char>(token[i]));
    }
    // An empty token matches nothing, not even an empty header; Handle asks for no token at all
    // when none is configured.
    return difference == 0 && !token.empty();
}

// Holds the state behind Endpoint. The source is kept by reference and must outlive it, as the
// destructors still close their queries there. The queries and their caches have no lock of their
// own and are used only from Handle, so two calls of Handle must not overlap.
class Endpoint::Impl {
public:
    Impl(perf::CounterSource& source, EndpointOptions options)
        : source_(source), options_(std::move(options)), metrics_(source, options_.costlyObjects) {}
    ~Impl() {
        if (served_) source_.CloseQuery(served_);
    }

    // The token is checked before the path is looked at, so an unknown path also answers 401
    // without it. When the source cannot give a list, the reply is 404 with the status encoded in
    // the body, for the reader to tell the cause.
    ServerResponse Handle(const ServerRequest& request) {
        if (!options_.token.empty() && !BearerMatches(request.authorization, options_.token)) {
            ServerResponse r = Text(401, "a bearer token is needed\n");
            r.headers.emplace_back("WWW-Authenticate", "Bearer realm=\"vantrel\"");
            return r;
        }
        if (request.path == "/metrics") return Metrics();
        if (request.path == wire::kValuesPath) return Values(request);
        if (request.path == wire::kObjectsPath) {
            std::vector<perf::ObjectInfo> objects;
            const perf::Status s = source_.ListObjects("", &objects);
            std::erase_if(objects, [this](const perf::ObjectInfo& o) { return Hidden(o.name); });
            return s == perf::kOk ? Json(200, wire::EncodeObjects(objects)) : Json(404, wire::EncodeStatus(s));
        }
        if (request.path == wire::kCountersPath || request.path == wire::kInstancesPath) {
            const auto object = Param(request, "object");
            if (!object) return Text(400, "the object is missing\n");
            // A hidden object gets the status of an object that does not exist, without a question
            // to the source.
            if (Hidden(*object)) return Json(404, wire::EncodeStatus(perf::kNoObject));
            if (request.path == wire::kCountersPath) {
                std::vector<perf::CounterInfo> counters;
                const perf::Status s = source_.ListCounters("", *object, &counters);
                return s == perf::kOk ? Json(200, wire::EncodeCounters(counters)) : Json(404, wire::EncodeStatus(s));
            }
            std::vector<perf::InstanceInfo> instances;
            const perf::Status s = source_.ListInstances("", *object, &instances);
            return s == perf::kOk ? Json(200, wire::EncodeInstances(instances)) : Json(404, wire::EncodeStatus(s));
        }
        return Text(404, "not found\n");
    }

    // Works out each axis's plain path and label text once, so that requests need not repeat it
    // for every value.
    void BeginRun(const RunRecord& run) {
        std::lock_guard lock(mutex_);
        run_ = run;
        // A sample's axes are matched to the run's by position, so one from the run before would
        // put its values under the new run's labels.
        latest_.reset();
        axisPaths_.clear();
        axisLabels_.clear();
        for (const AxisHeading& axis : run.axes) {
            perf::Status status;
            // An axis whose path cannot be parsed or names another machine gets an empty entry
            // instead of none, so that position k means the same axis in axisPaths_, axisLabels_,
            // run_->axes and the sample.
            axisPaths_.push_back(LocalPath(axis.counterPath, &status).value_or(""));
            axisLabels_.push_back("{axis=\"" + EscapeLabelValue(axis.label.empty() ? axis.counterPath : axis.label) +
                                  "\",counter=\"" + EscapeLabelValue(axis.counterPath) + "\"} ");
        }
    }

    void WriteSample(const SampleRecord& sample) {
        std::lock_guard lock(mutex_);
        latest_ = sample;
    }

    // Afterwards /metrics has no axis lines, and a former axis's counter is read from the source
    // like others.
    void EndRun() {
        std::lock_guard lock(mutex_);
        run_.reset();
        latest_.reset();
        axisPaths_.clear();
        axisLabels_.clear();
    }

private:
    // The costly objects (the processes, whose names tell what runs here) are served only when the
    // administrator asked for them, through the API as through /metrics.
    bool Hidden(std::string_view object) {
        if (options_.costlyObjects) return false;
        // The list is made on the first call and only read after that. call_once is used rather
        // than mutex_, which Values already holds when it calls this and which cannot be locked
        // twice by one thread.
        std::call_once(costlyListed_, [this] {
            std::vector<perf::ObjectInfo> objects;
            source_.ListObjects("", &objects);
            for (const perf::ObjectInfo& o : objects) {
                if (o.costly) costly_.push_back(o.name);
            }
        });
        return std::any_of(costly_.begin(), costly_.end(),
                           [object](const std::string& name) { return perf::SameName(name, object); });
    }

    // Answers the paths in the order asked, each with its own status, so one bad path does not
    // spoil the rest. Axes of the running profile are filled in under the lock; the others are
    // noted in fromSource and read after it is released, so that collecting them does not hold up
    // the thread that writes samples.
    ServerResponse Values(const ServerRequest& request) {
        std::vector<std::string> asked;
        for (const auto& [key, value] : request.query) {
            if (key == "path") asked.push_back(value);
        }
        if (asked.size() > kMaxPathsPerRequest) return Text(400, "too many paths\n");
        std::vector<wire::Value> values(asked.size());
        std::vector<std::size_t> fromSource;
        double unixTime = 0;
        {
            std::lock_guard lock(mutex_);
            // The reply carries the time of the latest sample if there is one; 0 stands for none
            // and is replaced by the current time below.
            if (latest_) unixTime = std::chrono::duration<double>(latest_->time.time_since_epoch()).count();
            for (std::size_t i = 0; i < asked.size(); ++i) {
                perf::Status status;
                const auto path = LocalPath(asked[i], &status);
                if (!path) {
                    values[i].status = status;
                    continue;
                }
                // The plain form replaces what was asked, because ReadServed uses it as the key of
                // its cache.
                asked[i] = *path;
                perf::CounterPath parts;
                if (perf::ParseCounterPath(*path, &parts) == perf::kOk && Hidden(parts.object)) {
                    values[i].status = perf::kNoObject;
                    continue;
                }
                // An axis's counter: exactly what this machine's own log shows for the sample.
                const auto axis = std::find(axisPaths_.begin(), axisPaths_.end(), *path);
                if (axis != axisPaths_.end() && latest_) {
                    const std::size_t k = static_cast<std::size_t>(axis - axisPaths_.begin());
                    if (k < latest_->axes.size()) {
                        const double raw = latest_->axes[k].raw;
                        // Gives the raw value, while /metrics shows the axis in its own units. An
                        // axis without a finite value answers kNoData here and is not tried at the
                        // source.
                        values[i] = std::isfinite(raw) ? wire::Value{perf::kOk, raw} : wire::Value{perf::kNoData, 0};
                        continue;
                    }
                }
                fromSource.push_back(i);
            }
        }
        if (!fromSource.empty()) ReadServed(asked, fromSource, &values);
        if (unixTime == 0)
            unixTime = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        return Json(200, wire::EncodeValues(unixTime, values));
    }

    // Counters that are no axis, from the endpoint's own query, kept for later requests.
    void ReadServed(const std::vector<std::string>& paths, const std::vector<std::size_t>& which,
                    std::vector<wire::Value>* values) {
        if (!served_ && source_.OpenQuery(&served_) != perf::kOk) {
            for (std::size_t i : which) (*values)[i].status = perf::kNoData;
            return;
        }
        const Clock::time_point now = Clock::now();
        bool added = false;
        for (std::size_t i : which) {
            auto found = servedCounters_.find(paths[i]);
            if (found == servedCounters_.end()) {
                // Dropping one before adding one keeps the cache within its limit. At most 256
                // entries can bear this request's time, so with 1024 held the oldest is always
                // from an earlier request.
                if (servedCounters_.size() >= kMaxServedCounters) DropLeastRecent();
                perf::CounterHandle handle = 0;
                source_.AddCounter(served_, paths[i], &handle);
                // A counter that cannot be added is not stored: the last loop finds no entry and
                // answers kNoData, and a later request tries again.
                if (!handle) continue;
                found = servedCounters_.emplace(paths[i], ServedCounter{handle, now}).first;
                added = true;
            }
            found->second.asked = now;
        }
        // A counter just added has nothing to read until the query is collected, so it forces a
        // collection even when the last one is still fresh.
        if (added || !servedCollected_ || now - *servedCollected_ >= options_.freshness) {
            source_.CollectQuery(served_);
            servedCollected_ = now;
        }
        for (std::size_t i : which) {
            const auto found = servedCounters_.find(paths[i]);
            wire::Value& v = (*values)[i];
            if (found == servedCounters_.end()) {
                v.status = perf::kNoData;
                continue;
            }
            v.status = source_.ReadCounterValue(found->second.handle, &v.value);
        }
    }

    // Must not be called with an empty cache, as it uses the entry found without a check; its one
    // caller comes here only at the limit.
    void DropLeastRecent() {
        auto oldest = std::min_element(servedCounters_.begin(), servedCounters_.end(),
                                       [](const auto& a, const auto& b) { return a.second.asked < b.second.asked; });
        source_.RemoveCounter(oldest->second.handle);
        servedCounters_.erase(oldest);
    }

    ServerResponse Metrics() {
        const Clock::time_point now = Clock::now();
        // Requests that come within the freshness time share one collection, so several readers do
        // not multiply the work. The axis lines are not held back by it and show the latest
        // sample.
        if (!metricsCollected_ || now - *metricsCollected_ >= options_.freshness) {
            metrics_.Collect(options_.catalogueAge);
            metricsCollected_ = now;
        }
        std::string body;
        body.reserve(64 * 1024);
        WriteAxes(&body);
        metrics_.Write(&body);
        ServerResponse r = Text(200, std::move(body));
        r.contentType = "text/plain; version=0.0.4; charset=utf-8";
        return r;
    }

    // Writes the eight gauges of every axis, gauge by gauge rather than axis by axis, since the
    // format wants all lines of one metric together under its heading.
    void WriteAxes(std::string* out) {
        std::lock_guard lock(mutex_);
        if (!run_ || run_->axes.empty()) return;
        struct Gauge {
            const char* name;
            const char* help;
        };
        // The order is tied to the switch below, which picks the value by position, and to the
        // test g < 3, which covers the first three.
        static const Gauge kGauges[] = {
            {"vantrel_axis_value", "Current value of an axis of the running profile, in the axis's units."},
            {"vantrel_axis_average", "Average of an axis over the profile's history samples."},
            {"vantrel_axis_peak", "Highest value of an axis since the run began."},
            {"vantrel_axis_minimum", "Lower end of an axis's range."},
            {"vantrel_axis_maximum", "Upper end of an axis's range."},
            {"vantrel_axis_critical", "Value beyond which an axis is critical."},
            {"vantrel_axis_critical_state", "1 while an axis's current value is critical, else 0."},
            {"vantrel_axis_failed", "1 while an axis's counter cannot be read, else 0."},
        };
        for (std::size_t g = 0; g < std::size(kGauges); ++g) {
            out->append("# HELP ").append(kGauges[g].name).append(" ").append(kGauges[g].help).append("\n");
            out->append("# TYPE ").append(kGauges[g].name).append(" gauge\n");
            for (std::size_t k = 0; k < run_->axes.size(); ++k) {
                const AxisHeading& axis = run_->axes[k];
                // Null before the first sample, or when the sample holds fewer axes than the run;
                // the axis then counts as failed and its critical state is written as 0.
                const AxisSample* sample = latest_ && k < latest_->axes.size() ? &latest_->axes[k] : nullptr;
                const bool failed = !sample || sample->current.state == CellState::Failed;
                double value = 0;
                switch (g) {
                    case 0: value = sample ? sample->current.value : 0; break;
                    case 1: value = sample ? sample->average.value : 0; break;
                    case 2: value = sample ? sample->maximum.value : 0; break;
                    case 3: value = axis.minValue; break;
                    case 4: value = axis.maxValue; break;
                    case 5: value = axis.criticalValue; break;
                    case 6: value = sample && sample->current.state == CellState::Critical ? 1 : 0; break;
                    default: value = failed ? 1 : 0; break;
                }
                // Only the value, average and peak are left out for a failed axis. Its range,
                // critical value and two state gauges are still written, so a reader can see that
                // it failed.
                if (g < 3 && (failed || !std::isfinite(value))) continue;  // no value rather than a wrong one
                out->append(kGauges[g].name).append(axisLabels_[k]);
                AppendMetricValue(value, out);
                out->push_back('\n');
            }
        }
    }

    struct ServedCounter {
        perf::CounterHandle handle;
        Clock::time_point asked;
    };

    perf::CounterSource& source_;
    EndpointOptions options_;
    std::mutex mutex_;  // guards run_, latest_, axisPaths_ and axisLabels_ against the collector thread
    std::optional<RunRecord> run_;
    std::optional<SampleRecord> latest_;
    std::vector<std::string> axisPaths_;
    std::vector<std::string> axisLabels_;  // each axis's labels of /metrics, and the space before the value

    std::once_flag costlyListed_;
    std::vector<std::string> costly_;
    perf::QueryHandle served_ = 0;
    std::map<std::string, ServedCounter> servedCounters_;
    std::optional<Clock::time_point> servedCollected_;
    // Declared after options_, because the constructor reads costlyObjects from there once the
    // options have been moved in, and members are initialised in the order of their declaration.
    MetricsCatalogue metrics_;
    std::optional<Clock::time_point> metricsCollected_;
};

Endpoint::Endpoint(perf::CounterSource& source, EndpointOptions options)
    : impl_(std::make_unique<Impl>(source, std::move(options))) {}
// Defaulted here, after Impl's definition, since deleting an Impl needs its complete type.
Endpoint::~Endpoint() = default;
void Endpoint::BeginRun(const RunRecord& run) { impl_->BeginRun(run); }
void Endpoint::WriteSample(const SampleRecord& sample) { impl_->WriteSample(sample); }
void Endpoint::EndRun() { impl_->EndRun(); }
ServerResponse Endpoint::Handle(const ServerRequest& request) { return impl_->Handle(request); }

}  // namespace vantrel::service
