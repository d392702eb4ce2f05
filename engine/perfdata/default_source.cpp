#include "engine/perfdata/counter_source.h"
#include "engine/perfdata/platform_source.h"
#include "engine/perfdata/remote/remote_counter_source.h"

namespace vantrel::perf {

namespace {

CounterSource* g_replacement = nullptr;

// Built on first use and never destroyed, so a collector still running at exit finds them alive.
CounterSource& PlatformSource() {
    static CounterSource* const local = MakePlatformCounterSource().release();
    static CounterSource* const router = new MachineRouter(*local, DefaultRemoteCounterSource());
    return *router;
}

}  // namespace

RemoteCounterSource& DefaultRemoteCounterSource() {
    static RemoteCounterSource* const remote = new RemoteCounterSource();
    return *remote;
}

CounterSource& DefaultCounterSource() {
    return g_replacement ? *g_replacement : PlatformSource();
}

void SetDefaultCounterSource(CounterSource* source) {
    g_replacement = source;
}

}  // namespace vantrel::perf
