/*
 * Splits a counter path into machine, object, instance and counter, builds a path text from its
 * parts, and compares names. Parsing checks the whole text first and then consumes a view of it
 * from the left, one part at a time. Nothing here keeps state between calls.
 */
#include "engine/perfdata/counter_path.h"

#include <unistd.h>

#include <climits>

namespace vantrel::perf {

namespace {

bool HasControlCharacter(std::string_view text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) return true;
    }
    return false;
}

// Backslash and parentheses separate the parts of a path, so a name that held one could not be
// told from the structure around it.
bool IsNamePart(std::string_view name) {
    return !name.empty() && name.find_first_of("\\()") == std::string_view::npos;
}

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        std::uint32_t code = 0;
        // The smallest code point that needs this many bytes. The bytes C0 80 decode to 0, below
        // the least of 0x80 for two bytes, and are refused as overlong; C3 A9 gives 0xE9 and
        // passes.
        std::uint32_t least = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, code = c & 0x1F, least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, code = c & 0x0F, least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, code = c & 0x07, least = 0x10000;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused here, which also keeps the reads at
        // i + k inside the view.
        if (text.size() - i <= extra) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

Status ParseCounterPath(std::string_view text, CounterPath* path) {
    if (text.empty() || text.size() > kMaxCounterPathLength || !IsValidUtf8(text) ||
        HasControlCharacter(text) || text[0] != '\\') {
        return kBadPath;
    }
    // Filled apart from the caller's path, which is assigned only after every part has passed, so
    // a failed parse leaves it untouched.
    CounterPath result;
    std::string_view rest = text;
    if (rest.starts_with("\\\\")) {
        rest.remove_prefix(2);
        const auto end = rest.find('\\');
        if (end == std::string_view::npos) return kBadPath;
        const std::string_view machine = rest.substr(0, end);
        if (!IsNamePart(machine)) return kBadPath;
        result.machine.assign(machine);
        // The backslash that ended the machine name stays in place, so both forms of path go on
        // from a single backslash.
        rest.remove_prefix(end);
    }
    rest.remove_prefix(1);  // the backslash before the object
    const auto objectEnd = rest.find_first_of("(\\");
    if (objectEnd == std::string_view::npos) return kBadPath;
    const std::string_view object = rest.substr(0, objectEnd);
    if (!IsNamePart(object)) return kBadPath;
    result.object.assign(object);
    rest.remove_prefix(objectEnd);
    if (rest.front() == '(') {
        const auto close = rest.find(')');
        if (close == std::string_view::npos) return kBadPath;
        const std::string_view instance = rest.substr(1, close - 1);
        if (!IsNamePart(instance)) return kBadPath;  // also rejects "((" and a backslash inside
        result.instance.assign(instance);
        result.hasInstance = true;
        rest.remove_prefix(close + 1);
        if (rest.empty() || rest.front() != '\\') return kBadPath;
    }
    rest.remove_prefix(1);  // the backslash before the counter
    if (!IsNamePart(rest)) return kBadPath;
    result.counter.assign(rest);
    *path = std::move(result);
    return kOk;
}

// The parts are joined as given, without checks. "Processor", "0" and "% Idle Time" become
// \Processor(0)\% Idle Time; the 4 reserved beyond the names covers two backslashes and two
// parentheses.
std::string MakeCounterPathText(std::string_view object, std::string_view instance,
                                std::string_view counter) {
    std::string text;
    text.reserve(object.size() + instance.size() + counter.size() + 4);
    text += '\\';
    text += object;
    if (!instance.empty()) {
        text += '(';
        text += instance;
        text += ')';
    }
    text += '\\';
    text += counter;
    return text;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

bool IsLocalMachine(std::string_view machine) {
    while (machine.starts_with('\\')) machine.remove_prefix(1);
    if (machine.empty() || SameName(machine, "localhost") || machine == "127.0.0.1" || machine == "::1" ||
        machine == "[::1]")
        return true;
    // Zeroed, with one byte less offered to gethostname, so the text is terminated whatever the
    // call writes. If the call fails, the name counts as another machine.
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) != 0) return false;
    const std::string_view name(host);
    return SameName(machine, name) || SameName(machine, name.substr(0, name.find('.')));
}

}  // namespace vantrel::perf
