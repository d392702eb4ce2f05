/*
 * Works out folders and file paths from environment variables, with the password database and
 * /proc/self/exe as further sources. XdgFolder serves the configuration, data and state folders
 * and falls back on HomeFolder when its variable holds no absolute path. Nothing here creates a
 * folder, and no result is cached, so a changed environment shows in the next call.
 */
#include "platform/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace vantrel::platform {

namespace {

// An XDG variable counts only when it holds an absolute path.
std::string XdgFolder(const char* variable, const char* fallbackBelowHome) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/') return value;
    std::string home = HomeFolder();
    // Avoids a double slash: "/home/u/" becomes "/home/u", and "/" becomes empty, so that the
    // result is "/.config" and not "//.config".
    if (home.size() > 1 && home.back() == '/') home.pop_back();
    if (home == "/") home.clear();
    return home + "/" + fallbackBelowHome;
}

}  // namespace

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system states no limit, hence the fixed size.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return found->pw_dir;
    return "/";
}

std::string UserConfigFolder() { return XdgFolder("XDG_CONFIG_HOME", ".config") + "/vantrel"; }

std::string UserDataFolder() { return XdgFolder("XDG_DATA_HOME", ".local/share") + "/vantrel"; }

std::string ServiceStateFolder() {
    // systemd passes a colon-separated list when the unit names several folders.
    const char* state = std::getenv("STATE_DIRECTORY");
    if (state != nullptr && state[0] == '/') {
        std::string first(state);
        // Without a colon, find gives npos and substr keeps the whole string.
        first = first.substr(0, first.find(':'));
        return first;
    }
    return XdgFolder("XDG_STATE_HOME", ".local/state") + "/vantrel";
}

std::string SecretFilePath(const std::string& configured) {
    const char* credentials = std::getenv("CREDENTIALS_DIRECTORY");
    const std::size_t slash = configured.rfind('/');
    const std::string name = slash == std::string::npos ? configured : configured.substr(slash + 1);
    if (credentials == nullptr || credentials[0] != '/' || name.empty() || name == "." || name == "..")
        return configured;
    std::string copy = std::string(credentials) + "/" + name;
    struct stat st;
    if (::stat(copy.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return copy;
    return configured;
}

std::string InstalledHelpFolder() {
    std::string program = ProgramPath();
    std::size_t slash = program.rfind('/');
    if (slash == std::string::npos) return VANTREL_HELP_INSTALL_DIR;
    std::string folder = program.substr(0, slash);  // .../bin
    slash = folder.rfind('/');
    // From "/opt/v/bin" this keeps "/opt/v"; from "/bin" the slash is at 0, so nothing is kept and
    // the result starts with "/share".
    return (slash == std::string::npos ? std::string() : folder.substr(0, slash)) + "/share/vantrel/help";
}

std::string ProgramPath() {
    char buffer[PATH_MAX];
    // readlink adds no terminating NUL, so the string is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return std::string();
    return std::string(buffer, static_cast<std::size_t>(n));
}

}  // namespace vantrel::platform
