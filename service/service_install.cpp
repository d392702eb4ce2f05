#include "service/service_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "service/command_line.h"

namespace vantrel::service {

namespace {

constexpr std::size_t kMaxProgramPath = 512;

// Quotes the program path for ExecStart=: systemd expands "%" codes in it and splits at blanks, so
// "%" is doubled and the whole is quoted. "$" stays as it is: variables are expanded only in the
// arguments, and systemd would keep a "$$" in the program's path as two characters. Quotes and
// backslashes never get here (see RunnableBySystemd).
std::string QuoteForUnit(const std::string& path) {
    std::string out = "\"";
    for (char c : path) {
        if (c == '%') out += '%';
        out += c;
    }
    return out + "\"";
}

// systemd refuses to run a program whose path holds a control character, a quote or a backslash;
// a line break would even end the ExecStart= line and start another one.
bool RunnableBySystemd(const std::string& path) {
    for (char c : path) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '"' || c == '\'' || c == '\\') return false;
    }
    return true;
}

// A failed systemctl run, in the same "text (0xcode)" shape as FormatLastError.
std::string Describe(const platform::ProgramResult& result, const std::string& what) {
    if (result.spawnError != 0) return FormatLastError(result.spawnError);
    char code[32];
    if (result.terminatingSignal != 0) {
        std::snprintf(code, sizeof code, " (0x%x)", static_cast<unsigned>(result.terminatingSignal));
        return "systemctl " + what + " was killed by signal " + std::to_string(result.terminatingSignal) + code;
    }
    std::snprintf(code, sizeof code, " (0x%x)", static_cast<unsigned>(result.exitStatus));
    return "systemctl " + what + " failed with exit status " + std::to_string(result.exitStatus) + code;
}

platform::ProgramResult Systemctl(const std::vector<std::string>& arguments, bool captureOutput = false) {
    std::vector<std::string> argv{SystemctlProgram()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return platform::RunProgram(argv, captureOutput);
}

std::string UnitPath() { return UnitFolder() + "/" + kUnitFileName; }

// Stands in for opening the service manager with full access: the unit folder must be there and
// writable by us, which on a normal system means root.
int OpenServiceManager() {
    std::string folder = UnitFolder();
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return errno;
    return 0;
}

// Writes the unit under its final name only if none is there: a temporary file linked into place,
// so an existing unit is never replaced and no half-written unit is ever seen.
int CreateUnitFile(const std::string& text) {
    std::string path = UnitPath();
    std::string temp = path + ".XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    int rc = platform::WriteFully(fd, text);
    if (rc == 0 && ::fchmod(fd, 0644) != 0) rc = errno;
    if (rc == 0 && ::fsync(fd) != 0) rc = errno;
    if (::close(fd) != 0 && rc == 0) rc = errno;
    if (rc == 0 && ::link(temp.c_str(), path.c_str()) != 0) rc = errno;
    ::unlink(temp.c_str());
    return rc;
}

std::string QueryState() {
    platform::ProgramResult result = Systemctl({"is-active", kUnitFileName}, true);
    std::string state = result.output;
    while (!state.empty() && (state.back() == '\n' || state.back() == '\r' || state.back() == ' ')) state.pop_back();
    if (result.spawnError != 0) return "unknown";
    return state;
}

bool IsStopped(const std::string& state) { return state == "inactive" || state == "failed"; }
bool IsStopPending(const std::string& state) { return state == "deactivating"; }
bool IsActive(const std::string& state) {
    return state == "active" || state == "activating" || state == "reloading" || state == "deactivating";
}

}  // namespace

