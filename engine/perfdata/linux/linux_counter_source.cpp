#include "engine/perfdata/linux/linux_counter_source.h"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <unordered_map>

#include "engine/perfdata/counter_path.h"
#include "engine/perfdata/linux/catalogue.h"
#include "engine/perfdata/linux/snapshot.h"
#include "engine/perfdata/platform_source.h"
#include "engine/perfdata/rate.h"

namespace vantrel::perf {

using procfs::CounterDef;
using procfs::Demand;
using procfs::InstanceSet;
using procfs::Kind;
using procfs::ObjectDef;
using procfs::Reading;
using procfs::Snapshot;
using procfs::Total;

namespace {

constexpr procfs::Sources kPerProcessSources = procfs::kProcStat | procfs::kProcStatus | procfs::kProcFd;

struct Counter {
    QueryHandle query = 0;
    Status fixed = kOk;  // a path that can never be read keeps this status
    const ObjectDef* object = nullptr;
    const CounterDef* def = nullptr;
    std::string instance;
    bool total = false;  // "_Total" formed from the instances
    int pid = 0;         // of a Process instance
    std::size_t slotHint = 0;
    Status status = kNoData;
    double value = 0;
};

struct Query {
    std::vector<CounterHandle> counters;  // in the order they were added
    Demand demand;
    Snapshot snapshots[2];
    int current = 0;
    std::uint64_t collections = 0;
};

// A control group's instance becomes a path below the hierarchy's root, so it must stay there:
// relative, without empty, "." or ".." steps.
bool IsGroupName(std::string_view name) {
    if (name.empty()) return false;
    for (;;) {
        const auto slash = name.find('/');
        const std::string_view step = name.substr(0, slash);
        if (step.empty() || step == "." || step == "..") return false;
        if (slash == std::string_view::npos) return true;
        name.remove_prefix(slash + 1);
    }
}

// "name#pid" gives pid; 0 when the instance has no such ending.
int ProcessId(std::string_view instance) {
    const auto hash = instance.rfind('#');
    if (hash == std::string_view::npos || hash + 1 == instance.size()) return 0;
    int pid = 0;
    const char* first = instance.data() + hash + 1;
    const char* last = instance.data() + instance.size();
    const auto [end, error] = std::from_chars(first, last, pid);
    return (error == std::errc() && end == last && pid > 0) ? pid : 0;
}

std::size_t FindSlot(const Snapshot& s, InstanceSet set, std::string_view name, std::size_t hint) {
    const std::size_t count = procfs::InstanceCount(s, set);
    if (hint < count && procfs::InstanceName(s, set, hint) == name) return hint;
    for (std::size_t i = 0; i < count; ++i) {
        if (procfs::InstanceName(s, set, i) == name) return i;
    }
    return count;
}

template <typename T>
void AddUnique(std::vector<T>* items, const T& item) {
    if (std::find(items->begin(), items->end(), item) == items->end()) items->push_back(item);
}

bool HasSources(const Snapshot& s, procfs::Sources sources) {
    return (s.sources & sources) == sources;
}

// The value of one instance (slot in the current snapshot) of a counter. Every rate is made here.
Status InstanceValue(const CounterDef& def, InstanceSet set, const Snapshot& current, std::size_t slot,
                     const Snapshot* previous, std::size_t* previousHint, double* value) {
    const Reading now = def.read(current, slot);
    if (def.kind == Kind::kInstant) {
        if (!now.ok || now.part == 0) return kInvalidData;
        *value = def.scale * now.value / now.part;
        return kOk;
    }
    if (!previous) return kNoData;
    std::size_t before = 0;
    if (set != InstanceSet::kNone) {
        before = FindSlot(*previous, set, procfs::InstanceName(current, set, slot), *previousHint);
        if (before == procfs::InstanceCount(*previous, set)) return kNoData;  // it appeared since
        *previousHint = before;
        // The same name on another device: this one appeared since, even if within one interval.
        if (procfs::InstanceIdentity(*previous, set, before) != procfs::InstanceIdentity(current, set, slot))
            return kNoData;
    }
    const Reading then = def.read(*previous, before);
    if (!now.ok || !then.ok) return kInvalidData;
    const auto rate = RateBetween(then.sample, now.sample, def.scale);
    if (!rate) return kInvalidData;
    *value = *rate;
    return kOk;
}

Status TotalValue(const Counter& c, const Snapshot& current, const Snapshot* previous, double* value) {
    const CounterDef& def = *c.def;
    const InstanceSet set = c.object->instances;
    const std::size_t count = procfs::InstanceCount(current, set);
    double sum = 0, parts = 0;
    std::size_t counted = 0, considered = 0;
    Status firstFailure = kOk;
    for (std::size_t slot = 0; slot < count; ++slot) {
        if (!procfs::CountsInTotal(current, set, slot)) continue;
        ++considered;
        if (def.total == Total::kRatio) {
            const Reading r = def.read(current, slot);
            if (!r.ok) continue;
            sum += r.value, parts += r.part, ++counted;
            continue;
        }
        double one = 0;
        std::size_t hint = slot;
        const Status status = InstanceValue(def, set, current, slot, previous, &hint, &one);
        if (status != kOk) {
            if (firstFailure == kOk) firstFailure = status;
            continue;  // an instance that just appeared or fails leaves the others' total standing
        }
        sum += one, ++counted;
    }
    if (considered == 0) {
        if (!c.object->emptyTotalIsZero) return kNoInstance;
        *value = 0;
        return kOk;
    }
    if (counted == 0) return firstFailure != kOk ? firstFailure : kInvalidData;
    switch (def.total) {
        case Total::kRatio:
            if (parts == 0) return kInvalidData;
            *value = def.scale * sum / parts;
            return kOk;
        case Total::kMean:
            *value = sum / static_cast<double>(counted);
            return kOk;
        case Total::kSum:
        case Total::kNone:
            *value = sum;
            return kOk;
    }
    return kInvalidData;
}

void Evaluate(const Query& q, Counter* c) {
    if (c->fixed != kOk) {
        c->status = c->fixed;
        return;
    }
    const Snapshot& current = q.snapshots[q.current];
    const Snapshot* previous = q.collections >= 2 ? &q.snapshots[1 - q.current] : nullptr;
    const procfs::Sources needs = c->object->instanceSources | c->def->sources;
    // A snapshot taken before this counter joined the query lacks its inputs.
    if (previous && !HasSources(*previous, needs)) previous = nullptr;
    double value = 0;
    Status status = kOk;
    const InstanceSet set = c->object->instances;
    if (c->total) {
        status = TotalValue(*c, current, previous, &value);
    } else {
        std::size_t slot = 0;
        if (set != InstanceSet::kNone) {
            slot = FindSlot(current, set, c->instance, c->slotHint);
            if (slot == procfs::InstanceCount(current, set)) {
                c->status = kNoInstance;
                return;
            }
            c->slotHint = slot;
        }
        std::size_t previousHint = slot;
        status = InstanceValue(*c->def, set, current, slot, previous, &previousHint, &value);
    }
    if (status == kOk && c->def->percent) value = std::clamp(value, 0.0, 100.0);
    c->status = status;
    if (status == kOk) c->value = value;
}

}  // namespace

class LinuxCounterSource::Impl {
public:
    explicit Impl(const LinuxSourceOptions& options) : reader_(options) {}

