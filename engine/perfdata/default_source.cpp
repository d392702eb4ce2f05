#include "engine/perfdata/counter_source.h"
#include "engine/perfdata/platform_source.h"
#include "engine/perfdata/remote/remote_counter_source.h"

namespace vantrel::perf {

RemoteCounterSource& DefaultRemoteCounterSource() {
    static RemoteCounterSource* const remote = new RemoteCounterSource();
    return *remote;
}

// Built on first use and never destroyed, so a collector still running at exit finds them alive.
CounterSource& DefaultCounterSource() {
    static CounterSource* const local = MakePlatformCounterSource().release();
    static CounterSource* const router = new MachineRouter(*local, DefaultRemoteCounterSource());
    return *router;
}

}  // namespace vantrel::perf
