#pragma once
// The folders the programs keep their files in, after the XDG base-directory rules.
#include <string>

namespace vantrel::platform {

// $HOME, else the password database's home folder, else "/".
std::string HomeFolder();
// ${XDG_CONFIG_HOME:-~/.config}/vantrel
std::string UserConfigFolder();
// ${XDG_DATA_HOME:-~/.local/share}/vantrel: where new profiles go by default.
std::string UserDataFolder();
// The service's state folder: $STATE_DIRECTORY (its first entry) when systemd gives one, else
// ${XDG_STATE_HOME:-~/.local/state}/vantrel. Holds the fallback profile's "Logs/".
std::string ServiceStateFolder();
// The file to read for a secret the settings name by path (the endpoint's token, certificate and
// key). The service runs as a dynamic user that cannot read root's files; its unit has systemd
// copy /etc/credstore/vantrel-* into $CREDENTIALS_DIRECTORY for it, readable by the service only.
// So when that folder holds a file of the configured file's name, that copy is the one to read;
// otherwise (a console run, a file outside the credential store) the configured path itself.
std::string SecretFilePath(const std::string& configured);
// Where the help pages of an installed program are: share/vantrel/help beside its bin/ folder, or
// the folder of the configured installation when the program's path cannot be read. No slash at
// the end.
std::string InstalledHelpFolder();
// The full path of the running program (from /proc/self/exe); empty when it cannot be read.
std::string ProgramPath();

}  // namespace vantrel::platform
