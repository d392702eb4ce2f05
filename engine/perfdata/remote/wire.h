#pragma once
// The JSON API between an endpoint and the remote counter source, both ends in one place:
//   GET /api/v1/objects                        {"objects":[{"name","explanation","costly","instances"}]}
//   GET /api/v1/counters?object=O              {"counters":[{"name","explanation","rate"}]}
//   GET /api/v1/instances?object=O             {"instances":[{"name","loopback"}]}
//   GET /api/v1/values?path=P&path=Q...        {"time":T,"values":[{"status":S,"value":V}...]}
// Paths are local ("\Object(instance)\Counter"); a listing that fails answers {"status":S} with a
// 404. Values come in the order of the paths; a value is there only when its status is 0.
#include <string>
#include <string_view>
#include <vector>

#include "engine/perfdata/counter_source.h"

namespace vantrel::perf::wire {

inline constexpr std::string_view kObjectsPath = "/api/v1/objects";
inline constexpr std::string_view kCountersPath = "/api/v1/counters";
inline constexpr std::string_view kInstancesPath = "/api/v1/instances";
inline constexpr std::string_view kValuesPath = "/api/v1/values";
inline constexpr std::string_view kJsonType = "application/json";

struct Value {
    Status status = kNoData;
    double value = 0;
};

std::string EncodeObjects(const std::vector<ObjectInfo>& objects);
std::string EncodeCounters(const std::vector<CounterInfo>& counters);
std::string EncodeInstances(const std::vector<InstanceInfo>& instances);
std::string EncodeValues(double unixTime, const std::vector<Value>& values);
std::string EncodeStatus(Status status);

// Each returns false for an answer that is not of its shape; the output is untouched then.
bool DecodeObjects(std::string_view body, std::vector<ObjectInfo>* objects);
bool DecodeCounters(std::string_view body, std::vector<CounterInfo>* counters);
bool DecodeInstances(std::string_view body, std::vector<InstanceInfo>* instances);
// Exactly count values, or false.
bool DecodeValues(std::string_view body, std::size_t count, std::vector<Value>* values);
// The status of a failed listing; kNoMachine when the body carries none.
Status DecodeStatus(std::string_view body);

}  // namespace vantrel::perf::wire
