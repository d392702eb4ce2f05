/*
 * Parses bytes as a counter path, checks each part on its own and then rebuilds the text from the
 * parts to compare it with the input.
 */
#include "tests/fuzz/counter_path_check.h"

#include "engine/perfdata/counter_path.h"

namespace vantrel::fuzz {

namespace {

// Rejects an empty name, broken UTF-8, a forbidden character and ASCII control characters.
bool IsCleanName(std::string_view name, std::string_view forbidden) {
    if (name.empty() || !perf::IsValidUtf8(name) || name.find_first_of(forbidden) != std::string_view::npos)
        return false;
    // Read as unsigned, so bytes of multi-byte UTF-8 characters (0x80 and up) are not taken for
    // negative values below 0x20.
    for (const unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

}  // namespace

std::string CheckCounterPath(std::string_view bytes) {
    perf::CounterPath path;
    const perf::Status status = perf::ParseCounterPath(bytes, &path);
    if (status == perf::kBadPath) return "";
    if (status != perf::kOk) return "a status that is neither success nor a bad path";
    constexpr std::string_view kNameBreaks = "\\()";
    if (!path.machine.empty() && !IsCleanName(path.machine, kNameBreaks)) return "a machine name that is no name";
    if (!IsCleanName(path.object, kNameBreaks)) return "an object name that is no name";
    if (!IsCleanName(path.counter, kNameBreaks)) return "a counter name that is no name";
    if (path.hasInstance != !path.instance.empty()) return "an instance flag that disagrees with the instance";
    if (path.hasInstance && !IsCleanName(path.instance, kNameBreaks)) return "an instance name that is no name";
    // The machine prefix is added by hand because MakeCounterPathText takes only object, instance
    // and counter.
    std::string text = path.machine.empty() ? std::string() : "\\\\" + path.machine;
    text += perf::MakeCounterPathText(path.object, path.instance, path.counter);
    // The comparison is byte for byte, so the parser may not trim, fold case or otherwise
    // normalize what it accepts.
    if (text != bytes) return "the parts do not give the parsed text again";
    if (bytes.size() > perf::kMaxCounterPathLength) return "a path longer than the limit was accepted";
    // The names the catalogue compares: each must equal itself ignoring case.
    if (!perf::SameName(path.object, path.object) || !perf::SameName(path.counter, path.counter))
        return "a name that differs from itself";
    return "";
}

}  // namespace vantrel::fuzz