    Status OpenQuery(QueryHandle* handle) {
        if (!handle) return kInvalidHandle;
        std::lock_guard lock(mutex_);
        const QueryHandle id = nextHandle_++;
        queries_.emplace(id, std::make_unique<Query>());
        *handle = id;
        return kOk;
    }

    Status AddCounter(QueryHandle queryHandle, std::string_view path, CounterHandle* handle) {
        std::lock_guard lock(mutex_);
        const auto query = queries_.find(queryHandle);
        if (!handle || query == queries_.end()) {
            if (handle) *handle = 0;
            return kInvalidHandle;
        }
        Counter counter;
        counter.query = queryHandle;
        counter.fixed = Resolve(path, &counter);
        Status status = counter.fixed;
        if (status == kOk && !counter.total && counter.object->instances != InstanceSet::kNone &&
            !InstanceExistsNow(counter)) {
            status = kNoInstance;  // it may still appear; the counter reads it when it does
        }
        counter.status = counter.fixed != kOk ? counter.fixed : kNoData;
        const CounterHandle id = nextHandle_++;
        counters_.emplace(id, std::move(counter));
        query->second->counters.push_back(id);
        RebuildDemand(query->second.get());
        *handle = id;
        return status;
    }

    Status CollectQuery(QueryHandle queryHandle) {
        std::lock_guard lock(mutex_);
        const auto found = queries_.find(queryHandle);
        if (found == queries_.end()) return kInvalidHandle;
        Query& q = *found->second;
        if (q.counters.empty()) return kNoData;
        if (q.collections > 0) q.current = 1 - q.current;
        reader_.Read(q.demand, &q.snapshots[q.current]);
        ++q.collections;
        for (const CounterHandle id : q.counters) Evaluate(q, &counters_.at(id));
        return kOk;
    }

