#pragma once
// Error entries for the system log, as a daemon writes them: one datagram per entry to the local
// syslog socket (/dev/log, or $VANTREL_SYSLOG_SOCKET so tests can listen), facility daemon.
#include <string_view>

namespace vantrel::platform {

// Writes one error-priority (LOG_ERR) entry "ident[pid]: text". When no log socket accepts it, the
// entry goes to standard error instead, which the service manager also records. Returns 0 when the
// socket took it, else the errno value of the failure.
int WriteSystemLogError(std::string_view ident, std::string_view text);

}  // namespace vantrel::platform
