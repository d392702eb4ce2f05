/*
 * Builds the socket address by hand, then opens a socket for the one datagram and closes it again,
 * so nothing is kept between calls.
 */
#include "platform/local_datagram.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace vantrel::platform {

int SendLocalDatagram(std::string_view socketPath, std::string_view data) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t length = socketPath.size();
    if (length == 0) return ENOENT;
    // The kernel takes a path that fills sun_path without a terminating NUL.
    if (length > sizeof address.sun_path) return ENAMETOOLONG;
    std::memcpy(address.sun_path, socketPath.data(), length);
    const bool abstract = socketPath.front() == '@';
    if (abstract) address.sun_path[0] = '\0';
    // The length decides what the kernel takes as the name. A file path counts its terminating
    // NUL, so "/ab" adds 4 to the offset; in an abstract name a trailing NUL would become part of
    // the name, so "@ab" adds 3.
    const auto addressSize = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length +
                                                    (abstract || length == sizeof address.sun_path ? 0 : 1));

    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    int rc = 0;
    ssize_t sent;
    do {
        sent = ::sendto(fd, data.data(), data.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address),
                        addressSize);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        rc = errno;
    } else if (static_cast<std::size_t>(sent) != data.size()) {
        rc = EMSGSIZE;
    }
    ::close(fd);
    return rc;
}

}  // namespace vantrel::platform
