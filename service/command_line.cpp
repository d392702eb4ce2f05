#include "service/command_line.h"

#include <string_view>

#include "engine/perfdata/counter_path.h"

namespace vantrel::service {

Command ParseCommandLine(const std::vector<std::string>& argv) {
    Command command;
    command.arguments = argv;
    if (argv.size() < 2) return command;
    const std::string& first = argv[1];
    if (first.empty() || (first[0] != '-' && first[0] != '/')) return command;
    // Folded as ASCII, as counter names are: whatever the locale, and without the C library's
    // locale-aware comparison, which would be one more part of it to become resident.
    const std::string_view word = std::string_view(first).substr(1);
    const auto is = [word](std::string_view name) { return perf::SameName(word, name); };
    if (is("install")) command.action = Action::Install;
    else if (is("remove")) command.action = Action::Remove;
    else if (is("run")) command.action = Action::Run;
    else if (is("version") || is("-version")) command.action = Action::Version;
    else if (is("list")) command.action = Action::List;
    else if (is("help") || is("-help") || is("h") || word == "?")
        command.action = Action::Help;
    return command;
}

std::string UsageText() {
    std::string program = kProgramName;
    return "Usage:\n"
           "  " + program + " -install        to install the service\n"
           "  " + program + " -remove         to remove the service\n"
           "  " + program + " -run [profile]  to start as a console app\n"
           "  " + program + " -list [object]  to list the counter paths of this machine\n";
}

}  // namespace vantrel::service