    Status ReadCounterValue(CounterHandle handle, double* value) {
        std::lock_guard lock(mutex_);
        const auto found = counters_.find(handle);
        if (found == counters_.end() || !value) return kInvalidHandle;
        if (found->second.status == kOk) *value = found->second.value;
        return found->second.status;
    }

    Status RemoveCounter(CounterHandle handle) {
        std::lock_guard lock(mutex_);
        const auto found = counters_.find(handle);
        if (found == counters_.end()) return kInvalidHandle;
        Query& q = *queries_.at(found->second.query);
        std::erase(q.counters, handle);
        counters_.erase(found);
        RebuildDemand(&q);
        return kOk;
    }

    Status CloseQuery(QueryHandle handle) {
        std::lock_guard lock(mutex_);
        const auto found = queries_.find(handle);
        if (found == queries_.end()) return kInvalidHandle;
        for (const CounterHandle id : found->second->counters) counters_.erase(id);
        queries_.erase(found);
        return kOk;
    }

    Status ListInstances(std::string_view machine, std::string_view objectName,
                         std::vector<InstanceInfo>* out) {
        if (!out) return kInvalidHandle;
        if (!IsLocalMachine(machine)) return kNoMachine;
        const ObjectDef* object = procfs::FindObject(objectName);
        if (!object) return kNoObject;
        std::vector<InstanceInfo> instances;
        std::lock_guard lock(mutex_);
        if (!OffersUnlocked(*object)) return kNoObject;
        if (object->instances == InstanceSet::kProcesses || object->instances == InstanceSet::kGroups) {
            std::vector<std::string> names;
            if (object->instances == InstanceSet::kProcesses)
                reader_.ListProcesses(&names);
            else
                reader_.ListGroups(&names);
            for (std::string& name : names) instances.push_back({std::move(name), false});
        } else if (object->instances != InstanceSet::kNone) {
            Demand demand;
            demand.sources = object->instanceSources;
            reader_.Read(demand, &scratch_);
            const std::size_t count = procfs::InstanceCount(scratch_, object->instances);
            for (std::size_t i = 0; i < count; ++i) {
                // A file system mounted at several points is listed once, at the first; the others
                // still read by path.
                if (!procfs::CountsInTotal(scratch_, object->instances, i)) continue;
                InstanceInfo info;
                info.name = procfs::InstanceName(scratch_, object->instances, i);
                if (object->instances == InstanceSet::kInterfaces) {
                    const auto state = reader_.ReadInterfaceState(info.name);
                    info.loopback = state.loopback;
                    info.down = state.down;
                }
                instances.push_back(std::move(info));
            }
            if (object->formedTotal) instances.push_back({std::string(kTotalInstance), false});
        }
        *out = std::move(instances);
        return kOk;
    }

