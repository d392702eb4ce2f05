/*
 * Turns the parsed command line into one action and its result into the exit code. Version and
 * help return before the settings are read, so they print no damage report. Install, remove and
 * list finish on their own; a console run and the service start each build a ServiceHost and hand
 * it the settings already read.
 */
#include "service/kestovar.h"

#include "engine/perfdata/counter_source.h"
#include "platform/product_info.h"
#include "platform/settings_store.h"
#include "service/command_line.h"
#include "service/counter_listing.h"
#include "service/service_host.h"
#include "service/service_install.h"

namespace vantrel::service {

int KestovarMain(const std::vector<std::string>& argv, std::FILE* out) {
    Command command = ParseCommandLine(argv);
    if (command.action == Action::Version) {
        std::fputs(platform::VersionLine(kProgramName).c_str(), out);
        return 0;
    }
    if (command.action == Action::Help) {
        std::fputs(UsageText().c_str(), out);
        return 0;
    }
    // A damaged settings file is ignored by every read; say so once, where the user can see it. The
    // users' file is read once: the run takes its profile from the same reading.
    platform::ReportDamage(platform::SettingsSnapshot(platform::Root::CurrentUser), stderr);
    platform::SettingsSnapshot users(platform::Root::Users);
    platform::ReportDamage(users, stderr);

    switch (command.action) {
        case Action::Install: {
            // programPath stays empty, so InstallService writes the running program's own path
            // into the unit.
            ServiceControlOptions options;
            options.out = out;
            return InstallService(options) ? 0 : 1;
        }
        case Action::Remove: {
            ServiceControlOptions options;
            options.out = out;
            return RemoveService(options) ? 0 : 1;
        }
        case Action::Run: {
            ServiceHost host(out);
            host.UseSettings(users);
            // Must come before ConsoleRun: without it the run would send status reports to the
            // service manager and write errors to the system log.
            host.SetConsole(true);
            host.ConsoleRun(command.arguments);
            // ConsoleRun returns nothing, so a failed start shows only in LastError(): EAGAIN, 11
            // on Linux, exits with 11.
            return ExitCodeForError(host.LastError());
        }
        case Action::List: {
            if (command.arguments.size() > 3) {
                std::fprintf(stderr, "%s: -list takes at most one object name\n", kProgramName);
                return 1;
            }
            // An empty object means that none was named.
            const std::string object = command.arguments.size() == 3 ? command.arguments[2] : std::string();
            return ListCounterPaths(perf::DefaultCounterSource(), object, out, stderr);
        }
        case Action::Version:
        case Action::Help:
        // Only Dispatch gets here, as the other two returned above; it goes on to the host below.
        case Action::Dispatch: break;
    }
    ServiceHost host(out);
    host.UseSettings(users);
    // When systemd did not start the process, this prints the usage and returns ENOTCONN as the
    // exit code.
    return host.Dispatch(command.arguments);
}

}  // namespace vantrel::service
