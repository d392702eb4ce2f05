#include "engine/perfdata/counter_source.h"
#include "engine/perfdata/platform_source.h"

namespace vantrel::perf {

namespace {

CounterSource* g_replacement = nullptr;

CounterSource& PlatformSource() {
    // Built on first use and never destroyed, so a collector still running at exit finds it alive.
    static CounterSource* const source = MakePlatformCounterSource().release();
    return *source;
}

}  // namespace

CounterSource& DefaultCounterSource() {
    return g_replacement ? *g_replacement : PlatformSource();
}

void SetDefaultCounterSource(CounterSource* source) {
    g_replacement = source;
}

}  // namespace vantrel::perf
