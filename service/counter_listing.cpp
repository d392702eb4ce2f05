/*
 * Walks the source from objects to counters and instances and prints a line for each pair of
 * instance and counter, so 3 counters on 2 instances give 6 lines. ListCounterPaths picks the
 * objects and settles the exit code; ListObject prints, and leaves out an object it cannot read
 * without a message or a change to that code.
 */
#include "service/counter_listing.h"

#include <vector>

#include "engine/perfdata/counter_path.h"
#include "service/command_line.h"

namespace vantrel::service {

namespace {

void ListObject(perf::CounterSource& source, const perf::ObjectInfo& object, std::FILE* out) {
    std::vector<perf::CounterInfo> counters;
    if (source.ListCounters("", object.name, &counters) != perf::kOk) return;
    std::vector<perf::InstanceInfo> instances;
    if (object.hasInstances) {
        // An object whose devices are all gone (a battery unplugged) has no path to offer.
        if (source.ListInstances("", object.name, &instances) != perf::kOk) return;
    } else {
        // One entry with an empty name makes the loop below run once, for a path without an
        // instance.
        instances.push_back({});
    }
    for (const perf::InstanceInfo& instance : instances) {
        for (const perf::CounterInfo& counter : counters) {
            const std::string path = perf::MakeCounterPathText(object.name, instance.name, counter.name);
            std::fprintf(out, "%s\t%s\n", path.c_str(), counter.explanation.c_str());
        }
    }
}

}  // namespace

int ListCounterPaths(perf::CounterSource& source, const std::string& object, std::FILE* out, std::FILE* err) {
    std::vector<perf::ObjectInfo> objects;
    const perf::Status status = source.ListObjects("", &objects);
    if (status != perf::kOk) {
        std::fprintf(err, "%s: cannot list the counters of this machine (status 0x%08X)\n", kProgramName,
                     static_cast<unsigned>(status));
        return 1;
    }
    // With no name given nothing can be missing, so an empty object list still returns 0.
    bool found = object.empty();
    for (const perf::ObjectInfo& candidate : objects) {
        if (!object.empty() && !perf::SameName(candidate.name, object)) continue;
        found = true;
        ListObject(source, candidate, out);
    }
    if (!found) {
        std::fprintf(err, "%s: this machine has no object \"%s\"; \"%s -list\" shows them all\n",
                     kProgramName, object.c_str(), kProgramName);
        return 1;
    }
    // Buffered output may fail only here, on a full disk for instance, and the exit code must
    // tell.
    return std::fflush(out) == 0 ? 0 : 1;
}

}  // namespace vantrel::service
