#pragma once
// The address of another machine's endpoint as counter paths and settings name it: "host",
// "host:port", "[v6]" or "[v6]:port"; a bare IPv6 address ("::1") has no port.
#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel::perf {

// The port an endpoint listens on, and a machine part without one reaches: among the ports that
// exporters customarily take, clear of Prometheus' own (9090-9094) and the node exporter's (9100).
inline constexpr std::uint16_t kDefaultEndpointPort = 9740;

struct HostAddress {
    std::string host;  // without brackets
    std::uint16_t port = kDefaultEndpointPort;
    bool hasPort = false;
};

// False for an empty host, an unclosed bracket, or a port past 65535. Port 0 lets a server choose.
bool ParseHostAddress(std::string_view text, HostAddress* address);

// "host:port", with brackets around an IPv6 host: the form for messages and the Host header.
std::string FormatHostAddress(const HostAddress& address);

}  // namespace vantrel::perf