std::string FormatLastError(int error, std::size_t bufferSize) {
    char buffer[256];
    const char* text = strerror_r(error, buffer, sizeof buffer);
    if (text == nullptr || text[0] == '\0' || std::strncmp(text, "Unknown error", 13) == 0) return std::string();
    std::string message(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    if (message.size() + 14 > bufferSize) return std::string();
    char code[16];
    std::snprintf(code, sizeof code, " (0x%x)", static_cast<unsigned>(error));
    return message + code;
}

std::string UnitFolder() {
    const char* folder = std::getenv("VANTREL_UNIT_DIR");
    return (folder != nullptr && folder[0] != '\0') ? folder : "/etc/systemd/system";
}

std::string SystemctlProgram() {
    const char* program = std::getenv("VANTREL_SYSTEMCTL");
    return (program != nullptr && program[0] != '\0') ? program : "systemctl";
}

std::string UnitText(const std::string& programPath) {
    // The comments are for the administrator who reads the installed unit.
    return "[Unit]\n"
           "Description=Vantrel monitoring service\n"
           "Documentation=man:kestovar(8)\n"
           "\n"
           "[Service]\n"
           "Type=notify\n"
           "ExecStart=" + QuoteForUnit(programPath) + "\n"
           "Restart=on-failure\n"
           "StateDirectory=vantrel vantrel/Logs\n"
           "StateDirectoryMode=0755\n"
           "UMask=0022\n"
           "# A user of its own for each run, no capabilities, the system read-only but for the state\n"
           "# folder. The counters need nothing more: all of /proc and /sys, the mount points and utmp\n"
           "# stay readable. Only the open-file counts of other users' processes fail: see kestovar(8).\n"
           "DynamicUser=yes\n"
           "# The network endpoint's secrets, from /etc/credstore/ (root only); missing ones are skipped.\n"
           "LoadCredential=vantrel-token\n"
           "LoadCredential=vantrel-certificate.pem\n"
           "LoadCredential=vantrel-key.pem\n"
           "LoadCredential=vantrel-remote-token\n"
           "CapabilityBoundingSet=\n"
           "AmbientCapabilities=\n"
           "NoNewPrivileges=yes\n"
           "ProtectSystem=strict\n"
           "ProtectHome=read-only\n"
           "PrivateTmp=yes\n"
           "PrivateDevices=yes\n"
           "PrivateUsers=yes\n"
           "ProtectClock=yes\n"
           "ProtectControlGroups=yes\n"
           "ProtectHostname=yes\n"
           "ProtectKernelLogs=yes\n"
           "ProtectKernelModules=yes\n"
           "ProtectKernelTunables=yes\n"
           "ProtectProc=default\n"
           "ProcSubset=all\n"
           "# The system log and the service manager (AF_UNIX), the network endpoint (AF_INET, AF_INET6).\n"
           "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6\n"
           "RestrictNamespaces=yes\n"
           "RestrictRealtime=yes\n"
           "RestrictSUIDSGID=yes\n"
           "LockPersonality=yes\n"
           "MemoryDenyWriteExecute=yes\n"
           "RemoveIPC=yes\n"
           "DevicePolicy=closed\n"
           "SystemCallArchitectures=native\n"
           "SystemCallFilter=@system-service\n"
           "SystemCallFilter=~@privileged @resources\n"
           "SystemCallErrorNumber=EPERM\n"
           "\n"
           "[Install]\n"
           "WantedBy=multi-user.target\n";
}

bool InstallService(const ServiceControlOptions& options) {
    std::FILE* out = options.out;
    std::string program = options.programPath.empty() ? platform::ProgramPath() : options.programPath;
    bool unrunnable = !RunnableBySystemd(program);
    if (program.empty() || program.size() >= kMaxProgramPath || unrunnable) {
        int error = program.empty() ? (errno != 0 ? errno : ENOENT) : unrunnable ? EINVAL : ENAMETOOLONG;
        std::fprintf(out, "Unable to install %s - %s\n", kServiceName, FormatLastError(error).c_str());
        return false;
    }
    if (int rc = OpenServiceManager()) {
        std::fprintf(out, "OpenSCManager failed:\n  %s\n", FormatLastError(rc).c_str());
        return false;
    }
    if (int rc = CreateUnitFile(UnitText(program))) {
        std::fprintf(out, "CreateService failed:\n  %s\n", FormatLastError(rc).c_str());
        return false;
    }
    platform::ProgramResult reload = Systemctl({"daemon-reload"});
    if (!reload.Succeeded()) {
        // The manager did not take the unit: leave nothing behind that looks installed.
        ::unlink(UnitPath().c_str());
        std::fprintf(out, "CreateService failed:\n  %s\n", Describe(reload, "daemon-reload").c_str());
        return false;
    }
    std::fprintf(out, "Service %s has been installed.\n", kServiceName);
    return true;
}

bool RemoveService(const ServiceControlOptions& options) {
    std::FILE* out = options.out;
    std::function<void()> wait = options.waitOneSecond;
    if (!wait) wait = [] { std::this_thread::sleep_for(std::chrono::seconds(1)); };
    if (int rc = OpenServiceManager()) {
        std::fprintf(out, "OpenSCManager failed:\n  %s\n", FormatLastError(rc).c_str());
        return false;
    }
    struct stat st;
    if (::lstat(UnitPath().c_str(), &st) != 0) {
        std::fprintf(out, "OpenService failed:\n  %s\n", FormatLastError(errno).c_str());
        return false;
    }

    // A stopped service takes no stop request, so it gets no stop message either.
    if (IsActive(QueryState()) && Systemctl({"stop", "--no-block", kUnitFileName}).Succeeded()) {
        std::fprintf(out, "Stopping service %s.", kServiceName);
        std::fflush(out);
        wait();
        std::string state = QueryState();
        while (IsStopPending(state)) {
            std::fputs(".", out);
            std::fflush(out);
            wait();
            state = QueryState();
        }
        if (IsStopped(state)) std::fprintf(out, "\nService %s stopped.\n", kServiceName);
        else std::fprintf(out, "\nService %s failed to stop.\n", kServiceName);
    }

    if (::unlink(UnitPath().c_str()) != 0) {
        std::fprintf(out, "DeleteService failed:\n  %s\n", FormatLastError(errno).c_str());
        return false;
    }
    // The unit is gone either way; the reload only makes systemd forget it now.
    Systemctl({"daemon-reload"});
    std::fprintf(out, "Service %s removed.\n", kServiceName);
    return true;
}

}  // namespace vantrel::service
