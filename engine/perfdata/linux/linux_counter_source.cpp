#include "engine/perfdata/linux/linux_counter_source.h"

#include "engine/perfdata/platform_source.h"

namespace vantrel::perf {

class LinuxCounterSource::Impl {
public:
    explicit Impl(LinuxSourceOptions options) : options_(std::move(options)) {}
    LinuxSourceOptions options_;
};

LinuxCounterSource::LinuxCounterSource(LinuxSourceOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}
LinuxCounterSource::~LinuxCounterSource() = default;

Status LinuxCounterSource::OpenQuery(QueryHandle* query) {
    *query = 0;
    return kNoData;
}
Status LinuxCounterSource::AddCounter(QueryHandle, std::string_view, CounterHandle* counter) {
    *counter = 0;
    return kInvalidHandle;
}
Status LinuxCounterSource::CollectQuery(QueryHandle) { return kInvalidHandle; }
Status LinuxCounterSource::ReadCounterValue(CounterHandle, double*) { return kInvalidHandle; }
Status LinuxCounterSource::RemoveCounter(CounterHandle) { return kInvalidHandle; }
Status LinuxCounterSource::CloseQuery(QueryHandle) { return kInvalidHandle; }
Status LinuxCounterSource::LookupNameByIndex(std::uint32_t, std::string*) { return kNotFound; }
Status LinuxCounterSource::ListInstances(std::string_view, std::string_view, std::vector<InstanceInfo>*) {
    return kNoObject;
}
Status LinuxCounterSource::ListObjects(std::string_view, std::vector<ObjectInfo>*) { return kNoMachine; }
Status LinuxCounterSource::ListCounters(std::string_view, std::string_view, std::vector<CounterInfo>*) {
    return kNoObject;
}

std::unique_ptr<CounterSource> MakePlatformCounterSource() { return std::make_unique<LinuxCounterSource>(); }

}  // namespace vantrel::perf
