#pragma once
// The counter source: where every counter value of the system comes from. Queries hold counters added
// by path ("\\machine\Object(instance)\Counter", machine and instance optional); one collection per
// pass samples them all; a value is read as a 64-bit float with a status, 0 meaning good.
// The Linux implementation lives in engine/perfdata/linux/.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::perf {

using Status = std::uint32_t;
inline constexpr Status kOk = 0;
inline constexpr Status kInvalidHandle = 0xC0000BBC;  // no such query or counter
inline constexpr Status kBadPath = 0xC0000BC0;        // the path has no valid syntax
inline constexpr Status kNoObject = 0xC0000BB8;       // the object is not known
inline constexpr Status kNoCounter = 0xC0000BB9;      // the counter is not known in its object
inline constexpr Status kNoInstance = 0x800007D1;     // the instance is not there (now)
inline constexpr Status kNoMachine = 0x800007D0;      // the machine cannot be read
inline constexpr Status kNoData = 0x800007D5;         // not collected yet, or a rate without two samples
inline constexpr Status kInvalidData = 0xC0000BC6;    // the value could not be computed (counter went back)
inline constexpr Status kMoreData = 0x800007D2;
inline constexpr Status kNotFound = 0xC0000BBA;       // a name index that is not known

using QueryHandle = std::uintptr_t;    // 0 = none
using CounterHandle = std::uintptr_t;  // 0 = none

struct InstanceInfo {
    std::string name;
    bool loopback = false;  // the network loopback interface
    bool down = false;      // a network interface that is administratively down
};

struct ObjectInfo {
    std::string name;
    std::string explanation;
    bool costly = false;  // listed by the counter browser only on request
    bool hasInstances = false;
};

struct CounterInfo {
    std::string name;
    std::string explanation;
    bool rate = false;  // computed from the last two collections
};

class CounterSource {
public:
    virtual ~CounterSource() = default;

    virtual Status OpenQuery(QueryHandle* query) = 0;
    // Always hands out a handle for a query that exists, even for a path that cannot be read: that
    // counter then fails at every read. The status tells why it will fail.
    virtual Status AddCounter(QueryHandle query, std::string_view path, CounterHandle* counter) = 0;
    virtual Status CollectQuery(QueryHandle query) = 0;
    // The value from the query's last collection.
    virtual Status ReadCounterValue(CounterHandle counter, double* value) = 0;
    virtual Status RemoveCounter(CounterHandle counter) = 0;
    virtual Status CloseQuery(QueryHandle query) = 0;

    // The local name of an object or counter by its standard index.
    virtual Status LookupNameByIndex(std::uint32_t index, std::string* name) = 0;
    // The instances of an object in the platform's order, "_Total" included where the object has it.
    virtual Status ListInstances(std::string_view machine, std::string_view object,
                                 std::vector<InstanceInfo>* instances) = 0;

    // For the counter browser.
    virtual Status ListObjects(std::string_view machine, std::vector<ObjectInfo>* objects) = 0;
    virtual Status ListCounters(std::string_view machine, std::string_view object,
                                std::vector<CounterInfo>* counters) = 0;
};

// The source of this machine (the Linux source over "/", other machines through their endpoints),
// for whoever is given no other: a monitor without one in its options, the programs' listings.
CounterSource& DefaultCounterSource();

}  // namespace vantrel::perf
