/*
 * Treats the machine as a removable prefix of a counter path's text. MachineEnd finds where that
 * prefix stops, and MachineOfPath, WithMachine and RemoteMachines all rest on that one offset, so
 * they agree on which paths are local. Composing builds the local path first and lets WithMachine
 * put the machine in front. NormaliseComputerName turns typed text into a bare name that fits
 * there.
 */
#include "app/dialogs/counter_path.h"

#include <algorithm>
#include <cctype>

#include "engine/perfdata/counter_path.h"
#include "engine/perfdata/remote/host_address.h"

namespace vantrel::app {

std::string ComposeCounterPath(std::string_view machine, std::string_view object, std::string_view instance,
                               std::string_view counter) {
    return WithMachine(perf::MakeCounterPathText(object, instance, counter), machine);
}

namespace {

// Where the part after the machine begins (0 for a local path).
std::size_t MachineEnd(std::string_view path) {
    // The search starts behind the two leading backslashes: in \\srv\Memory\X it finds offset 5,
    // so the name is the three characters from 2. A path of a machine alone, such as \\srv, counts
    // as machine to its end.
    if (path.size() < 2 || path[0] != '\\' || path[1] != '\\') return 0;
    const std::size_t next = path.find('\\', 2);
    return next == std::string_view::npos ? path.size() : next;
}

}  // namespace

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
    // Host names, IPv4 and IPv6 addresses, each with an optional port ("[v6]:port" for IPv6).
    perf::HostAddress address;
    // An empty name skips the address parser and counts as valid. A backslash inside the name is
    // refused, since srv\Memory would end the machine part after srv.
    const bool ok = typed.size() <= 255 && std::all_of(typed.begin(), typed.end(), [](char c) {
                        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                               c == '.' || c == '-' || c == '_' || c == ':' || c == '[' || c == ']';
                    }) && (typed.empty() || perf::ParseHostAddress(typed, &address));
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
