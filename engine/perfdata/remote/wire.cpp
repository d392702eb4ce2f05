/*
 * Turns counter listings and readings into compact JSON text and back. Each list encoder fills an
 * array and wraps it in an object under one key. The matching decoder goes through DecodeList,
 * which parses the body, finds that key and lets a small reader check every element. One bad
 * element refuses the whole answer, and results reach the caller's vector only after every check
 * has passed. Nothing is kept between calls.
 */
#include "engine/perfdata/remote/wire.h"

#include <cmath>

#include <nlohmann/json.hpp>

namespace vantrel::perf::wire {

namespace {

using nlohmann::json;

// Never throws: text that is not JSON, or not UTF-8, is a discarded value.
json Parse(std::string_view body) {
    return json::parse(body.begin(), body.end(), nullptr, false);
}

std::string Dump(const json& j) {
    // Names from the system (process names) need not be UTF-8; they are replaced, not refused.
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// For a required member: a missing key and a value of another type both refuse it. The type is
// tested first because get would throw on a mismatch.
bool GetString(const json& object, const char* key, std::string* out) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return false;
    *out = found->get<std::string>();
    return true;
}

// An absent key leaves *out as the caller initialised it, but a key that is present must hold a
// real boolean: 1 or "true" is refused.
bool GetBool(const json& object, const char* key, bool* out) {
    const auto found = object.find(key);
    if (found == object.end()) return true;  // optional, false when absent
    if (!found->is_boolean()) return false;
    *out = found->get<bool>();
    return true;
}

// The array under key of each element of which read makes one item.
template <typename T, typename Read>
bool DecodeList(std::string_view body, const char* key, std::vector<T>* out, Read read) {
    const json root = Parse(body);
    // Covers a failed parse too, since a discarded value is not an object.
    if (!root.is_object()) return false;
    const auto list = root.find(key);
    if (list == root.end() || !list->is_array()) return false;
    // Collected apart from *out, so a fault in the third element does not leave the first two
    // behind in the caller's list.
    std::vector<T> items;
    items.reserve(list->size());
    for (const json& element : *list) {
        if (!element.is_object()) return false;
        T item;
        if (!read(element, &item)) return false;
        items.push_back(std::move(item));
    }
    *out = std::move(items);
    return true;
}

}  // namespace

std::string EncodeObjects(const std::vector<ObjectInfo>& objects) {
    // Made an array explicitly: a default json is null, and an empty list would then go out as
    // null, which DecodeList refuses, instead of [].
    json list = json::array();
    for (const ObjectInfo& o : objects)
        list.push_back({{"name", o.name}, {"explanation", o.explanation}, {"costly", o.costly},
                        {"instances", o.hasInstances}});
    return Dump({{"objects", std::move(list)}});
}

std::string EncodeCounters(const std::vector<CounterInfo>& counters) {
    json list = json::array();
    for (const CounterInfo& c : counters)
        list.push_back({{"name", c.name}, {"explanation", c.explanation}, {"rate", c.rate}});
    return Dump({{"counters", std::move(list)}});
}

std::string EncodeInstances(const std::vector<InstanceInfo>& instances) {
    json list = json::array();
    for (const InstanceInfo& i : instances) list.push_back({{"name", i.name}, {"loopback", i.loopback}});
    return Dump({{"instances", std::move(list)}});
}

std::string EncodeValues(double unixTime, const std::vector<Value>& values) {
    json list = json::array();
    for (const Value& v : values) {
        json item = {{"status", v.status}};
        // JSON has no form for NaN or infinity, so such a number is left out.
        if (v.status == kOk && std::isfinite(v.value)) item["value"] = v.value;
        list.push_back(std::move(item));
    }
    return Dump({{"time", unixTime}, {"values", std::move(list)}});
}

std::string EncodeStatus(Status status) {
    return Dump({{"status", status}});
}

bool DecodeObjects(std::string_view body, std::vector<ObjectInfo>* objects) {
    return DecodeList<ObjectInfo>(body, "objects", objects, [](const json& e, ObjectInfo* o) {
        return GetString(e, "name", &o->name) && GetString(e, "explanation", &o->explanation) &&
               GetBool(e, "costly", &o->costly) && GetBool(e, "instances", &o->hasInstances) && !o->name.empty();
    });
}

bool DecodeCounters(std::string_view body, std::vector<CounterInfo>* counters) {
    return DecodeList<CounterInfo>(body, "counters", counters, [](const json& e, CounterInfo* c) {
        return GetString(e, "name", &c->name) && GetString(e, "explanation", &c->explanation) &&
               GetBool(e, "rate", &c->rate) && !c->name.empty();
    });
}

bool DecodeInstances(std::string_view body, std::vector<InstanceInfo>* instances) {
    return DecodeList<InstanceInfo>(body, "instances", instances, [](const json& e, InstanceInfo* i) {
        return GetString(e, "name", &i->name) && GetBool(e, "loopback", &i->loopback) && !i->name.empty();
    });
}

bool DecodeValues(std::string_view body, std::size_t count, std::vector<Value>* values) {
    // A separate vector is needed because DecodeList fills its output before the count can be
    // checked.
    std::vector<Value> decoded;
    const bool ok = DecodeList<Value>(body, "values", &decoded, [](const json& e, Value* v) {
        const auto status = e.find("status");
        // Refuses negative numbers and fractions, so -1 and 1.0 both fail here.
        if (status == e.end() || !status->is_number_unsigned()) return false;
        const auto code = status->get<std::uint64_t>();
        // Checked before the cast: 4294967296 cut to 32 bits would be 0, the status of success.
        if (code > 0xFFFFFFFFu) return false;
        v->status = static_cast<Status>(code);
        // A failed reading needs no value; one that is present is ignored and v->value stays 0.
        if (v->status != kOk) return true;
        const auto value = e.find("value");
        if (value == e.end() || !value->is_number()) return false;
        v->value = value->get<double>();
        return std::isfinite(v->value);
    });
    // Values are matched to paths by position alone, so two values for three paths could not be
    // assigned.
    if (!ok || decoded.size() != count) return false;
    *values = std::move(decoded);
    return true;
}

Status DecodeStatus(std::string_view body) {
    const json root = Parse(body);
    if (!root.is_object()) return kNoMachine;
    const auto status = root.find("status");
    // Zero is refused as well, since a failed listing cannot carry the status of success:
    // {"status":0} gives kNoMachine.
    if (status == root.end() || !status->is_number_unsigned() || status->get<std::uint64_t>() > 0xFFFFFFFFu ||
        status->get<std::uint64_t>() == 0)
        return kNoMachine;
    return static_cast<Status>(status->get<std::uint64_t>());
}

}  // namespace vantrel::perf::wire