    // Objects of kernel features this machine lacks are not offered at all; those of devices it has
    // none of (sensors, batteries) are not listed, though a counter may wait for a device to appear.
    bool Offers(const ObjectDef& object) {
        std::lock_guard lock(mutex_);
        return OffersUnlocked(object, true);
    }

private:
    bool OffersUnlocked(const ObjectDef& object, bool forListing = false) {
        switch (object.instances) {
            case InstanceSet::kPressure:
                return reader_.HasPressure();
            case InstanceSet::kGroups:
                return reader_.HasGroups();
            case InstanceSet::kSensors:
            case InstanceSet::kPowerSupplies:
                if (!forListing) return true;
                {
                    Demand demand;
                    demand.sources = object.instanceSources;
                    reader_.Read(demand, &scratch_);
                    return procfs::InstanceCount(scratch_, object.instances) > 0;
                }
            default:
                return true;
        }
    }

    Status Resolve(std::string_view text, Counter* c) {
        CounterPath path;
        if (const Status status = ParseCounterPath(text, &path); status != kOk) return status;
        if (!path.machine.empty() && !IsLocalMachine(path.machine)) return kNoMachine;
        c->object = procfs::FindObject(path.object);
        if (!c->object || !OffersUnlocked(*c->object)) return kNoObject;
        c->def = procfs::FindCounter(*c->object, path.counter);
        if (!c->def) return kNoCounter;
        const InstanceSet set = c->object->instances;
        if ((set == InstanceSet::kNone) == path.hasInstance) return kNoInstance;
        c->instance = std::move(path.instance);
        c->total = c->object->formedTotal && c->instance == kTotalInstance;
        if (set == InstanceSet::kProcesses) {
            c->pid = ProcessId(c->instance);
            if (c->pid == 0) return kNoInstance;
        }
        if (set == InstanceSet::kGroups && !IsGroupName(c->instance)) return kNoInstance;
        return kOk;
    }

    bool InstanceExistsNow(const Counter& c) {
        Demand demand;
        demand.sources = c.object->instanceSources;
        if (c.pid != 0) demand.processes.push_back({c.pid, procfs::kProcStat});
        if (c.object->instances == InstanceSet::kGroups) demand.groups.push_back({c.instance, 0});
        reader_.Read(demand, &scratch_);
        const InstanceSet set = c.object->instances;
        return FindSlot(scratch_, set, c.instance, 0) < procfs::InstanceCount(scratch_, set);
    }

    void RebuildDemand(Query* q) {
        Demand demand;
        for (const CounterHandle id : q->counters) {
            const Counter& c = counters_.at(id);
            if (c.fixed != kOk) continue;
            demand.sources |= c.object->instanceSources | c.def->sources;
            if (c.def->sources & procfs::kNetSpeed) AddUnique(&demand.speedInterfaces, c.instance);
            if (c.def->sources & procfs::kNetIndex) AddUnique(&demand.indexInterfaces, c.instance);
            if (c.def->sources & procfs::kSpace) {
                if (c.total)
                    demand.allMountSpaces = true;
                else
                    AddUnique(&demand.spaceMounts, c.instance);
            }
            if (c.object->instances == InstanceSet::kSensors) AddUnique(&demand.sensors, c.instance);
            if (c.object->instances == InstanceSet::kPressure) AddUnique(&demand.pressure, c.instance);
            if (c.object->instances == InstanceSet::kGroups) {
                const procfs::Sources files = c.def->sources & procfs::kPerGroupSources;
                auto known =
                    std::find_if(demand.groups.begin(), demand.groups.end(),
                                 [&c](const procfs::GroupDemand& g) { return g.name == c.instance; });
                if (known == demand.groups.end())
                    demand.groups.push_back({c.instance, files});
                else
                    known->sources |= files;
            }
            if (c.pid != 0) {
                const procfs::Sources wanted = procfs::kProcStat | (c.def->sources & kPerProcessSources);
                auto known = std::find_if(demand.processes.begin(), demand.processes.end(),
                                          [&c](const procfs::ProcessDemand& p) { return p.pid == c.pid; });
                if (known == demand.processes.end())
                    demand.processes.push_back({c.pid, wanted});
                else
                    known->sources |= wanted;
            }
        }
        q->demand = std::move(demand);
    }

