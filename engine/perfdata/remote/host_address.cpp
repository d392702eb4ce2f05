/*
 * Converts between the text form of an endpoint address and HostAddress. ParseHostAddress
 * separates host from port and leaves the digits to ParsePort; FormatHostAddress goes back,
 * deciding on brackets by the host's content alone.
 */
#include "engine/perfdata/remote/host_address.h"

#include <charconv>

namespace vantrel::perf {

namespace {

bool ParsePort(std::string_view text, std::uint16_t* port) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must fill the whole text: "80x" stops early and fails, and 65536 fails the range
    // test.
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || value > 65535) return false;
    *port = static_cast<std::uint16_t>(value);
    return true;
}

}  // namespace

bool ParseHostAddress(std::string_view text, HostAddress* address) {
    // Filled locally, so a failed parse leaves the caller's address untouched.
    HostAddress result;
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        // A close at index 1 is "[]", an empty host.
        if (close == std::string_view::npos || close == 1) return false;
        result.host.assign(text.substr(1, close - 1));
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':' || !ParsePort(rest.substr(1), &result.port)) return false;
            result.hasPort = true;
        }
    } else {
        const auto colon = text.find(':');
        // Exactly one colon separates a port; "::1" has more and is taken whole as the host.
        if (colon != std::string_view::npos && text.find(':', colon + 1) == std::string_view::npos) {
            if (colon == 0 || !ParsePort(text.substr(colon + 1), &result.port)) return false;
            result.host.assign(text.substr(0, colon));
            result.hasPort = true;
        } else {
            if (text.empty()) return false;
            result.host.assign(text);  // a name, an IPv4 address, or a bare IPv6 address
        }
    }
    *address = std::move(result);
    return true;
}

std::string FormatHostAddress(const HostAddress& address) {
    const bool v6 = address.host.find(':') != std::string::npos;
    std::string text = v6 ? "[" + address.host + "]" : address.host;
    text += ':';
    text += std::to_string(address.port);
    return text;
}

}  // namespace vantrel::perf
