#pragma once
// The service manager's notification socket: short "KEY=value" datagrams to $NOTIFY_SOCKET, which
// systemd reads for a Type=notify unit (start progress, readiness, stopping).
#include <string>
#include <string_view>

namespace vantrel::platform {

// True when the process was started by the service manager ($NOTIFY_SOCKET or $INVOCATION_ID set).
bool StartedByServiceManager();

// Sends one notification (lines such as "READY=1\nSTATUS=Running"). Without $NOTIFY_SOCKET it does
// nothing and succeeds, as the manager then does not listen. Returns 0 or an errno value. The socket
// path may be a file path or, with a leading "@", a name in the abstract namespace.
int NotifyServiceManager(std::string_view message);

}  // namespace vantrel::platform
