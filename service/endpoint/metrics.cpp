#include "service/endpoint/metrics.h"

#include <charconv>
#include <cmath>

namespace vantrel::service {

namespace {

void AppendSnake(std::string_view text, std::string* out) {
    bool gap = !out->empty() && out->back() != '_';
    for (char c : text) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) {
            gap = !out->empty();
            continue;
        }
        if (gap && out->back() != '_') *out += '_';
        gap = false;
        *out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
}

}  // namespace

std::string MetricName(std::string_view object, std::string_view counter) {
    std::string name = "vantrel";
    AppendSnake(object, &name);
    AppendSnake(counter, &name);
    return name;
}

std::string EscapeLabelValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c == '\\') out += "\\\\";
        else if (c == '"') out += "\\\"";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

std::string EscapeHelp(std::string_view help) {
    std::string out;
    for (char c : help) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

std::string FormatMetricValue(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : "NaN";
}

}  // namespace vantrel::service
