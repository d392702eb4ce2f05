#pragma once
// One datagram to a local (unix) datagram socket: how the service speaks to the service manager
// and to the system log.
#include <string_view>

namespace vantrel::platform {

// Sends data as one datagram to the socket at socketPath: a file path or, with a leading "@", a
// name in the abstract namespace. Returns 0 or an errno value.
int SendLocalDatagram(std::string_view socketPath, std::string_view data);

}  // namespace vantrel::platform
