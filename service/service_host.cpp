#include "service/service_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <utility>

#include "engine/monitor.h"
#include "engine/perfdata/counter_source.h"
#include "platform/atomic_file.h"
#include "platform/c_format.h"
#include "platform/control_signals.h"
#include "platform/paths.h"
#include "platform/service_notify.h"
#include "platform/settings_store.h"
#include "platform/system_log.h"
#include "profile/log_writer.h"
#include "profile/profile_start.h"
#include "service/command_line.h"
#include "service/endpoint/configured_endpoint.h"
#include "settings/service_settings.h"

namespace vantrel::service {

namespace {

const char* StateName(ServiceState state) {
    switch (state) {
        case ServiceState::StartPending: return "Starting";
        case ServiceState::Running: return "Running";
        case ServiceState::StopPending: return "Stopping";
        case ServiceState::Stopped: break;
    }
    return "Stopped";
}

// The notification for one status: systemd learns readiness and stopping from READY=1 and STOPPING=1,
// start progress from STATUS= and the extended time-out from the wait hint.
std::string NotificationFor(const ServiceStatus& status) {
    std::string message;
    switch (status.state) {
        case ServiceState::Running: message = "READY=1\n"; break;
        case ServiceState::StopPending: message = "STOPPING=1\n"; break;
        default: break;
    }
    message += "STATUS=";
    message += StateName(status.state);
    if (status.checkPoint != 0) message += " (check point " + platform::FormatInt(status.checkPoint) + ")";
    if (status.waitHintMs > 0)
        message += "\nEXTEND_TIMEOUT_USEC=" + platform::FormatInt(static_cast<long long>(status.waitHintMs) * 1000);
    if (status.state == ServiceState::Stopped && status.exitCode != 0)
        message += "\nERRNO=" + platform::FormatInt(status.exitCode);
    return message;
}

// Console lines go out as they are: printf's formatting would be one more part of the C library
// that every console run keeps resident, with nothing to convert.
void WriteLine(std::FILE* out, std::initializer_list<std::string_view> parts) {
    for (const std::string_view part : parts) std::fwrite(part.data(), 1, part.size(), out);
    std::fputc('\n', out);
}

std::string OctalMode(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// A folder the service writes its default logs into: ours, not a link, writable by us alone. A
// group- or world-writable folder would let another user put a link where a log file goes; its
// mode is changed, and *changed says how.
int SecureFolder(const std::string& path, std::string* changed) {
    if (int rc = platform::MakeDirectories(path, 0755)) return rc;
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st;
    int rc = 0;
    if (::fstat(fd, &st) != 0) {
        rc = errno;
    } else if (st.st_uid != ::geteuid()) {
        rc = EPERM;
    } else if ((st.st_mode & 022) != 0) {
        const mode_t mode = st.st_mode & 07755;
        if (::fchmod(fd, mode) != 0) rc = errno;
        else *changed = "the folder " + path + " could be written by others (mode " + OctalMode(st.st_mode) +
                        "); its mode is now " + OctalMode(mode);
    }
    ::close(fd);
    return rc;
}

}  // namespace

void StopEvent::Set() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        set_ = true;
    }
    changed_.notify_all();
}

void StopEvent::Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return set_; });
}

bool StopEvent::IsSet() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return set_;
}

int ExitCodeForError(int error) {
    if (error == 0) return 0;
    return (error > 0 && error < 256) ? error : 1;
}

ServiceHost::ServiceHost(std::FILE* out, MonitorOptions monitorOptions)
    : out_(out), monitorOptions_(std::move(monitorOptions)) {}

int ServiceHost::LastError() const {
    std::lock_guard<std::mutex> lock(statusMutex_);
    return lastError_;
}

ServiceStatus ServiceHost::CurrentStatus() const {
    std::lock_guard<std::mutex> lock(statusMutex_);
    return status_;
}

std::string ServiceHost::LoadedProfile() const { return loadedProfile_; }

bool ServiceHost::ReportServiceStatus(ServiceState state, int exitCode, int waitHintMs) {
    if (console_) return true;
    ServiceStatus status;
    {
        std::lock_guard<std::mutex> lock(statusMutex_);
        // A stop request can come while the run is still starting; once stopping has been
        // announced, the service manager must not hear "starting" or "ready" again.
        if (status_.state == ServiceState::StopPending &&
            (state == ServiceState::StartPending || state == ServiceState::Running))
            return true;
        status_.state = state;
        status_.exitCode = exitCode;
        status_.serviceExitCode = 0;
        status_.waitHintMs = waitHintMs;
        status_.acceptsStop = state != ServiceState::StartPending;
        status_.checkPoint =
            (state == ServiceState::Running || state == ServiceState::Stopped) ? 0 : checkPoint_++;
        status = status_;
    }
    int rc = platform::NotifyServiceManager(NotificationFor(status));
    if (rc != 0) {
        ReportServiceError("failed to report status", rc);
        return false;
    }
    return true;
}

