#pragma once
// Installing and removing the service "Vantrel" as a systemd unit. The unit folder is
// $VANTREL_UNIT_DIR (default /etc/systemd/system) and the systemctl program $VANTREL_SYSTEMCTL
// (default "systemctl" from PATH), so tests can point both at their own folder and a stub.
#include <cstdio>
#include <functional>
#include <string>

namespace vantrel::service {

inline constexpr const char* kUnitFileName = "Vantrel.service";

// The system's text for an errno value without a final line break, as "text (0x<hex code>)"; empty
// when there is no text for it or when text and code do not fit a buffer of bufferSize characters.
std::string FormatLastError(int error, std::size_t bufferSize = 256);

// The unit text for a program at programPath: Type=notify, not enabled, no arguments, restarted
// after a failure, the state folder /var/lib/vantrel with its Logs/ folder made by systemd, run as
// a dynamic user without capabilities in a read-only system. The package installs the same text.
std::string UnitText(const std::string& programPath);

// Where the unit goes and which systemctl runs.
std::string UnitFolder();
std::string SystemctlProgram();

struct ServiceControlOptions {
    std::FILE* out = stdout;
    // Waits between two state queries while the service stops; one second unless a test changes it.
    std::function<void()> waitOneSecond;
    // The program path to install; empty means the running program (from /proc/self/exe).
    std::string programPath;
};

// Each prints its outcome to options.out in the service manager's words and returns whether it
// succeeded.
bool InstallService(const ServiceControlOptions& options = {});
bool RemoveService(const ServiceControlOptions& options = {});

}  // namespace vantrel::service
