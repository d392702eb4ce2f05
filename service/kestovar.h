#pragma once
// kestovar, the headless monitor: runs one profile as the systemd service "Vantrel" or in the
// console, and installs and removes its unit. main() hands its arguments here.
//   command line (command_line.h) -> install/remove (service_install.h)
//                                 -> console run or service main (service_host.h) -> Monitor
//                                 -> counter paths (counter_listing.h) -> counter source
#include <cstdio>
#include <string>
#include <vector>

namespace vantrel::service {

// Runs the program for an argument vector (program name first); returns the process exit code.
int KestovarMain(const std::vector<std::string>& argv, std::FILE* out = stdout);

}  // namespace vantrel::service