void ServiceHost::ServiceControlHandler(ServiceControl control) {
    if (control == ServiceControl::Stop) {
        ReportServiceStatus(ServiceState::StopPending, 0, 0);
        SignalStop();
        return;
    }
    ServiceState current = CurrentStatus().state;
    ReportServiceStatus(current, 0, 0);
}

void ServiceHost::ReportServiceError(const std::string& message, int error) {
    if (console_) return;
    {
        std::lock_guard<std::mutex> lock(statusMutex_);
        lastError_ = error;
    }
    std::string text = std::string(kServiceName) + " error: " + platform::FormatInt(error) + ": " + message;
    platform::WriteSystemLogError(kServiceName, text);
}

void ServiceHost::SignalStop() {
    {
        // Remembered, so a request that comes before the event exists still ends the run.
        std::lock_guard<std::mutex> lock(statusMutex_);
        stopRequested_ = true;
    }
    std::lock_guard<std::mutex> lock(eventMutex_);
    if (stopEvent_ != nullptr) stopEvent_->Set();
}

int ServiceHost::Dispatch(const std::vector<std::string>& arguments) {
    if (!platform::StartedByServiceManager()) {
        // Not started by systemd: someone typed a word kestovar does not know, and there is no
        // service manager to hand the process to. As a service the usage would only fill the journal.
        std::fputs(UsageText().c_str(), out_);
        std::fflush(out_);
        ReportServiceError("failed to start", ENOTCONN);
        return ExitCodeForError(ENOTCONN);
    }
    return ServiceMain(arguments);
}

int ServiceHost::ServiceMain(const std::vector<std::string>& arguments) {
    platform::ControlSignals signals;
    int rc = signals.Start({SIGTERM, SIGINT, SIGHUP}, [this](int signal) {
        ServiceControlHandler(signal == SIGHUP ? ServiceControl::Interrogate : ServiceControl::Stop);
    });
    if (rc != 0) {
        ReportServiceError("failed to register the control handler", rc);
        return ExitCodeForError(rc);
    }
    {
        std::lock_guard<std::mutex> lock(statusMutex_);
        status_ = ServiceStatus{};
    }
    if (ReportServiceStatus(ServiceState::StartPending, 0, kStartWaitHintMs)) RunMonitoring(arguments);
    ReportServiceStatus(ServiceState::Stopped, LastError(), 0);
    // The manager may go on sending SIGTERM after "stopped"; the exit code must still be ours.
    signals.Stop(platform::ControlSignals::AfterStop::KeepBlocked);
    return ExitCodeForError(LastError());
}

void ServiceHost::ConsoleRun(const std::vector<std::string>& arguments) {
    WriteLine(out_, {"Starting ", kServiceName, " service as a console application."});
    WriteLine(out_, {"Use Control-C to interrupt the program."});
    std::fflush(out_);
    platform::ControlSignals signals;
    signals.Start({SIGINT, SIGQUIT}, [this](int signal) {
        ConsoleControlHandler(signal == SIGQUIT ? ConsoleEvent::ControlBreak : ConsoleEvent::ControlC);
    });
    RunMonitoring(arguments);
    signals.Stop(platform::ControlSignals::AfterStop::KeepBlocked);
}

bool ServiceHost::ConsoleControlHandler(ConsoleEvent event) {
    if (event != ConsoleEvent::ControlC && event != ConsoleEvent::ControlBreak) return false;
    WriteLine(out_, {"Stopping service ", kServiceName, "."});
    std::fflush(out_);
    SignalStop();
    return true;
}

bool ServiceHost::StopRequested() const {
    std::lock_guard<std::mutex> lock(statusMutex_);
    return stopRequested_;
}

bool ServiceHost::PrepareDefaultLogFolder(const std::string& folder, std::string* logOff) {
    std::string changed;
    int rc = SecureFolder(folder, &changed);
    if (!changed.empty()) ReportLogNotice(changed);
    changed.clear();
    if (rc == 0) rc = SecureFolder(folder + "/Logs", &changed);
    if (!changed.empty()) ReportLogNotice(changed);
    if (rc == 0) return true;
    *logOff = "the log folder " + folder + "/Logs cannot be used safely (" + std::strerror(rc) + ")";
    ReportLogNotice(*logOff + "; the default profile runs without a log");
    return false;
}

void ServiceHost::ReportLogNotice(const std::string& text) {
    WriteLine(stderr, {kProgramName, ": ", text});
    std::fflush(stderr);
    if (!console_) platform::WriteSystemLogError(kServiceName, text);
}

