/*
 * Binds a datagram socket to a path and hands a test the messages sent there, one per Receive. A
 * failed bind is reported as a test failure, not thrown.
 */
#include "tests/support/datagram_listener.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vantrel::test_support {

DatagramListener::DatagramListener(const std::string& path) : path_(path) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure starts zeroed, so holding back the last byte keeps the path terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        ADD_FAILURE() << "cannot bind " << path << ": " << std::strerror(errno);
}

DatagramListener::~DatagramListener() {
    if (fd_ >= 0) ::close(fd_);
}

bool DatagramListener::Receive(std::string* message, int timeoutMs) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    char buffer[8192];
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n < 0) return false;
    // A datagram of length zero counts as received and gives an empty message.
    message->assign(buffer, static_cast<std::size_t>(n));
    return true;
}

// A zero time-out makes poll return at once, and the datagram stays queued for Receive.
bool DatagramListener::HasPending() {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

}  // namespace vantrel::test_support
