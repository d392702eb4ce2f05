#pragma once
// Counter paths as the dialogs compose and change them: "\\machine\Object(instance)\Counter", the
// machine part and the instance optional. Reading a path into its parts is perf::ParseCounterPath's job.
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::app {

// "\Object(instance)\Counter", or "\\machine\Object..." when machine is not empty.
std::string ComposeCounterPath(std::string_view machine, std::string_view object, std::string_view instance,
                               std::string_view counter);

// The machine part of a path without its two backslashes; empty for a local path.
std::string MachineOfPath(std::string_view path);

// The path with its machine part replaced: removed for an empty machine, else "\\machine" in front.
std::string WithMachine(std::string_view path, std::string_view machine);

// The label a counter added through the browser gets: "Counter (instance)", or the counter alone.
std::string DefaultCounterLabel(std::string_view counter, std::string_view instance);

// A computer name as typed: blanks and leading backslashes removed. Empty when the name holds
// anything a host name or an address cannot (so it can never change what a path means); *valid
// tells a refused name from an empty one.
std::string NormaliseComputerName(std::string_view typed, bool* valid);

// The distinct machines of the paths, in their first order, without the local one.
std::vector<std::string> RemoteMachines(const std::vector<std::string>& paths);

}  // namespace vantrel::app
