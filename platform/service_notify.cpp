/*
 * Tells whether the service manager started the process and sends it messages as datagrams, both
 * going by environment variables read anew on each call.
 */
#include "platform/service_notify.h"

#include <cerrno>
#include <cstdlib>

#include "platform/local_datagram.h"

namespace vantrel::platform {

bool StartedByServiceManager() {
    const char* notify = std::getenv("NOTIFY_SOCKET");
    const char* invocation = std::getenv("INVOCATION_ID");
    // Either variable is enough; one set to an empty string counts as absent.
    return (notify != nullptr && notify[0] != '\0') || (invocation != nullptr && invocation[0] != '\0');
}

int NotifyServiceManager(std::string_view message) {
    const char* path = std::getenv("NOTIFY_SOCKET");
    if (path == nullptr || path[0] == '\0') return 0;
    // The manager names only absolute or abstract sockets.
    if (path[0] != '/' && path[0] != '@') return EAFNOSUPPORT;
    return SendLocalDatagram(path, message);
}

}  // namespace vantrel::platform
