#pragma once
// The counter source of the platform the build targets; exactly one implementation folder defines it.
#include <memory>

#include "engine/perfdata/counter_source.h"

namespace vantrel::perf {

// The platform's source reading the local machine.
std::unique_ptr<CounterSource> MakePlatformCounterSource();

}  // namespace vantrel::perf
