#include "app/dialogs/counter_path.h"

#include <algorithm>
#include <cctype>

namespace vantrel::app {

std::string ComposeCounterPath(std::string_view machine, std::string_view object, std::string_view instance,
                               std::string_view counter) {
    std::string path;
    if (!machine.empty()) {
        path += "\\\\";
        path += machine;
    }
    path += '\\';
    path += object;
    if (!instance.empty()) {
        path += '(';
        path += instance;
        path += ')';
    }
    path += '\\';
    path += counter;
    return path;
}

namespace {

// Where the part after the machine begins (0 for a local path).
std::size_t MachineEnd(std::string_view path) {
    if (path.size() < 2 || path[0] != '\\' || path[1] != '\\') return 0;
    const std::size_t next = path.find('\\', 2);
    return next == std::string_view::npos ? path.size() : next;
}

}  // namespace

bool SplitCounterPath(std::string_view path, CounterPathParts* parts) {
    CounterPathParts out;
    const std::size_t start = MachineEnd(path);
    if (start > 0) out.machine = std::string(path.substr(2, start - 2));
    std::string_view rest = path.substr(start);
    const std::size_t counterStart = rest.rfind('\\');
    if (rest.empty() || rest[0] != '\\' || counterStart == 0 || counterStart == std::string_view::npos ||
        counterStart + 1 >= rest.size())
        return false;
    out.counter = std::string(rest.substr(counterStart + 1));
    std::string_view objectPart = rest.substr(1, counterStart - 1);
    const std::size_t open = objectPart.find('(');
    if (open != std::string_view::npos) {
        if (objectPart.back() != ')') return false;
        out.instance = std::string(objectPart.substr(open + 1, objectPart.size() - open - 2));
        objectPart = objectPart.substr(0, open);
    }
    if (objectPart.empty()) return false;
    out.object = std::string(objectPart);
    *parts = std::move(out);
    return true;
}

std::string MachineOfPath(std::string_view path) {
    const std::size_t end = MachineEnd(path);
    return end == 0 ? std::string() : std::string(path.substr(2, end - 2));
}

std::string WithMachine(std::string_view path, std::string_view machine) {
    std::string local(path.substr(MachineEnd(path)));
    if (machine.empty()) return local;
    return "\\\\" + std::string(machine) + local;
}

std::string DefaultCounterLabel(std::string_view counter, std::string_view instance) {
    std::string label(counter);
    if (!instance.empty()) {
        label += " (";
        label += instance;
        label += ')';
    }
    return label;
}

std::string NormaliseComputerName(std::string_view typed, bool* valid) {
    while (!typed.empty() && std::isspace(static_cast<unsigned char>(typed.front()))) typed.remove_prefix(1);
    while (!typed.empty() && std::isspace(static_cast<unsigned char>(typed.back()))) typed.remove_suffix(1);
    while (!typed.empty() && typed.front() == '\\') typed.remove_prefix(1);
    // Host names, IPv4 and IPv6 addresses: letters, digits, '.', '-', '_' and ':'.
    const bool ok = typed.size() <= 255 && std::all_of(typed.begin(), typed.end(), [](char c) {
                        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                               c == '.' || c == '-' || c == '_' || c == ':';
                    });
    *valid = ok;
    return ok ? std::string(typed) : std::string();
}

std::vector<std::string> RemoteMachines(const std::vector<std::string>& paths) {
    std::vector<std::string> machines;
    for (const std::string& path : paths) {
        std::string machine = MachineOfPath(path);
        if (!machine.empty() && std::find(machines.begin(), machines.end(), machine) == machines.end())
            machines.push_back(std::move(machine));
    }
    return machines;
}

}  // namespace vantrel::app
