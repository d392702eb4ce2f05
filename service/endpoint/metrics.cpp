/*
 * Builds the pieces of a metrics page: names, escaped text and sample values. No state is shared;
 * AppendMetricValue adds to the caller's string, while the others return a new one. Each escaper
 * makes a single pass, so a backslash it adds is not escaped again.
 */
#include "service/endpoint/metrics.h"

#include <charconv>
#include <cmath>

namespace vantrel::service {

namespace {

// A run of other characters, non-ASCII bytes included, becomes one underscore, held back until a
// letter or digit follows. So "% Time/sec " after "vantrel" gives "vantrel_time_sec", with nothing
// trailing.
void AppendSnake(std::string_view text, std::string* out) {
    bool gap = !out->empty() && out->back() != '_';
    for (char c : text) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) {
            gap = !out->empty();
            continue;
        }
        // gap is true only when *out has text, so back() is valid here.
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

// Double quotes stay as they are, because HELP text is not quoted.
std::string EscapeHelp(std::string_view help) {
    std::string out;
    for (char c : help) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

void AppendMetricValue(double value, std::string* out) {
    if (std::isnan(value)) {
        out->append("NaN");
        return;
    }
    if (std::isinf(value)) {
        out->append(value > 0 ? "+Inf" : "-Inf");
        return;
    }
    // Counts are most of what is served; below 2^53 a whole number converts exactly, and its digits
    // are cheaper to make than the shortest form (which writes 1000000 as 1e+06).
    constexpr double kExactWhole = 9007199254740992.0;
    // The range test also keeps the cast to long long defined. -0.0 counts as whole and is written
    // "0"; 0.5 takes the shortest form.
    const bool whole = value > -kExactWhole && value < kExactWhole && value == std::trunc(value);
    // The longest shortest-form double has 24 characters, so 32 is enough.
    char buffer[32];
    const auto [end, error] = whole ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(value))
                                    : std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error == std::errc()) {
        out->append(buffer, end);
    } else {
        out->append("NaN");
    }
}

}  // namespace vantrel::service
