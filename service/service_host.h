#pragma once
// The monitoring run of kestovar and the plumbing around it, in both modes:
// - service mode (started by systemd, Type=notify): status reports go to the service manager as
//   notifications, a stop request arrives as SIGTERM, errors go to the system log;
// - console mode ("-run"): no reports and no log entries; Control-C (SIGINT) or Control-Break
//   (SIGQUIT) ends the run.
// Threads: the main thread runs RunMonitoring and waits on the stop event; the control thread
// (platform::ControlSignals) delivers the requests, which only report a status and set the event;
// the Monitor's collector thread samples.
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/monitor.h"
#include "platform/settings_store.h"

namespace vantrel::service {

enum class ServiceState { Stopped, StartPending, StopPending, Running };

// A control request from the service manager: SIGTERM (and SIGINT) is a stop; SIGHUP asks for the
// current state again.
enum class ServiceControl { Stop, Interrogate };

// A console event: Control-C (SIGINT), Control-Break (SIGQUIT), or the terminal going away (SIGHUP).
enum class ConsoleEvent { ControlC, ControlBreak, Close };

struct ServiceStatus {
    ServiceState state = ServiceState::Stopped;
    bool acceptsStop = false;
    int exitCode = 0;
    int serviceExitCode = 0;
    int checkPoint = 0;
    int waitHintMs = 0;
};

// The wait hint of every start-pending report, in milliseconds.
inline constexpr int kStartWaitHintMs = 3000;
// The name the fallback profile's logs carry.
inline constexpr const char* kDefaultProfileName = "ServiceDefault.vtrl";
inline constexpr int kDefaultProfileInterval = 10;

// A manual-reset event: once set it stays set.
class StopEvent {
public:
    void Set();
    void Wait();
    bool IsSet() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool set_ = false;
};

class ServiceHost {
public:
    // Messages of the console mode are printed to out; each run's monitor is made with monitorOptions.
    explicit ServiceHost(std::FILE* out = stdout, MonitorOptions monitorOptions = {});
    ServiceHost(const ServiceHost&) = delete;
    ServiceHost& operator=(const ServiceHost&) = delete;

    // The reading of the users' settings the run takes its profile from; without one, the run reads
    // the settings itself. kestovar reads the file once at start, for this and for its damage report.
    void UseSettings(const platform::SettingsSnapshot& users) { settings_ = users; }

    // Console mode skips every status report and system-log entry.
    void SetConsole(bool console) { console_ = console; }

    // The service's main: takes the control signals, reports start pending, runs the profile and
    // reports stopped with the last recorded error. Returns the process exit code.
    int ServiceMain(const std::vector<std::string>& arguments);
    // Becomes the service when systemd started the process; otherwise prints the usage and writes
    // "failed to start" to the system log. Returns the process exit code.
    int Dispatch(const std::vector<std::string>& arguments);

    bool ReportServiceStatus(ServiceState state, int exitCode, int waitHintMs);
    void ServiceControlHandler(ServiceControl control);
    // Records error as the last error (the service's exit code) and writes
    // "Vantrel error: <error>: <message>" to the system log.
    void ReportServiceError(const std::string& message, int error);
    void SignalStop();

    // Runs the profile until Control-C or Control-Break; a run that could not start leaves its
    // error in LastError().
    void ConsoleRun(const std::vector<std::string>& arguments);
    // True when the event was handled (Control-C and Control-Break).
    bool ConsoleControlHandler(ConsoleEvent event);

    // The nine steps shared by both modes; returns when the stop event is set and the collector has
    // stopped.
    void RunMonitoring(const std::vector<std::string>& arguments);

    int LastError() const;
    ServiceStatus CurrentStatus() const;
    // The profile the last run loaded, or empty when it fell back to the default profile.
    std::string LoadedProfile() const;

private:
    bool ReportPending() { return ReportServiceStatus(ServiceState::StartPending, 0, kStartWaitHintMs); }
    bool StopRequested() const;
    // Makes the default profile's log folder safe to write; false, with the reason in *logOff, when
    // it cannot be.
    bool PrepareDefaultLogFolder(const std::string& folder, std::string* logOff);
    // Something about the log the user must hear: standard error, and the system log as a service.
    void ReportLogNotice(const std::string& text);
    // The console's line after the start lines: the log file, or that logging is off and why.
    void TellWhereTheLogGoes(const Monitor& monitor, const std::string& logOff);
    // A failure that ends the run: recorded as the last error (the exit code) in both modes, and
    // written to the system log as a service or to standard error in console mode.
    void ReportRunError(const std::string& message, int error);

    std::FILE* out_;
    const MonitorOptions monitorOptions_;
    bool console_ = false;
    mutable std::mutex statusMutex_;  // guards status_, checkPoint_, lastError_, stopRequested_
    ServiceStatus status_;
    int checkPoint_ = 1;
    int lastError_ = 0;
    bool stopRequested_ = false;
    std::mutex eventMutex_;            // guards stopEvent_ against creation and closing
    StopEvent* stopEvent_ = nullptr;
    std::string loadedProfile_;
    std::optional<platform::SettingsSnapshot> settings_;
};

// The process exit code for a recorded error: 0 for none, the error itself when it fits.
int ExitCodeForError(int error);

}  // namespace vantrel::service
