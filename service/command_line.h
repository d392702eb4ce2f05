#pragma once
// kestovar's command line: the first argument picks the action; everything else goes to the
// monitoring run as it is (the word after "-run" names the profile).
#include <string>
#include <vector>

namespace vantrel::service {

inline constexpr const char* kServiceName = "Vantrel";
inline constexpr const char* kProgramName = "kestovar";

enum class Action {
    Install,   // "-install": write and register the unit, exit 0
    Remove,    // "-remove": stop and remove the unit, exit 0
    Run,       // "-run [profile]": console mode, exit 0
    Version,   // "--version" or "-version": print the version, exit 0
    List,      // "-list [object]": print the counter paths of this machine, exit 0
    Help,      // "--help", "-help", "-h" or "-?" (or with "/"): print the usage, exit 0
    Dispatch,  // anything else or nothing: print the usage, then run as the service
};

struct Command {
    Action action = Action::Dispatch;
    std::vector<std::string> arguments;  // the whole argument vector, program name first
};

// A leading "-" or "/" and then "install", "remove", "run", "list" or "version" in any case choose
// that action; "--version" is the version too. The usual ways of asking for help ("--help", and
// "help", "h" or "?" after "-" or "/") choose Help.
Command ParseCommandLine(const std::vector<std::string>& argv);

// The five usage lines, with the program's name.
std::string UsageText();

}  // namespace vantrel::service
