/*
 * Opens IPv4 connections for tests and collects what the server sends. ConnectTcp hands the caller
 * a descriptor that the caller must close; ReadUntilClosed only reads from it and leaves it open.
 */
#include "tests/support/tcp_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantrel::test_support {

int ConnectTcp(const std::string& host, std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    // The port goes into the address in network byte order, hence htons.
    sa.sin_port = htons(port);
    ::inet_pton(AF_INET, host.c_str(), &sa.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string ReadUntilClosed(int fd, std::chrono::milliseconds limit, bool* closed) {
    using Clock = std::chrono::steady_clock;
    std::string text;
    if (closed) *closed = false;
    const auto deadline = Clock::now() + limit;
    char buffer[4096];
    while (Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        // Waiting in slices of at most 100 ms brings the loop back to the deadline check while the
        // server is silent, so the call can outlast limit by about one slice.
        if (::poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            if (closed) *closed = true;
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

}  // namespace vantrel::test_support
