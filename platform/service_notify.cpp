#include "platform/service_notify.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace vantrel::platform {

bool StartedByServiceManager() {
    const char* notify = std::getenv("NOTIFY_SOCKET");
    const char* invocation = std::getenv("INVOCATION_ID");
    return (notify != nullptr && notify[0] != '\0') || (invocation != nullptr && invocation[0] != '\0');
}

int NotifyServiceManager(std::string_view message) {
    const char* path = std::getenv("NOTIFY_SOCKET");
    if (path == nullptr || path[0] == '\0') return 0;
    std::size_t length = std::strlen(path);
    if (path[0] != '/' && path[0] != '@') return EAFNOSUPPORT;

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (length > sizeof address.sun_path) return ENAMETOOLONG;
    std::memcpy(address.sun_path, path, length);
    if (path[0] == '@') address.sun_path[0] = '\0';
    socklen_t addressSize = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length +
                                                   (path[0] == '@' || length == sizeof address.sun_path ? 0 : 1));

    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    int rc = 0;
    ssize_t sent;
    do {
        sent = ::sendto(fd, message.data(), message.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&address),
                        addressSize);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) rc = errno;
    else if (static_cast<std::size_t>(sent) != message.size()) rc = EMSGSIZE;
    ::close(fd);
    return rc;
}

}  // namespace vantrel::platform
