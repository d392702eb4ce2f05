#include "platform/system_log.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/c_format.h"

namespace vantrel::platform {

namespace {

int SendDatagram(const char* path, const std::string& entry) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::strlen(path) >= sizeof address.sun_path) return ENAMETOOLONG;
    std::strcpy(address.sun_path, path);
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    int rc = 0;
    ssize_t sent;
    do {
        sent = ::sendto(fd, entry.data(), entry.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&address),
                        sizeof address);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) rc = errno;
    ::close(fd);
    return rc;
}

}  // namespace

int WriteSystemLogError(std::string_view ident, std::string_view text) {
    const char* path = std::getenv("VANTREL_SYSLOG_SOCKET");
    if (path == nullptr || path[0] == '\0') path = "/dev/log";

    // The traditional local format: "<priority>Mmm dd hh:mm:ss ident[pid]: text".
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::string entry;
    entry.reserve(64 + ident.size() + text.size());
    entry.append("<").append(FormatInt(LOG_DAEMON | LOG_ERR)).append(">");
    entry.append(FormatTime("%b %e %H:%M:%S", local)).append(" ");
    entry.append(ident).append("[").append(FormatInt(::getpid())).append("]: ");
    entry.append(text);

    int rc = SendDatagram(path, entry);
    if (rc != 0) {
        std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(ident.size()), ident.data(),
                     static_cast<int>(text.size()), text.data());
    }
    return rc;
}

}  // namespace vantrel::platform
