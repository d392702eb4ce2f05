#pragma once
// Facts about the product that more than one program shows.
#include <string>

namespace vantrel::platform {

// The product's web address, for the log's home link and its image (the address plus
// "/images/log.gif") and for the About box: the value "HomePage" under
// "Software\Haldorn\Vantrel\Settings" of the current user when set, else the installed help pages
// as a file: address, which exist wherever the help is installed and send no browser anywhere.
std::string ProductWebAddress();
std::string DefaultWebAddress();

// The program version shown in the About box and by --version.
std::string ProductVersion();

// What "--version" prints for one of the programs: "<program> (Vantrel) <version>" and a line break.
std::string VersionLine(const char* program);

}  // namespace vantrel::platform
