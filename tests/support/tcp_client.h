#pragma once
// The plain TCP client of tests that talk to a server byte by byte, on IPv4 loopback addresses.
#include <chrono>
#include <cstdint>
#include <string>

namespace vantrel::test_support {

// A blocking connected socket, or -1.
int ConnectTcp(const std::string& host, std::uint16_t port);

// Everything the server sends until it closes the connection, waiting at most limit; closed tells
// whether it closed within it.
std::string ReadUntilClosed(int fd, std::chrono::milliseconds limit, bool* closed = nullptr);

}  // namespace vantrel::test_support
