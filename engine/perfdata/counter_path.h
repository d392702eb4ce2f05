#pragma once
// Counter paths: "\\machine\Object(instance)\Counter", the machine part and the instance optional.
#include <string>
#include <string_view>

#include "engine/perfdata/counter_source.h"

namespace vantrel::perf {

// Longest path accepted; the counter browser's path buffer holds 4095 characters.
inline constexpr std::size_t kMaxCounterPathLength = 4095;
inline constexpr std::string_view kTotalInstance = "_Total";

struct CounterPath {
    std::string machine;  // empty when the path has no machine part
    std::string object;
    std::string instance;
    bool hasInstance = false;
    std::string counter;
};

// kOk, or kBadPath for a path that is too long, not UTF-8, or not of the shape above (empty names,
// control characters, parentheses that are unbalanced, nested or outside the instance, a backslash
// inside the instance).
Status ParseCounterPath(std::string_view text, CounterPath* path);

// The path text that parses back to the same parts (the instance part left out when there is none).
std::string MakeCounterPathText(std::string_view object, std::string_view instance, std::string_view counter);

bool IsValidUtf8(std::string_view text);

// Object, counter and machine names compare as the platform compares them: ASCII letters ignoring case.
bool SameName(std::string_view a, std::string_view b);

// Whether a machine name (with or without its leading "\\") means this host: its host name (in full
// or its first label), "localhost", "127.0.0.1" or "::1". An empty name means this host too; a name
// with a port ("localhost:9740") is an endpoint, read over the network even when it is this host.
bool IsLocalMachine(std::string_view machine);

}  // namespace vantrel::perf