    std::mutex mutex_;
    procfs::SnapshotReader reader_;
    Snapshot scratch_;
    std::uintptr_t nextHandle_ = 1;
    std::unordered_map<QueryHandle, std::unique_ptr<Query>> queries_;
    std::unordered_map<CounterHandle, Counter> counters_;
};

LinuxCounterSource::LinuxCounterSource(LinuxSourceOptions options) : impl_(std::make_unique<Impl>(options)) {}
LinuxCounterSource::~LinuxCounterSource() = default;

Status LinuxCounterSource::OpenQuery(QueryHandle* query) {
    return impl_->OpenQuery(query);
}
Status LinuxCounterSource::AddCounter(QueryHandle query, std::string_view path, CounterHandle* counter) {
    return impl_->AddCounter(query, path, counter);
}
Status LinuxCounterSource::CollectQuery(QueryHandle query) {
    return impl_->CollectQuery(query);
}
Status LinuxCounterSource::ReadCounterValue(CounterHandle counter, double* value) {
    return impl_->ReadCounterValue(counter, value);
}
Status LinuxCounterSource::RemoveCounter(CounterHandle counter) {
    return impl_->RemoveCounter(counter);
}
Status LinuxCounterSource::CloseQuery(QueryHandle query) {
    return impl_->CloseQuery(query);
}

Status LinuxCounterSource::LookupNameByIndex(std::uint32_t index, std::string* name) {
    if (!name) return kInvalidHandle;
    for (const ObjectDef& object : procfs::Objects()) {
        if (object.index == index) {
            name->assign(object.name);
            return kOk;
        }
        for (const CounterDef& counter : object.counters) {
            if (counter.index == index) {
                name->assign(counter.name);
                return kOk;
            }
        }
    }
    return kNotFound;
}

Status LinuxCounterSource::ListInstances(std::string_view machine, std::string_view object,
                                         std::vector<InstanceInfo>* instances) {
    return impl_->ListInstances(machine, object, instances);
}

Status LinuxCounterSource::ListObjects(std::string_view machine, std::vector<ObjectInfo>* objects) {
    if (!objects) return kInvalidHandle;
    if (!IsLocalMachine(machine)) return kNoMachine;
    objects->clear();
    for (const ObjectDef& object : procfs::Objects()) {
        if (!impl_->Offers(object)) continue;
        objects->push_back({std::string(object.name), std::string(object.explanation), object.costly,
                            object.instances != InstanceSet::kNone});
    }
    return kOk;
}

Status LinuxCounterSource::ListCounters(std::string_view machine, std::string_view objectName,
                                        std::vector<CounterInfo>* counters) {
    if (!counters) return kInvalidHandle;
    if (!IsLocalMachine(machine)) return kNoMachine;
    const ObjectDef* object = procfs::FindObject(objectName);
    if (!object || !impl_->Offers(*object)) return kNoObject;
    counters->clear();
    for (const CounterDef& counter : object->counters) {
        counters->push_back(
            {std::string(counter.name), std::string(counter.explanation), counter.kind == Kind::kRate});
    }
    return kOk;
}

std::unique_ptr<CounterSource> MakePlatformCounterSource() {
    return std::make_unique<LinuxCounterSource>();
}

}  // namespace vantrel::perf