void ServiceHost::TellWhereTheLogGoes(const Monitor& monitor, const std::string& logOff) {
    const int mode = monitor.GetMonitorSettings().LogMode;
    const LogStatus status = monitor.GetLogStatus();
    std::string line;
    if (!logOff.empty()) {
        line = "Logging is off: " + logOff;
    } else if (mode < 1 || mode > 3) {
        line = "Logging is off: the profile's LogMode is " + platform::FormatInt(mode) + " (log nothing)";
    } else if (status.open) {
        line = "Logging to " + status.path;
    } else {
        line = "Logging is off: " + status.problem;
        ReportLogNotice("logging is off: " + status.problem);
    }
    if (!console_) return;
    WriteLine(out_, {line});
    std::fflush(out_);
}

void ServiceHost::ReportRunError(const std::string& message, int error) {
    if (!console_) {
        ReportServiceError(message, error);
        return;
    }
    WriteLine(stderr, {kProgramName, ": ", message});
    std::lock_guard<std::mutex> lock(statusMutex_);
    lastError_ = error;
}

void ServiceHost::RunMonitoring(const std::vector<std::string>& arguments) {
    auto monitor = std::make_unique<Monitor>(false, monitorOptions_);
    AttachLogWriter(*monitor);
    StopEvent stopEvent;
    bool collecting = false;
    std::unique_ptr<ConfiguredEndpoint> endpoint;
    loadedProfile_.clear();

    [&] {
        if (!ReportPending()) return;
        {
            std::lock_guard<std::mutex> lock(eventMutex_);
            stopEvent_ = &stopEvent;
            std::lock_guard<std::mutex> statusLock(statusMutex_);
            if (stopRequested_) stopEvent.Set();
        }
        if (!ReportPending()) return;

        // The profile named in the settings, unless the command line names one.
        const platform::SettingsSnapshot users =
            settings_ ? *settings_ : platform::SettingsSnapshot(platform::Root::Users);
        std::string profile = settings::ReadServiceProfile(users);
        if (arguments.size() > 2) profile = arguments[2];

        // The default counter set, sampled every 10 seconds, logged as "ServiceDefault" in the state
        // folder; no file of that name is read.
        std::string logOff;
        const auto useDefaultProfile = [&](Monitor& m) {
            const std::string folder = platform::ServiceStateFolder();
            ShowDefaultDiagram(m, kDefaultProfileInterval, PrepareDefaultLogFolder(folder, &logOff));
            // The state folder stands in for the program's own folder as the current directory. The
            // log path below is absolute, so the run does not depend on this succeeding.
            int changed = ::chdir(folder.c_str());
            (void)changed;
            m.SetLogProfile(folder + "/" + kDefaultProfileName, false);
        };

        if (!ReportPending()) return;
        monitor->InitDiagram();
        // A file that loads without a single counter is an empty profile: the default set runs instead.
        const bool loaded =
            LoadProfileOrFallback(*monitor, profile, {.needsCounters = true, .show = useDefaultProfile});

        if (!ReportPending()) return;
        if (loaded) loadedProfile_ = profile;
        TellWhereTheLogGoes(*monitor, logOff);
        // A stop that came while the profile was read ends the run before any sampling starts.
        if (!ReportPending() || StopRequested()) return;

        // The network endpoint when one is configured; monitoring goes on without it when it
        // cannot start.
        ConfiguredEndpoint::Outcome outcome = ConfiguredEndpoint::Outcome::kOff;
        std::string message;
        endpoint = ConfiguredEndpoint::Start(perf::DefaultCounterSource(), users, &outcome, &message);
        if (outcome == ConfiguredEndpoint::Outcome::kServing) {
            monitor->AddSink(endpoint->Sink());
            WriteLine(out_, {message});
            std::fflush(out_);
        } else if (outcome == ConfiguredEndpoint::Outcome::kFailed) {
            if (console_) WriteLine(stderr, {kProgramName, ": ", message});
            else platform::WriteSystemLogError(kServiceName, message);
        }

        // A service that cannot sample must not tell the manager it is running.
        if (!monitor->StartCollector(nullptr, false)) {
            ReportRunError("failed to start the counter collecting thread", EAGAIN);
            return;
        }
        collecting = true;
        if (!ReportServiceStatus(ServiceState::Running, 0, 0)) return;

        stopEvent.Wait();
    }();

    // Every way out of the steps above ends here: collector stopped, event gone, monitor destroyed.
    if (collecting) monitor->StopCollector();
    if (endpoint) monitor->RemoveSink(endpoint->Sink());
    endpoint.reset();
    {
        std::lock_guard<std::mutex> lock(eventMutex_);
        stopEvent_ = nullptr;
    }
    monitor.reset();
}

}  // namespace vantrel::service
