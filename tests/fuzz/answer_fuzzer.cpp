// What a reader of another machine makes of whatever that machine answers: the HTTP response
// parser and the JSON decoders behind it must reject garbage without crashing or growing.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/perfdata/remote/http_client.h"
#include "engine/perfdata/remote/wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantrel::perf;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const bool atEnd : {false, true}) {
        HttpResponse response;
        if (ParseHttpResponse(bytes, atEnd, 1u << 16, &response) != ParseState::kComplete) continue;
        std::vector<wire::Value> values;
        wire::DecodeValues(response.body, 3, &values);
        std::vector<ObjectInfo> objects;
        wire::DecodeObjects(response.body, &objects);
        std::vector<CounterInfo> counters;
        wire::DecodeCounters(response.body, &counters);
        std::vector<InstanceInfo> instances;
        wire::DecodeInstances(response.body, &instances);
        wire::DecodeStatus(response.body);
    }
    return 0;
}
