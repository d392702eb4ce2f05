#include "service/command_line.h"

#include <strings.h>

#include <cstring>

namespace vantrel::service {

Command ParseCommandLine(const std::vector<std::string>& argv) {
    Command command;
    command.arguments = argv;
    if (argv.size() < 2) return command;
    const std::string& first = argv[1];
    if (first.empty() || (first[0] != '-' && first[0] != '/')) return command;
    const char* word = first.c_str() + 1;
    if (::strcasecmp(word, "install") == 0) command.action = Action::Install;
    else if (::strcasecmp(word, "remove") == 0) command.action = Action::Remove;
    else if (::strcasecmp(word, "run") == 0) command.action = Action::Run;
    else if (::strcasecmp(word, "version") == 0 || ::strcasecmp(word, "-version") == 0) command.action = Action::Version;
    else if (::strcasecmp(word, "list") == 0) command.action = Action::List;
    else if (::strcasecmp(word, "help") == 0 || ::strcasecmp(word, "-help") == 0 || ::strcasecmp(word, "h") == 0 ||
             std::strcmp(word, "?") == 0)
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
